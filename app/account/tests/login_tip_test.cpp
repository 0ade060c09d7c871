// The logged-in-elsewhere notice, which nothing in the application shows yet: its countdown tells the
// listener "log out" once after 15 s; a button tells its choice at once and hides the notice.
#include "app/account/HVLoginTipView.h"
#include "app/account/tests/account_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

struct Listener : reloginDelegate {
  // Keeps every call in order, so a test can check both the choice and that it came only once.
  std::vector<bool> told;
  void reloginUser(bool relogin) override { told.push_back(relogin); }
};

class LoginTipTest : public AccountTest {};

TEST_F(LoginTipTest, TheCountdownEndsInLogOutAfterFifteenSeconds) {
  auto tip = HVLoginTipView::make(window()->bounds());
  auto listener = std::make_shared<Listener>();
  tip->delegate = listener;
  window()->addSubview(tip);
  tip->showLoginTip();
  EXPECT_EQ(tip->timeLabel->text(), "15" + NSLocalizedString("after_num_loginout"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_login_tip"));
  runForMs(1000);
  EXPECT_EQ(tip->timeLabel->text(), "14" + NSLocalizedString("after_num_loginout"));
  // 1000 + 13900 ms makes 14.9 s, just short of the end, so nothing may be told yet; the next 200
  // ms pass the 15 s mark.
  runForMs(13900);
  EXPECT_TRUE(listener->told.empty());
  runForMs(200);
  EXPECT_EQ(listener->told, std::vector<bool>{false});
  EXPECT_EQ(tip->timeLabel->text(), "");
  // Five more seconds would reveal a countdown that goes on ticking and tells the listener again.
  runForMs(5000);
  EXPECT_EQ(listener->told.size(), 1u);
  tip->removeFromSuperview();
}

TEST_F(LoginTipTest, AButtonTellsItsChoiceAndHidesTheNotice) {
  // Tag 100 must reach the listener as true and tag 101 as false.
  for (long tag : {100L, 101L}) {
    auto tip = HVLoginTipView::make(window()->bounds());
    auto listener = std::make_shared<Listener>();
    tip->delegate = listener;
    tip->showLoginTip();
    // The button is pressed 5 s into the countdown. The 20 s after it run well past the 15 s mark,
    // so a countdown left running would add a second entry to the list.
    runForMs(5000);
    tip->btnClick(tag);
    runForMs(20000);
    EXPECT_EQ(listener->told, std::vector<bool>{tag == 100}) << tag;
    EXPECT_TRUE(tip->tipBackView->isHidden());
    EXPECT_TRUE(tip->shadowView->isHidden());
  }
}

}  // namespace
