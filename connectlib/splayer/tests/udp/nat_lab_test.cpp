// The punched path through real NATs: the phone and the device each sit in a home behind a home router
// that masquerades with nftables, the NAT test server (which also tells a socket its external address)
// lives in the "internet" between them. The phone's NAT is classified by the real NAT test, then the
// port-guessing connector punches through both routers and a message goes each way over the KCP link.
// Where the machine refuses namespaces these tests skip and say why.
#include "testkit/connectlib/nat_lab.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "connectlib/splayer/snattest.h"
#include "testkit/connectlib/nat_test_server.h"
#include "testkit/connectlib/punch_run.h"

namespace {

using tk::hv::NatLab;
using tk::hv::NatMode;

#define REQUIRE_LAB()                                  \
  do {                                                 \
    std::string why;                                   \
    if (!NatLab::Available(&why)) GTEST_SKIP() << why; \
  } while (0)

uint32_t ipOf(const char* s) {
  in_addr a{};
  inet_pton(AF_INET, s, &a);
  return a.s_addr;
}

// The lab's servers and the phone's NAT test result, for one pair of home routers.
struct Lab {
  NatLab lab;
  std::unique_ptr<tk::hv::NatTestServer> server;
  Lab(NatMode phone, NatMode device) : lab(phone, device) {
    if (!lab.ok()) return;
    lab.internet().run([&] {
      server = std::make_unique<tk::hv::NatTestServer>(NatLab::kServer[0], NatLab::kServer[1], NatLab::kServer[2]);
    });
  }
  sockaddr_in serverAddr() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = server->ip();
    a.sin_port = htons(server->port());
    return a;
  }
  // The real NAT test from the phone's home.
  sp::SNatResult natTest() const {
    return tk::hv::runNatTest(onPhone(), sp::makeAddr(server->ip(), server->port(), 's', 'a'));
  }
  std::unique_ptr<tk::hv::PunchDevice> device() const {
    std::unique_ptr<tk::hv::PunchDevice> d;
    lab.device().run([&] { d = std::make_unique<tk::hv::PunchDevice>("0.0.0.0", sp::kNatPortRestricted); });
    return d;
  }
  tk::hv::PunchRig::Where onPhone() const {
    return [this](const std::function<void()>& fn) { lab.phone().run(fn); };
  }
};

TEST(NatLabNewEngine, PunchesThroughTwoPortPreservingNats) {
  REQUIRE_LAB();
  Lab l(NatMode::PortPreserving, NatMode::PortPreserving);
  ASSERT_TRUE(l.lab.ok()) << l.lab.error();

  // Behind a NAT that keeps ports: the test sees the router's outside address and knows it is not ours.
  const sp::SNatResult nat = l.natTest();
  const uint64_t type = nat.flags & sp::kNatTypeMask;
  EXPECT_TRUE(type == sp::kNatPortRestricted || type == sp::kNatSymmetric) << sp::nat_type_name(nat.flags);
  EXPECT_EQ(nat.mapped.ip, ipOf(NatLab::kPhoneWan));

  // The device learns its outside address the same way: the router's, with its own port kept.
  auto dev = l.device();
  ASSERT_TRUE(dev && dev->ok());
  ASSERT_TRUE(dev->learnExternal(l.serverAddr()));
  EXPECT_EQ(dev->external().sin_addr.s_addr, ipOf(NatLab::kDeviceWan));
  EXPECT_EQ(dev->external().sin_port, dev->address().sin_port);

  l.lab.resetCounters();
  tk::hv::PunchRig rig(*dev, l.onPhone(), 50);
  const tk::hv::PunchRun run = rig.run({nat.flags, nat.server, nat.net});
  ASSERT_TRUE(run.linked);
  EXPECT_TRUE(run.carried);
  EXPECT_EQ(run.conv & 0xFFFF, dev->lowHandle);
  // The phone's poles came through its router: the device answers the router's outside address.
  EXPECT_EQ(dev->phone().sin_addr.s_addr, ipOf(NatLab::kPhoneWan));
  EXPECT_GT(l.lab.phoneDatagramsOut(), 0);
  EXPECT_GT(l.lab.deviceDatagramsOut(), 0);
  EXPECT_GT(l.server->eipRequests(), 0);
}

// Other pairs of home routers. Behind no NAT the phone's test finds an open address and the connector
// starts nothing; where one router gives random ports the guessed port is not the one it chose. Every
// attempt must end and report once, in bounds.
TEST(NatLabNewEngine, EveryPairOfNatsEndsTheAttempt) {
  REQUIRE_LAB();
  struct Case {
    NatMode phone, device;
    bool mustLink;
  } cases[] = {
      {NatMode::None, NatMode::PortPreserving, false},
      {NatMode::PortPreserving, NatMode::None, true},
      {NatMode::RandomPorts, NatMode::PortPreserving, false},
      {NatMode::PortPreserving, NatMode::RandomPorts, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(tk::hv::natModeName(c.phone)) + " / " + tk::hv::natModeName(c.device));
    Lab l(c.phone, c.device);
    ASSERT_TRUE(l.lab.ok()) << l.lab.error();
    const sp::SNatResult nat = l.natTest();
    ASSERT_TRUE(sp::nat_type_known(nat.flags)) << sp::nat_type_name(nat.flags);
    auto dev = l.device();
    ASSERT_TRUE(dev->learnExternal(l.serverAddr()));
    tk::hv::PunchRig rig(*dev, l.onPhone(), 10);
    const tk::hv::PunchRun run = rig.run({nat.flags, nat.server, nat.net}, 80);
    if (c.mustLink) {
      EXPECT_TRUE(run.linked);
      EXPECT_TRUE(run.carried);
    }
    if (c.phone == NatMode::None) {
      EXPECT_EQ(nat.flags & sp::kNatTypeMask, uint64_t(sp::kNatOpen));
    }
    EXPECT_TRUE(rig.reported());
  }
}

}  // namespace
