// The relay fake device over a long run: what it records and the connections it serves stay bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/vtldev/fake_device.h"
#include "testkit/vtlsrv/fake_tcp.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "vtltp.pb.h"

namespace {

using tk::vtldev::FakeDevice;

int connectTo(const FakeDevice& dev) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(dev.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// A notice on stream 2 whose command is 1000 + `number`, as one trunk.
bool sendNotice(int fd, int number) {
  VtlVtltpCmdMsg m;
  m.mutable_notify()->set_command(uint32_t(1000 + number));
  m.mutable_notify()->set_data(std::to_string(number));
  const std::string cmd = m.SerializeAsString();
  std::string payload;
  for (int sh = 24; sh >= 0; sh -= 8) payload.push_back(char(uint8_t(cmd.size() >> sh)));
  const std::string body = tk::vtldev::messageBody(0, payload + cmd);
  const std::string trunk = tk::vtldev::trunkHead(2, false, uint32_t(body.size() + 8)) + body;
  return ::send(fd, trunk.data(), trunk.size(), MSG_NOSIGNAL) == ssize_t(trunk.size());
}

std::vector<int> numbers(const std::vector<tk::vtldev::Notify>& ns) {
  std::vector<int> out;
  for (const auto& n : ns) out.push_back(n.command - 1000);
  return out;
}

TEST(RelayFakeDeviceOfALongRun, ABoundedLogKeepsTheNewestWhileAReaderByCursorSeesEachNoticeOnce) {
  FakeDevice dev;
  dev.keepAtMost(8);
  const int fd = connectTo(dev);
  ASSERT_GE(fd, 0);
  size_t cursor = 0;
  std::vector<int> seen;
  int sent = 0;
  // Batches of 5, the reader catching up after each: it sees every notice once although the log lets most go.
  for (int batch = 0; batch < 40; ++batch) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(sendNotice(fd, sent++));
    ASSERT_TRUE(dev.waitFor([&] {
      for (const auto& n : dev.notifiesFrom(cursor)) seen.push_back(n.command - 1000);
      return int(seen.size()) >= sent;
    })) << seen.size()
        << " of " << sent;
  }
  std::vector<int> all;
  for (int i = 0; i < sent; ++i) all.push_back(i);
  EXPECT_EQ(seen, all);
  EXPECT_EQ(cursor, size_t(sent));
  EXPECT_TRUE(dev.notifiesFrom(cursor).empty());

  const auto kept = numbers(dev.notifies());
  EXPECT_GE(kept.size(), 8u);
  EXPECT_LE(kept.size(), 16u);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), sent - 1);
  // A reader that looks for the first time gets only what is kept, and moves past the end.
  size_t late = 0;
  EXPECT_EQ(numbers(dev.notifiesFrom(late)), kept);
  EXPECT_EQ(late, size_t(sent));
  ::close(fd);
}

TEST(RelayFakeDeviceOfALongRun, ItJoinsEachEndedConnectionsThreadAndLetsItsRecordGo) {
  FakeDevice dev;
  const int open = connectTo(dev);
  ASSERT_GE(open, 0);
  ASSERT_TRUE(sendNotice(open, 0));
  for (int i = 1; i <= 40; ++i) {
    const int fd = connectTo(dev);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendNotice(fd, i));
    ::close(fd);
  }
  ASSERT_TRUE(dev.waitFor([&] { return dev.notifies().size() == 41; }));
  // Only the connection still open keeps its thread and record.
  EXPECT_TRUE(dev.waitFor([&] { return dev.connectionRecords() == 1; })) << dev.connectionRecords() << " records";
  EXPECT_EQ(dev.connections(), 41);
  ::close(open);
  EXPECT_TRUE(dev.waitFor([&] { return dev.connectionRecords() == 0; })) << dev.connectionRecords() << " records";
}

// The relay service's servers of a world left up for hours: the status index keeps only its newest datagrams
// (its count still says how many came), and the relay joins the thread of each connection that ended.
TEST(RelayServersOfALongRun, KeepTheNewestDatagramsAndJoinEachEndedConnectionsThread) {
  using namespace std::chrono_literals;
  auto waitUntil = [](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  };
  tk::vtlsrv::FakeUdp index("127.0.0.1");
  index.keepAtMost(4);
  const int u = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(u, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(index.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 20; ++i) {
    const std::string d = "datagram " + std::to_string(i);
    ASSERT_EQ(::sendto(u, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(d.size()));
    ASSERT_TRUE(waitUntil([&] { return index.count() == size_t(i) + 1; })) << i;
  }
  ::close(u);
  const auto kept = index.received();
  EXPECT_GE(kept.size(), 4u);
  EXPECT_LE(kept.size(), 8u);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back().raw, "datagram 19");

  tk::vtlsrv::FakeTcpRelay relay("127.0.0.1", {});
  for (int i = 1; i <= 30; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(relay.port()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_TRUE(waitUntil([&] { return relay.connections() == i; })) << i;
    ::close(fd);
    ASSERT_TRUE(waitUntil([&] { return relay.clientCloses() == i; })) << i;
  }
  // One connection still open: only it, and at most the one before it still ending, keep a thread.
  const int open = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(relay.port()));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(open, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_TRUE(waitUntil([&] { return relay.connections() == 31; }));
  EXPECT_LE(relay.servingThreads(), 2u);
  ::close(open);
}

}  // namespace
