// The firmware version page's own ends under a call's page: a person starts an upgrade with their taps, a call's
// page comes over the page (its device connected on channel 1, the facade's roles its own) and the upgrade's late
// replies reach the page there. On each of the page's three roads the call keeps its session, its roles and its
// place in front; in front the page does as before.
#include <gtest/gtest.h>

#include "app/devices/tests/call_over_page.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/system/HVVersionViewController.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/window.h"

namespace {

using settingstest::parse;

class VersionEndUnderCall : public systemtest::SystemTest {
 protected:
  VersionEndUnderCall() {
    DevSettingsSdk::install(forwarding);
    sdk = forwarding;
    sys = std::make_shared<systemtest::RecordingSystemSdk>(forwarding);
    DevSystemSdk::install(sys);
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
    NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
    web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"other":1})"));
    web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"2.2.0"})"));
  }
  ~VersionEndUnderCall() override {
    callover::CallOverPage::hangUp();
    NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  }

  // The page for `number`, and a person's taps: its version row, then the offer's Update.
  void openAndUpdate(const std::string& number, const std::string& constyle) {
    page = std::make_shared<HVVersionViewController>();
    page->model = camera(number, constyle);
    push(page);
    tapVersionRowAndUpdate();
  }
  void step(int type, long result, long nParam = 0) {
    Json::Value r(Json::objectValue);
    r["result"] = static_cast<Json::Int64>(result);
    r["nParam"] = static_cast<Json::Int64>(nParam);
    page->turnNetWorkHelpTextChatCallBack(1, type, r);
    runUntilIdle();
  }
  // A packet upgrade's report, through the IPC-update role, which no call's page takes.
  void report(int type, int param1 = 0, int param2 = 0) {
    Json::Value m(Json::objectValue);
    m["type"] = std::to_string(type);
    m["param1"] = std::to_string(param1);
    m["param2"] = std::to_string(param2);
    m["parma3"] = "0";
    auto update = sdk->update.lock();
    ASSERT_TRUE(update);
    update->QLKNimbrelIPCUpdate(m);
    runUntilIdle();
  }
  void relay(const std::string& method, const Json::Value& result) {
    auto r = sdk->relay.lock();
    ASSERT_TRUE(r);
    r->VTLSetDevcieCallBack(settingstest::relayReply(method, result), 1);
    runUntilIdle();
  }
  // Packets go from a pooled queue.
  long packets(int type) {
    runForMs(50);
    foundation().runUntil([&] { return sdk->count("textChat 1 " + std::to_string(type)) > 0; }, 200);
    return sdk->count("textChat 1 " + std::to_string(type));
  }
  // Whether `call` is made by the pooled queues' work outstanding now (a short real wait for them, where nothing is
  // due on the virtual clock).
  bool sentSoon(const std::string& call) {
    tv::RunLoop::main().setRealWaitLimit(200000);
    const bool sent = foundation().runUntil([&] { return sdk->count(call) > 0; }, 200);
    tv::RunLoop::main().setRealWaitLimit(5000000);
    return sent;
  }
  std::shared_ptr<callover::CallOverPage> callComes() {
    auto call = std::make_shared<callover::CallOverPage>();
    push(call);
    EXPECT_TRUE(QLKNimbrelSDK::shareQLKNimbrelSDK()->channelCarriesLiveConnection(1, callover::kCallDevice));
    return call;
  }
  void hangUp() {
    callover::CallOverPage::hangUp();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  bool hudSays(const std::string& key) {
    auto hud = ProgressHUD::shared();
    return hud && hud->window && !hud->window->isHidden() && hud->label && hud->label->text() == NSLocalizedString(key);
  }
  void closePage() {
    nav->popToRootViewControllerAnimated(false);
    page.reset();
    ProgressHUD::dismiss();
    runForMs(3100);
    sdk->clear();
  }

  std::shared_ptr<settingstest::ForwardingSdk> forwarding = std::make_shared<settingstest::ForwardingSdk>();
  std::shared_ptr<HVVersionViewController> page;
};

// A camera that calls (a K7 shares the step road) has its step download cancelled as the phone went to the
// background; the cancel's accepted reply came while the camera's call lay over the page, and the page's stop of
// channel 1 (carrying that same camera, now the call's) ended the call. Its stop is dated to when it went under.
TEST_F(VersionEndUnderCall, TheCancelledDownloadsLateStopLeavesTheCallItsSession) {
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered ? "under a call" : "in front");
    openAndUpdate(callover::kCallDevice, "1");
    ASSERT_EQ(sdk->count("op 1 1016 0"), 1);
    step(1016, 1);
    step(1018, 1);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    ASSERT_EQ(sdk->count("op 1 1019 1"), 1);
    std::shared_ptr<callover::CallOverPage> call;
    if (covered)
      call = callComes();
    else
      callover::connectOnChannelOne(callover::kCallDevice);
    step(1019, 1);
    EXPECT_EQ(sdk->count("disconnect 1"), 1) << "the page still stops its own";
    EXPECT_FALSE(page->follower().running());
    if (covered) {
      EXPECT_EQ(nav->topViewController(), call);
      call->expectIntact();
      hangUp();
    } else {
      EXPECT_FALSE(QLKNimbrelSDK::shareQLKNimbrelSDK()->channelCarriesLiveConnection(1, callover::kCallDevice));
    }
    closePage();
  }
}

