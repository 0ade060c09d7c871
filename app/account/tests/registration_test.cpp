// Registration: the account page, the verification-code page with its signed requests and its wait kept across
// pages, and the password page that registers the account and returns to the login page.
#include <map>

#include "app/account/HVRegisterNextViewController.h"
#include "app/account/HVRegisterViewController.h"
#include "app/account/HVVerificationCodeViewController.h"
#include "app/account/tests/account_fixture.h"
#include "platform/base/crypto.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

std::map<std::string, std::string> query(const std::string& q) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < q.size()) {
    size_t amp = q.find('&', at);
    if (amp == std::string::npos) amp = q.size();
    const std::string pair = q.substr(at, amp - at);
    const size_t eq = pair.find('=');
    out[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    at = amp + 1;
  }
  return out;
}

// The signature worked out from the rule with the fixture's constants (131, 97, 0x5a3c96, "tvTest-010").
std::string expectedSig(const std::string& account, const std::string& code, long nonce) {
  const int64_t mixed = ((nonce * 131 + nonce % 97) & 0xffffffff) ^ 0x5a3c96;
  return tv::md5Hex(account + code + std::to_string(int32_t(uint32_t(mixed))) + "tvTest-010");
}

class RegistrationTest : public AccountTest {
 protected:
  std::shared_ptr<HVVerificationCodeViewController> codePage(const std::string& user, bool reg = true) {
    auto page = std::make_shared<HVVerificationCodeViewController>();
    page->userName = user;
    page->isRegister = reg;
    return page;
  }
};

TEST_F(RegistrationTest, TheAccountPageTestsTheFormThenAsksTheService) {
  web.route("GET", "/accountManage/accountisExist.do", [](const tk::HttpServer::Request& r) {
    return tk::webOk(r.query.find("13800000002") != std::string::npos ? R"({"isExist":"true"})"
                                                                      : R"({"isExist":"false"})");
  });
  auto page = std::make_shared<HVRegisterViewController>();
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_register"));
  tk::TouchInjector touch(window());
  // A first tap on the empty field explains the rule and then waits for an edit.
  touch.tap(page->nextBtn);
  EXPECT_FALSE(page->tipBackView->isHidden());
  EXPECT_EQ(page->tipLabel->text(), "Enter a valid phone number or e-mail address");
  window()->layoutIfNeeded();
  EXPECT_FALSE(page->tipLabel->currentLayout().truncated());  // the one-line tip shows whole
  EXPECT_FALSE(page->nextBtn->isUserInteractionEnabled());
  runForMs(3100);
  EXPECT_TRUE(page->tipBackView->isHidden());

  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"13800000001", true},   {"1380000000", false}, {"23800000001", false},
               {"138 00000001", false}, {"a.b@c.org", true},   {"a@bc", false}};
  for (const auto& c : cases) {
    page->userNameWithFiled->setText("");
    page->userNameWithFiled->becomeFirstResponder();
    type(c.text);
    EXPECT_EQ(acc::isArmed(*page->nextBtn), c.valid) << c.text;
  }
  page->userNameWithFiled->setText("13800000002");
  page->nextBtnClicked();
  settle(1);
  EXPECT_EQ(page->tipLabel->text(), "This account is already registered");
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  page->userNameWithFiled->setText("138 0000 0001");
  page->nextBtnClicked();
  settle(2);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto named = topScreen("HVVerificationCodeViewController");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->params["userName"].asString(), "13800000001");
  EXPECT_TRUE(named->params["isRegister"].asBool());
}

// The code requests carry a seven-digit nonce and the signature over account, code and the mixed nonce, each
// its own; four typed digits send the check; an accepted code opens the password page.
TEST_F(RegistrationTest, TheCodePageSignsItsRequestsAndChecksFourDigits) {
  web.route("GET", "/accountManage/accountsendValidateCode4APP.do", tk::webOk("{}"));
  web.route("GET", "/accountManage/accountCheckcode.do", [](const tk::HttpServer::Request& r) {
    return tk::webOk(r.query.find("validateCode=1234") != std::string::npos ? R"({"validate":true})"
                                                                            : R"({"validate":false})");
  });
  auto page = codePage("13800000001");
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_code"));
  EXPECT_TRUE(has(log, "app.releaseCodeTimer"));
  nextRandom = 5000000;
  page->sendVerificationCode();
  runUntilIdle();
  EXPECT_EQ(page->bottomLable->text(), "Send again in 120 s");
  EXPECT_FALSE(page->middleLable->isHidden());
  settle(1);
  const auto sends = requestsTo("/accountManage/accountsendValidateCode4APP.do");
  ASSERT_EQ(sends.size(), 1u);
  auto q = query(sends[0].query);
  const long nonce = 1000000 + 5000000 % 9000000;
  EXPECT_EQ(q["type"], std::to_string(nonce));
  EXPECT_EQ(q["account"], "13800000001");
  EXPECT_EQ(q["sig"], expectedSig("13800000001", "", nonce));
  EXPECT_EQ(sends[0].query.find("tvTest"), std::string::npos) << "the salt never travels";

  // A wrong code first, then the right one: each check its own nonce.
  std::string digits = "1235";
  for (int round = 0; round < 2; ++round) {
    for (auto& box : {page->oneTF, page->twoTF, page->threeTF, page->fourTF}) box->setText("");
    page->oneTF->becomeFirstResponder();
    for (char c : digits) tk::TouchInjector(window()).type(std::string(1, c));
    settle(2 + round);
    digits = "1234";
  }
  EXPECT_TRUE(has(log, "toast Wrong verification code"));
  const auto checks = requestsTo("/accountManage/accountCheckcode.do");
  ASSERT_EQ(checks.size(), 2u);
  for (const auto& c : checks) {
    auto cq = query(c.query);
    EXPECT_EQ(cq["type"].size(), 7u);
    EXPECT_EQ(cq["sig"], expectedSig("13800000001", cq["validateCode"], std::stol(cq["type"])));
  }
  EXPECT_NE(query(checks[0].query)["type"], query(checks[1].query)["type"]);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto named = topScreen("HVRegisterNextViewController");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->params["verificationCode"].asString(), "1234");
  EXPECT_EQ(named->params["userName"].asString(), "13800000001");
}

