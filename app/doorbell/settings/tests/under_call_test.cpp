// The door bell's settings under a call's page: the bell rings, its call's page comes over the settings and connects
// its device on channel 1 with the facade's roles, and what the settings then hear of their own (the ring's push
// that shows the bell awake, an off-line notice, a restart's two seconds running out) leaves the call its session,
// its roles and its place in front. The root connects the woken bell once it is shown again.
#include <gtest/gtest.h>

#include "app/devices/tests/call_over_page.h"
#include "app/doorbell/settings/BellSetDeviceViewController.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/HVBellSettingViewController.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"

namespace bellsettest {
namespace {

// The recording facade whose stops and roles also reach the real one, where the call's page holds its own.
class ForwardingFacade : public RecordingFacade {
 public:
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    RecordingFacade::setNbrNWHDelegate(d);
    BellSettingsFacade::setNbrNWHDelegate(d);
  }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override {
    RecordingFacade::setNbrNWTDDelegate(d);
    BellSettingsFacade::setNbrNWTDDelegate(d);
  }
  void dropNbrNWHDelegate(const void* holder) override {
    RecordingFacade::dropNbrNWHDelegate(holder);
    BellSettingsFacade::dropNbrNWHDelegate(holder);
  }
  void dropNbrNWTDDelegate(const void* holder) override {
    RecordingFacade::dropNbrNWTDDelegate(holder);
    BellSettingsFacade::dropNbrNWTDDelegate(holder);
  }
  bool disconnect(int ch) override { return RecordingFacade::disconnect(ch), BellSettingsFacade::disconnect(ch); }
  bool disconnect(int ch, uint64_t issued) override {
    return RecordingFacade::disconnect(ch, issued), BellSettingsFacade::disconnect(ch, issued);
  }
};

class BellUnderCall : public BellSettingsTest {
 protected:
  BellUnderCall() {
    BellSettingsFacade::install(forwarding);
    facade = forwarding;
    NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  }
  ~BellUnderCall() override {
    callover::CallOverPage::hangUp();
    NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  }

  std::shared_ptr<HVBellSettingViewController> openRoot(bool online) {
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = kBell;
    p["isLion"] = online;
    p["selectLocalChannel"] = 1;
    root = HVBellSettingViewController::make(p);
    show(root);
    EXPECT_TRUE(runUntil([&] { return root->configMuDic->loaded; }));
    return root;
  }
  void connectionResult(int r) {
    root->ConnectMessageCallBackMath("", 1, r);
    runUntilIdle();
  }
  void push(long atype, const std::string& other = "") {
    Json::Value a(Json::objectValue);
    a["dguid"] = kBell;
    a["atype"] = Json::Int64(atype);
    if (!other.empty()) a["other"] = other;
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject(a, "BellalarmDict");
    d.setObject(kBell, "BellrefreshDeviceGuid");
    NSNotificationCenter::defaultCenter().postNotificationName("refreshList");
    runUntilIdle();
  }
  std::shared_ptr<callover::CallOverPage> callComes() {
    auto call = std::make_shared<callover::CallOverPage>();
    show(call);
    EXPECT_TRUE(QLKNimbrelSDK::shareQLKNimbrelSDK()->channelCarriesLiveConnection(1, callover::kCallDevice));
    return call;
  }
  void hangUp() {
    callover::CallOverPage::hangUp();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  // What the pool threads have sent by now.
  size_t stops() {
    runForMs(50);
    return facade->calls("disconnect 1").size();
  }
  bool connectedFlag() { return NSUserDefaults::standardUserDefaults().boolForKey(bellset::kBellIsConnect); }

  std::shared_ptr<ForwardingFacade> forwarding = std::make_shared<ForwardingFacade>();
  std::shared_ptr<HVBellSettingViewController> root;
};

// The ring's own push shows the bell awake while the settings are not connected. The root disconnected channel 1 and
// connected its own tile there (or, for a bell that was off line, took both roles and connected): under the call
// that ended the call's session and took its roles. It waits until it is shown again, and connects then.
TEST_F(BellUnderCall, TheRingsWakeIsConnectedOnceTheRootIsShownAgain) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "on line at opening, its connection failed" : "off line at opening");
    port->connects = 0;
    openRoot(online);
    if (online) {
      ASSERT_TRUE(runUntil([&] { return port->connects.load() == 1; }));
      connectionResult(14);  // the wake timed out
    }
    ASSERT_FALSE(connectedFlag());
    const int connectsBefore = port->connects.load();
    auto call = callComes();
    facade->clear();
    push(3101);
    runForMs(2000);
    EXPECT_EQ(stops(), 0u) << "the call's channel stopped";
    EXPECT_EQ(port->connects.load(), connectsBefore) << "the root's tile connected on the call's channel";
    call->expectIntact();

    hangUp();
    EXPECT_EQ(stops(), 0u);
    runForMs(1100);
    EXPECT_TRUE(runUntil([&] { return port->connects.load() == connectsBefore + 1; })) << "connected once back";
    EXPECT_EQ(facade->connection().get(), static_cast<nbrNetWorkHelpDelegate*>(root.get()));
    connectionResult(1);
    EXPECT_TRUE(connectedFlag());
    nav->popToRootViewControllerAnimated(false);
    runForMs(100);
    root.reset();
  }
}

// The root connected, then a call's page over it has connected its device on channel 1 since: the bell's off-line
// notice stopped the channel, the call's by then. The stop is dated to the call's coming; in front it still stops.
TEST_F(BellUnderCall, AnOffLineNoticeUnderTheCallLeavesTheCallItsSession) {
  openRoot(true);
  ASSERT_TRUE(runUntil([&] { return port->connects.load() == 1; }));
  connectionResult(1);
  auto call = callComes();
  facade->clear();
  push(999999, "BellOffline");
  EXPECT_EQ(stops(), 1u) << "the root still stops its own";
  EXPECT_FALSE(connectedFlag());
  call->expectIntact();
}

// A restart ends the settings two seconds later: a call's page pushed meanwhile stays in front, and the late stop of
// channel 1 ended its session and the indicator's dismissal took its own.
TEST_F(BellUnderCall, ARestartsLateEndLeavesTheCallItsSession) {
  NSUserDefaults::standardUserDefaults().setBool(true, bellset::kBellIsConnect);
  auto page = std::make_shared<BellSetDeviceViewController>();
  page->deviceModel = bell;
  page->selectLocalChannel = 1;
  show(page);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", 0, "", 0);
  runForMs(1000);
  auto call = callComes();
  ProgressHUD::show(NSLocalizedString("video_connecting"));  // the call's own indicator
  // The restart's end is due a second from here; a loaded machine may run it a little later.
  ASSERT_TRUE(runUntil([&] { return stops() >= 1u; }));
  runForMs(100);
  ASSERT_EQ(stops(), 1u);
  EXPECT_EQ(nav->topViewController(), call);
  call->expectIntact();
  auto hud = ProgressHUD::shared();
  EXPECT_TRUE(hud && hud->label && hud->label->text() == NSLocalizedString("video_connecting") && !hud->isHiding())
      << "the call's indicator dismissed";
  ProgressHUD::dismiss();
}

}  // namespace
}  // namespace bellsettest
