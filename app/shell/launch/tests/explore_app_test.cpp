// What the application's own views tell the explorer's view tree: the pop-ups beyond the dialogs' cards that say
// they are open (the time wheel, the platform's alert box), so the pop-up check holds them inside the window.
#include "app/shell/launch/explore_app.h"

#include <gtest/gtest.h>

#include "app/uikit/QLKCustomDatePickerView.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"
#include "testkit/uikit/shot_checks.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

namespace ck = tk::checks;

class ExploreAppFacts : public tk::UIKitTest {
 protected:
  ck::Shot shot() {
    steps::StepsHooks hooks;
    explore::addAppViewFacts(hooks);
    runUntilIdle();
    ck::Shot s;
    s.tree = steps::visibleViewTree(hooks);
    return s;
  }
};

TEST_F(ExploreAppFacts, TheTimeWheelAndAnAlertBoxAreCheckedAsPopUps) {
  allowMissingPictures();
  auto root = std::make_shared<UIViewController>();
  window()->setRootViewController(root);
  runUntilIdle();
  // A time wheel laid out for a taller screen than the window: its buttons at its foot lie below the window.
  const CGRect screen = UIScreen::mainScreen().bounds();
  auto wheel =
      QLKCustomDatePickerView::initWithFrame(CGRectMake(0, screen.size.height - 200, screen.size.width, 400), "08:30");
  root->view()->addSubview(wheel);
  ck::Shot s = shot();
  ASSERT_EQ(s.tree["popups"].size(), 1u) << s.tree["popups"].toStyledString();
  const ck::Failures cut = ck::popupsOnScreen(s);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_NE(cut[0].detail.find("QLKCustomDatePickerView says it is open, yet it lies partly outside the window"),
            std::string::npos)
      << cut[0].detail;
  wheel->removeFromSuperview();
  // The platform's alert, presented over the page: its box lies whole in the window.
  auto alert = UIAlertController::alertControllerWithTitle("Title", "Message", UIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDefault, nullptr));
  root->presentViewController(alert, false, nullptr);
  s = shot();
  ASSERT_EQ(s.tree["popups"].size(), 1u) << s.tree["popups"].toStyledString();
  EXPECT_EQ(safe::text(safe::at(s.tree, "popups", 0), "type").value_or(""), "UIAlertController's box");
  EXPECT_TRUE(ck::popupsOnScreen(s).empty());
}

}  // namespace
