// UPnP port mapping. Outside a namespace nothing may be discovered, so those tests keep the worker
// disabled; the mapping itself runs against the test kit's fake gateway inside network namespaces made by
// the test (skipped with the reason when the machine refuses them).
#include "VtlSDK/src/net/vtl_upnp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testkit/core/fake_clock.h"
#include "testkit/vtlp2p/fake_gateway.h"
#include "testkit/vtlp2p/netns_lab.h"
#include "testkit/vtlp2p/stepper.h"

namespace {

using tk::vtlp2p::FakeGateway;
using tk::vtlp2p::GatewayMapping;
using tk::vtlp2p::NetnsLab;
using tk::vtlp2p::pollReal;

int publicAddr(uint32_t port, sockaddr_in* out, socklen_t len = sizeof(sockaddr_in)) {
  return vtl_upnp_get_public_addr(port, reinterpret_cast<sockaddr*>(out), &len);
}

std::string text(const sockaddr_in& a) {
  char b[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, b, sizeof b);
  return std::string(b) + ":" + std::to_string(ntohs(a.sin_port));
}

TEST(VtlUpnp, ThePublicAddressIsUnknownUntilAMappingExists) {
  EXPECT_EQ(vtl_upnp_enabled_setting(), 1) << "the application maps its port by default";
  sockaddr_in a{};
  EXPECT_EQ(publicAddr(5000, &a), -1) << "not started";
  EXPECT_EQ(vtl_upnp_add_port(5000), -1) << "not started";
  ASSERT_EQ(vtl_upnp_start("tollivane", 0), 0);
  EXPECT_EQ(vtl_upnp_start("tollivane", 0), -1) << "started once";
  EXPECT_EQ(vtl_upnp_add_port(5000), 0);
  EXPECT_EQ(vtl_upnp_add_port(5000), 0);
  vtl_upnp_refresh();
  EXPECT_EQ(publicAddr(5000, &a), -1) << "no refresh ran";
  EXPECT_EQ(publicAddr(5001, &a), -1) << "not registered";
  EXPECT_EQ(publicAddr(5000, &a, 15), -1) << "too little room";
  vtl_upnp_stop();
  vtl_upnp_stop();
}

std::atomic<int> g_discover{0};  // 1: the worker is inside, 2: let it go
void stallingDiscover() {
  g_discover = 1;
  for (int i = 0; i < 1000 && g_discover.load() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(VtlUpnp, AStopThatCannotWaitOutTheWorkerLeavesItsStateToIt) {
  // The worker hangs where it would ask the gateway: the stop gives up waiting, frees nothing under it,
  // and no second worker starts beside it until it has ended.
  g_discover = 0;
  vtl_upnp_set_discover_hook(stallingDiscover);
  ASSERT_EQ(vtl_upnp_start("tollivane", 1), 0);
  ASSERT_EQ(vtl_upnp_add_port(5000), 0);
  for (int i = 0; i < 500 && g_discover.load() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(g_discover.load(), 1);
  vtl_upnp_stop();
  EXPECT_EQ(vtl_upnp_start("tollivane", 1), -1) << "the first worker has not ended";
  vtl_upnp_stop();  // a second stop leaves the state to the worker as well
  g_discover = 2;
  int started = -1;
  for (int i = 0; i < 500 && started != 0; ++i) {
    started = vtl_upnp_start("tollivane", 0);
    if (started != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(started, 0) << "once it ended, the state was freed and a start works";
  vtl_upnp_stop();
  vtl_upnp_set_discover_hook(nullptr);
}

class UpnpNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lab.ready(&why)) GTEST_SKIP() << "network namespaces are not available here: " << why;
    bool up = false;
    lab.inGateway([&] { up = gw.start(); });
    ASSERT_TRUE(up) << "the fake gateway could not bind in its namespace";
  }
  void TearDown() override {
    lab.inHome([] { vtl_upnp_stop(); });
    gw.stop();
  }
  int count(const std::string& action) {
    int n = 0;
    for (const auto& c : gw.calls()) n += c.action == action;
    return n;
  }

  NetnsLab lab;
  FakeGateway gw{NetnsLab::kGatewayIp};
};

TEST_F(UpnpNamespace, ThePortIsMappedForTheLanAddressAndAnExistingMappingIsKept) {
  // One mapping of this host already exists, one of another host uses the same private port.
  gw.addMapping({47001, 42002, "10.77.0.9", "UDP", "other host", "0"});
  gw.addMapping({45678, 42002, NetnsLab::kHomeIp, "UDP", "earlier run", "0"});
  lab.inHome([] {
    ASSERT_EQ(vtl_upnp_start("tollivane test", 1), 0);
    ASSERT_EQ(vtl_upnp_add_port(42001), 0);
    ASSERT_EQ(vtl_upnp_add_port(42002), 0);
  });
  sockaddr_in a{}, b{};
  ASSERT_TRUE(pollReal([&] { return publicAddr(42001, &a) == 0 && publicAddr(42002, &b) == 0; }, 20000))
      << "searches seen by the gateway: " << gw.searches();

  GatewayMapping added;
  int adds = 0;
  for (const auto& m : gw.mappings())
    if (m.internalPort == 42001) {
      added = m;
      ++adds;
    }
  ASSERT_EQ(adds, 1);
  EXPECT_GE(added.externalPort, 30000);
  EXPECT_LE(added.externalPort, 59999);
  EXPECT_EQ(added.internalClient, NetnsLab::kHomeIp);
  EXPECT_EQ(added.protocol, "UDP");
  EXPECT_EQ(added.description, "tollivane test");
  EXPECT_EQ(added.lease, "86340");
  EXPECT_EQ(text(a), gw.publicIp() + ":" + std::to_string(added.externalPort));
  EXPECT_EQ(text(b), gw.publicIp() + ":45678") << "this host's mapping is reused";
  EXPECT_EQ(count("AddPortMapping"), 1) << "no second mapping for the port already forwarded";
  EXPECT_GE(count("GetExternalIPAddress"), 1);
  EXPECT_GE(count("GetListOfPortMappings"), 1);
  // The empty list is followed by the entries one by one until the gateway answers 713.
  EXPECT_EQ(count("GetGenericPortMappingEntry"), 3);

  // Registering again forgets the mapping until the next refresh, which finds it again.
  lab.inHome([] { ASSERT_EQ(vtl_upnp_add_port(42001), 0); });
  EXPECT_EQ(publicAddr(42001, &a), -1);
  ASSERT_TRUE(pollReal([&] { return publicAddr(42001, &a) == 0; }, 20000));
  EXPECT_EQ(text(a), gw.publicIp() + ":" + std::to_string(added.externalPort));
  EXPECT_EQ(count("AddPortMapping"), 1);
}

TEST_F(UpnpNamespace, AGatewayThatRefusesEveryMappingIsAskedFiveTimesAndNothingIsReported) {
  gw.setRefuseAdds(true);
  lab.inHome([] {
    ASSERT_EQ(vtl_upnp_start("tollivane test", 1), 0);
    ASSERT_EQ(vtl_upnp_add_port(42001), 0);
  });
  ASSERT_TRUE(pollReal([&] { return count("AddPortMapping") == 5; }, 20000));
  for (const auto& c : gw.calls())
    if (c.action == "AddPortMapping") {
      int p = atoi(c.args.at("NewExternalPort").c_str());
      EXPECT_GE(p, 30000);
      EXPECT_LE(p, 59999);
    }
  sockaddr_in a{};
  EXPECT_EQ(publicAddr(42001, &a), -1);
  lab.inHome([] { vtl_upnp_stop(); });
  EXPECT_EQ(count("AddPortMapping"), 5) << "a failed refresh waits for the next one";
}

TEST_F(UpnpNamespace, WhenDisabledNothingLeavesEvenAfterFifteenMinutes) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock(clock);
  lab.inHome([] {
    ASSERT_EQ(vtl_upnp_start("tollivane test", 0), 0);
    ASSERT_EQ(vtl_upnp_add_port(42001), 0);
    vtl_upnp_refresh();
  });
  for (int i = 0; i < 1000; ++i) {
    clock.advanceMs(1000);
    pollReal([&] { return clock.waiters() >= 1; }, 1000);
  }
  lab.inHome([] { vtl_upnp_stop(); });
  EXPECT_EQ(gw.searches(), 0);
  EXPECT_TRUE(gw.calls().empty());
  sockaddr_in a{};
  EXPECT_EQ(publicAddr(42001, &a), -1);
}

}  // namespace
