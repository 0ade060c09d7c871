// The UPnP controller against a fake router inside a network namespace the test makes (SSDP is multicast):
// nothing recorded, nothing sent; a recorded mapping is looked up by SSDP, the gateway chosen by its status,
// and removed with one SOAP request; a protocol other than TCP or UDP sends no removal; the record goes in
// every case.
#include <gtest/gtest.h>

#include <string>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CUpnpCtrl.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_punch_gateway.h"
#include "testkit/channel/netns.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"

namespace {

class UpnpInNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!tk::NetNs::Available(&why)) GTEST_SKIP() << "no network namespace for the UPnP test: " << why;
    ns = std::make_unique<tk::NetNs>();
    ASSERT_TRUE(ns->ok());
    // Multicast stays on the namespace's loopback.
    ASSERT_TRUE(ns->ip("link set lo multicast on"));
    ASSERT_TRUE(ns->ip("route add 224.0.0.0/4 dev lo"));
  }
  std::unique_ptr<tk::NetNs> ns;
};

std::string Field(const std::string& body, const std::string& name) {
  size_t a = body.find("<" + name + ">");
  if (a == std::string::npos) return "";
  a += name.size() + 2;
  size_t b = body.find("</" + name + ">", a);
  return b == std::string::npos ? "" : body.substr(a, b - a);
}

TEST_F(UpnpInNamespace, NothingRecordedSendsNothing) {
  ASSERT_TRUE(ns->run([] {
    tk::FakeUpnpGateway gw;
    ASSERT_TRUE(gw.ok());
    CCUpnpCtrl ctrl(nullptr);
    EXPECT_EQ(ctrl.DelPortMap(5000, "UDP"), 0);
    ctrl.RecordPortMap(5000, 5000, "UDP");
    EXPECT_EQ(ctrl.DelPortMap(0, "UDP"), 0);
    EXPECT_EQ(ctrl.DelPortMap(-1, "UDP"), 0);
    EXPECT_EQ(ctrl.MapCount(), 1u);
    // An engine that never mapped a port removes nothing at its end.
    tk::TempDir dir;
    tk::LoopbackEngineSettings();
    QlmcWorkerSettings().upnp = true;
    ASSERT_EQ(QLK_InitSDK(0, dir.path().c_str(), nullptr, 0), 1);
    ASSERT_NE(QlkEngine()->UpnpCtrl(), nullptr);
    EXPECT_EQ(QlkEngine()->UpnpPort(), 0);
    QLK_ReleaseSDK();
    EXPECT_EQ(gw.searches(), 0);
    EXPECT_TRUE(gw.actions().empty());
  }));
}

TEST_F(UpnpInNamespace, RecordedMappingIsRemovedOnce) {
  ASSERT_TRUE(ns->run([] {
    tk::FakeUpnpGateway gw;
    ASSERT_TRUE(gw.ok());
    CCUpnpCtrl ctrl(nullptr);
    ctrl.RecordPortMap(5000, 5000, "udp");
    ctrl.RecordPortMap(6000, 6000, "TCP");
    EXPECT_EQ(ctrl.DelPortMap(5000, "udp"), 0);
    EXPECT_GE(gw.searches(), 1);
    auto acts = gw.actions();
    int deletes = 0;
    for (auto& a : acts)
      if (a.name == "DeletePortMapping") {
        ++deletes;
        EXPECT_EQ(Field(a.body, "NewExternalPort"), "5000");
        EXPECT_EQ(Field(a.body, "NewProtocol"), "UDP");  // sent in upper case
      }
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(ctrl.MapCount(), 1u);
    // The router refuses: the record goes all the same.
    gw.faultOnDelete = true;
    EXPECT_EQ(ctrl.DelPortMap(6000, "TCP"), 0);
    EXPECT_EQ(ctrl.MapCount(), 0u);
  }));
}

TEST_F(UpnpInNamespace, InvalidProtocolSendsNoRemoval) {
  ASSERT_TRUE(ns->run([] {
    tk::FakeUpnpGateway gw;
    ASSERT_TRUE(gw.ok());
    CCUpnpCtrl ctrl(nullptr);
    ctrl.RecordPortMap(7000, 7000, "ICMP");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ctrl.DelPortMap(7000, "ICMP"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("protocol invalid\n"), std::string::npos);
    for (auto& a : gw.actions()) EXPECT_NE(a.name, "DeletePortMapping");
    EXPECT_EQ(ctrl.MapCount(), 0u);
  }));
}

}  // namespace
