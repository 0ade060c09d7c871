// Two engines exchange 10 MB of messages over real loopback UDP through a lossy, reordering proxy.
#include <gtest/gtest.h>

#include "connectlib/kcp/tests/kcp_udp_link.h"

namespace {

TEST(KcpTransfer, TenMegabytesArriveOnceInOrderThroughLossAndReordering) {
  tk::Impairment imp;
  imp.drop = 0.05;
  imp.reorder = 0.01;
  kcptest::Link link(imp, 20261217);
  ASSERT_TRUE(link.ok);

  constexpr size_t kTotal = 10u << 20;
  uint32_t nextToSend = 0, nextToCheck = 0;
  size_t bytesSent = 0, bytesReceived = 0;
  std::vector<char> buf(1 << 20);
  // A safety bound on real time; the run normally takes a few seconds.
  const int64_t deadline = tv::systemClock().steadyMs() + 180000;
  while (bytesReceived < kTotal || bytesReceived < bytesSent) {
    ASSERT_LT(tv::systemClock().steadyMs(), deadline) << "received " << bytesReceived << " of " << bytesSent;
    while (bytesSent < kTotal && ikcp_waitsnd(link.a.kcp) < 512) {
      auto m = kcptest::messageFor(nextToSend++);
      ASSERT_EQ(ikcp_send(link.a.kcp, m.data(), int(m.size())), 0);
      bytesSent += m.size();
    }
    link.round();
    for (;;) {
      int n = ikcp_recv(link.b.kcp, buf.data(), int(buf.size()));
      if (n < 0) break;
      auto want = kcptest::messageFor(nextToCheck);
      ASSERT_EQ(size_t(n), want.size()) << "message " << nextToCheck;
      ASSERT_EQ(0, memcmp(buf.data(), want.data(), want.size())) << "message " << nextToCheck;
      nextToCheck++;
      bytesReceived += size_t(n);
    }
  }
  EXPECT_EQ(nextToCheck, nextToSend);
  EXPECT_EQ(bytesReceived, bytesSent);
  RecordProperty("messages", int(nextToCheck));
  RecordProperty("dropped_up", int(link.proxy->up().dropped));
  EXPECT_GT(link.proxy->up().dropped, 0u);
  EXPECT_GT(link.proxy->up().reordered, 0u);
  EXPECT_GT(link.proxy->down().dropped, 0u);
  // nothing further comes: no message is delivered twice
  for (int i = 0; i < 20; i++) link.round(2);
  EXPECT_EQ(ikcp_recv(link.b.kcp, buf.data(), int(buf.size())), -1);
}

}  // namespace
