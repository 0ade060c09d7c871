// The old engine's KCP connector on the test thread: the external-address exchange with the play server's
// address service, message 27 both ways on the relay link, punch probes from the device, and the link it
// hands the device; its back-off and time-outs on the virtual clock; what it refuses.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/kcp_connection.h"
#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/tests/direct_path_fixture.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/udp_peers.h"
#include "testkit/connectlib/wire.h"

namespace {

using tk::hv::Bytes;
using tk::hv::In;
using tk::hv::Out;

constexpr const char* kNum = kDirectNum;

class Connector : public DirectPath {
 protected:
  bool running(CKcpConnector* k) { return hvcore_player()->kcpConnectors.count(k) != 0; }

  // Message 27 from the device, as it writes it.
  Bytes notice27(const std::string& session, uint32_t netIp, uint16_t port, uint32_t conv, uint8_t pole = 2,
                 const std::string& number = kNum) {
    Out o;
    o.u8(pole).text("dev-user").text(number);
    o.put(&netIp, 4);
    o.u16(port).u8(0).text(session).u32(conv).u32(0);
    return tk::hv::msg(27, o.b);
  }

  CKcpConnector* start() {
    auto* k = new CKcpConnector(kNum, relay->connectId);
    EXPECT_EQ(k->ConnectOne("127.0.0.3", server.port(), "P", nullptr), 0);
    return k;
  }
};

TEST_F(Connector, FetchExchangeProbesAndTheDeviceLogsInOverTheLink) {
  CKcpConnector* k = start();
  EXPECT_EQ(k->state, 1);
  EXPECT_TRUE(running(k));
  EXPECT_EQ(k->session().size(), 36u);
  ASSERT_TRUE(turnUntil([&] { return k->state == 2; }));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].session, k->session());

  // Message 27 on the relay link names the phone's external address as the server saw it.
  tk::hv::Msg m = nextOnRelay();
  ASSERT_EQ(m.type, 27);
  EXPECT_EQ(m.headWord, 100u);
  In n(m.body);
  EXPECT_EQ(n.u8(), 2);
  EXPECT_EQ(n.text(), "user42");
  EXPECT_EQ(n.text(), kNum);
  EXPECT_EQ(n.u32(), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(n.u16(), reqs[0].from.sin_port == 0 ? 0 : ntohs(reqs[0].from.sin_port));
  EXPECT_EQ(n.u8(), 0);
  EXPECT_EQ(n.text(), k->session());
  EXPECT_EQ(n.u32(), 0u);
  EXPECT_EQ(n.u32(), 0u);
  EXPECT_EQ(m.body.size(), 22u + 6 + 9 + 36);

  // Notices the connector must not take: another number, another pole type, another session, a number
  // of 20 characters (it does not fit the field).
  sockaddr_in da = kdev.address();
  const uint32_t conv = 4242;
  std::string other = k->session();
  other[0] = other[0] == 'a' ? 'b' : 'a';
  for (const Bytes& bad :
       {notice27(k->session(), da.sin_addr.s_addr, ntohs(da.sin_port), conv, 2, "HV0009999"),
        notice27(k->session(), da.sin_addr.s_addr, ntohs(da.sin_port), conv, 3),
        notice27(other, da.sin_addr.s_addr, ntohs(da.sin_port), conv),
        notice27(k->session(), da.sin_addr.s_addr, ntohs(da.sin_port), conv, 2, "HV000123456789012345")}) {
    EXPECT_EQ(deliver(bad), 0);
    EXPECT_EQ(k->state, 2);
  }

  // The device's address: the connector probes it.
  kdev.conv = conv;
  EXPECT_EQ(deliver(notice27(k->session(), da.sin_addr.s_addr, ntohs(da.sin_port), conv)), 0);
  EXPECT_EQ(k->state, 3);
  EXPECT_EQ(k->conv, conv);
  EXPECT_STREQ(k->peerHost, "127.0.0.4");
  ASSERT_TRUE(turnUntil([&] {
    kdev.serve(1);
    return kdev.probesReceived() >= 1;
  }));

  // Probes the connector must not take: another session, another probe kind.
  ASSERT_TRUE(kdev.sendProbe(other, kNum, conv));
  ASSERT_TRUE(kdev.sendProbe(k->session(), kNum, conv, 3));
  for (int i = 0; i < 5; ++i) ne_run_once(2);
  EXPECT_EQ(k->state, 3);
  EXPECT_FALSE(device->hasP2pConnection());

  // The device's probe makes the link; the device logs in over it (as a direct link: 103).
  ASSERT_TRUE(kdev.sendProbe(k->session(), kNum, conv));
  ASSERT_TRUE(turnUntil([&] { return k->state == 4; }));
  ASSERT_TRUE(device->hasP2pConnection());
  CConnection* link = nullptr;
  for (auto& [c, cd] : device->connections)
    if (c->kind == 2) link = c;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->connectId, k->id);
  ASSERT_TRUE(turnUntil([&] {
    device->flushConnections();
    rig::clock().advanceMs(20);
    kdev.serve(1);
    return kdev.count(103) == 1;
  }));
  EXPECT_GE(kdev.probesReceived(), 2);  // the answering probe
  In login(kdev.received()[0].body);
  EXPECT_EQ(login.text(), "");
  EXPECT_EQ(login.text(), kNum);
  ASSERT_TRUE(kdev.sendMsg(104, Out().u32(0).text("").b));
  ASSERT_TRUE(turnUntil([&] { return device->findConnectionData(link->connectId)->loggedIn == 1; }));

  // Finished: the next check drops the connector, and a probe after that goes to the KCP routing.
  checks(200);
  EXPECT_FALSE(running(k));
  EXPECT_EQ(hvcore_player()->findKcpConnector(other), nullptr);
}

