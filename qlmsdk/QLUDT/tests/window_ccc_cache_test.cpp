#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "qlmsdk/QLUDT/cache.h"
#include "qlmsdk/QLUDT/ccc.h"
#include "qlmsdk/QLUDT/window.h"
#include "testkit/core/fake_clock.h"

class WithFakeClock : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock scoped{clock};
};

TEST_F(WithFakeClock, AckWindowGivesRttAndDropsOlderEntries) {
  CACKWindow w(8);
  w.store(1, 100);
  clock.advanceUs(500);
  w.store(2, 200);
  clock.advanceUs(300);
  int32_t ack = 0;
  EXPECT_EQ(w.acknowledge(1, ack), 800);
  EXPECT_EQ(ack, 100);
  EXPECT_EQ(w.acknowledge(1, ack), -1) << "acknowledged entries are gone";
  EXPECT_EQ(w.acknowledge(2, ack), 300);
  EXPECT_EQ(ack, 200);
  EXPECT_EQ(w.acknowledge(2, ack), -1) << "acknowledging the newest empties the window";

  for (int i = 10; i < 20; ++i) w.store(i, i);  // overwrites the oldest
  EXPECT_EQ(w.acknowledge(10, ack), -1);
  EXPECT_EQ(w.acknowledge(15, ack), 0);
  EXPECT_EQ(w.acknowledge(14, ack), -1);
}

TEST_F(WithFakeClock, ArrivalWindowMedianFilter) {
  CPktTimeWindow fresh;
  EXPECT_EQ(fresh.getPktRcvSpeed(), 1);
  EXPECT_EQ(fresh.getBandwidth(), 1000);

  CPktTimeWindow w(16, 16);
  // 9 gaps of 1000 us and 7 far above 8000 us.
  for (int i = 0; i < 9; ++i) {
    clock.advanceUs(1000);
    w.onPktArrival();
  }
  for (int i = 0; i < 7; ++i) {
    clock.advanceUs(50000);
    w.onPktArrival();
  }
  EXPECT_EQ(w.getPktRcvSpeed(), 1000);

  CPktTimeWindow v(16, 16);
  for (int i = 0; i < 8; ++i) {
    clock.advanceUs(1000);
    v.onPktArrival();
  }
  for (int i = 0; i < 8; ++i) {
    clock.advanceUs(50000);
    v.onPktArrival();
  }
  EXPECT_EQ(v.getPktRcvSpeed(), 0);

  CPktTimeWindow p(16, 16);
  for (int i = 0; i < 16; ++i) {
    p.probe1Arrival();
    clock.advanceUs(100);
    p.probe2Arrival();
  }
  EXPECT_EQ(p.getBandwidth(), 10000);
}

namespace {
struct TestCC : CUDTCC {
  void setup(int maxw, int rcvRate, int rtt, int mss = 1000) {
    setMSS(mss);
    setMaxCWndSize(maxw);
    setSndCurrSeqNo(99);
    setRcvRate(rcvRate);
    setRTT(rtt);
    setBandwidth(1);
    init();
  }
};
}  // namespace

TEST_F(WithFakeClock, SlowStartEndsWhenWindowPassesMaximum) {
  TestCC cc;
  cc.setup(100, 0, 20000);
  EXPECT_TRUE(cc.inSlowStart());
  EXPECT_EQ(cc.getACKPeriod(), 10000);
  EXPECT_EQ(cc.getACKInterval(), 5);
  int32_t ack = 99;
  for (int i = 0; i < 3; ++i) {  // 16 + 3 x 26 = 94
    clock.advanceUs(10001);
    ack += 25;
    cc.onACK(ack);
    EXPECT_TRUE(cc.inSlowStart()) << i;
  }
  clock.advanceUs(5000);
  cc.onACK(ack + 50);
  EXPECT_TRUE(cc.inSlowStart()) << "within the rate-control interval nothing happens";
  clock.advanceUs(10001);
  cc.onACK(ack + 10);  // 94 + 11 = 105 > 100
  EXPECT_FALSE(cc.inSlowStart());

  // Receive rate 0 at the end of slow start: period = window / (RTT + 10000).
  TestCC t;
  t.setup(100, 0, 20000);
  t.onTimeout();
  EXPECT_FALSE(t.inSlowStart());
  EXPECT_DOUBLE_EQ(t.getPktSndPeriod(), 16.0 / 30000.0);
}

TEST_F(WithFakeClock, LossDecreasesRateAtMostFiveTimesPerPeriod) {
  TestCC cc;
  cc.setup(1000, 1000, 10000);
  int32_t loss[1] = {150};
  cc.setSndCurrSeqNo(200);
  cc.onLoss(loss, 1);  // new congestion period: leaves slow start, one decrease
  EXPECT_FALSE(cc.inSlowStart());
  double p1 = cc.getPktSndPeriod();
  EXPECT_DOUBLE_EQ(p1, std::ceil(1000.0 * 1.125));
  int decreases = 0;
  double last = p1;
  for (int i = 0; i < 50; ++i) {
    int32_t l2[1] = {160};
    cc.onLoss(l2, 1);
    if (cc.getPktSndPeriod() > last) ++decreases;
    last = cc.getPktSndPeriod();
  }
  EXPECT_LE(decreases, 4);
}

TEST_F(WithFakeClock, MaxBandwidthBoundsThePeriod) {
  TestCC cc;
  int64_t maxbw = 1000000;
  cc.setUserParam(reinterpret_cast<const char*>(&maxbw), 8);
  cc.setup(10, 0, 10000, 1000);
  clock.advanceUs(10001);
  cc.onACK(200);  // leaves slow start (window above 10)
  for (int i = 0; i < 50; ++i) {
    clock.advanceUs(10001);
    cc.onACK(200 + i);
  }
  EXPECT_GE(cc.getPktSndPeriod(), 1000.0);
}

TEST_F(WithFakeClock, CacheByAddressWithoutPort) {
  CCache c;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.9");
  a.sin_port = htons(1);
  CInfoBlock out;
  out.m_iRTT = 77;
  out.m_iBandwidth = 88;
  EXPECT_EQ(c.lookup(reinterpret_cast<sockaddr*>(&a), AF_INET, &out), -1);
  EXPECT_EQ(out.m_iRTT, 77);
  EXPECT_EQ(out.m_iBandwidth, 88);
  c.update(reinterpret_cast<sockaddr*>(&a), AF_INET, 1000, 50);
  a.sin_port = htons(2);
  clock.advanceUs(10);
  c.update(reinterpret_cast<sockaddr*>(&a), AF_INET, 2000, 60);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c.lookup(reinterpret_cast<sockaddr*>(&a), AF_INET, &out), 1);
  EXPECT_EQ(out.m_iRTT, 2000);
  EXPECT_EQ(out.m_iBandwidth, 60);

  for (uint32_t i = 0; i < 1100; ++i) {
    a.sin_addr.s_addr = htonl(0x0A000000u + i);
    clock.advanceUs(1);
    c.update(reinterpret_cast<sockaddr*>(&a), AF_INET, int(i), 1);
  }
  EXPECT_EQ(c.size(), 1024u);
  a.sin_addr.s_addr = htonl(0x0A000000u);
  EXPECT_EQ(c.lookup(reinterpret_cast<sockaddr*>(&a), AF_INET, &out), -1) << "oldest entry made room";
}
