// Hole punching of the old engine: the port predictions towards a symmetric NAT, and the NAT connector's
// runs on the test thread (fetch, the 29 exchange on the relay link, probes and sprays, the link it makes,
// its time-outs).
#include "connectlib/hvplayer/nat_punch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "connectlib/hvplayer/kcp_connection.h"
#include "connectlib/tests/direct_path_fixture.h"

namespace {

using tk::hv::Bytes;
using tk::hv::In;
using tk::hv::Out;
using Ports = std::vector<uint16_t>;

Ports seq(int from, int to) {
  Ports p;
  if (from <= to)
    for (int i = from; i <= to; ++i) p.push_back(uint16_t(i));
  else
    for (int i = from; i >= to; --i) p.push_back(uint16_t(i));
  return p;
}

Ports cat(Ports a, const Ports& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PortPrediction, ListsForEachShapeOfTheTwoMappings) {
  struct Case {
    char kind;
    uint16_t a, b;
    bool preserving;
    Ports want;
  } cases[] = {
      {'A', 40000, 40005, false, seq(40001, 40004)},
      {'A', 40000, 40005, true, cat({40000, 40005}, seq(40001, 40004))},
      {'A', 65530, 1030, false, cat(seq(65531, 65535), seq(1024, 1029))},
      {'A', 1030, 65530, false, cat(seq(65531, 65535), seq(1024, 1029))},
      {'A', 5000, 5000, true, {5000}},
      {'A', 5000, 5001, true, {5000, 5001}},
      {'A', 5001, 5000, true, {5001, 5000}},
      {'A', 5010, 5000, false, seq(5001, 5009)},
      {'B', 40000, 40003, false, seq(40004, 40023)},
      {'B', 65530, 65534, false, cat({65535}, seq(1024, 1042))},
      {'B', 65530, 1030, false, seq(1031, 1050)},
      {'B', 1035, 1030, false, cat(seq(1029, 1024), seq(65535, 65522))},
      {'B', 1030, 1024, false, seq(65535, 65516)},
      {'B', 1025, 1024, false, {1025, 1024}},
      {'B', 1000, 65530, false, {}},
      {'B', 1000, 65530, true, {1000, 65530}},
  };
  for (const Case& c : cases) {
    Ports got = c.kind == 'A' ? nat_predict_a(c.a, c.b, c.preserving) : nat_predict_b(c.a, c.b, c.preserving);
    EXPECT_EQ(got, c.want) << c.kind << " " << c.a << " " << c.b << " " << c.preserving;
  }
  // Far apart: 439 random ports from 1024 to 65534, after the pair when the NAT preserves ports.
  for (bool preserving : {false, true}) {
    for (Ports got : {nat_predict_a(40000, 50000, preserving), nat_predict_b(2000, 1030, preserving)}) {
      ASSERT_EQ(got.size(), preserving ? 441u : 439u);
      size_t from = preserving ? 2 : 0;
      for (size_t i = from; i < got.size(); ++i) {
        EXPECT_GE(got[i], 1024);
        EXPECT_LE(got[i], 65534);
      }
    }
  }
  EXPECT_EQ(nat_predict_b(2000, 1030, true)[0], 2000);
}

class NatPunch : public DirectPath {
 protected:
  bool running(CKcpNatConnector* k) { return hvcore_player()->natConnectors.count(k) != 0; }

