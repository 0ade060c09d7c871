// The password change: the stored password goes as the old one, and a second after success the account is
// logged out to the login page, also when the user has gone back meanwhile.
#include <map>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/HVChangePassWordViewController.h"
#include "app/account/tests/account_fixture.h"
#include "app/shell/ShellSettings.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

class ChangePasswordTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("13800000001", "user");
    d.setBool(true, "UserLoginStatus");
    AccountSessionStore::setUserSession("sid-9");
    ShellCredentials::setPassword("13800000001", "secret1");
    acc::Services::shared().showLoginRoot = [this] { log.push_back("app.loginRoot"); };
  }
};

TEST_F(ChangePasswordTest, SendsTheStoredPasswordAndLogsOutASecondAfterSuccess) {
  web.route("GET", "/accountManage/accountmodifyPwd.do", tk::webOk("{}"));
  auto root = std::make_shared<UIViewController>();
  show(root);
  auto page = std::make_shared<HVChangePassWordViewController>();
  nav->pushViewController(page, false);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_change_password"));
  // A wrong current password is refused on the phone.
  page->oldPwdFiled->setText("secret2");
  page->PwdFiled->setText("newpass1");
  page->PwdSureFiled->setText("newpass1");
  page->nextBtnClicked();
  EXPECT_TRUE(has(log, "toast Wrong current password"));
  EXPECT_TRUE(web.requests().empty());
  page->oldPwdFiled->setText(" secret1 ");
  page->PwdSureFiled->setText("newpass2");
  page->nextBtnClicked();
  EXPECT_TRUE(has(log, "toast The two new passwords differ"));
  page->PwdSureFiled->setText("newpass1");
  page->nextBtnClicked();
  settle(1);
  const auto reqs = requestsTo("/accountManage/accountmodifyPwd.do");
  ASSERT_EQ(reqs.size(), 1u);
  std::map<std::string, std::string> q;
  for (const char* part :
       {"accinfo=13800000001", "confirmPwd=newpass1", "newPwd=newpass1", "oldPwd=secret1", "sid=sid-9"})
    EXPECT_NE(reqs[0].query.find(part), std::string::npos) << part << " in " << reqs[0].query;
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("UserLoginStatus"));
  // The user goes back before the logout.
  nav->popViewControllerAnimated(false);
  page.reset();
  runForMs(900);
  EXPECT_FALSE(has(log, "acc.exit"));
  runForMs(200);
  EXPECT_TRUE(has(log, "acc.exit"));
  EXPECT_TRUE(has(log, "post clear"));
  EXPECT_TRUE(has(log, "app.loginRoot"));
  EXPECT_TRUE(has(log, "post setUser"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("loginUser"), "13800000001");
}

}  // namespace
