// Password recovery: the account page asks whether the account exists and opens the code page on its
// find-password road; the new-password page resets the password and returns to the login page.
#include "app/account/HVFindPassWordInputUserViewController.h"
#include "app/account/HVInputNewPassWordViewController.h"
#include "app/account/tests/account_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

class FindPasswordTest : public AccountTest {};

TEST_F(FindPasswordTest, AKnownAccountOpensTheCodePageOnTheRecoveryRoad) {
  // The stub answers by the query: an account of 13800000001 gets isExist "true", and every other
  // one gets an empty object, which the page has to take as "does not exist".
  web.route("GET", "/accountManage/accountisExist.do", [](const tk::HttpServer::Request& r) {
    return tk::webOk(r.query.find("13800000001") != std::string::npos ? R"({"isExist":"true"})" : "{}");
  });
  auto page = std::make_shared<HVFindPassWordInputUserViewController>();
  // This number ends in 09, so the first request draws the empty answer. It is set before the page
  // is shown, and the button is then armed without any typing.
  page->strAccount = "13800000009";
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_find_password"));
  EXPECT_TRUE(acc::isArmed(*page->nextBtn));
  page->nextBtnClicked();
  settle(1);
  EXPECT_TRUE(has(log, "toast This account does not exist"));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  page->userNameWithFiled->setText("13800000001");
  page->nextBtnClicked();
  // The count covers all requests so far, so 2 means the refused check plus this one.
  settle(2);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto named = topScreen("HVVerificationCodeViewController");
  ASSERT_TRUE(named);
  // The code page is told its purpose by this flag; false keeps it off the registration road.
  EXPECT_FALSE(named->params["isRegister"].asBool());
}

TEST_F(FindPasswordTest, TheNewPasswordIsSentOnceAndTheLoginPageComesBack) {
  web.route("GET", "/accountManage/accountforgetPwd.do", tk::webOk("{}"));
  // With the agreement already accepted, no alert covers the login page, which has to lie under
  // the new-password page to be returned to.
  NSUserDefaults::standardUserDefaults().setBool(true, "agreementStatus");
  auto login = showLogin();
  auto page = std::make_shared<HVInputNewPassWordViewController>();
  page->userName = "13800000001";
  page->verificationCode = "1234";
  nav->pushViewController(page, false);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_new_password"));
  // The text goes in through the keyboard, so the field needs the focus first; the button must arm
  // from typing alone.
  page->passWord->becomeFirstResponder();
  type("newpass1");
  EXPECT_TRUE(acc::isArmed(*page->registerBtn));
  page->findBtnClicked();
  settle(1);
  const auto reqs = requestsTo("/accountManage/accountforgetPwd.do");
  ASSERT_EQ(reqs.size(), 1u);
  for (const char* part : {"account=13800000001", "confirmPwd=newpass1", "newPwd=newpass1", "validateCode=1234"})
    EXPECT_NE(reqs[0].query.find(part), std::string::npos) << part;
  // Recovery runs without a login, so the request carries the code from the message step and no
  // session id.
  EXPECT_EQ(reqs[0].query.find("sid="), std::string::npos);
  // The return is checked after 1.1 s, and the login page must then show the recovered account in
  // its field.
  runForMs(1100);
  EXPECT_EQ(nav->topViewController(), login);
  EXPECT_EQ(login->userTextField->text(), "13800000001");
}

}  // namespace
