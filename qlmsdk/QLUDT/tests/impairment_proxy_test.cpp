// The loss/reorder proxy under the transport's end-to-end tests, checked with plain UDP sockets.
#include "testkit/net/impairment_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "testkit/net/udp.h"

namespace {

// The number takes the first four bytes, so smaller sizes are raised to 4: numbered(8, 3) is four
// bytes long. The rest is filled with the number's low byte, which lets a whole-buffer comparison
// notice damage anywhere.
std::vector<uint8_t> numbered(uint32_t n, size_t size = 32) {
  std::vector<uint8_t> d(std::max<size_t>(size, 4), uint8_t(n));
  tv::putBE32(d.data(), n);
  return d;
}

// Sends `count` numbered datagrams through the proxy, then collects until `expect` arrived or the line
// stays quiet for `quietMs`. Returns the numbers in arrival order.
std::vector<uint32_t> pump(tk::UdpSocket& client, tk::UdpSocket& server, const sockaddr_in& proxy, int count,
                           size_t expect, int quietMs = 300) {
  // Everything is sent before anything is read, so the bursts must fit the socket buffers. The
  // quiet time below starts anew with each datagram and is not a limit on the whole collection.
  for (int i = 0; i < count; ++i) EXPECT_TRUE(client.sendTo(proxy, numbered(uint32_t(i))));
  std::vector<uint32_t> got;
  std::vector<uint8_t> buf;
  while (got.size() < expect && server.recvFrom(buf, nullptr, quietMs)) got.push_back(tv::getBE32(buf.data()));
  return got;
}

// Member order matters: proxy is built from server's address, so server has to come first. Being
// last, proxy is also destroyed before the two sockets it works between.
struct Rig {
  explicit Rig(uint64_t seed) : proxy(server.address(), seed) { EXPECT_TRUE(proxy.start()); }
  tk::UdpSocket server;
  tk::UdpSocket client;
  tk::ImpairmentProxy proxy;
};

TEST(ImpairmentProxy, ForwardsBothWaysUntouchedAndIgnoresStrangers) {
  Rig r(1);
  ASSERT_TRUE(r.server.ok());
  ASSERT_NE(r.proxy.port(), 0);
  std::vector<uint8_t> buf;
  sockaddr_in from{};
  ASSERT_TRUE(r.client.sendTo(r.proxy.address(), numbered(7, 1400)));
  ASSERT_TRUE(r.server.recvFrom(buf, &from, 2000));
  EXPECT_EQ(buf, numbered(7, 1400));
  EXPECT_TRUE(tk::sameAddr(from, r.proxy.address()));  // the server sees the proxy as its peer
  ASSERT_TRUE(r.server.sendTo(from, numbered(8, 3)));
  ASSERT_TRUE(r.client.recvFrom(buf, &from, 2000));
  EXPECT_EQ(buf, numbered(8, 3));
  EXPECT_TRUE(tk::sameAddr(from, r.proxy.address()));
  EXPECT_TRUE(tk::sameAddr(r.proxy.client(), r.client.address()));

  tk::UdpSocket stranger;
  ASSERT_TRUE(stranger.sendTo(r.proxy.address(), numbered(9)));
  // Sent after the stranger's datagram, so that reading 10 first shows 9 was passed over, without
  // waiting out a timeout to prove that nothing came.
  ASSERT_TRUE(r.client.sendTo(r.proxy.address(), numbered(10)));
  ASSERT_TRUE(r.server.recvFrom(buf, nullptr, 2000));
  EXPECT_EQ(tv::getBE32(buf.data()), 10u);  // the stranger's datagram went nowhere
  EXPECT_EQ(r.proxy.strangers(), 1u);
  EXPECT_EQ(r.proxy.up().received, 2u);
  EXPECT_EQ(r.proxy.up().forwarded, 2u);
  EXPECT_EQ(r.proxy.down().forwarded, 1u);
}

TEST(ImpairmentProxy, SeededLossRepeatsAndCountersAddUp) {
  auto run = [](uint64_t seed) {
    Rig r(seed);
    tk::Impairment loss;
    loss.drop = 0.3;
    r.proxy.setUp(loss);
    // Small bursts so the kernel never drops on its own.
    std::vector<uint32_t> got;
    for (int burst = 0; burst < 10; ++burst) {
      // Numbers run on across bursts, from 0 to 499, so the survivors of a run can be checked for
      // order and compared with another run's.
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(r.client.sendTo(r.proxy.address(), numbered(uint32_t(burst * 50 + i))));
      // Wait until the proxy has seen the whole burst before reading what survived.
      for (int spin = 0; spin < 2000 && r.proxy.up().received < uint64_t(burst * 50 + 50); ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::vector<uint8_t> buf;
      while (got.size() < r.proxy.up().forwarded && r.server.recvFrom(buf, nullptr, 2000))
        got.push_back(tv::getBE32(buf.data()));
    }
    auto c = r.proxy.up();
    EXPECT_EQ(c.received, 500u);
    EXPECT_EQ(c.dropped + c.forwarded, 500u);
    EXPECT_EQ(got.size(), c.forwarded);
    return got;
  };
  auto a = run(42), b = run(42), c = run(43);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // With 500 datagrams at 30% loss the standard deviation is about 10, so the bounds of 280 and
  // 420 lie nearly seven deviations from the mean.
  EXPECT_GT(a.size(), 280u);  // about 350 survive 30% loss
  EXPECT_LT(a.size(), 420u);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
}

TEST(ImpairmentProxy, TotalLossAndDuplication) {
  Rig r(3);
  tk::Impairment all;
  all.drop = 1.0;
  r.proxy.setUp(all);
  tk::Impairment twice;
  twice.duplicate = 1.0;
  r.proxy.setDown(twice);

  // Opens the client mapping (the first datagram is dropped like all others upward).
  ASSERT_TRUE(r.client.sendTo(r.proxy.address(), numbered(0)));
  // The server's datagrams can reach the client only once the proxy has learnt its address, so
  // nothing is sent downward before that.
  for (int spin = 0; spin < 2000 && !r.proxy.hasClient(); ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(r.proxy.hasClient());
  for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(r.server.sendTo(r.proxy.address(), numbered(i)));
  std::vector<uint32_t> got;
  std::vector<uint8_t> buf;
  while (got.size() < 20 && r.client.recvFrom(buf, nullptr, 2000)) got.push_back(tv::getBE32(buf.data()));
  ASSERT_EQ(got.size(), 20u);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(std::count(got.begin(), got.end(), i), 2) << i;
  EXPECT_EQ(r.proxy.down().duplicated, 10u);
  EXPECT_EQ(r.proxy.down().forwarded, 20u);

  // Expecting one datagram makes a single leak end the wait at once; otherwise the call returns
  // after 100 ms of quiet.
  auto up = pump(r.client, r.server, r.proxy.address(), 20, 1, 100);
  EXPECT_TRUE(up.empty());
  // The 20 datagrams of this pump and the one that opened the mapping.
  EXPECT_EQ(r.proxy.up().dropped, 21u);
}

TEST(ImpairmentProxy, ReorderingDeliversEverythingOnceOutOfOrder) {
  Rig r(5);
  tk::Impairment mix;
  mix.reorder = 0.2;
  mix.reorderDepth = 4;
  r.proxy.setUp(mix);
  auto got = pump(r.client, r.server, r.proxy.address(), 200, 200, 2000);
  ASSERT_EQ(got.size(), 200u);
  EXPECT_FALSE(std::is_sorted(got.begin(), got.end()));
  std::set<uint32_t> distinct(got.begin(), got.end());
  EXPECT_EQ(distinct.size(), 200u);
  // A share of 0.2 of 200 datagrams is about 40, so more than 10 leaves wide room for the seed's
  // draw.
  EXPECT_GT(r.proxy.up().reordered, 10u);
  // No datagram moves back further than the depth allows (plus other held ones released at once).
  for (size_t i = 0; i < got.size(); ++i) EXPECT_LE(int64_t(i) - int64_t(got[i]), 4 * 3) << i;
}

TEST(ImpairmentProxy, HeldDatagramGoesOutWhenNothingFollows) {
  Rig r(6);
  tk::Impairment hold;
  hold.reorder = 1.0;
  // The 5 ms hold has to release the datagram by itself, well within the 2000 ms that pump waits,
  // as no later one comes to overtake it.
  hold.reorderHoldUs = 5000;
  r.proxy.setUp(hold);
  auto got = pump(r.client, r.server, r.proxy.address(), 1, 1, 2000);
  EXPECT_EQ(got, std::vector<uint32_t>{0});
}

TEST(ImpairmentProxy, DelayAndRateCapHoldTrafficBack) {
  Rig r(7);
  tk::Impairment slow;
  slow.delayUs = 50000;
  r.proxy.setUp(slow);
  auto t0 = std::chrono::steady_clock::now();
  auto got = pump(r.client, r.server, r.proxy.address(), 1, 1, 2000);
  auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(got.size(), 1u);
  // Only a lower bound is checked, because a busy machine can add any delay of its own.
  EXPECT_GE(took, std::chrono::milliseconds(50));

  tk::Impairment narrow;
  narrow.rateBytesPerSec = 200000;  // 100 datagrams of 1000 bytes: at least 0.5 s
  r.proxy.setUp(narrow);
  t0 = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(r.client.sendTo(r.proxy.address(), numbered(i, 1000)));
  std::vector<uint8_t> buf;
  int n = 0;
  while (n < 100 && r.server.recvFrom(buf, nullptr, 2000)) ++n;
  took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(n, 100);
  // Set 50 ms under the computed half second, so that a small start-up allowance in the pacing
  // does not fail the test.
  EXPECT_GE(took, std::chrono::milliseconds(450));

  // With a small queue behind the bottleneck, a burst overflows it.
  tk::Impairment tight = narrow;
  // The rate cap is kept from narrow. The burst is 50 datagrams of 1000 bytes, five times this
  // limit, and a full queue drains in 10000 / 200000 s = 50 ms, so 300 ms of quiet means the end.
  tight.queueLimitBytes = 10000;
  r.proxy.setUp(tight);
  for (uint32_t i = 0; i < 50; ++i) ASSERT_TRUE(r.client.sendTo(r.proxy.address(), numbered(i, 1000)));
  n = 0;
  while (r.server.recvFrom(buf, nullptr, 300)) ++n;
  EXPECT_LT(n, 50);
  EXPECT_GT(r.proxy.up().queueDropped, 0u);
  // The phase before delivered all its 100 datagrams, so the drop counter holds this burst's
  // losses alone and the sum must be exact.
  EXPECT_EQ(uint64_t(n) + r.proxy.up().queueDropped, 50u);
}

}  // namespace