// The back-off: requests (and probes) at 0, 600, 800, 1000, 1200, 1400 and 1600 ms after the previous
// one; the connector ends 1800 ms after the seventh. Nothing is reported to the device.
TEST_F(Connector, SilentServerGetsSevenRequestsThenTheConnectorEnds) {
  server.silent = true;
  CKcpConnector* k = start();
  checks(8200);
  EXPECT_TRUE(running(k));
  checks(200);
  EXPECT_FALSE(running(k));
  ASSERT_TRUE(tk::hv::waitUntil([&] { return server.requests().size() == 7; }));
  for (int i = 0; i < 3; ++i) ne_run_once(0);
  EXPECT_EQ(server.requests().size(), 7u);
  EXPECT_FALSE(device->hasP2pConnection());
}

TEST_F(Connector, DeviceSilentAfterTheNoticeEndsAfterTenSeconds) {
  CKcpConnector* k = start();
  ASSERT_TRUE(turnUntil([&] { return k->state == 2; }));
  checks(9800);
  EXPECT_TRUE(running(k));
  checks(200);
  EXPECT_FALSE(running(k));
}

// A probe while the connector waits for the device's address moves it to probing; the address message
// coming afterwards is refused; in probing, the first check may resend at once.
TEST_F(Connector, EarlyProbeMovesToProbingAndAProbeFromAnotherPortIsFollowed) {
  CKcpConnector* k = start();
  ASSERT_TRUE(turnUntil([&] { return k->state == 2; }));
  kdev.conv = 77;
  ASSERT_TRUE(kdev.sendProbe(k->session(), kNum, 77));
  ASSERT_TRUE(turnUntil([&] { return k->state == 3; }));
  EXPECT_EQ(k->conv, 77u);
  EXPECT_EQ(k->peerPort, kdev.address().sin_port == 0 ? 0 : ntohs(kdev.address().sin_port));
  sockaddr_in da = kdev.address();
  EXPECT_EQ(deliver(notice27(k->session(), da.sin_addr.s_addr, 1234, 77)), 0);
  EXPECT_EQ(k->state, 3);
  EXPECT_NE(k->peerPort, 1234);

  // A second device socket on the same address: its probe replaces the port, and the link uses it.
  tk::hv::KcpDevice moved{"127.0.0.4"};
  moved.setPhone(tk::loopbackAddr("127.0.0.1", ne_kcp_port()));
  moved.conv = 77;
  ASSERT_TRUE(moved.sendProbe(k->session(), kNum, 77));
  ASSERT_TRUE(turnUntil([&] { return k->state == 4; }));
  EXPECT_EQ(k->peerPort, ntohs(moved.address().sin_port));
  ASSERT_TRUE(turnUntil([&] {
    device->flushConnections();
    rig::clock().advanceMs(20);
    moved.serve(1);
    return moved.count(103) == 1;
  }));
}

// The external address counts only from the server that was asked; a link that is gone when it comes
// ends the connector; a number of 20 characters starts nothing.
TEST_F(Connector, AnswersFromElsewhereAndMissingLinks) {
  CKcpConnector* k = start();
  ASSERT_TRUE(turnUntil([&] { return server.requests().size() == 1; }));
  tk::UdpSocket forger("127.0.0.5");
  ASSERT_TRUE(forger.sendTo(tk::loopbackAddr("127.0.0.1", ne_kcp_port()),
                            tk::hv::addrAnswer(k->session(), htonl(0x01020304), 4000)));
  // Turn until the forged answer was read; the real one may also come, so look at what was queued.
  for (int i = 0; i < 5; ++i) ne_run_once(2);
  if (k->state == 2) {
    In n(nextOnRelay().body);
    n.u8();
    n.text();
    n.text();
    EXPECT_EQ(n.u32(), htonl(INADDR_LOOPBACK));
  }

  // The relay link goes away before the next connector's answer: the connector finishes.
  device->connections.erase(relay);
  delete relayData;
  relayData = nullptr;
  CKcpConnector* k2 = start();
  ASSERT_TRUE(turnUntil([&] { return k2->state == 4; }));
  checks(200);
  EXPECT_FALSE(running(k2));
  delete relay;

  auto* tooLong = new CKcpConnector("HV000123456789012345", 1);
  EXPECT_EQ(tooLong->ConnectOne("127.0.0.3", server.port(), "P", nullptr), -1);
  EXPECT_FALSE(running(tooLong));
  EXPECT_EQ(tooLong->number()[0], '\0');
  delete tooLong;
  (void)k;
}

}  // namespace
