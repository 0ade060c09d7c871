// Questions asked without a channel: a number's channel count from the index servers, whether it is online
// (with its rate limit), and the device query on the local networks. Fake servers and a fake device on
// loopback addresses answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_lan_peer.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"

namespace {

using Replies = std::vector<std::vector<uint8_t>>;

tk::FakeClock& TestClock() {
  static auto* c = new tk::FakeClock;
  return *c;
}

std::vector<uint8_t> CountReply(uint32_t value, uint8_t channels) {
  return {69, uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), 0, channels};
}

std::vector<uint8_t> OnlineReply(uint8_t kind, int32_t nbr, uint8_t online) {
  std::vector<uint8_t> v(22, 0);
  v[0] = 172;
  v[8] = kind;
  std::memcpy(&v[13], &nbr, 4);
  v[21] = online;
  return v;
}

class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::LoopbackEngineSettings();
    QlmcWorkerSettings().lanBroadcastAddr = device.ip();
    QlmcWorkerSettings().lanDevicePort = device.port();
    QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
  }
  void TearDown() override {
    std::atomic<bool> done{false};
    std::thread release([&] {
      QLK_ReleaseSDK();
      done = true;
    });
    while (!done) Step();
    release.join();
  }
  void Step() {
    clock.advanceMs(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Runs a blocking query while the clock moves.
  int WhileTimeMoves(const std::function<int()>& fn) {
    auto f = std::async(std::launch::async, fn);
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) Step();
    return f.get();
  }
  void Servers(const char* name, std::initializer_list<tk::FakeLanPeer*> peers) {
    std::string list;
    for (auto* p : peers) list += "IP:" + p->ip() + ":" + std::to_string(p->port()) + "\r\n";
    ASSERT_TRUE(
        QlkEngine()->ParseSvrListData(name, "A", reinterpret_cast<const uint8_t*>(list.data()), int(list.size())));
  }

  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock{clock};
  tk::TempDir dir;
  tk::FakeLanPeer device{tk::nextLoopbackHost()};
  tk::FakeLanPeer s1{tk::nextLoopbackHost()}, s2{tk::nextLoopbackHost()};
};