// A classic camera's packet upgrade: the camera's reports come through a role no call's page takes, and the page
// answered each with its next packet on channel 1, the call's device's by then; the end's report took the call's
// stack back to the root, the call with it. Under the call nothing is sent; back in front the end is told there (the
// device's result is its last word: a restart prompt not shown yet is asked no more).
TEST_F(VersionEndUnderCall, ThePacketUpgradeSendsNothingOverTheCallAndTellsItsEndOnceBack) {
  NSUserDefaults::standardUserDefaults().setObject("C300001", devsettings::kGuid);  // a cat-eye goes back to the root
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered ? "under a call" : "in front");
    openAndUpdate("C300001", "0");
    ASSERT_EQ(packets(1075), 1);
    report(2);
    ASSERT_EQ(packets(1074), 1);
    report(4, 0, 30);
    runForMs(1100);
    ASSERT_EQ(packets(1076), 1);
    std::shared_ptr<callover::CallOverPage> call;
    if (covered) call = callComes();
    sdk->clear();
    report(4, 0, 60);
    runForMs(1100);
    report(3);
    report(5, 0, 8);
    runForMs(1100);
    report(6, 8);  // written whole: the restart prompt
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), covered ? 0u : 1u) << "the restart prompt in front only";
    report(8, 1);
    EXPECT_EQ(hudSays("about_cat_reset_tips"), !covered) << "the end told at once in front only";
    runForMs(1100);
    if (covered) {
      EXPECT_EQ(sdk->countPrefix("textChat"), 0) << "nothing sent to the call's device";
      EXPECT_EQ(nav->topViewController(), call) << "the call stays in front";
      EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "no restart prompt over the call";
      call->expectIntact();
      hangUp();
      EXPECT_TRUE(hudSays("about_cat_reset_tips")) << "the end told over the page";
      runForMs(1100);
      EXPECT_EQ(sdk->countPrefix("textChat"), 0) << "nothing asked after the end";
    } else {
      EXPECT_EQ(packets(1076), 1);
      EXPECT_EQ(packets(1078), 1);
      EXPECT_EQ(packets(1079), 1);
      EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "the restart prompt went with its page";
    }
    EXPECT_TRUE(foundation().runUntil([&] { return nav->viewControllers().size() == 1; }, 2000)) << "to the root";
    for (auto& a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(1, false);
    closePage();
  }
}

// The restart prompt's "sure" sends the restart a second later, from the root the pages went back to. A call's page
// that came over them within that second has its own device on channel 1, which the restart reached. It goes only
// while the channel still carries the upgraded camera.
TEST_F(VersionEndUnderCall, TheConfirmedRestartGoesOnlyToTheUpgradedCamera) {
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered ? "a call within the second" : "no call");
    openAndUpdate("AB100002", "0");
    ASSERT_EQ(packets(1075), 1);
    report(5, 0, 8);
    report(6, 8);  // written whole
    ASSERT_FALSE(UIAlertView::visibleAlerts().empty());
    auto sure = tk::findByText(window(), NSLocalizedString("sure"));
    ASSERT_TRUE(sure);
    tk::TouchInjector(window()).tap(sure);
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "back to the root";
    if (covered) {
      callComes();
      sdk->down = true;  // channel 1 no longer carries the camera
    }
    runForMs(1100);
    if (covered)
      EXPECT_FALSE(sentSoon("textChat 1 1073"));
    else
      EXPECT_EQ(packets(1073), 1);
    if (covered) hangUp();
    sdk->down = false;
    closePage();
  }
}

// A relay camera's progress poll asked every 3 s on its channel, the call's device's once the call connected there.
// Under the call it asks nothing; back in front it asks again and follows the upgrade to its end, told there.
TEST_F(VersionEndUnderCall, TheRelayPollAsksNothingUnderTheCallAndGoesOnOnceBack) {
  openAndUpdate("AB100003", "3");
  ASSERT_EQ(sdk->countPrefix("dev_update 1"), 1);
  relay("dev_update", Json::Value());
  ASSERT_EQ(sdk->countPrefix("dev_update_get_progress 1"), 1);
  relay("dev_update_get_progress", parse(R"({"progress":20,"phase":"download"})"));
  ASSERT_TRUE(page->alertViewios7);
  runForMs(3000);
  ASSERT_EQ(sdk->countPrefix("dev_update_get_progress 1"), 2);

  auto call = callComes();
  relay("dev_update_get_progress", parse(R"({"progress":45,"phase":"download"})"));  // the answer in flight
  sdk->clear();
  runForMs(9000);
  EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 0) << "nothing asked on the call's channel";
  EXPECT_EQ(page->progressLabel->text(), "45%");
  call->expectIntact();

  hangUp();
  runForMs(1100);
  EXPECT_EQ(sdk->countPrefix("dev_update_get_progress 1"), 1) << "the question due under the call goes now";
  relay("dev_update_get_progress", parse(R"({"finished":true,"phase":"write","progress":100})"));
  EXPECT_TRUE(toasted("updateSuccess"));
  EXPECT_FALSE(page->follower().running());
  runForMs(7000);
  EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 1) << "the poll has ended";
  closePage();
}

}  // namespace
