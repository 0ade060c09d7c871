#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "VtlSDK/src/rudp/api.h"
#include "VtlSDK/src/rudp/buffer.h"
#include "VtlSDK/src/rudp/ccc.h"
#include "VtlSDK/tests/rudp_test_util.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/rudp_wire.h"
#include "testkit/vtl/scripted_peer.h"

using namespace VTL_UDT;
namespace wire = tk::rudp;

namespace {

using rudp_test::loopback;
using rudp_test::portOf;

void setSession(bool on) {
  UDTSOCKET t = UDT::socket(AF_INET, 1, 0);
  UDT::setsockopt(t, 0, UDT_SESSION, &on, sizeof on);
  UDT::close(t);
}

bool isHandshake(const wire::Datagram& d) { return d.control() && d.type() == 0; }

// A request from the scripted peer with the given handshake version (356 carries the session flag).
wire::Datagram requestWithVersion(const wire::ScriptedPeer& peer, int32_t reqType, int32_t cookie, uint32_t version) {
  wire::Datagram d = peer.request(reqType, cookie);
  d.payload[0] = uint8_t(version >> 24);
  d.payload[1] = uint8_t(version >> 16);
  d.payload[2] = uint8_t(version >> 8);
  d.payload[3] = uint8_t(version);
  return d;
}

// Runs the cookie round; returns the accepted socket id, or 0.
uint32_t connectPeer(wire::ScriptedPeer& peer, const sockaddr_in& to, uint32_t version) {
  peer.send(requestWithVersion(peer, 1, 0, version), to);
  wire::Datagram d;
  if (!peer.receiveUntil(d, nullptr, 2000, isHandshake)) return 0;
  wire::Handshake h;
  wire::decodeHandshake(d.payload, h);
  peer.send(requestWithVersion(peer, -1, h.cookie, version), to);
  if (!peer.receiveUntil(d, nullptr, 2000, isHandshake)) return 0;
  wire::decodeHandshake(d.payload, h);
  return h.reqType == -1 ? uint32_t(h.id) : 0;
}

struct Listener {
  UDTSOCKET l = UDT::socket(AF_INET, 1, 0);
  sockaddr_in to{};
  Listener() {
    sockaddr_in a = loopback(0);
    EXPECT_EQ(UDT::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(UDT::listen(l, 4), 0);
    to = loopback(portOf(l));
  }
  ~Listener() { UDT::close(l); }
};

}  // namespace

// The extended forms, byte for byte as the layout tables give them.
TEST(RudpExtendedForms, GoldenBytes) {
  wire::ExtAck a;
  a.ack = 0x11223344;
  a.rtt = 1500;
  a.rttVar = 250;
  a.space = 8190;
  a.received = 0x0000000100000002ull;
  a.timeUs = 3000000;
  a.largest = 0x11223350;
  const wire::Bytes ack = {0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x05, 0xDC, 0x00, 0x00, 0x00, 0xFA,
                           0x00, 0x00, 0x1F, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x2D, 0xC6, 0xC0, 0x11, 0x22, 0x33, 0x50, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(wire::encodeExtAck(a), ack);

  wire::ExtLoss l;
  l.received = 20;
  l.timeUs = 0x100000000ull;
  l.largest = 20;
  l.lostCount = 4;
  l.list = {0x8000000Au, 12, 15};
  const wire::Bytes loss = {0, 0,  0, 0, 0, 0, 0,    20, 0, 0,    0, 1, 0, 0,  0, 0, 0, 0,
                            0, 20, 0, 0, 0, 4, 0x80, 0,  0, 0x0A, 0, 0, 0, 12, 0, 0, 0, 15};
  EXPECT_EQ(wire::encodeExtLoss(l), loss);
  wire::ExtLoss back;
  ASSERT_TRUE(wire::decodeExtLoss(loss, back));
  EXPECT_EQ(back.list, l.list);
  EXPECT_EQ(back.lostCount, 4u);
}

// With session mode here, the peer's handshake version decides the forms: 356 gives BBR's extended ACK
// and loss report, 100 keeps the default controller's short forms.
TEST(RudpExtendedForms, PeerVersionChoosesTheForms) {
  setSession(true);
  struct Row {
    uint32_t version;
    bool extended;
  };
  for (Row row : {Row{356, true}, Row{100, false}}) {
    SCOPED_TRACE(row.version);
    Listener lis;
    wire::ScriptedPeer peer;
    uint32_t id = connectPeer(peer, lis.to, row.version);
    ASSERT_NE(id, 0u);
    UDTSOCKET acc = UDT::accept(lis.l, nullptr, nullptr);
    ASSERT_EQ(acc, UDTSOCKET(id));
    const uint32_t isn = uint32_t(peer.isn);
    for (uint32_t s : {isn, isn + 1, isn + 3}) peer.send(wire::data(s, 0xC0000001u, id, wire::Bytes(100, 7)), lis.to);

    bool sawAck = false, sawLoss = false;
    wire::Datagram d;
    for (int i = 0; i < 100 && !(sawAck && sawLoss); ++i) {
      if (!peer.receive(d, nullptr, 20) || !d.control()) continue;
      std::vector<uint32_t> w = wire::toWords(d.payload);
      if (d.type() == 2 && w.size() >= 4) {
        // ACKs may go out between the three packets; the one after all of them stops at the gap.
        if (row.extended) {
          ASSERT_EQ(d.payload.size(), 48u);
          if (w[0] == isn + 2 && w[10] == isn + 3) {
            sawAck = true;
            EXPECT_EQ((uint64_t(w[6]) << 32 | w[7]), 3u);  // received total
          }
        } else {
          sawAck = sawAck || w[0] == isn + 2;
          EXPECT_TRUE(d.payload.size() == 16 || d.payload.size() == 24) << d.payload.size();
        }
      } else if (d.type() == 3) {
        sawLoss = true;
        if (row.extended) {
          wire::ExtLoss l;
          ASSERT_TRUE(wire::decodeExtLoss(d.payload, l));
          EXPECT_EQ(l.received, 3u);
          EXPECT_EQ(l.largest, isn + 3);
          EXPECT_EQ(l.lostCount, 1u);
          EXPECT_EQ(l.list, std::vector<uint32_t>{isn + 2});
        } else {
          EXPECT_EQ(w, std::vector<uint32_t>{isn + 2});
        }
      }
    }
    EXPECT_TRUE(sawAck);
    EXPECT_TRUE(sawLoss);
    UDT::close(acc);
  }
  setSession(false);
}

// A BBR sender fed impossible extended ACKs and loss reports breaks that connection at most; another
// connection of the same port keeps moving.
TEST(RudpExtendedForms, HostileExtendedReportsBreakNothingElse) {
  setSession(true);
  Listener lis;
  wire::ScriptedPeer peer;
  uint32_t id = connectPeer(peer, lis.to, 356);
  ASSERT_NE(id, 0u);
  UDTSOCKET acc = UDT::accept(lis.l, nullptr, nullptr);
  ASSERT_EQ(acc, UDTSOCKET(id));
  std::vector<char> out(200000, 'x');
  ASSERT_GT(UDT::send(acc, out.data(), int(out.size()), 0), 0);
  wire::Datagram d;
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, [](const wire::Datagram& x) { return !x.control(); }));
  const uint32_t s = d.w0 & 0x7FFFFFFF;  // first data sequence number the SDK sent

