// The old engine's hole punching through real NATs: the phone and the device each in a home behind a home
// router masquerading with nftables, the play server's address service and the NAT test server in the
// "internet" between. The router NAT test classifies the phone's router for real, the KCP connector
// punches through both routers, and the device logs in over the link. Where the machine refuses namespaces
// these tests skip and say why.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "connectlib/hvplayer/nat_punch.h"
#include "connectlib/hvplayer/router_nat_test.h"
#include "connectlib/tests/direct_path_fixture.h"
#include "testkit/connectlib/nat_lab.h"
#include "testkit/connectlib/nat_test_server.h"

namespace {

using tk::hv::NatLab;
using tk::hv::NatMode;

uint32_t ipOf(const char* s) {
  in_addr a{};
  inet_pton(AF_INET, s, &a);
  return a.s_addr;
}

// The router NAT test's result for the phone's router, its thread started inside the phone's home.
uint32_t routerNatCode(const NatLab& lab, const tk::hv::NatTestServer& server) {
  std::mutex mu;
  std::condition_variable cv;
  bool got = false;
  uint32_t code = 0;
  nat_test_hooks saved = nat_test_hooks_ref();
  nat_test_hooks_ref().hops = [](const char*) { return 9; };
  nat_test_hooks_ref().deliver = [&](uint32_t, uint32_t c, uint32_t) {
    std::lock_guard<std::mutex> g(mu);
    code = c;
    got = true;
    cv.notify_all();
  };
  lab.phone().run([] { nat_test_start(); });
  nat_test_request(NatLab::kServer[0], server.port(), 1);
  {
    std::unique_lock<std::mutex> lk(mu);
    cv.wait_for(lk, std::chrono::seconds(15), [&] { return got; });
  }
  nat_test_stop();
  nat_test_hooks_ref() = saved;
  return code;
}

class PunchLab : public DirectPath {
 protected:
  void SetUp() override {
    std::string why;
    if (!NatLab::Available(&why)) GTEST_SKIP() << why;
  }
  // Later tests of this process find the engine's sockets where they expect them.
  void TearDown() override { ne_reopen_sockets(); }
};

TEST_F(PunchLab, KcpConnectorPunchesThroughTwoPortPreservingNats) {
  NatLab lab(NatMode::PortPreserving, NatMode::PortPreserving);
  ASSERT_TRUE(lab.ok()) << lab.error();
  std::unique_ptr<tk::hv::AddrServer> addr;
  std::unique_ptr<tk::hv::NatTestServer> nts;
  lab.internet().run([&] {
    addr = std::make_unique<tk::hv::AddrServer>(NatLab::kServer[0], 0);
    tk::hv::NatScript s;
    s.routerLayout = true;
    nts = std::make_unique<tk::hv::NatTestServer>(NatLab::kServer[0], NatLab::kServer[1], NatLab::kServer[2], s);
  });
  ASSERT_TRUE(addr && addr->ok());

  // A router that keeps ports and filters by port: port-restricted, port preserved.
  const uint32_t code = routerNatCode(lab, *nts);
  EXPECT_EQ(code & 0x3F, kRouterNatPortRestricted) << code;
  EXPECT_NE(code & kRouterNatPortPreserved, 0u) << code;

  // The engine, its shared KCP socket in the phone's home; the device end in its own.
  bool started = false;
  // The engine may have run before in this process: its sockets are made again, inside the home.
  lab.phone().run([&] {
    started = startDirectPathEngine() == 0;
    ne_reopen_sockets();
  });
  ASSERT_TRUE(started);
  attachDevice(NatLab::kServer[0], addr->port());
  std::unique_ptr<tk::hv::KcpDevice> end;
  lab.device().run([&] { end = std::make_unique<tk::hv::KcpDevice>("0.0.0.0"); });
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = ipOf(NatLab::kServer[0]);
  server.sin_port = htons(addr->port());
  sockaddr_in devExt{};
  ASSERT_TRUE(end->learnExternal(server, "device-session", &devExt));
  EXPECT_EQ(devExt.sin_addr.s_addr, ipOf(NatLab::kDeviceWan));

  CKcpNatConnector* k = new CKcpNatConnector(code, kDirectNum, relay->connectId);
  int rc = -1;
  lab.phone().run([&] { rc = k->ConnectOne(NatLab::kServer[0], addr->port(), "P", nullptr); });
  ASSERT_EQ(rc, 0);
  // Form 0 on the relay link: the phone's outside address as the address service saw it.
  ASSERT_TRUE(turnUntil([&] { return k->wait != nullptr; }));
  tk::hv::Msg m = nextOnRelay();
  ASSERT_EQ(m.type, 29);
  tk::hv::In f(m.body);
  EXPECT_EQ(f.u32(), 0u);
  EXPECT_EQ(f.u32(), code);
  sockaddr_in phoneExt{};
  phoneExt.sin_family = AF_INET;
  phoneExt.sin_addr.s_addr = f.u32();
  phoneExt.sin_port = htons(f.u16());
  EXPECT_EQ(phoneExt.sin_addr.s_addr, ipOf(NatLab::kPhoneWan));

  // The device probes the phone (opening its own router), answers with form 1, and probes again whenever
  // a probe of the phone's gets through.
  const uint32_t conv = 77;
  end->conv = conv;
  end->setPhone(phoneExt);
  ASSERT_TRUE(end->sendProbe(k->session(), kDirectNum, conv));
  EXPECT_EQ(deliver(form1(k->session(), code, devExt.sin_addr.s_addr, ntohs(devExt.sin_port), 0, conv)), 0);
  int answered = 0;
  ASSERT_TRUE(turnUntil([&] {
    end->serve(1);
    if (end->probesReceived() > answered) {
      answered = end->probesReceived();
      end->sendProbe(k->session(), kDirectNum, conv);
    }
    return device->hasP2pConnection();
  }));
  ASSERT_TRUE(loginOverLink(*end));
  checks(200);
}

}  // namespace
