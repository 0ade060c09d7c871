// The alarm notification switches: the push switch waits for the account client's reply (or gives up at the
// second tick of its timer), ring and vibration are kept on the phone at once.
#include <gtest/gtest.h>

#include "app/devsettings/alarm/HVSetCenterAlarmSetViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/progress_hud.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class NotificationsTest : public tk::UIKitTest {
 protected:
  NotificationsTest() {
    auto& d = NSUserDefaults::standardUserDefaults();
    static int serial = 0;
    u1 = "u1-" + std::to_string(++serial);
    d.setObject(u1, "user");
    d.setBool(true, "netCon");
    HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable(u1);
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  ~NotificationsTest() override {
    nav.reset();
    page.reset();
    ProgressHUD::dismiss();
    runUntilIdle();
  }
  std::string column(const char* key) { return HVDatabaseHelper::sqliteEngine().queryRecords(key, u1).value_or(""); }
  void open() {
    page = std::make_shared<HVSetCenterAlarmSetViewController>();
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  std::shared_ptr<UIButton> button(long tag) {
    for (auto& b : tk::findAll<UIButton>(window()))
      if (b->tag() == tag && b->accessibilityIdentifier() == "selectBtn") return b;
    return nullptr;
  }
  bool toasted(const std::string& key) {
    for (auto& h : tk::findAll<ProgressHUDView>(window()))
      if (h->detailsLabel() && h->detailsLabel()->text() == NSLocalizedString(key)) return true;
    return false;
  }
  std::string u1;  // the signed-in user, new for every test (the database outlives a test)
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVSetCenterAlarmSetViewController> page;
};

TEST_F(NotificationsTest, PushesOffStoresZeroAndHidesRingAndVibration) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.setUserInfo(u1, "push", "1");
  db.setUserInfo(u1, "voice", "1");
  open();
  EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView, 0), 3);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarmsettings_notifications"));
  auto push = button(1);
  ASSERT_TRUE(push);
  ASSERT_TRUE(push->isSelected());
  page->checkBtn(push);  // pushes on: ask the service to stop them
  EXPECT_FALSE(page->pushValue);
  page->pushSDKCallBack(0);
  runUntilIdle();
  EXPECT_EQ(column("push"), "0");
  EXPECT_EQ(column("voice"), "1") << "ring keeps its value while pushes are off";
  EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView, 0), 1);
}

TEST_F(NotificationsTest, NoReplyEndsTheWaitAtTheSecondTickAndStoresNothing) {
  HVDatabaseHelper::sqliteEngine().setUserInfo(u1, "push", "1");
  open();
  page->checkBtn(button(1));  // the account client is not online: nothing goes out
  runForMs(1000);
  EXPECT_EQ(page->cnt, 1) << "the tick right after the request only counts";
  EXPECT_FALSE(toasted("NETQORK_ERROR_PLEASE_MEAKSURE"));
  runForMs(10000);
  EXPECT_TRUE(toasted("NETQORK_ERROR_PLEASE_MEAKSURE"));
  EXPECT_EQ(column("push"), "1");
}

TEST_F(NotificationsTest, RingIsKeptOnThePhoneAtOnce) {
  HVDatabaseHelper::sqliteEngine().setUserInfo(u1, "push", "1");
  HVDatabaseHelper::sqliteEngine().setUserInfo(u1, "voice", "1");
  NSUserDefaults::standardUserDefaults().setBool(false, "netCon");
  open();
  page->checkBtn(button(2));
  EXPECT_EQ(column("voice"), "0");
  // The push switch needs the network.
  page->checkBtn(button(1));
  runUntilIdle();
  EXPECT_TRUE(toasted("NETQORK_ERROR_PLEASE_MEAKSURE"));
  EXPECT_EQ(page->cnt, 0) << "no request without the network";
}

}  // namespace

namespace {

// Signed in from a stored login, the user may have no row yet: the switch still lands.
TEST_F(NotificationsTest, ASwitchIsKeptEvenBeforeTheUserHasARow) {
  const std::string u2 = u1 + "-norow";
  NSUserDefaults::standardUserDefaults().setObject(u2, "user");
  open();
  page->checkBtn(button(1));
  page->pushSDKCallBack(0);
  runUntilIdle();
  EXPECT_EQ(HVDatabaseHelper::sqliteEngine().queryRecords("push", u2).value_or(""), "0");
}

}  // namespace