  auto ack = [&](uint32_t n, uint32_t rtt, uint64_t received, uint32_t largest) {
    wire::ExtAck a;
    a.ack = n;
    a.rtt = rtt;
    a.space = 100;
    a.received = received;
    a.largest = largest;
    return wire::control(2, id, 1, wire::encodeExtAck(a));
  };
  auto loss = [&](uint64_t received, uint32_t largest, uint32_t count, std::vector<uint32_t> list) {
    wire::ExtLoss l;
    l.received = received;
    l.largest = largest;
    l.lostCount = count;
    l.list = std::move(list);
    return wire::control(3, id, 0, wire::encodeExtLoss(l));
  };
  std::vector<wire::Datagram> hostile = {
      ack(s + 1, 0xFFFFFFFFu, ~0ull, 0xFFFFFFFFu),         // negative RTT, delivered count at its ceiling
      ack(s + 2, 0x7FFFFFFF, 5, s + 100000),               // huge RTT, largest far beyond what was sent
      loss(~0ull, 0xFFFFFFFFu, 0xFFFFFFFFu, {s + 3}),      // counts that cannot be
      loss(10, s + 2, 2, {0x80000000u | (s + 3), s + 4}),  // largest before the listed range
      loss(10, s + 50, 1, {0x80000000u | (s + 2)}),        // range without its end
      wire::control(3, id, 0, wire::words({1, 2, 3})),     // shorter than the extended prefix
      wire::control(2, id, 1, wire::words({s + 1, 100, 50, 10, 0, 0, 1})),  // between the ACK forms
      loss(10, s + 5, 1, {0x80000000u | (s + 9), s + 4}),                   // range running backwards: breaks it
  };
  for (const auto& x : hostile) peer.send(x, lis.to);

