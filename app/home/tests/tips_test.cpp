// The home screen's tip bars: the network-error bar in its two states, the push-off bar, how they stack over
// the table, and the re-login a tap on the expired-login text starts.
#include <gtest/gtest.h>

#include "app/home/tests/home_fixture.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "platform/foundation/bundle.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class TipsTest : public HomeTest {
 protected:
  void SetUp() override {
    Json::Value list(Json::arrayValue);
    list.append(device("AB1", "1", "2023-01-01 00:00:00"));
    serveDevices(list);
    web.route("GET", "/accountManage/accountLogout.do", tk::webOk("{}"));
  }
  CGRect table() { return home->tableview->frame(); }
  double tableHeightFrom(double top) { return home->height - top - home->tableHeightDel; }
};

// An expired login during the automatic login's first five seconds shows nothing; later it shows the re-login
// text, but never over the no-network text; a tap on it leaves the session, logs out on the service and asks
// the shell to log in again.
TEST_F(TipsTest, TheExpiredLoginTextWaitsForTheAutomaticLoginAndATapLogsInAgain) {
  NSUserDefaults::standardUserDefaults().setBool(true, "UserLoginStatus");
  NSUserDefaults::standardUserDefaults().setObject("en", "languages");
  showHome();  // 1.5 s after load
  auto& centre = NSNotificationCenter::defaultCenter();
  centre.postNotificationName("showErrorTip");
  EXPECT_TRUE(home->errorTipViewNew->isHidden());
  runForMs(3600);
  centre.postNotificationName("showNoNet");
  centre.postNotificationName("showErrorTip");
  EXPECT_EQ(home->errorTipLable->text(), NSLocalizedString("demo_home_net_error_tip_info"));
  EXPECT_FALSE(home->reLogin);
  centre.postNotificationName("hiddenNoNet");
  EXPECT_TRUE(home->errorTipViewNew->isHidden());
  EXPECT_DOUBLE_EQ(table().origin.y, 0);

  home->reLoginClick();  // not asked for: nothing
  EXPECT_EQ(sdk->count("exit"), 0);
  centre.postNotificationName("showErrorTip");
  ASSERT_FALSE(home->errorTipViewNew->isHidden());
  EXPECT_EQ(home->errorTipLable->text(), NSLocalizedString("NOW_LOGIN_ERROR_CLICK_RELOGIN"));
  EXPECT_TRUE(home->errorImv->isHidden());
  const double bar = home->errorTipViewNew->frame().size.height;
  EXPECT_DOUBLE_EQ(bar, 30 + 20);  // English: a 30-point label
  EXPECT_DOUBLE_EQ(table().origin.y, bar);
  EXPECT_DOUBLE_EQ(table().size.height, tableHeightFrom(bar));

  bool relogin = false;
  auto watch =
      centre.addObserverForName("reLogin", NotificationObject(), [&](const NSNotification&) { relogin = true; });
  const size_t before = web.requests().size();
  tk::TouchInjector(window()).tap(home->errorTipViewNew);
  runUntilIdle();
  EXPECT_TRUE(relogin);
  EXPECT_EQ(sdk->count("exit"), 1);
  const std::string logout = "/accountManage/accountLogout.do";
  for (size_t n = before + 1; n <= before + 8 && queriesTo(logout).empty(); ++n) web.waitForRequests(n);
  ASSERT_EQ(queriesTo("/accountManage/accountLogout.do").size(), 1u);
  EXPECT_EQ(queriesTo("/accountManage/accountLogout.do")[0], "sid=sid-1");
  centre.removeObserver(watch);

  centre.postNotificationName("hiddenErrorTip");
  EXPECT_TRUE(home->errorTipViewNew->isHidden());
  EXPECT_FALSE(home->reLogin);
}

// The push-off bar shows when this account's pushes are off ("0" only); under the network-error bar it sits at
// 35, the table at 75; with the network back it moves to the top and the table to 40; closing it gives the
// table the whole height.
TEST_F(TipsTest, ThePushOffBarStacksUnderTheNetworkErrorBar) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.addRecordToUserInfoTable("demo");
  db.setUserInfo("demo", "push", "0");
  showHome();
  ASSERT_FALSE(home->pushTipView->isHidden());
  EXPECT_DOUBLE_EQ(table().origin.y, 40);
  NSNotificationCenter::defaultCenter().postNotificationName("showNoNet");
  EXPECT_DOUBLE_EQ(home->errorTipViewNew->frame().origin.y, 0);
  EXPECT_DOUBLE_EQ(home->pushTipView->frame().origin.y, 35);
  EXPECT_DOUBLE_EQ(table().origin.y, 75);
  EXPECT_DOUBLE_EQ(table().size.height, tableHeightFrom(75));
  // A tap on the no-network bar (its icons too) offers the phone's settings.
  tk::TouchInjector(window()).tap(home->toSetImv);
  runUntilIdle();
  auto helper = QLAlertViewHelper::sharedInstance();
  ASSERT_TRUE(helper->alert);
  EXPECT_TRUE(helper->isPush);
  helper->hiddenTip();
  runForMs(500);  // the alert's fade
  NSNotificationCenter::defaultCenter().postNotificationName("hiddenNoNet");
  EXPECT_DOUBLE_EQ(home->pushTipView->frame().origin.y, 0);
  EXPECT_DOUBLE_EQ(table().origin.y, 40);
  tk::TouchInjector(window()).tap(tk::findByTag(home->pushTipView, 1001));
  runUntilIdle();
  EXPECT_TRUE(home->pushTipView->isHidden());
  EXPECT_DOUBLE_EQ(table().origin.y, 0);

  // Any other stored value leaves the bar hidden.
  DEMOHomeViewController::DEMOHomeVCDealloc();
  db.setUserInfo("demo", "push", "1");
  showHome();
  EXPECT_TRUE(home->pushTipView->isHidden());
}

}  // namespace