  CKcpNatConnector* start(uint32_t natType) {
    auto* k = new CKcpNatConnector(natType, kDirectNum, relay->connectId);
    EXPECT_EQ(k->ConnectOne("127.0.0.3", server.port(), "P", nullptr), 0);
    return k;
  }
};

// Cone phone and cone device: fetch, form 0 on the relay, a probe before the device's data (kept and
// replayed), form 1, and the link; the device logs in over it.
TEST_F(NatPunch, ConeToConeReplaysAnEarlyProbeIntoTheLink) {
  CKcpNatConnector* k = start(0x45);
  ASSERT_TRUE(k->fetch != nullptr);
  ASSERT_TRUE(turnUntil([&] { return k->wait != nullptr; }));
  tk::hv::Msg m = nextOnRelay();
  ASSERT_EQ(m.type, 29);
  EXPECT_EQ(m.headWord, 1u);
  In f(m.body);
  EXPECT_EQ(f.u32(), 0u);
  EXPECT_EQ(f.u32(), 0x45u);
  EXPECT_EQ(f.u32(), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(f.u16(), ne_kcp_port());
  EXPECT_EQ(f.text(), kDirectNum);
  EXPECT_EQ(f.text(), k->session());
  EXPECT_EQ(m.body.size(), 18u + 9 + 36);

  const uint32_t conv = 99;
  kdev.conv = conv;
  ASSERT_TRUE(kdev.sendProbe(k->session(), kDirectNum, conv));
  ASSERT_TRUE(turnUntil([&] { return k->earlyProbes.size() == 1; }));

  // Form 1 for another number, then the real one.
  sockaddr_in da = kdev.address();
  EXPECT_EQ(deliver(form1(k->session(), 4, da.sin_addr.s_addr, ntohs(da.sin_port), 0, conv, "HV0009999")), 0);
  EXPECT_TRUE(k->wait != nullptr);
  EXPECT_EQ(deliver(form1(k->session(), 4, da.sin_addr.s_addr, ntohs(da.sin_port), 0, conv)), 0);
  EXPECT_TRUE(k->wait == nullptr);
  ASSERT_TRUE(k->process != nullptr);
  EXPECT_EQ(k->process->state, 2);  // the replayed probe was accepted
  EXPECT_EQ(k->conv, 0u);
  ASSERT_TRUE(device->hasP2pConnection());
  ASSERT_TRUE(loginOverLink(kdev));
  EXPECT_GE(kdev.probesReceived(), 2);  // the process's probe and the answering one
  // A later probe is no longer this connector's: it goes on to the KCP routing.
  EXPECT_EQ(k->onPeerProbe(conv, da.sin_addr.s_addr, ntohs(da.sin_port)), 0);
  checks(200);
  EXPECT_FALSE(running(k));
}

// Cone phone, symmetric device: the predicted ports are sprayed (one reaches the device's real socket),
// and the device's probe from there makes the link.
TEST_F(NatPunch, ConeToSymmetricSpraysThePredictedPorts) {
  CKcpNatConnector* k = start(0x44);
  ASSERT_TRUE(turnUntil([&] { return k->wait != nullptr; }));
  uint16_t p = kdev.port();
  const uint32_t conv = 5;
  kdev.conv = conv;
  sockaddr_in da = kdev.address();
  EXPECT_EQ(deliver(form1(k->session(), 7, da.sin_addr.s_addr, uint16_t(p - 2), uint16_t(p + 2), conv)), 0);
  ASSERT_TRUE(k->process != nullptr);
  // A probe with another conversation is not the process's.
  EXPECT_EQ(k->onPeerProbe(conv + 1, da.sin_addr.s_addr, p), 0);
  ASSERT_TRUE(turnUntil([&] {
    kdev.serve(1);
    return kdev.junkReceived() >= 1;
  }));
  ASSERT_TRUE(kdev.sendProbe(k->session(), kDirectNum, conv));
  ASSERT_TRUE(turnUntil([&] { return device->hasP2pConnection(); }));
  ASSERT_TRUE(loginOverLink(kdev));
}

// Symmetric phone, cone device: from an own socket, requests to the server's port and the one above it;
// the two mappings go to the device in form 2; the device's probe to that socket makes the link on it.
TEST_F(NatPunch, SymmetricToConeFetchesTwoMappingsOnItsOwnSocket) {
  std::unique_ptr<tk::hv::AddrServer> upper = upperServer();
  ASSERT_TRUE(upper) << "the port above the fake server's could not be had";
  CKcpNatConnector* k = start(0x47);
  ASSERT_TRUE(k->wait != nullptr);
  tk::hv::Msg m0 = nextOnRelay();
  ASSERT_EQ(m0.type, 29);
  In f0(m0.body);
  f0.u32();
  f0.u32();
  EXPECT_EQ(f0.u32(), 0u);  // nothing fetched: address and port 0
  EXPECT_EQ(f0.u16(), 0);

  const uint32_t conv = 31;
  kdev.conv = conv;
  sockaddr_in da = kdev.address();
  EXPECT_EQ(deliver(form1(k->session(), 4, da.sin_addr.s_addr, ntohs(da.sin_port), 0, conv)), 0);
  ASSERT_TRUE(k->process != nullptr);
  ASSERT_TRUE(turnUntil([&] { return k->process->state == 2; }));
  auto low = server.requests(), high = upper->requests();
  ASSERT_GE(low.size(), 1u);
  ASSERT_GE(high.size(), 1u);
  EXPECT_NE(ntohs(low[0].from.sin_port), ne_kcp_port());  // its own socket
  EXPECT_EQ(low[0].from.sin_port, high[0].from.sin_port);
  tk::hv::Msg m2 = nextOnRelay();
  ASSERT_EQ(m2.type, 29);
  In f2(m2.body);
  EXPECT_EQ(f2.u32(), 2u);
  EXPECT_EQ(f2.u32(), 0x47u);
  EXPECT_EQ(f2.u32(), htonl(INADDR_LOOPBACK));
  uint16_t own = ntohs(low[0].from.sin_port);
  EXPECT_EQ(f2.u16(), own);
  EXPECT_EQ(f2.u16(), own);
  EXPECT_EQ(f2.u32(), conv);
  EXPECT_EQ(f2.text(), kDirectNum);
  EXPECT_EQ(f2.text(), k->session());

  kdev.setPhone(tk::loopbackAddr("127.0.0.1", own));
  ASSERT_TRUE(kdev.sendProbe(k->session(), kDirectNum, conv));
  ASSERT_TRUE(turnUntil([&] { return device->hasP2pConnection(); }));
  ASSERT_TRUE(loginOverLink(kdev));
}

// Both symmetric: the own socket sprays the predicted ports at once, fetches the two mappings, then
// probes every predicted port at each check (a step of 1 for 20 ports); the device's probe makes the link.
TEST_F(NatPunch, SymmetricToSymmetricProbesThePredictedPorts) {
  std::unique_ptr<tk::hv::AddrServer> upper = upperServer();
  ASSERT_TRUE(upper) << "the port above the fake server's could not be had";
  CKcpNatConnector* k = start(0x47);
  const uint32_t conv = 8;
  kdev.conv = conv;
  uint16_t p = kdev.port();
  sockaddr_in da = kdev.address();
  EXPECT_EQ(deliver(form1(k->session(), 0x47, da.sin_addr.s_addr, uint16_t(p - 3), uint16_t(p - 1), conv)), 0);
  ASSERT_TRUE(k->process != nullptr);
  EXPECT_EQ(k->process->state, 1);
  ASSERT_TRUE(turnUntil([&] {
    kdev.serve(1);
    return kdev.junkReceived() >= 1 && k->process->state == 2;
  }));
  EXPECT_EQ(kdev.probesReceived(), 0);
  checks(200);
  ASSERT_TRUE(turnUntil([&] {
    kdev.serve(1);
    return kdev.probesReceived() >= 1;
  }));
  uint16_t own = ntohs(server.requests()[0].from.sin_port);
  kdev.setPhone(tk::loopbackAddr("127.0.0.1", own));
  ASSERT_TRUE(kdev.sendProbe(k->session(), kDirectNum, conv));
  ASSERT_TRUE(turnUntil([&] { return device->hasP2pConnection(); }));
  ASSERT_TRUE(loginOverLink(kdev));
}

// Time-outs and refusals end the connector at a check; nothing is reported to the device.
TEST_F(NatPunch, TimeoutsAndRefusalsEndTheConnector) {
  // A silent server: requests at 0, 800, 1600 and 2400 ms, the end at 3200 ms.
  server.silent = true;
  CKcpNatConnector* k = start(0x45);
  checks(3000);
  EXPECT_TRUE(running(k));
  checks(200);
  EXPECT_FALSE(running(k));
  ASSERT_TRUE(tk::hv::waitUntil([&] { return server.requests().size() == 4; }));
  server.silent = false;

  // A symmetric phone whose device never answers form 0: the end 5000 ms after it was queued.
  k = start(0x47);
  checks(4800);
  EXPECT_TRUE(running(k));
  checks(200);
  EXPECT_FALSE(running(k));

  // Behind the same router as the phone, neither side with hairpin support: the mappings are refused.
  k = start(0x47);
  EXPECT_EQ(deliver(form1(k->session(), 0x44, htonl(INADDR_LOOPBACK), 4000, 0, 1)), 0);
  ASSERT_TRUE(k->process != nullptr);
  ASSERT_TRUE(turnUntil([&] { return k->process->state == 3; }));
  checks(200);
  EXPECT_FALSE(running(k));

  // A device NAT type that is neither cone nor symmetric.
  k = start(0x47);
  sockaddr_in da = kdev.address();
  EXPECT_EQ(deliver(form1(k->session(), 0x08, da.sin_addr.s_addr, ntohs(da.sin_port), 0, 1)), 0);
  EXPECT_TRUE(running(k));
  checks(200);
  EXPECT_FALSE(running(k));

  // Cone to cone with no probe from the device: probes at 0, 1000 and 3000 ms, the end after 6000 ms.
  k = start(0x47 & ~0x03);  // 0x44: cone
  ASSERT_TRUE(turnUntil([&] { return k->wait != nullptr; }));
  kdev.conv = 3;
  EXPECT_EQ(deliver(form1(k->session(), 4, da.sin_addr.s_addr, ntohs(da.sin_port), 0, 3)), 0);
  checks(5800);
  EXPECT_TRUE(running(k));
  checks(200);
  EXPECT_FALSE(running(k));
  ASSERT_TRUE(turnUntil([&] {
    kdev.serve(1);
    return kdev.probesReceived() == 3;
  }));
  EXPECT_FALSE(device->hasP2pConnection());

  // A number of 20 characters starts nothing.
  auto* tooLong = new CKcpNatConnector(0x45, "HV000123456789012345", relay->connectId);
  EXPECT_EQ(tooLong->ConnectOne("127.0.0.3", server.port(), "P", nullptr), -1);
  EXPECT_FALSE(running(tooLong));
  delete tooLong;
}

}  // namespace
