// The login page: its look with the first-run agreement alert, the password rules, the login and its result,
// the time-out messages and the saved accounts' drop-down.
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/account/tests/account_fixture.h"
#include "app/shell/ShellSettings.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

class LoginPageTest : public AccountTest {
 protected:
  // Accepted once already, so no alert covers the page.
  std::shared_ptr<HVLoginViewController> showAccepted() {
    NSUserDefaults::standardUserDefaults().setBool(true, "agreementStatus");
    return showLogin();
  }
  void typeInto(const std::shared_ptr<UITextField>& field, const std::string& text) {
    field->becomeFirstResponder();
    type(text);
  }
};

TEST_F(LoginPageTest, AFreshInstallationShowsTheAgreementUntilItIsAccepted) {
  web.route("GET", "/otherManage/hvVisit.do", tk::webOk(R"({"open":1})"));
  auto login = showLogin();
  settle(1);
  ASSERT_TRUE(login->tipAlertView);
  EXPECT_TRUE(login->tipAlertView->isOnShowing());
  EXPECT_FALSE(login->noDeviceLogin->isHidden()) << "the visit answered open 1";
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_login_agreement"));

  login->alertViewClickedButtonAtIndex(*login->tipAlertView, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_FALSE(login->tipAlertView);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("agreementStatus"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_login"));

  // A later appearance in the same run, and a new run, show no alert.
  nav->pushViewController(std::make_shared<UIViewController>(), false);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_FALSE(login->tipAlertView);
  HVLoginViewController::resetShared();
  auto again = showLogin();
  EXPECT_FALSE(again->tipAlertView);
}

}  // namespace

namespace {

// The entries open their pages by class name; the experience entry opens the live video in its experience mode.
// The agreement line's text view is sized to its text in every table: no line of it falls outside the view.
TEST_F(LoginPageTest, TheAgreementLineShowsWholeInEveryTable) {
  for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
    foundation().usePhoneLanguage(language);
    HVLoginViewController::resetShared();
    auto login = showLogin();
    auto& line = *login->agreementTextView;
    line.layoutIfNeeded();
    EXPECT_GT(line.contentSize().height, 0) << language;
    EXPECT_LE(line.contentSize().height, line.bounds().size.height + 0.5) << language;
  }
}

// The visit answer's "open" of any type: only 1 (as a number or a text) shows the try-a-camera entry; a number
// beyond 64 bits or a dictionary is no 1, and the page stays usable.
TEST_F(LoginPageTest, OnlyAVisitAnswerOfOneShowsTheTryEntry) {
  const struct {
    const char* reply;
    bool shown;
  } cases[] = {
      {R"({"open":"1"})", true},
      {R"({"open":18446744073709551615})", false},
      {R"({"open":9223372036854775808})", false},
      {R"({"open":{"a":1}})", false},
      {R"({"open":0})", false},
  };
  for (const auto& c : cases) {
    web.route("GET", "/otherManage/hvVisit.do", tk::webOk(c.reply));
    HVLoginViewController::resetShared();
    const size_t before = web.requests().size();
    auto login = showAccepted();
    settle(before + 1);
    EXPECT_EQ(!login->noDeviceLogin->isHidden(), c.shown) << c.reply;
  }
}

TEST_F(LoginPageTest, EntriesOpenTheirPages) {
  auto login = showAccepted();
  tk::TouchInjector touch(window());
  const struct {
    std::function<std::shared_ptr<UIView>()> view;
    std::string screen;
  } cases[] = {
      {[&] { return login->registLable; }, "HVRegisterViewController"},
      {[&] { return login->forgetPassWordLable; }, "HVFindPassWordInputUserViewController"},
  };
  login->userTextField->setText("a b");
  for (const auto& c : cases) {
    touch.tap(c.view());
    runForMs(600);
    ASSERT_EQ(nav->viewControllers().size(), 2u) << c.screen;
    EXPECT_EQ(shellScreenName(nav->topViewController()), c.screen);
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

}  // namespace

namespace {

std::vector<std::string> savedAccounts() { return HVDatabaseHelper::sqliteEngine().queryRecordsFromUserInfo(); }

// An account typed with a space logs in without it; the success steps run once for two success results; the
// password goes only to the secure store.
TEST_F(LoginPageTest, ASuccessfulLoginStoresTheAccountAndOpensTheMainScreenOnce) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("tok", "UserToken");
  auto login = showAccepted();
  login->userTextField->setText("ab c");
  login->passwordTextField->setText("secret1");
  login->loginClicked();
  EXPECT_TRUE(has(log, "acc.online abc|secret1|tok"));
  EXPECT_TRUE(has(log, "track LoginSuccess"));
  ASSERT_TRUE(loginDelegate);
  // The results come on the account library's thread.
  for (int i = 0; i < 2; ++i) {
    std::thread network([&] { loginDelegate->loginCallBackWithStatus(0); });
    network.join();
    runUntilIdle();
  }
  EXPECT_EQ(d.stringForKey("user"), "abc");
  EXPECT_TRUE(d.boolForKey("UserLoginStatus"));
  EXPECT_EQ(ShellCredentials::password("abc"), "secret1");
  EXPECT_TRUE(d.objectForKey("password").isNull());
  d.synchronize();
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(foundation().home() + "/Library/Preferences")) {
    std::ifstream f(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("secret1"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(savedAccounts(), std::vector<std::string>{"abc"});
  EXPECT_EQ(countOf(log, "app.main"), 1);
  EXPECT_EQ(countOf(log, "post getUserInfo"), 1);
  foundation().runUntil([&] {
    std::lock_guard<std::mutex> lock(mediaLock);
    return !mediaUser.empty();
  });
  std::lock_guard<std::mutex> lock(mediaLock);
  EXPECT_EQ(mediaUser, "abc");
}

// Typing the password: 6 to 20 characters arm the button, a 21st is refused with a message, a typed space is
// refused, and the button follows the account field too.
TEST_F(LoginPageTest, ThePasswordRulesArmTheLoginButton) {
  auto login = showAccepted();
  login->userTextField->setText("abc");
  login->passwordTextField->becomeFirstResponder();
  const struct {
    size_t length;
    bool armed;
  } cases[] = {{5, false}, {6, true}, {20, true}};
  for (const auto& c : cases) {
    login->passwordTextField->setText("");
    login->lookPassWord->setSelected(true);  // shown: the first key does not start afresh
    type(std::string(c.length, 'x'));
    EXPECT_EQ(acc::isArmed(*login->loginBtn), c.armed) << c.length;
    EXPECT_EQ(login->passwordTextField->text().size(), c.length);
  }
  type("y");
  EXPECT_EQ(login->passwordTextField->text(), std::string(20, 'x'));
  EXPECT_TRUE(has(log, "toast The password can have at most 20 characters"));
  login->passwordTextField->setText("abcdef");
  type(" ");
  EXPECT_EQ(login->passwordTextField->text(), "abcdef");
  // A pasted text with spaces is taken as it is.
  EXPECT_TRUE(login->passwordTextField->replaceRange(NSRange{6, 0}, "g h"));
  EXPECT_EQ(login->passwordTextField->text(), "abcdefg h");
}

// Failure statuses show their messages; with no answer the time-out message comes every 30 s.
TEST_F(LoginPageTest, FailuresAndTimeOutsShowTheirMessages) {
  auto login = showAccepted();
  login->userTextField->setText("abc");
  login->passwordTextField->setText("secret1");
  const struct {
    int status;
    const char* toast;
  } cases[] = {{8, "This account does not exist"},
               {9, "Wrong password"},
               {20, "System error, please try later"},
               {3, "Login failed"},
               {12, ""}};
  for (const auto& c : cases) {
    log.clear();
    login->loginClicked();
    loginDelegate->loginCallBackWithStatus(c.status);
    runUntilIdle();
    long toasts = 0;
    for (const auto& e : log) toasts += e.rfind("toast ", 0) == 0;
    if (*c.toast) {
      EXPECT_TRUE(has(log, std::string("toast ") + c.toast)) << c.status;
      EXPECT_EQ(toasts, 1) << c.status;
    } else {
      EXPECT_EQ(toasts, 0) << c.status;
    }
  }
  // No answer at all.
  log.clear();
  login->loginClicked();
  runForMs(29000);
  EXPECT_EQ(countOf(log, "toast The login timed out, please try again"), 0);
  runForMs(1500);
  EXPECT_EQ(countOf(log, "toast The login timed out, please try again"), 1);
  runForMs(30000);
  EXPECT_EQ(countOf(log, "toast The login timed out, please try again"), 2);
  // A late answer stops it.
  loginDelegate->loginCallBackWithStatus(9);
  runForMs(90000);
  EXPECT_EQ(countOf(log, "toast The login timed out, please try again"), 2);
}

// A request the account client refuses at once is over: its message shows once, and no time-out message
// follows every 30 s for an attempt that no longer runs.
TEST_F(LoginPageTest, ARefusedRequestShowsItsMessageWithoutRepeatingTimeOuts) {
  auto login = showAccepted();
  login->userTextField->setText("abc");
  login->passwordTextField->setText("secret1");
  onlineResult = -1;
  login->loginClicked();
  EXPECT_TRUE(has(log, "toast Login failed"));
  runForMs(125000);
  EXPECT_EQ(countOf(log, "toast The login timed out, please try again"), 0);
  // The next attempt starts the timer again.
  onlineResult = 0;
  login->loginClicked();
  runForMs(31000);
  EXPECT_EQ(countOf(log, "toast The login timed out, please try again"), 1);
}

// Refusing the agreement fades the window for 0.5 s and then ends the process with 0; the privacy link opens the
// page of the application's language.
TEST_F(LoginPageTest, RefusingTheAgreementEndsTheProcessAndLinksFollowTheLanguage) {
  std::vector<Json::Value> opened;
  factory = [&](const std::string& name, const Json::Value& p) -> std::shared_ptr<UIViewController> {
    if (name == "HVWebViewController") opened.push_back(p);
    return nullptr;
  };
  auto login = showLogin();
  ASSERT_TRUE(login->tipAlertView);
  login->alertViewClickedButtonAtIndex(*login->tipAlertView, 0, "", 0, "", 0);
  runForMs(400);
  EXPECT_FALSE(has(log, "exit 0"));
  EXPECT_LT(window()->alpha(), 1.0);
  runForMs(200);
  EXPECT_TRUE(has(log, "exit 0"));
  window()->setAlpha(1);

  const struct {
    const char* language;
    const char* path;
  } cases[] = {{"zh-Hant", "/privacy/PrivacyProtocol_tw.html"},
               {"zh-Hans", "/privacy/PrivacyProtocol.html"},
               {"en", "/privacy/PrivacyProtocol_en.html"},
               {"fr", "/privacy/PrivacyProtocol_en.html"}};
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults().setObject(c.language, "languages");
    EXPECT_FALSE(login->textViewShouldInteractWithURLInRange(*login->agreementTextView, "secondPerson://", {}));
    ASSERT_FALSE(opened.empty());
    const std::string link = opened.back()["link"].asString();
    EXPECT_EQ(link.substr(link.size() - std::string(c.path).size()), c.path) << c.language;
    EXPECT_EQ(opened.back()["title"].asString(), "Privacy Policy");
  }
}

// The saved accounts: four open the drop-down 120 points high and move the password field as far; deleting
// the account in the field empties it and forgets it as the login account; deleting the last hides the arrow.
TEST_F(LoginPageTest, TheSavedAccountsDropDown) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  for (const char* u : {"u1", "u2", "u3", "u4"}) db.addRecordToUserInfoTable(u);
  NSUserDefaults::standardUserDefaults().setObject("u2", "loginUser");
  auto login = showAccepted();
  EXPECT_EQ(login->userTextField->text(), "u2");
  EXPECT_FALSE(login->showUserList->isHidden());
  const double restY = login->passwordTextField->frame().origin.y;
  tk::TouchInjector(window()).tap(login->showUserList);
  runForMs(500);
  EXPECT_TRUE(login->showUserList->isSelected());
  EXPECT_DOUBLE_EQ(login->userListView->frame().size.height, 120);
  EXPECT_DOUBLE_EQ(login->passwordTextField->frame().origin.y, restY + 120);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_login_accounts"));

  auto& table = *login->userListView->userTableView;
  login->userListView->tableViewCommitEditingStyleForRowAtIndexPath(table, UITableViewCellEditingStyleDelete,
                                                                    NSIndexPath::indexPathForRow(1, 0));
  runForMs(500);
  EXPECT_EQ(login->userTextField->text(), "");
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey("loginUser").isNull());
  EXPECT_EQ(savedAccounts(), (std::vector<std::string>{"u1", "u3", "u4"}));
  EXPECT_DOUBLE_EQ(login->userListView->frame().size.height, 120);

  // Picking a row fills the field and arms the button when a password is there, whatever its length.
  login->passwordTextField->setText("abc");
  login->userListView->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
  runForMs(500);
  EXPECT_EQ(login->userTextField->text(), "u1");
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("loginUser"), "u1");
  EXPECT_TRUE(acc::isArmed(*login->loginBtn));

  for (int i = 0; i < 3; ++i) {
    login->userListView->tableViewCommitEditingStyleForRowAtIndexPath(table, UITableViewCellEditingStyleDelete,
                                                                      NSIndexPath::indexPathForRow(0, 0));
    runForMs(500);
  }
  EXPECT_TRUE(savedAccounts().empty());
  EXPECT_TRUE(login->showUserList->isHidden());
  EXPECT_FALSE(login->showUserList->isSelected());
  EXPECT_DOUBLE_EQ(login->passwordTextField->frame().origin.y, restY);
}

}  // namespace

namespace {

// A swipe on a saved account offers the one delete button, titled "del_dev"; its tap forgets the account.
TEST_F(LoginPageTest, ASwipeOnASavedAccountDeletesIt) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  for (const char* u : {"u1", "u2"}) db.addRecordToUserInfoTable(u);
  auto login = showAccepted();
  tk::TouchInjector touch(window());
  touch.tap(login->showUserList);
  runForMs(500);
  auto table = login->userListView->userTableView;
  auto row = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(row);
  const CGRect r = row->convertRectToView(row->bounds(), nullptr);
  touch.swipe(CGPointMake(r.origin.x + r.size.width - 10, r.origin.y + r.size.height / 2),
              CGPointMake(r.origin.x + 10, r.origin.y + r.size.height / 2));
  runUntilIdle();
  auto button = std::dynamic_pointer_cast<UIButton>(tk::findByTitle(row, NSLocalizedString("del_dev")));
  ASSERT_TRUE(button);
  touch.tap(button);
  runForMs(500);
  EXPECT_EQ(savedAccounts(), std::vector<std::string>{"u2"});
}

}  // namespace