// A check answer that is not a plain yes (a number beyond 64 bits, a list) is a wrong code, not an end.
TEST_F(RegistrationTest, AHostileCheckAnswerIsAWrongCode) {
  for (const char* reply : {R"({"validate":18446744073709551615})", R"({"validate":[true]})"}) {
    web.route("GET", "/accountManage/accountCheckcode.do", tk::webOk(reply));
    log.clear();
    auto page = codePage("13800000001");
    show(page);
    const size_t before = web.requests().size();
    page->oneTF->becomeFirstResponder();
    type("1234");
    settle(before + 1);
    EXPECT_TRUE(has(log, "toast Wrong verification code")) << reply;
    EXPECT_EQ(nav->viewControllers().size(), 1u) << reply;
  }
}

// Leaving with 57 s left hands the wait to the application delegate; back 20 s later the page resumes from
// what the delegate stored. A refused send shows the service's message for its code.
TEST_F(RegistrationTest, TheWaitOutlivesThePageAndSendFailuresShowTheirMessage) {
  web.route("GET", "/accountManage/accountsendValidateCode4APP.do", tk::webError("415", "busy"));
  auto page = codePage("13800000001");
  show(page);
  page->sendVerificationCode();
  settle(1);
  EXPECT_TRUE(has(log, "toast The code could not be sent, please try later"));
  runForMs(62000);  // 120 shown at once, then one a second
  const std::string key = "verificationCode_seconds_register_13800000001";
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey(key), "57");
  nav->pushViewController(std::make_shared<UIViewController>(), false);
  runUntilIdle();
  EXPECT_TRUE(has(log, "app.codeTimer 57 13800000001 1"));
  // What the delegate's countdown leaves after 20 s (its first tick at once).
  NSUserDefaults::standardUserDefaults().setObject("36", key);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(page->bottomLable->text(), "Send again in 36 s");
  EXPECT_FALSE(page->bottomLable->isUserInteractionEnabled());
  // The other road of the same account has its own wait.
  auto other = codePage("13800000001", false);
  show(other);
  EXPECT_EQ(other->bottomLable->text(), "Get a verification code");
  EXPECT_TRUE(other->bottomLable->isUserInteractionEnabled());
}

// The password page registers with account, password and code, and a second later returns to the login page
// with the account filled in.
TEST_F(RegistrationTest, ThePasswordPageRegistersAndReturnsToLogin) {
  web.route("GET", "/accountManage/accountregister.do", tk::webOk("{}"));
  NSUserDefaults::standardUserDefaults().setBool(true, "agreementStatus");
  auto login = showLogin();
  auto page = std::make_shared<HVRegisterNextViewController>();
  page->userName = "13800000001";
  page->verificationCode = "1234";
  nav->pushViewController(page, false);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_register_password"));
  page->passWord->becomeFirstResponder();
  type("secret");
  EXPECT_TRUE(acc::isArmed(*page->registerBtn));
  type("1");
  tk::TouchInjector(window()).tap(page->registerBtn);
  settle(1);
  const auto regs = requestsTo("/accountManage/accountregister.do");
  ASSERT_EQ(regs.size(), 1u);
  auto q = query(regs[0].query);
  EXPECT_EQ(q["account"], "13800000001");
  EXPECT_EQ(q["password"], "secret1");
  EXPECT_EQ(q["validateCode"], "1234");
  runForMs(900);
  EXPECT_EQ(nav->topViewController(), page);
  runForMs(200);
  EXPECT_EQ(nav->topViewController(), login);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("loginUser"), "13800000001");
  EXPECT_TRUE(has(log, "post setUser"));
  EXPECT_EQ(login->userTextField->text(), "13800000001");
  EXPECT_EQ(login->passwordTextField->text(), "");
}

}  // namespace
