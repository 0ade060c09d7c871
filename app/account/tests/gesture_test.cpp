// The gesture lock: the pad's patterns, the unlock at start with its five attempts, and the change flow, which
// keeps the pattern in force until the new one is confirmed.
#include "app/account/AccountScreens.h"
#include "app/account/GestureSettingViewController.h"
#include "app/account/GestureViewController.h"
#include "app/account/PasswordAccount.h"
#include "app/account/tests/account_fixture.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

class GestureTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    GestureViewController::isChangeVerified() = false;
    GestureViewController::pendingPattern().clear();
    // Each step of a flow is a real screen.
    factory = [](const std::string& name, const Json::Value& p) -> std::shared_ptr<UIViewController> {
      if (name != "GestureViewController") return nullptr;
      auto vc = GestureViewController::initWithCaseMode(p["caseMode"].asInt());
      vc->isFormer = p["isFormer"].asBool();
      vc->resetPasswordFlag = p["resetPassword"].asBool();
      vc->isChangePwd = p["isChangePwd"].asBool();
      vc->isShowAgin = p["isShowAgin"].asBool();
      vc->isClosePwd = p["isClosePwd"].asBool();
      return vc;
    };
  }
  // Draws the pattern with one finger through the centres of its dots.
  void draw(const std::shared_ptr<GestureViewController>& page, const std::string& pattern) {
    tk::TouchInjector touch(window());
    auto centre = [&](char d) {
      const auto& dot = page->buttonArray[size_t(d - '0')];
      return dot->convertPointToView(CGPointMake(dot->bounds().size.width / 2, dot->bounds().size.height / 2), nullptr);
    };
    const CGPoint start = centre(pattern[0]);
    touch.down(CGPointMake(start.x - 3, start.y - 3));
    for (char d : pattern) touch.move(centre(d));
    touch.up(centre(pattern.back()));
    runUntilIdle();
  }
  std::shared_ptr<GestureViewController> top() {
    return std::dynamic_pointer_cast<GestureViewController>(nav->topViewController());
  }
};

TEST_F(GestureTest, ThePadTurnsAStrokeIntoAPattern) {
  struct Recorder : caseDelegate {
    std::vector<std::string> seen;
    bool verification(const std::string& p) override {
      seen.push_back(p);
      return true;
    }
  };
  auto page = GestureViewController::initWithCaseMode(0);
  show(page);
  auto recorder = std::make_shared<Recorder>();
  page->tentacleView->caseDelegate_ = recorder;
  draw(page, "048");
  draw(page, "0480");  // back into a dot already entered adds nothing
  ASSERT_EQ(recorder->seen.size(), 2u);
  EXPECT_EQ(recorder->seen[0], "048");
  EXPECT_EQ(recorder->seen[1], "048");
  // A touch that starts and ends in one dot without moving gives no pattern.
  tk::TouchInjector(window()).tap(page->buttonArray[4]);
  runUntilIdle();
  EXPECT_EQ(recorder->seen.size(), 2u);
}

// At start: a three-dot pattern is not counted; four wrong ones show 4, 3, 2, 1 tries left; the fifth removes
// the lock and the login, and the login screen is asked for 4 s later.
TEST_F(GestureTest, UnlockingAtStartAllowsFiveAttempts) {
  PasswordAccount::setPassword("01258");
  PasswordAccount::needPasswordIsOn(true);
  NSUserDefaults::standardUserDefaults().setBool(true, "UserLoginStatus");
  NSUserDefaults::standardUserDefaults().setObject("13800000001", "user");
  auto page = GestureViewController::initWithCaseMode(1);
  page->isFormer = true;
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_gesture_unlock"));
  draw(page, "012");
  EXPECT_EQ(page->oneInfoLable->text(), "Join at least 4 dots");
  EXPECT_EQ(page->inputCnt, 0);
  runForMs(2100);
  for (int left = 4; left >= 1; --left) {
    draw(page, "3678");
    EXPECT_EQ(page->oneInfoLable->text(), "Wrong gesture, " + std::to_string(left) + " tries left");
    runForMs(2100);
  }
  EXPECT_TRUE(PasswordAccount::isOnWithNeedPassword());
  draw(page, "3678");
  EXPECT_EQ(PasswordAccount::password().value_or(""), "0");
  EXPECT_FALSE(PasswordAccount::isOnWithNeedPassword());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("UserLoginStatus"));
  runForMs(3900);
  EXPECT_FALSE(has(log, "post gotoLogin"));
  runForMs(200);
  EXPECT_TRUE(has(log, "post gotoLogin"));
}