TEST_F(Queries, ChannelCount) {
  EXPECT_EQ(QLK_WANGetChannelCount("A", 0, 3), 0);
  EXPECT_EQ(QLK_WANGetChannelCount("", 5, 3), 0);
  EXPECT_EQ(QLK_WANGetChannelCount("A", 5, 0), 0);
  EXPECT_EQ(QLK_WANGetChannelCount("A", 5, 3), -3) << "no index servers known";
  Servers("index.dat", {&s1, &s2});
  s1.setHandler([](const tk::LanDatagram&) { return Replies{CountReply(18, 0)}; });
  s2.setHandler([&](const tk::LanDatagram&) {
    s1.waitReceived(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // after the first server's answer
    return Replies{CountReply(0, 4)};
  });
  // Time moves meanwhile, as the query's waits run on the test clock; its limit leaves room for the second
  // server's real-time pause.
  EXPECT_EQ(WhileTimeMoves([] { return QLK_WANGetChannelCount("A", 0x01020304, 30); }), 4);
  ASSERT_TRUE(s1.waitReceived(1));
  EXPECT_EQ(s1.received()[0].data, (std::vector<uint8_t>{69, 0, 0, 0, 8, 'A', 0, 0, 0, 1, 2, 3, 4}));
  // Only one of the two answers, "not online": the query waits out its time-out.
  s2.setHandler(nullptr);
  EXPECT_EQ(WhileTimeMoves([] { return QLK_WANGetChannelCount("A", 5, 1); }), -1);
  s1.setHandler([](const tk::LanDatagram&) { return Replies{CountReply(0, 0)}; });
  s2.setHandler([](const tk::LanDatagram&) { return Replies{{69}, {70, 0, 0, 0, 0, 0, 9}}; });  // hostile, ignored
  EXPECT_EQ(WhileTimeMoves([] { return QLK_WANGetChannelCount("A", 5, 1); }), -2);
}

TEST_F(Queries, OnlineStatusAndItsRateLimit) {
  EXPECT_EQ(QLK_WANGetChannelCountAll("A", 5, 61), -1);
  EXPECT_EQ(QLK_WANGetChannelCountAll("A", 0, 5), -1);
  EXPECT_EQ(QLK_WANGetChannelCountAll("", 5, 5), -1);
  Servers("nbr.dat", {&s1, &s2});
  s1.setHandler([](const tk::LanDatagram& d) {
    int32_t nbr;
    std::memcpy(&nbr, &d.data[13], 4);
    return Replies{OnlineReply(1, nbr + 1, 1), OnlineReply(0, nbr, 1), OnlineReply(1, nbr, 1)};
  });
  EXPECT_EQ(QLK_WANGetChannelCountAll("A", 5, 10), 1) << "online at once, before the silent server";
  ASSERT_TRUE(s1.waitReceived(1));
  std::vector<uint8_t> want = {172, 0, 0, 0, 9, 0, 0, 0, 2, 'A', 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(s1.received()[0].data, want);
  EXPECT_EQ(QLK_WANGetChannelCountAll("A", 6, 10), 0) << "within 1 s of the last query";
  clock.advanceMs(5000);
  EXPECT_EQ(QLK_WANGetChannelCountAll("A", 5, 10), 0) << "the same device within 10 s";
  clock.advanceMs(6000);
  s1.setHandler([](const tk::LanDatagram&) { return Replies{OnlineReply(1, 5, 0)}; });
  s2.setHandler([](const tk::LanDatagram&) { return Replies{OnlineReply(1, 5, 0)}; });
  EXPECT_EQ(QLK_WANGetChannelCountAll("A", 5, 10), 2) << "both servers answered: not online";
  EXPECT_EQ(s1.received().size(), 2u);
}

TEST_F(Queries, OnlineStatusRateLimitHoldsUnderConcurrentCallers) {
  Servers("nbr.dat", {&s1});
  s1.setHandler([](const tk::LanDatagram&) { return Replies{OnlineReply(1, 5, 1)}; });
  std::atomic<int> asked{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] {
      if (QLK_WANGetChannelCountAll("A", 5, 5) != 0) ++asked;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(s1.received().size(), 1u);
}

std::mutex g_mu;
std::vector<STLANDEVICE> g_found;
void OnFound(const STLANDEVICE* d) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_found.push_back(*d);
}

TEST_F(Queries, DeviceQueryReportsEveryReplyAndClosesOnce) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_found.clear();
  }
  device.setHandler([](const tk::LanDatagram&) {
    return Replies{tk::lanReplyBytes(tk::LanReply{.number = 42, .name = "cam", .numberText = "A42"})};
  });
  EXPECT_EQ(QLK_QueryDevice("", 0, 0, OnFound), 0);
  ASSERT_EQ(QLK_QueryDevice("", 0, 1000, OnFound), 1);
  ASSERT_TRUE(device.waitReceived(2)) << "the request repeats";
  EXPECT_EQ(device.received()[0].data,
            (std::vector<uint8_t>{1, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}));
  auto closed = [] {
    std::lock_guard<std::mutex> lk(g_mu);
    size_t n = 0;
    for (auto& d : g_found) n += d.nTimeout == 1;
    return n;
  };
  while (closed() == 0) Step();
  EXPECT_EQ(closed(), 1u);
  std::lock_guard<std::mutex> lk(g_mu);
  ASSERT_GE(g_found.size(), 2u);
  EXPECT_EQ(g_found.back().nTimeout, 1);
  EXPECT_EQ(g_found.front().nNbrNo, 42);
  EXPECT_STREQ(g_found.front().chNbrText, "") << "the query reads no number text";
}

}  // namespace
