// The old engine's hole punching through real NATs: the phone and the device each in a home behind a home
// router masquerading with nftables, the play server's address service and the NAT test server in the
// "internet" between. The router NAT test classifies the phone's router for real, the KCP connector
// punches through both routers, and the device logs in over the link. Where the machine refuses namespaces
// these tests skip and say why.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "connectlib/hvplayer/nat_punch.h"
#include "connectlib/hvplayer/router_nat_test.h"
#include "connectlib/tests/direct_path_fixture.h"
#include "testkit/connectlib/nat_lab.h"
#include "testkit/connectlib/nat_test_server.h"
#include "testkit/connectlib/old_punch_run.h"

namespace {

using tk::hv::NatLab;
using tk::hv::NatMode;

uint32_t ipOf(const char* s) {
  in_addr a{};
  inet_pton(AF_INET, s, &a);
  return a.s_addr;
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
  const tk::hv::AddrServers addr = tk::hv::AddrServers::in(lab);
  ASSERT_TRUE(addr.ok());
  const std::unique_ptr<tk::hv::NatTestServer> nts = tk::hv::routerTestServer(lab);

  // A router that keeps ports and filters by port: port-restricted, port preserved.
  const uint32_t code = tk::hv::routerNatCode(lab, *nts);
  EXPECT_EQ(code & 0x3F, kRouterNatPortRestricted) << code;
  EXPECT_NE(code & kRouterNatPortPreserved, 0u) << code;

  // The engine with its shared KCP socket in the phone's home.
  ASSERT_TRUE(tk::hv::startEngineIn(lab));
  attachDevice(NatLab::kServer[0], addr.lower->port());
  const tk::hv::OldPunchRun run = tk::hv::runOldPunch(lab, addr, link, code, false, kDirectNum);
  EXPECT_TRUE(run.linked);
  EXPECT_TRUE(run.loggedIn);
  EXPECT_GT(run.datagrams, 0);
  // The fetch and the probes went out through the phone's router: the address service saw its outside.
  ASSERT_FALSE(addr.lower->requests().empty());
  EXPECT_EQ(addr.lower->requests().back().from.sin_addr.s_addr, ipOf(NatLab::kPhoneWan));
}

// The other pairs of home routers. A device with no NAT is reached; a phone with none (open, so it fetches
// no address and form 0 names none) leaves a device behind a filtering NAT nothing to probe, and where a
// router gives random ports the predictions cannot know the port: those attempts must still end in bounds.
TEST_F(PunchLab, EveryPairOfNatsEndsTheAttempt) {
  struct Case {
    NatMode phone, device;
    bool mustLink;
  } cases[] = {
      {NatMode::None, NatMode::PortPreserving, false},
      {NatMode::PortPreserving, NatMode::None, true},
      {NatMode::RandomPorts, NatMode::PortPreserving, false},
      {NatMode::RandomPorts, NatMode::RandomPorts, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(tk::hv::natModeName(c.phone)) + " / " + tk::hv::natModeName(c.device));
    NatLab lab(c.phone, c.device);
    ASSERT_TRUE(lab.ok()) << lab.error();
    const tk::hv::AddrServers addr = tk::hv::AddrServers::in(lab);
    ASSERT_TRUE(addr.ok());
    const std::unique_ptr<tk::hv::NatTestServer> nts = tk::hv::routerTestServer(lab);
    const uint32_t code = tk::hv::routerNatCode(lab, *nts);
    ASSERT_TRUE(tk::hv::startEngineIn(lab));
    tk::hv::RelayLink l;
    const std::string nbrno = "HVLAB00" + std::to_string(++n);
    l.attach(nbrno, NatLab::kServer[0], addr.lower->port());
    const tk::hv::OldPunchRun run =
        tk::hv::runOldPunch(lab, addr, l, code, c.device == NatMode::RandomPorts, nbrno, 20000);
    if (c.mustLink) {
      EXPECT_TRUE(run.linked) << code;
      EXPECT_TRUE(run.loggedIn);
    }
    EXPECT_TRUE(run.linked || run.ended);  // it gave up on its own clock, not on the bound
  }
}

}  // namespace
