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
#include <string>
#include <thread>
#include <vector>

#include "testkit/channel/stream_device.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/wire.h"
#include "testkit/world/world_devices.h"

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

// A client's link to a fake device over TCP, its opening sent.
class DeviceLogOfALongRun : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(c_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(dev_.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(c_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const uint8_t opening[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(::send(c_, opening, sizeof opening, MSG_NOSIGNAL), 8);
  }
  void TearDown() override {
    if (c_ >= 0) ::close(c_);
  }
  // Sends frames numbered `from` to `to` - 1 (the number in the payload) and waits until the last has come.
  void sendNumbered(int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::vector<uint8_t> f = tk::Frame(0x41, {uint8_t(i)});
      ASSERT_EQ(::send(c_, f.data(), f.size(), MSG_NOSIGNAL), ssize_t(f.size()));
    }
    ASSERT_TRUE(dev_.waitPast(size_t(to - 1), std::chrono::seconds(10)));
  }
  // Sends a live stream's request for chunk `n`.
  void askChunk(uint32_t n) {
    const std::vector<uint8_t> f = tk::Frame(0x9D, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    ASSERT_EQ(::send(c_, f.data(), f.size(), MSG_NOSIGNAL), ssize_t(f.size()));
  }
  static std::vector<int> numbers(const std::vector<tk::DeviceMsg>& ms) {
    std::vector<int> n;
    for (const auto& m : ms) n.push_back(m.payload.empty() ? -1 : m.payload[0]);
    return n;
  }

  tk::FakeDevice dev_{tk::DeviceScript{}};
  int c_ = -1;
};

TEST_F(DeviceLogOfALongRun, AReaderThatLooksAgainGetsOnlyWhatIsNew) {
  size_t next = 0;
  sendNumbered(0, 3);
  EXPECT_EQ(numbers(dev_.messagesFrom(next)), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(next, 3u);
  EXPECT_TRUE(dev_.messagesFrom(next).empty());
  sendNumbered(3, 5);
  EXPECT_EQ(numbers(dev_.messagesFrom(next)), (std::vector<int>{3, 4}));
  EXPECT_EQ(next, 5u);
  EXPECT_EQ(dev_.messages().size(), 5u) << "unbounded by default: a test reads every message";
}

TEST_F(DeviceLogOfALongRun, ABoundedLogKeepsTheNewestAndItsReadersFollow) {
  dev_.keepAtMost(8);
  size_t reader = 0;
  sendNumbered(0, 10);
  EXPECT_EQ(numbers(dev_.messagesFrom(reader)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  size_t late = 0;  // a reader that looks for the first time after many messages
  sendNumbered(10, 200);
  const auto kept = dev_.messages();
  EXPECT_GE(kept.size(), 8u);
  EXPECT_LE(kept.size(), 16u);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back().payload, std::vector<uint8_t>{199});
  // Messages let go before a reader looked are skipped: it gets what is kept and moves past the end.
  const auto fresh = dev_.messagesFrom(reader);
  EXPECT_EQ(reader, 200u);
  EXPECT_EQ(numbers(fresh), numbers(kept));
  EXPECT_EQ(numbers(dev_.messagesFrom(late)), numbers(kept));
  EXPECT_EQ(late, 200u);
  sendNumbered(200, 201);
  EXPECT_EQ(numbers(dev_.messagesFrom(reader)), (std::vector<int>{200}));
}

// A camera of the world in the demo's soak: a streaming client's keep-alives and acknowledgements reach it a few
// times a second, and the soak judges the program's memory from its sixth minute on. The log must be as full as it
// gets within those first minutes, not still filling for most of an hour (two such cameras stream in the grid).
TEST_F(DeviceLogOfALongRun, AWorldCamerasLogIsAtItsBoundWithinTheSoaksWarmUp) {
  dev_.keepAtMost(tk::world::kDeviceLogKeep);
  constexpr int kWarmUp = 5 * 60 * 3;  // five minutes at three messages a second
  sendNumbered(0, kWarmUp);
  EXPECT_LT(dev_.messages().size(), size_t(kWarmUp)) << "the log was still filling when the soak began to judge";
  // From then on it holds no more than it did: the newest, between the bound and twice the bound.
  sendNumbered(kWarmUp, 4 * kWarmUp);
  EXPECT_LT(dev_.messages().size(), size_t(kWarmUp));
  EXPECT_EQ(dev_.messages().back().payload, std::vector<uint8_t>{uint8_t(4 * kWarmUp - 1)});
}

// The world's readers look every few milliseconds. One that looks before the bound's worth of messages has come
// since its last look loses nothing, however long the run; one slower than that is told what it missed.
TEST_F(DeviceLogOfALongRun, AReaderWithinTheBoundLosesNothingAndASlowerOneIsToldWhatItMissed) {
  constexpr size_t kKeep = tk::world::kDeviceLogKeep;
  dev_.keepAtMost(kKeep);
  size_t next = 0, got = 0;
  bool inOrder = true;
  for (int round = 0; round < 12; ++round) {
    sendNumbered(int(round * kKeep), int((round + 1) * kKeep));
    for (const auto& m : dev_.messagesFrom(next)) {
      inOrder = inOrder && m.payload == std::vector<uint8_t>{uint8_t(got)};
      ++got;
    }
  }
  EXPECT_EQ(got, 12 * kKeep);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(dev_.missed(), 0u);
  EXPECT_LE(dev_.messages().size(), 2 * kKeep);

  // Three bounds' worth between two looks: what was let go meanwhile is skipped, and counted.
  const size_t before = next;
  sendNumbered(int(before), int(before + 3 * kKeep));
  const size_t kept = dev_.messages().size();
  const size_t letGo = 3 * kKeep - kept;  // of the three bounds' worth, all but what is kept
  ASSERT_GT(letGo, 0u);
  EXPECT_EQ(dev_.messagesFrom(next).size(), kept);
  EXPECT_EQ(next, before + 3 * kKeep);
  EXPECT_EQ(dev_.missed(), letGo);
}

// A live stream that plays for long: the device answers each request once, however few messages its log keeps.
TEST_F(DeviceLogOfALongRun, AStreamOverABoundedLogAnswersEveryRequestOnce) {
  dev_.keepAtMost(8);
  tk::StreamDevice sd(dev_, {}, tv::systemClock());  // it announces nothing: every request is answered as missing
  sd.begin();
  std::vector<uint32_t> asked;
  for (uint32_t n = 0; n < 100; ++n) {
    askChunk(n);
    asked.push_back(n);
    if (n % 4 != 3) continue;
    ASSERT_TRUE(dev_.waitPast(n, std::chrono::seconds(10)));
    sd.step();
  }
  EXPECT_EQ(sd.asked(), asked);
  EXPECT_LE(dev_.messages().size(), 16u);
  // A later stream on the device starts where this one stopped reading: none of this one's requests again.
  tk::StreamDevice again(dev_, {}, tv::systemClock(), sd.readTo());
  again.begin();
  askChunk(1000);
  ASSERT_TRUE(dev_.waitPast(100, std::chrono::seconds(10)));
  again.step();
  EXPECT_EQ(again.asked(), std::vector<uint32_t>{1000});
}

// A connect-library camera that keeps only its newest messages, and the side that answers its universal messages
// (here PTZ, told to a card observer after each answer).
TEST(ConnectSideOfALongRun, ItAnswersEveryMessageOnceWhileTheCameraKeepsOnlyItsNewest) {
  tk::hv::PlayDevice dev;
  dev.keepAtMost(8);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> told;
  tk::world::ConnectDeviceSide side(
      71, 0, tk::world::ConnectDeviceSide::of(dev),
      [&dev](const std::vector<uint8_t>& b) { return dev.sendMsg(71, b); }, "Long run");
  side.setCardObserver([&](int, int, const std::string& text) {
    {
      std::lock_guard<std::mutex> lk(mu);
      told.push_back(text);
    }
    cv.notify_all();
  });
  const int c = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(c, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(dev.port());
  ASSERT_EQ(inet_pton(AF_INET, dev.ip().c_str(), &a.sin_addr), 1);
  ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::vector<std::string> sent;
  for (int i = 0; i < 100; ++i) {
    sent.push_back("pan " + std::to_string(i));
    tk::hv::Bytes block = tk::hv::Out().u32(1).u8(22).u8(1).u32(0).u32(uint32_t(sent.back().size())).raw(sent.back()).b;
    block.resize(1024);
    const tk::hv::Bytes m = tk::hv::msg(71, block);
    ASSERT_EQ(::send(c, m.data(), m.size(), MSG_NOSIGNAL), ssize_t(m.size()));
    if (i % 4 != 3) continue;
    std::unique_lock<std::mutex> lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return told.size() >= sent.size(); }))
        << "answered " << told.size() << " of " << sent.size();
  }
  ::close(c);
  std::lock_guard<std::mutex> lk(mu);
  EXPECT_EQ(told, sent);
  EXPECT_LE(dev.received().size(), 16u);
  EXPECT_EQ(dev.count(71), 100u) << "counted since the start";
}

}  // namespace
