// The simulated classic camera over TCP while the client is slow to read: a stream the device is still pushing
// must not hold up what the device reads from the client (a talk's sound, a command) nor a test's look at it.
#include "testkit/channel/fake_device.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(FakeDeviceUnderASlowReader, ItKeepsLoggingTheClientsMessagesWhileItsOwnSendWaits) {
  tk::FakeDevice dev(tk::DeviceScript{});
  const int c = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(c, 0);
  int small = 4096;
  setsockopt(c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(dev.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const uint8_t opening[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(::send(c, opening, sizeof opening, MSG_NOSIGNAL), 8);
  for (int i = 0; i < 500 && dev.openings().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(dev.openings().size(), 1u);

  // Far more than the link's buffers hold while the client reads nothing.
  std::atomic<bool> sendDone{false};
  std::thread sender([&] {
    dev.send(std::vector<uint8_t>(size_t(16) << 20, 0x5A));
    sendDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the send is stuck on the full link by now
  const std::vector<uint8_t> talk = tk::Frame(0x41, {1, 2, 3});
  ASSERT_EQ(::send(c, talk.data(), talk.size(), MSG_NOSIGNAL), ssize_t(talk.size()));

  // Should the log stay locked, the client reads at last after a while so the test ends (and fails) all the same.
  std::mutex mu;
  std::condition_variable cv;
  bool looked = false;
  std::atomic<bool> drained{false};
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lk(mu);
    if (cv.wait_for(lk, std::chrono::seconds(20), [&] { return looked; })) return;
    lk.unlock();
    drained = true;
    std::vector<uint8_t> sink(1 << 16);
    while (!sendDone) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && ::recv(c, sink.data(), sink.size(), 0) <= 0) break;
    }
  });
  const bool seen = dev.waitForType(0x41, std::chrono::seconds(15));
  const bool beforeTheClientRead = !drained;
  {
    std::lock_guard<std::mutex> lk(mu);
    looked = true;
  }
  cv.notify_all();
  watchdog.join();
  ::close(c);  // the device's send ends with the link
  sender.join();

  EXPECT_TRUE(seen);
  EXPECT_TRUE(beforeTheClientRead) << "the device's log waited for the client to read its stream";
  bool payloadKept = false;
  for (const auto& m : dev.messages())
    if (m.type == 0x41) payloadKept = m.payload == std::vector<uint8_t>{1, 2, 3};
  EXPECT_TRUE(payloadKept);
}

}  // namespace