  UDTSOCKET c = UDT::socket(AF_INET, 1, 0);
  ASSERT_EQ(UDT::connect(c, reinterpret_cast<const sockaddr*>(&lis.to), sizeof lis.to), 0);
  UDTSOCKET srv = UDT::accept(lis.l, nullptr, nullptr);
  ASSERT_NE(srv, INVALID_SOCK);
  std::vector<char> data(1 << 20);
  std::mt19937 rng(4);
  for (auto& ch : data) ch = char(rng());
  std::thread tx([&] { UDT::send(c, data.data(), int(data.size()), 0); });
  std::vector<char> got(data.size());
  size_t off = 0;
  while (off < got.size()) {
    int n = UDT::recv(srv, got.data() + off, int(got.size() - off), 0);
    if (n < 0) break;
    off += size_t(n);
  }
  tx.join();
  EXPECT_TRUE(got == data);
  UDTSTATUS st = UDT::getsockstate(acc);
  EXPECT_TRUE(st == BROKEN || st == CLOSED || st == NONEXIST) << st;
  UDT::close(acc);
  UDT::close(c);
  UDT::close(srv);
  setSession(false);
}

namespace {

// A BBR controller past init, with its sampler, at MSS 1500.
struct Bbr {
  CRateSampler smp;
  CBBRCC cc;
  Bbr() {
    cc.setMSS(1500);
    cc.setMaxCWndSize(8192);
    cc.setRTT(100000);
    cc.setRateSampler(&smp);
    cc.init();
  }
  CRateSample sample(int32_t delivered, int32_t interval, int32_t rtt = -1) {
    CRateSample rs;
    rs.priorTime = 1;
    rs.priorDelivered = smp.m_Delivered;
    rs.delivered = delivered;
    rs.interval = interval;
    rs.rtt = rtt;
    rs.acked = uint32_t(delivered);
    smp.m_Delivered += uint64_t(delivered);
    return rs;
  }
};

}  // namespace

TEST(RudpBbr, InitPacesFromTheFirstEstimateAndAcksEvery5PacketsOr1ms) {
  Bbr b;
  EXPECT_EQ(b.cc.getType(), 2);
  EXPECT_EQ(b.cc.m_iACKInterval, 5);
  EXPECT_EQ(b.cc.m_iACKPeriod, 1000);
  EXPECT_EQ(b.cc.m_dCWndSize, 10);
  EXPECT_EQ(b.cc.m_Mode, uint32_t(CBBRCC::STARTUP));
  EXPECT_GT(b.cc.m_PacingRate, 0u);
  EXPECT_GT(b.cc.m_dPktSndPeriod, 0);
}

// 10 packets over 8000 µs: b = 20,971; at gain 1.0 and MSS 1500 the rate is 1,874,953 bytes/s.
TEST(RudpBbr, PacingRateFromABandwidthSample) {
  Bbr b;
  b.cc.m_Mode = CBBRCC::PROBE_BW;
  b.cc.m_PacingGain = 256;
  b.cc.m_CycleStamp = b.smp.m_DeliveredTime;  // the phase has not run a round trip yet
  CRateSample rs = b.sample(10, 8000);
  b.cc.onLoss(nullptr, 0, &rs);
  EXPECT_EQ(b.cc.maxBw(), 20971u);
  EXPECT_EQ(b.cc.m_PacingRate, 1874953u);
  EXPECT_NEAR(b.cc.m_dPktSndPeriod, 800, 1);
}

TEST(RudpBbr, BandwidthWindowFollowsTheMinimumRtt) {
  struct Row {
    uint32_t minRtt;
    int window;
  };
  for (Row r : {Row{1500, 722}, Row{4000, 482}, Row{10000, 26}}) {
    Bbr b;
    b.cc.m_MinRTT = r.minRtt;
    b.cc.m_bMinRTTSeeded = true;
    CRateSample rs = b.sample(1, 100000);
    b.cc.onLoss(nullptr, 0, &rs);
    EXPECT_EQ(b.cc.m_BwWindow, r.window) << r.minRtt;
  }
}

// The first RTT taken is the sample interval, floored at 1 ms; afterwards only RTT samples lower it.
TEST(RudpBbr, MinimumRttSeedsFromTheIntervalThenOnlyRttSamples) {
  Bbr b;
  CRateSample rs = b.sample(1, 400);
  b.cc.onLoss(nullptr, 0, &rs);
  EXPECT_EQ(b.cc.getRTT(), 1000);
  rs = b.sample(1, 200000);
  b.cc.onLoss(nullptr, 0, &rs);
  EXPECT_EQ(b.cc.getRTT(), 1000);  // a longer interval does not raise it
  b.cc.m_MinRTT = 50000;
  rs = b.sample(1, 100, 20000);
  b.cc.onLoss(nullptr, 0, &rs);
  EXPECT_EQ(b.cc.getRTT(), 20000);
}

