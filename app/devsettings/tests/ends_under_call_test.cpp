// The settings pages' own ends under a call's page: a reply or a connection report that reaches a page after a call's
// page came over it (its device connected on channel 1, the facade's roles its own). The call keeps its session, its
// roles, its place in front and its touches; in front the pages do as before (their own tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/devices/tests/call_over_page.h"
#include "app/devsettings/HVIPCTurnMemeryManagementViewController.h"
#include "app/devsettings/HVIPCTurnSettingViewController.h"
#include "app/devsettings/HVIPCTurnSystemControlViewController.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/HVSystemControlViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "platform/uikit/progress_hud.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;

class EndsUnderCall : public settingstest::SettingsTest {
 protected:
  EndsUnderCall() {
    DevSettingsSdk::install(forwarding);
    sdk = forwarding;
    NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  }
  ~EndsUnderCall() override {
    callover::CallOverPage::hangUp();
    NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  }

  std::shared_ptr<callover::CallOverPage> callComes() {
    auto call = std::make_shared<callover::CallOverPage>();
    push(call);
    EXPECT_TRUE(QLKNimbrelSDK::shareQLKNimbrelSDK()->channelCarriesLiveConnection(1, callover::kCallDevice));
    return call;
  }
  // The call in front, as it was, and not held under a busy indicator of the page's.
  void expectCallIntact(const std::shared_ptr<callover::CallOverPage>& call) {
    EXPECT_EQ(nav->topViewController(), call) << "the call was taken off";
    call->expectIntact();
    auto hud = ProgressHUD::shared();
    EXPECT_FALSE(hud && hud->hud && hud->hud->alpha() == 1 && !hud->isHiding() && !hud->interaction)
        << "a busy indicator holds the call's touches: " << (hud && hud->label ? hud->label->text() : "");
  }
  void closeAll() {
    callover::CallOverPage::hangUp();
    nav->popToRootViewControllerAnimated(false);
    ProgressHUD::dismiss();
    runForMs(11000);  // the pages' late steps (the back block, the reset's settling) end with them
    sdk->clear();
    NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  }
  // A person's taps: the page's row of `text`, then the alert's confirm.
  void tapRowAndConfirm(const std::string& text) {
    tk::TouchInjector touch(window());
    auto row = tk::findByText(window(), NSLocalizedString(text));
    ASSERT_TRUE(row) << text;
    touch.tap(row);
    runForMs(500);
    std::shared_ptr<UIView> confirm;
    for (auto& a : tk::findAll<QLAlertView>(window()))
      if (a->isOnShowing()) confirm = tk::findByTitle(a, NSLocalizedString("confirm"));
    ASSERT_TRUE(confirm);
    touch.tap(confirm);
    runForMs(500);
  }

  std::shared_ptr<settingstest::ForwardingSdk> forwarding = std::make_shared<settingstest::ForwardingSdk>();
};

// A relay camera answers a restart or a reset seconds after the tap. A call answered over the system page meanwhile
// has its device on channel 1: the answer's stop of the channel ended the call, and the reset's busy indicator lay
// over it, holding its touches. In front the answer still stops the camera's channel (and the reset shows its
// indicator).
TEST_F(EndsUnderCall, TheRelaysRestartOrResetAnswerLeavesTheCallItsSession) {
  const struct {
    const char* row;
    const char* method;
  } cases[] = {{"restart_device", "dev_reboot"}, {"reset_device", "dev_factory_default"}};
  for (const auto& c : cases)
    for (const bool covered : {true, false}) {
      SCOPED_TRACE(std::string(c.method) + (covered ? ", under a call" : ", in front"));
      auto page = std::make_shared<HVSystemControlViewController>();
      page->deviceModel = camera("13435GARAGEW", "3");
      HVDeviceManager::sharedInstance()->devDict[page->deviceModel->deviceGuid] = page->deviceModel;
      push(page);
      tapRowAndConfirm(c.row);
      ASSERT_EQ(sdk->count(std::string(c.method) + " 1"), 1);
      std::shared_ptr<callover::CallOverPage> call;
      if (covered)
        call = callComes();
      else
        callover::connectOnChannelOne("13435GARAGEW");
      sdk->relay.lock()->VTLSetDevcieCallBack(relayReply(c.method, Json::Value()), 1);
      runUntilIdle();
      EXPECT_EQ(sdk->count("disconnect 1"), 1) << "the page still stops its own";
      EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(devsettings::kNeedBack));
      if (covered) {
        expectCallIntact(call);
      } else {
        EXPECT_FALSE(QLKNimbrelSDK::shareQLKNimbrelSDK()->channelCarriesLiveConnection(1, "13435GARAGEW"));
        auto hud = ProgressHUD::shared();
        const bool resetShown = hud && hud->label && hud->label->text() == NSLocalizedString("camera_reset_loading");
        EXPECT_EQ(resetShown, std::string(c.method) == "dev_factory_default");
      }
      closeAll();
      NSUserDefaults::standardUserDefaults().setBool(false, devsettings::kNeedBack);
    }
}