// The right pattern at start opens the main screen and asks for the automatic login.
TEST_F(GestureTest, TheRightPatternUnlocks) {
  PasswordAccount::setPassword("0124");
  PasswordAccount::needPasswordIsOn(true);
  auto page = GestureViewController::initWithCaseMode(1);
  page->isFormer = true;
  show(page);
  draw(page, "0124");
  EXPECT_TRUE(has(log, "app.main"));
  EXPECT_TRUE(has(log, "post autoLogin"));
}

// The shell reads and sets the lock through its UI port, which the account screens fill: with a login stored and
// the lock on, the start puts the unlock page in front instead of logging in.
TEST_F(GestureTest, TheShellStartsOnTheUnlockPageWhileTheLockIsOn) {
  auto ui = std::make_shared<ShellUiPortImpl>();
  EXPECT_FALSE(ui->gestureLockOn());
  registerAccountScreens(*ui);
  EXPECT_FALSE(ui->gestureLockOn());
  PasswordAccount::setPassword("0124");
  PasswordAccount::needPasswordIsOn(true);
  EXPECT_TRUE(ui->gestureLockOn());
  ui->setGestureLockOn(false);
  EXPECT_FALSE(PasswordAccount::isOnWithNeedPassword());
  ui->setGestureLockOn(true);

  NSUserDefaults::standardUserDefaults().setBool(true, "UserLoginStatus");
  auto app = std::make_shared<AppDelegate>(std::make_shared<ShellAccountPort>(), std::make_shared<ShellDeviceSdkPort>(),
                                           ui, std::make_shared<ShellNetPort>());
  app->window = window();
  app->logininWithOutView();
  runUntilIdle();
  auto page = std::dynamic_pointer_cast<GestureViewController>(window()->rootViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mode, 1);
  EXPECT_TRUE(page->isFormer);
  NSNotificationCenter::defaultCenter().removeObserver(app);
}

// Changing the pattern: the old one stays in force until the new one is confirmed, so leaving half-way keeps
// a pattern that unlocks.
TEST_F(GestureTest, TheChangeFlowKeepsTheOldPatternUntilTheNewIsConfirmed) {
  PasswordAccount::setPassword("0124");
  PasswordAccount::needPasswordIsOn(true);
  auto first = GestureViewController::initWithCaseMode(0);
  first->isChangePwd = true;
  first->isClosePwd = true;
  show(first);
  draw(first, "0124");
  runForMs(600);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(PasswordAccount::password().value_or(""), "0124") << "verified, not yet replaced";
  auto record = top();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mode, 2);
  draw(record, "3456");
  runForMs(600);
  EXPECT_EQ(PasswordAccount::password().value_or(""), "0124") << "recorded, not yet confirmed";
  auto confirm = top();
  ASSERT_TRUE(confirm && confirm != record);
  draw(confirm, "3457");
  EXPECT_EQ(confirm->oneInfoLable->text(), "Not the same gesture, draw it again");
  runForMs(2100);
  draw(confirm, "3456");
  EXPECT_EQ(PasswordAccount::password().value_or(""), "3456");
  EXPECT_TRUE(PasswordAccount::isOnWithNeedPassword());
  EXPECT_FALSE(GestureViewController::isChangeVerified());
}

// The settings page: with the lock off one row that sets a pattern; the set flow records, confirms, switches
// the lock on and returns, and the page shows the switch and the change row.
TEST_F(GestureTest, TheSettingsPageSetsAPatternAndShowsTheLockOn) {
  PasswordAccount::needPasswordIsOn(false);
  auto settings = std::make_shared<GestureSettingViewController>();
  settings->isSetting = false;
  show(settings);
  EXPECT_TRUE(PasswordAccount::isOnWithShowTrack());
  auto& table = *settings->tableView();
  EXPECT_EQ(settings->tableViewNumberOfRowsInSection(table, 0), 1);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_gesture_settings"));
  settings->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
  runForMs(600);
  auto record = top();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mode, 2);
  draw(record, "2468");
  runForMs(600);
  auto confirm = top();
  ASSERT_TRUE(confirm && confirm != record);
  draw(confirm, "2468");
  runForMs(600);
  EXPECT_EQ(nav->topViewController(), settings);
  EXPECT_TRUE(PasswordAccount::isOnWithNeedPassword());
  EXPECT_EQ(PasswordAccount::password().value_or(""), "2468");
  EXPECT_TRUE(settings->isSetting);
  EXPECT_EQ(settings->tableViewNumberOfRowsInSection(table, 0), 2);
}

}  // namespace
