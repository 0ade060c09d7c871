// Binding: step one checks that no account has the address and opens step two; step two binds the address
// once its code is accepted and writes it into the user table.
#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/HVBindNewViewController.h"
#include "app/account/HVBindingViewController.h"
#include "app/account/tests/account_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

class BindingTest : public AccountTest {};

TEST_F(BindingTest, StepOneOpensStepTwoForAFreeAddress) {
  web.route("GET", "/accountManage/accountisExist.do", tk::webOk(R"({"isExist":"false"})"));
  auto page = std::make_shared<HVBindNewViewController>();
  page->isBindingPhone = false;
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_bind"));
  page->userNameWithFiled->setText("me@example.org");
  page->nextBtnClicked();
  settle(1);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto named = topScreen("HVBindNewTwoViewController");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->params["userName"].asString(), "me@example.org");
}

TEST_F(BindingTest, AnAcceptedCodeBindsTheAddress) {
  web.route("GET", "/accountManage/accountCheckcode.do", tk::webOk(R"({"validate":true})"));
  web.route("GET", "/accountManage/accountbindPhoneOrEmail.do", tk::webOk("{}"));
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("u1", "user");
  AccountSessionStore::setUserSession("sid-5");
  HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable("u1");
  show(std::make_shared<UIViewController>());
  auto two = std::make_shared<HVBindNewTwoViewController>();
  two->userName = "me@example.org";
  nav->pushViewController(two, false);
  runUntilIdle();
  // Step two asks for the code; the address's kind is step one's title.
  EXPECT_EQ(two->titleLable->text(), NSLocalizedString("verifying_SMS_com"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_bind_two"));
  two->oneTF->becomeFirstResponder();
  for (char c : std::string("4321")) tk::TouchInjector(window()).type(std::string(1, c));
  settle(1);  // the check; its answer sends the binding
  settle(2);
  const auto binds = requestsTo("/accountManage/accountbindPhoneOrEmail.do");
  ASSERT_EQ(binds.size(), 1u);
  for (const char* part : {"accinfo=u1", "account=me%40example.org", "sid=sid-5", "type=1", "validateCode=4321"})
    EXPECT_NE(binds[0].query.find(part), std::string::npos) << part << " in " << binds[0].query;
  EXPECT_EQ(HVDatabaseHelper::sqliteEngine().queryRecords("mail", "u1").value_or(""), "me@example.org");
  EXPECT_TRUE(has(log, "toast Bound to your account"));
  runForMs(600);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace

namespace {

class BindingPageTest : public AccountTest {
 protected:
  std::shared_ptr<HVBindingViewController> page;
  void open(bool phone) {
    show(std::make_shared<UIViewController>());
    page = std::make_shared<HVBindingViewController>();
    page->isBindingPhone = phone;
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  std::string countdown() { return page->countdownLabel->isHidden() ? "" : page->countdownLabel->text(); }
};

// The one-page form: a wrong number is refused with its tip; corrected and left, it is asked of the service and,
// being free, the code is sent by itself (the earlier tap asked for it), signed, and the wait of 120 s starts.
TEST_F(BindingPageTest, ACorrectedNumberSendsTheCodeItWasAskedFor) {
  web.route("GET", "/accountManage/accountisExist.do", tk::webOk(R"({"isExist":"false"})"));
  web.route("GET", "/accountManage/accountsendValidateCode4APP.do", tk::webOk("{}"));
  open(true);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_binding_page"));
  page->inputTextfield->setText("1380000000");  // ten digits
  page->getCheckCodeClick();
  EXPECT_FALSE(page->tipBackView->isHidden());
  EXPECT_EQ(page->tipLabel->text(), NSLocalizedString("PleaseInputRightPhone"));
  EXPECT_TRUE(page->getCheck);
  page->inputTextfield->becomeFirstResponder();
  page->inputTextfield->setText("13800000001");
  page->inputTextfield->resignFirstResponder();
  runUntilIdle();  // leaving the field runs the check
  settle(1);
  settle(2);
  EXPECT_FALSE(page->nameRightView->isHidden());
  const auto sent = requestsTo("/accountManage/accountsendValidateCode4APP.do");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].query.find("account=13800000001"), std::string::npos);
  EXPECT_NE(sent[0].query.find("sig="), std::string::npos);
  EXPECT_FALSE(page->getCheck);
  EXPECT_FALSE(page->getCheckCode->isEnabled());
  runForMs(10);
  EXPECT_EQ(countdown(), "120 s");
  runForMs(1000);
  EXPECT_EQ(countdown(), "119 s");
  runForMs(3000);
  EXPECT_TRUE(page->tipBackView->isHidden()) << "a tip goes after 3 s";
}

// Opened 100 s after a code request the wait goes on at 20; the background time counts against it; the tick at 0
// ends it with "send again".
TEST_F(BindingPageTest, TheWaitResumesAndCountsTheBackgroundTime) {
  NSUserDefaults::standardUserDefaults().setObject(NSDate::date().timeIntervalSince1970() - 100, "bindDate");
  open(false);
  runForMs(10);
  EXPECT_EQ(countdown(), "20 s");
  EXPECT_FALSE(page->getCheckCode->isEnabled());
  runForMs(5000);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  const int64_t kept = page->backGroundTime;
  runForMs(3000);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
  runForMs(10);
  EXPECT_EQ(countdown(), std::to_string(kept - 3) + " s");
  runForMs(20000);
  EXPECT_TRUE(page->countdownLabel->isHidden());
  EXPECT_TRUE(page->getCheckCode->isEnabled());
  EXPECT_EQ(page->getCheckCode->titleForState(UIControlStateNormal), NSLocalizedString("retrieve3"));
}

// Binding needs a code and a checked address; a refused binding shows the service's message, a bound one stores
// the address and returns to the first page.
TEST_F(BindingPageTest, BindingStoresTheAddressAndReturns) {
  web.route("GET", "/accountManage/accountisExist.do", tk::webOk(R"({"isExist":"false"})"));
  int answer = 0;
  web.route("GET", "/accountManage/accountbindPhoneOrEmail.do", [&answer](const tk::HttpServer::Request&) {
    return answer++ == 0 ? tk::webError("501", "code expired") : tk::webOk("{}");
  });
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("u1", "user");
  AccountSessionStore::setUserSession("sid-5");
  HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable("u1");
  open(false);
  page->binding();
  EXPECT_EQ(page->tipLabel->text(), NSLocalizedString("PleaseGetCheckCode"));
  page->checkCode->setText("1234");
  page->binding();
  EXPECT_EQ(page->tipLabel->text(), NSLocalizedString("PleaseInputRightEmail"));
  page->inputTextfield->setText("me@example.org");
  runUntilIdle();  // the field left by the first binding runs its check
  settle(1);
  ASSERT_FALSE(page->nameRightView->isHidden());
  page->checkCode->setText("12a4");
  page->binding();
  EXPECT_EQ(page->tipLabel->text(), NSLocalizedString("checkCodeError"));
  page->checkCode->setText("1234");
  page->binding();
  settle(2);
  EXPECT_EQ(page->tipLabel->text(), "code expired");
  EXPECT_EQ(nav->topViewController(), page);
  page->binding();
  settle(3);
  const auto binds = requestsTo("/accountManage/accountbindPhoneOrEmail.do");
  ASSERT_EQ(binds.size(), 2u);
  for (const char* part : {"type=1", "validateCode=1234", "accinfo=u1", "sid=sid-5"})
    EXPECT_NE(binds[1].query.find(part), std::string::npos) << part;
  EXPECT_EQ(HVDatabaseHelper::sqliteEngine().queryRecords("mail", "u1").value_or(""), "me@example.org");
  runForMs(600);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
