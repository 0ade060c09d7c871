// The nickname page: ten ideographs pass and an eleventh is refused; a nickname the service accepts is stored,
// announced and handed back to the user information page.
#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/HVChangeNicknameViewController.h"
#include "app/account/tests/account_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

// Drives the nickname page in two ways: typing into its field to reach the length limit, and
// confirming a name against a canned service reply. An accepted name is checked everywhere it
// should arrive: the account's database row, the reloadData post, the delegate and the request
// that carried it.
class NicknameTest : public AccountTest {};

TEST_F(NicknameTest, TenIdeographsPassAndAnEleventhIsRefused) {
  // An ASCII letter counts one and an ideograph two, so ten ideographs measure 20 here though
  // length16 below reports 10.
  EXPECT_EQ(HVChangeNicknameViewController::textLength("ab"), 2u);
  EXPECT_EQ(HVChangeNicknameViewController::textLength("\u4e2d\u6587"), 4u);
  auto page = std::make_shared<HVChangeNicknameViewController>();
  page->nickName = "old";
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_nickname"));
  // Emptied first so that text already in the field takes no share of the limit.
  page->userNameWithFiled->setText("");
  page->userNameWithFiled->becomeFirstResponder();
  tk::TouchInjector touch(window());
  for (int i = 0; i < 10; ++i) touch.type("\u4e2d");
  EXPECT_EQ(acc::length16(page->userNameWithFiled->text()), 10u);
  // Checked before the eleventh character, so the toast found afterwards can come from that one
  // alone.
  EXPECT_FALSE(has(log, "toast " + NSLocalizedString("nickNameErr")));
  touch.type("\u4e2d");
  EXPECT_EQ(acc::length16(page->userNameWithFiled->text()), 10u);
  EXPECT_TRUE(has(log, "toast " + NSLocalizedString("nickNameErr")));
}

TEST_F(NicknameTest, AnAcceptedNicknameIsStoredAndHandedBack) {
  struct Listener : changeNicknameDelegte {
    std::string got;
    void changNickname(const std::string& n) override { got = n; }
  };
  web.route("GET", "/accountManage/accountmodifyInfo.do", tk::webOk("{}"));
  NSUserDefaults::standardUserDefaults().setObject("u1", "user");
  AccountSessionStore::setUserSession("sid-3");
  HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable("u1");
  // A page underneath gives the nickname page something to return to: two on the stack after the
  // push, one once the name is accepted.
  show(std::make_shared<UIViewController>());
  auto page = std::make_shared<HVChangeNicknameViewController>();
  auto listener = std::make_shared<Listener>();
  page->delegate = listener;
  nav->pushViewController(page, false);
  runUntilIdle();
  page->userNameWithFiled->setText("Neo(1)");
  page->nextBtnClicked();
  settle(1);
  EXPECT_EQ(HVDatabaseHelper::sqliteEngine().queryRecords("nickName", "u1").value_or(""), "Neo(1)");
  EXPECT_TRUE(has(log, "post reloadData"));
  EXPECT_EQ(listener->got, "Neo(1)");
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  const auto reqs = requestsTo("/accountManage/accountmodifyInfo.do");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_NE(reqs[0].query.find("sid=sid-3"), std::string::npos);
}

}  // namespace