// Startup ends after three trips without 25% growth, drains, then cycles the gains.
TEST(RudpBbr, StartupDrainsIntoBandwidthProbing) {
  Bbr b;
  b.cc.m_bMinRTTSeeded = true;
  b.cc.m_MinRTT = 10000;
  for (int i = 0; i < 8 && b.cc.m_Mode == CBBRCC::STARTUP; ++i) {
    CRateSample rs = b.sample(100, 10000);
    rs.priorDelivered = b.smp.m_Delivered;  // every sample starts a new trip
    b.smp.m_InFlight = 1000;
    b.cc.onLoss(nullptr, 0, &rs);
  }
  EXPECT_EQ(b.cc.m_Mode, uint32_t(CBBRCC::DRAIN));
  EXPECT_EQ(b.cc.m_PacingGain, CBBRCC::kDrainGain);
  b.smp.m_InFlight = 0;
  CRateSample rs = b.sample(100, 10000);
  b.cc.onLoss(nullptr, 0, &rs);
  EXPECT_EQ(b.cc.m_Mode, uint32_t(CBBRCC::PROBE_BW));
  EXPECT_EQ(b.cc.m_CwndGain, CBBRCC::kCwndGain);
  EXPECT_NE(b.cc.m_CycleIdx, 1u);
  // Window: the bandwidth-delay product at gain 2, never beyond it once the pipe is full.
  EXPECT_LE(b.cc.m_dCWndSize, b.cc.targetCwnd(b.cc.maxBw(), CBBRCC::kCwndGain));
}

TEST(RudpBbr, LossesShrinkTheWindowButNeverBelowFour) {
  Bbr b;
  b.cc.m_dCWndSize = 6;
  CRateSample rs = b.sample(1, 100000);
  b.smp.m_Delivered = 100;
  rs.losses = 50;
  b.cc.onLoss(nullptr, 0, &rs);
  EXPECT_EQ(b.cc.m_dCWndSize, 4);
}

TEST(RudpSampler, DeliveryRecordsTurnIntoSamples) {
  CRateSampler smp;
  smp.m_MinRTT.reset(0, 10000);
  CDeliveryRecord rec[3];
  smp.onPacketSent(0, &rec[0], 1000);  // nothing in flight: the send starts a new interval
  smp.onPacketSent(1, &rec[1], 2000);
  smp.onPacketSent(2, &rec[2], 3000);
  EXPECT_EQ(rec[2].firstSentTime, 1000u);
  EXPECT_EQ(rec[2].transmissions, 1u);

  smp.m_Delivered = 3;
  smp.m_DeliveredTime = 25000;
  smp.m_CurrTime = 25000;
  CRateSample rs;
  for (auto& r : rec) smp.onPacketDelivered(&r, &rs, false);
  smp.onPacketDelivered(&rec[0], &rs, true);  // a second report of the same block counts once
  EXPECT_EQ(smp.m_Acked, 3u);
  EXPECT_EQ(rs.rtt, 24000);
  smp.generateSample(smp.m_Acked, 0, &rs);
  EXPECT_EQ(rs.acked, 3u);
  // Prior delivered time 1000 (the first send), delivered now at 25000: interval 24000 µs, 3 packets.
  EXPECT_EQ(rs.delivered, 3);
  EXPECT_EQ(rs.interval, 24000);

  // An interval shorter than the path's minimum RTT is no sample.
  CRateSample short_;
  short_.priorTime = 24000;
  short_.priorDelivered = 2;
  short_.interval = 100;
  smp.generateSample(1, 0, &short_);
  EXPECT_EQ(short_.interval, -1);

  // Sub-millisecond RTTs count as 1 ms.
  CDeliveryRecord r4;
  smp.onPacketSent(0, &r4, 24500);
  CRateSample rs4;
  smp.onPacketDelivered(&r4, &rs4, false);
  EXPECT_EQ(rs4.rtt, 1000);
}

TEST(RudpSampler, AppLimitedMarkEndsOncePassed) {
  CRateSampler smp;
  smp.m_Delivered = 10;
  smp.checkAppLimited(0, 3, 10, true);
  EXPECT_EQ(smp.m_AppLimited, 13u);
  smp.checkAppLimited(0, 3, 10, false);  // losses pending: unchanged
  smp.m_Delivered = 14;
  CRateSample rs;
  smp.generateSample(1, 0, &rs);
  EXPECT_EQ(smp.m_AppLimited, 0u);
  EXPECT_EQ(rs.delivered, -1);  // no prior record: no sample
}
