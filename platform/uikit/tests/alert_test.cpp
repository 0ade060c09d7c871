/*
 * Shows alerts of both kinds, the presented controller and the view with a delegate, in the
 * fixture's window and checks what is on screen and which answer comes back. An answer is given by
 * button title through the testkit or by an injected tap on the button found in the window. Each
 * alert is dismissed before its test ends or the next one is shown, so a search by title meets one
 * alert at a time.
 */
#include <gtest/gtest.h>

#include "testkit/uikit/alerts.h"
#include "testkit/uikit/lifecycle.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class AlertTest : public tk::UIKitTest {};

TEST_F(AlertTest, AlertControllerAnswersRunTheirHandlerAfterDismissal) {
  auto log = std::make_shared<tk::LifecycleLog>();
  auto screen = std::make_shared<tk::RecordingController>("Screen", log);
  window()->setRootViewController(screen);
  std::vector<std::string> ran;
  auto alert =
      UIAlertController::alertControllerWithTitle("Delete device?", "It will be removed", UIAlertControllerStyleAlert);
  alert->addAction(
      UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, [&](auto&) { ran.push_back("cancel"); }));
  alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDefault, [&](auto&) {
    // Records whether the screen still presents the alert as the handler runs, so a plain "ok" in
    // the list shows that the dismissal came first.
    ran.push_back(screen->presentedViewController() ? "ok while shown" : "ok");
  }));
  // Drops what the screen logged on becoming the root, so that an entry found later can only come
  // from presenting the alert.
  log->clear();
  screen->presentViewController(alert, true);
  runForMs(1000);
  // An alert covers the screen without making it disappear.
  EXPECT_TRUE(log->empty());
  auto shown = tk::topAlert();
  EXPECT_TRUE(shown.shown);
  EXPECT_EQ(shown.title, "Delete device?");
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Cancel", "OK"}));
  EXPECT_TRUE(tk::answerAlert("OK"));
  EXPECT_EQ(ran, std::vector<std::string>{"ok"});
  EXPECT_FALSE(tk::topAlert().shown);
}

class AlertAnswers : public UIAlertViewDelegate {
 public:
  std::vector<long> clicked;
  void alertViewClickedButtonAtIndex(UIAlertView&, long i) override { clicked.push_back(i); }
};

TEST_F(AlertTest, AlertViewTellsItsDelegateTheTappedIndex) {
  auto d = std::make_shared<AlertAnswers>();
  {
    // This block holds the test's only pointer to the alert; after it, just what show() set up can
    // keep the alert alive.
    auto alert = std::make_shared<UIAlertView>("Offline", "Check the network", d, "Cancel",
                                               std::vector<std::string>{"Retry", "Settings"});
    alert->show();
  }
  ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u) << "a shown alert stays alive";
  // A person's tap on the button works the same as the test's answer.
  auto retry = tk::findByTitle(window(), "Retry");
  ASSERT_TRUE(retry);
  tk::TouchInjector().tap(retry);
  // Cancel takes index 0 and the other buttons follow in order, so Retry is 1 and Settings would
  // be 2.
  EXPECT_EQ(d->clicked, std::vector<long>{1});
  EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

// An alert's buttons take the application's tint (its key window's), the system blue without one.
TEST_F(AlertTest, AlertButtonsTakeTheApplicationsTint) {
  // Shows a new alert on each call, so a tint set between two calls is seen by the second. A
  // button that is not found gives a null colour, which the ASSERT_TRUE after the call catches.
  const auto titleColour = [&](const char* title) {
    auto alert = std::make_shared<UIAlertView>("New firmware", "2.2.0", std::weak_ptr<UIAlertViewDelegate>(), "Later",
                                               std::vector<std::string>{});
    alert->show();
    auto b = std::dynamic_pointer_cast<UIButton>(tk::findByTitle(window(), title));
    auto c = b ? b->titleColorForState(UIControlStateNormal) : nullptr;
    // Taken down before returning: both calls look for the same title, and a first alert left on
    // screen could be found in place of the second.
    alert->dismissWithClickedButtonIndex(0, false);
    return c;
  };
  auto blue = titleColour("Later");
  ASSERT_TRUE(blue);
  EXPECT_NEAR(blue->blue, 1, 1e-9);
  window()->setTintColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
  auto teal = titleColour("Later");
  ASSERT_TRUE(teal);
  EXPECT_NEAR(teal->red, 33 / 255.0, 1e-9);
  EXPECT_NEAR(teal->green, 201 / 255.0, 1e-9);
}

// A title longer than the box's line wraps, whole, and the box grows so the buttons stand below it; a short title
// keeps the usual box.
TEST_F(AlertTest, ALongTitleWrapsAndTheBoxGrowsUnderIt) {
  const auto boxOf = [&](const std::string& title) {
    auto alert = std::make_shared<UIAlertView>(title, "", std::weak_ptr<UIAlertViewDelegate>(), "Continue",
                                               std::vector<std::string>{});
    alert->show();
    runUntilIdle();
    std::shared_ptr<UILabel> label;
    for (const auto& l : tk::findAll<UILabel>(window()))
      if (l->text() == title) label = l;
    auto button = tk::findByTitle(window(), "Continue");
    // The defaults make a failed search visible: if the label or the button is missing, cut stays
    // true and height stays 0, and the checks below fail.
    struct Box {
      bool cut = true;
      double labelBottom = 0, buttonTop = 0, height = 0;
    } box;
    if (label && button) {
      box.cut = label->currentLayout().truncated();
      // A null view converts to window coordinates, which puts the label and the button in one
      // space whatever views they sit in.
      box.labelBottom = CGRectGetMaxY(label->convertRectToView(label->bounds(), nullptr));
      box.buttonTop = button->convertRectToView(button->bounds(), nullptr).origin.y;
      box.height = label->superview()->frame().size.height;
    }
    alert->dismissWithClickedButtonIndex(0, false);
    return box;
  };
  const auto small = boxOf("Offline");
  EXPECT_FALSE(small.cut);
  // 120 is the height of the usual box, and the long title below must give more than that.
  EXPECT_DOUBLE_EQ(small.height, 120);
  const auto big = boxOf("No QR code found in this picture, try another one");
  EXPECT_FALSE(big.cut) << "the title is cut to one line";
  EXPECT_LE(big.labelBottom, big.buttonTop);
  EXPECT_GT(big.height, 120);
}

}  // namespace