// The other pages' ends that reach them under a call: a cancelled download's reply, a connection's failure report,
// a restart's or a reset's answer. Each took the call's roles, stopped its channel, took it off the stack or held its
// touches.
TEST_F(EndsUnderCall, APagesLateEndLeavesTheCallItsSessionRolesAndPlace) {
  NSUserDefaults::standardUserDefaults().setObject("PH100004", devsettings::kGuid);
  std::shared_ptr<UIViewController> page;
  auto turnSystemPage = [&](bool overTheChannel) {
    auto p = std::make_shared<HVIPCTurnSystemControlViewController>();
    p->deviceModel = camera("PH100004", "1");
    HVDeviceManager::sharedInstance()->devDict["PH100004"] = p->deviceModel;
    p->needConnectDev = overTheChannel;
    page = p;
    push(p);
  };
  auto turnReply = [&](int type) {
    std::dynamic_pointer_cast<nbrNetWorkHelpTextDataDelegate>(page)->turnNetWorkHelpTextChatCallBack(
        1, type, parse(R"({"result":1})"));
    runUntilIdle();
  };
  const struct {
    const char* what;
    std::function<void()> open;     // the page, brought to where its end is due
    std::function<void()> lateEnd;  // what reaches it under the call
  } cases[] = {
      {"the connect-library storage page's download cancelled in the background",
       [&] {
         devsettings::storeParams("PH100004", parse(R"({"nStatus":3,"nTotalSize":32000})"));
         auto p = std::make_shared<HVIPCTurnMemeryManagementViewController>();
         p->deviceModel = camera("PH100004", "1");
         page = p;
         push(p);
         p->updateDevice();
         turnReply(1016);
         turnReply(1018);
         std::dynamic_pointer_cast<nbrNetWorkHelpTextDataDelegate>(page)->turnNetWorkHelpTextChatCallBack(
             1, 1020, parse(R"({"result":1,"nParam":30})"));
         runUntilIdle();
         NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
         ASSERT_EQ(sdk->count("direct 1 1019 1 0 PH100004"), 1);
       },
       [&] { turnReply(1019); }},
      {"the settings hub's connection failing",
       [&] {
         auto hub = std::make_shared<HVSettingViewController>();
         hub->deviceModel = camera("AB100001", "0");
         page = hub;
         push(hub);
         ASSERT_EQ(sdk->count("connect AB100001"), 1);
       },
       [&] { std::dynamic_pointer_cast<HVSettingViewController>(page)->ConnectMessageCallBackMath("", 1, 11); }},
      {"the connect-library hub's connection failing",
       [&] {
         auto hub = std::make_shared<HVIPCTurnSettingViewController>();
         hub->deviceModel = camera("PH100004", "1");
         hub->needConnectDev = true;
         page = hub;
         push(hub);
       },
       [&] { std::dynamic_pointer_cast<HVIPCTurnSettingViewController>(page)->ConnectMessageCallBackMath("", 1, 6); }},
      {"the connect-library hub's parameter reply missing",
       [&] {
         auto hub = std::make_shared<HVIPCTurnSettingViewController>();
         hub->deviceModel = camera("PH100004", "1");
         page = hub;
         push(hub);
         ASSERT_EQ(sdk->count("direct 1 1001 0 0 PH100004"), 1);
       },
       [&] {
         std::dynamic_pointer_cast<nbrNetWorkHelpTextDataDelegate>(page)->turnNetWorkHelpTextChatCallBack(
             1, 1001, Json::Value());
       }},
      {"the connect-library system page's restart over the open channel",
       [&] {
         turnSystemPage(true);
         tapRowAndConfirm("restart_device");
         ASSERT_EQ(sdk->count("direct 1 1012 0 1 PH100004"), 1);
       },
       [&] { turnReply(1012); }},
      {"the connect-library system page's restart by number",
       [&] {
         turnSystemPage(false);
         tapRowAndConfirm("restart_device");
         ASSERT_EQ(sdk->count("direct 1 1012 0 0 PH100004"), 1);
       },
       [&] { turnReply(1012); }},
      {"the connect-library system page's reset over the open channel",
       [&] {
         turnSystemPage(true);
         tapRowAndConfirm("reset_device");
         ASSERT_EQ(sdk->count("direct 1 1013 0 1 PH100004"), 1);
       },
       [&] { turnReply(1013); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    auto call = callComes();
    c.lateEnd();
    runUntilIdle();
    expectCallIntact(call);
    EXPECT_NE(std::find(nav->viewControllers().begin(), nav->viewControllers().end(), root),
              nav->viewControllers().end());
    closeAll();
    page.reset();
  }
}

// The hub's parameter reply missing under the call closes the hub, as in front, once the hub is shown again.
TEST_F(EndsUnderCall, TheTurnHubsMissingReplyClosesItOnceShownAgain) {
  auto hub = std::make_shared<HVIPCTurnSettingViewController>();
  hub->deviceModel = camera("PH100004", "1");
  push(hub);
  auto call = callComes();
  hub->turnNetWorkHelpTextChatCallBack(1, 1001, Json::Value());
  runUntilIdle();
  ASSERT_EQ(nav->topViewController(), call);
  callover::CallOverPage::hangUp();
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<UIViewController>>{root});
  closeAll();
}

// A restart or a reset told just before a call's page comes over the pages (the shell takes the toast off the window
// with everything else over them), or answered while the call lies there: it was never told, neither under the call
// nor after it. It is told once no call screen is in front, and once only where no call comes.
TEST_F(EndsUnderCall, ARestartOrResetToldAsACallComesIsToldOnceTheCallHasGone) {
  const struct {
    const char* constyle;
    const char* row;
    const char* method;  // the relay camera's answer, which comes under the call
    const char* toast;
  } cases[] = {{"0", "restart_device", nullptr, "dev_opeartion_reStart_sucess"},
               {"0", "reset_device", nullptr, "dev_opeartion_reBoot_sucess"},
               {"3", "restart_device", "dev_reboot", "dev_opeartion_reStart_sucess"},
               {"3", "reset_device", "dev_factory_default", "dev_opeartion_reBoot_sucess"}};
  for (const auto& c : cases)
    for (const int laterMs : {-1, 0, 1000}) {  // the call half a second after the tap, or a second after that
      const bool call = laterMs >= 0;
      SCOPED_TRACE(std::string(c.row) + (c.method ? ", relay" : ", classic") +
                   (call ? ", a call " + std::to_string(500 + laterMs) + " ms after the tap" : ", no call"));
      auto page = std::make_shared<HVSystemControlViewController>();
      page->deviceModel = camera(c.method ? "13435GARAGEW" : "AB100001", c.constyle);
      HVDeviceManager::sharedInstance()->devDict[page->deviceModel->deviceGuid] = page->deviceModel;
      push(page);
      tapRowAndConfirm(c.row);  // half a second passes
      std::shared_ptr<callover::CallOverPage> over;
      if (call) {
        runForMs(laterMs);
        for (auto& t : tk::findAll<ProgressHUDView>(window())) t->removeFromSuperview();  // as the shell brings it
        over = callComes();
      }
      if (c.method) {
        sdk->relay.lock()->VTLSetDevcieCallBack(relayReply(c.method, Json::Value()), 1);
        runForMs(100);
      }
      long told = toasted(c.toast);
      if (call) {
        EXPECT_FALSE(told) << "not over the call";
        runForMs(3000);
        EXPECT_FALSE(toasted(c.toast)) << "nor later under it";
        callover::CallOverPage::hangUp();
        nav->popViewControllerAnimated(false);
        runForMs(600);
        told += toasted(c.toast);
      }
      EXPECT_EQ(told, 1) << "told once, over the pages";
      runForMs(4000);
      EXPECT_FALSE(toasted(c.toast)) << "and not again";
      closeAll();
      NSUserDefaults::standardUserDefaults().setBool(false, devsettings::kNeedBack);
    }
}

}  // namespace
