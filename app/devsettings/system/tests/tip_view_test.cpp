// The restart, reset and password prompt: buttons act by tag, the password rule, the classic factory reset with
// its web request, and the connect-library password exchange.
#include <gtest/gtest.h>

#include "app/devsettings/system/HVDeviceTipView.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"
#include "platform/foundation/secure_store.h"

namespace {

using settingstest::parse;
using systemtest::SystemTest;

// Drives the prompt panel by touches and checks the camera commands, web requests and stored
// settings that follow. All cases share one hidden panel and two separate records with the same
// number: the panel's own model, and the listed one in the device manager, through which password
// changes are read back. User defaults such as isDirect and IPCTurnOperation pick the road a press
// takes, so a case sets them before pressing. press also drains the queue, so the checks after it
// see the finished work.
class TipView : public SystemTest {
 protected:
  TipView() {
    tip = HVDeviceTipView::initWithFrame(window()->bounds());
    tip->setHidden(true);
    window()->addSubview(tip);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("AB100001", devsettings::kGuid);
    listed = camera("AB100001", "0");
    HVDeviceManager::sharedInstance()->devDict["AB100001"] = listed;
    tip->deviceModel = camera("AB100001", "0");
  }
  ~TipView() override { tip->removeFromSuperview(); }
  void press(const std::shared_ptr<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }
  std::shared_ptr<HVDeviceTipView> tip;
  std::shared_ptr<DeviceInfoModel> listed;
};

TEST_F(TipView, ButtonsActByTag) {
  EXPECT_EQ(tip->cancelBtn->tag(), 0);  // the "sure" buttons
  EXPECT_EQ(tip->cancelBtnPwd->tag(), 2);
  EXPECT_EQ(tip->sureBtn->tag(), 1);
  long hidden = 0;
  auto obs = NSNotificationCenter::defaultCenter().addObserverForName("hiddenTipView", {},
                                                                      [&](const NSNotification&) { ++hidden; });
  tip->showRestartTip();
  press(tip->sureBtn);  // "cancel": nothing sent
  EXPECT_TRUE(tip->tipBackView->isHidden());
  EXPECT_EQ(sdk->countPrefix("textChat"), 0);
  tip->showRestartTip();
  press(tip->cancelBtn);
  EXPECT_EQ(sdk->count("textChat 1 1073"), 1);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("needBack"));
  // With this flag the reset goes out as a direct 1013 carrying the number; without it the classic
  // case below gets text chat 1072.
  NSUserDefaults::standardUserDefaults().setBool(true, "IPCTurnOperation");
  tip->showResetTip();
  press(tip->cancelBtn);
  EXPECT_EQ(sdk->count("direct 1 1013 0 0 AB100001"), 1);
  tip->notificationType = 7;  // no panel of that kind: nothing sent, the panel still closes
  // Emptied so that the check below covers this press alone, not the restart and reset before it.
  sdk->clear();
  press(tip->cancelBtn);
  EXPECT_TRUE(sdk->calls().empty());
  // Four presses make four posts: the cancel, the restart, the reset and the unknown kind each
  // close the panel.
  EXPECT_EQ(hidden, 4);
  // The block captures a local counter by reference, so it has to go before the test returns.
  NSNotificationCenter::defaultCenter().removeObserver(obs.get());
}

TEST_F(TipView, APasswordKeepsTwelveCharactersAndRefusesSpaces) {
  tip->showResetPwd();
  EXPECT_EQ(tip->pwd->text(), "old1");  // the listed record's password
  tip->pwd->setText("");
  tip->pwd->becomeFirstResponder();
  EXPECT_EQ(tip->pwd->insertText("abcdefghijkl"), 12u);
  // The thirteenth character is refused whole: 0 are inserted and the text stays as it was.
  EXPECT_EQ(tip->pwd->insertText("m"), 0u);
  EXPECT_EQ(tip->pwd->text(), "abcdefghijkl");
  runUntilIdle();
  EXPECT_TRUE(toasted("modifyDevicePassword_error"));
  tip->pwd->setText("ab");
  // Range {2, 0} inserts at the end of "ab". The result would have only five characters, so it is
  // the space that is refused, not the length.
  EXPECT_FALSE(tip->pwd->replaceRange(NSRange{2, 0}, "c d"));
  tip->pwd->deleteBackward();
  EXPECT_EQ(tip->pwd->text(), "a");
  tip->pwd->resignFirstResponder();
  // An empty password never goes out.
  tip->pwd->setText("");
  press(tip->cancelBtnPwd);
  EXPECT_EQ(sdk->countPrefix("modifyLogin"), 0);
}

TEST_F(TipView, AClassicResetTellsTheServiceUnlessDirect) {
  // Both passes share one web log, which sdk->clear() does not empty. Hence the count taken before
  // each press, and the total of 1 at the end, which proves that the direct pass sent no request.
  for (bool direct : {true, false}) {
    sdk->clear();
    const long before = requestsTo(devsettings::kDeviceModifyPath);
    NSUserDefaults::standardUserDefaults().setBool(direct, "isDirect");
    // Put back to false on each pass, so the true found later comes from this reset and not from
    // the previous one.
    NSUserDefaults::standardUserDefaults().setBool(false, "needBackDirect");
    listed->setDevicePassword(std::string("old1"));
    tip->showResetTip();
    press(tip->cancelBtn);
    ASSERT_TRUE(foundation().runUntil([&] { return sdk->count("disconnect 1") == 1; }, 3000));
    EXPECT_EQ(sdk->count("textChat 1 1072"), 1);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("needBackDirect"));
    if (direct) {
      EXPECT_EQ(listed->devicePassword(), "old1");
      continue;
    }
    ASSERT_TRUE(foundation().runUntil([&] { return requestsTo(devsettings::kDeviceModifyPath) > before; }, 3000));
    std::string q;
    // Runs to the end without stopping, so the query of the latest matching request is the one
    // kept.
    for (const auto& r : web.requests())
      if (r.path == devsettings::kDeviceModifyPath) q = r.query;
    EXPECT_NE(q.find("deviceUsername=admin"), std::string::npos) << q;
    EXPECT_NE(q.find("isNull=1"), std::string::npos) << q;
    EXPECT_EQ(listed->devicePassword(), "");
  }
  EXPECT_EQ(requestsTo(devsettings::kDeviceModifyPath), 1);
}

TEST_F(TipView, AConnectLibraryPasswordResendsWithThePowerAndStoresTheDirectPassword) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "IPCTurnOperation");
  d.setBool(true, "isDirect");
  tip->showResetPwd();
  tip->pwd->setText("abc123");
  press(tip->cancelBtnPwd);
  EXPECT_EQ(sdk->count("turnLogin 1 admin abc123 0 0 admin AB100001 old1"), 1);
  // The facade holds the role weakly; this strong reference keeps it alive through all the replies
  // below.
  auto role = sdk->textData.lock();
  ASSERT_TRUE(role);
  // The first login went out with power 0. This reply supplies 7, and the same login must follow
  // with 7 in that place.
  role->turnNetWorkHelpTextChatCallBack(1, 1054, parse(R"({"result":1,"data":{"nPower":7}})"));
  runUntilIdle();
  EXPECT_EQ(sdk->count("turnLogin 1 admin abc123 7 0 admin AB100001 old1"), 1);
  role->turnNetWorkHelpTextChatCallBack(1, 1055, parse(R"({"result":1})"));
  runUntilIdle();
  EXPECT_EQ(tv::SecureStore::passwordForService("DirectPwd", "DirectPwd").value_or(""), "abc123");
  EXPECT_TRUE(d.objectForKey("DirectPwd").isNull());  // never in the plain settings
  EXPECT_TRUE(d.objectForKey("ApDeviceDic").isNull());
  // A reply with no result field counts as a failure.
  role->turnNetWorkHelpTextChatCallBack(1, 1055, parse(R"({"other":1})"));
  runUntilIdle();
  EXPECT_TRUE(toasted("device_modify_failed"));
}

// A classic device that never accepts leaves no indicator up for ever.
TEST_F(TipView, AnUnansweredPasswordChangeClosesItsIndicator) {
  tip->showResetPwd();
  tip->pwd->setText("abc123");
  press(tip->cancelBtnPwd);
  EXPECT_EQ(sdk->count("modifyLogin 1 admin abc123"), 1);
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("device_modify_device"));
  // No reply is ever fed in, so only the passing of time can bring the failure text.
  runForMs(11500);
  EXPECT_TRUE(toasted("device_modify_failed"));
}

}  // namespace
