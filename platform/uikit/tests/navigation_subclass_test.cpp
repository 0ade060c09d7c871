/*
 * Drives a navigation controller through five ways of going back and checks that each reaches the
 * overriding method of a subclass exactly once. The subclass logs a line for each move and leaves
 * the work to its base class. The test pushes a screen, clears the log, goes back by touch or by
 * call, and compares the whole log with one expected entry.
 */
#include <gtest/gtest.h>

#include "platform/uikit/view_controller.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// A navigation controller that keeps its own record of every move, as the application's does to cancel the
// requests of the screens it pops.
class CountingNavigation : public UINavigationController {
 public:
  std::vector<std::string> moves;
  bool pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated) override {
    // Logged before the base runs, from the title of the incoming controller, so vc must not be
    // null here.
    moves.push_back("push " + vc->title());
    return UINavigationController::pushViewController(vc, animated);
  }
  std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated) override {
    // The base runs first because the title to log is that of the controller it returns; a null
    // result is logged as "pop nil".
    auto popped = UINavigationController::popViewControllerAnimated(animated);
    moves.push_back("pop " + (popped ? popped->title() : std::string("nil")));
    return popped;
  }
  std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& vc,
                                                                     bool animated) override {
    auto popped = UINavigationController::popToViewController(vc, animated);
    moves.push_back("popTo " + std::to_string(popped.size()));
    return popped;
  }
  std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated) override {
    auto popped = UINavigationController::popToRootViewControllerAnimated(animated);
    moves.push_back("popToRoot " + std::to_string(popped.size()));
    return popped;
  }
};

class NavigationSubclassTest : public tk::UIKitTest {
 protected:
  std::shared_ptr<UIViewController> screen(const std::string& title) {
    auto c = std::make_shared<UIViewController>();
    c->setTitle(title);
    c->navigationItem().title = title;
    return c;
  }
};

// Each way of going back reaches the subclass once, and the base's own moves do not call one another.
TEST_F(NavigationSubclassTest, EveryWayBackGoesThroughTheSubclass) {
  auto nav = std::make_shared<CountingNavigation>();
  nav->setViewControllers({screen("A")}, false);
  window()->setRootViewController(nav);
  tk::TouchInjector touch(window());
  const double w = window()->bounds().size.width, h = window()->bounds().size.height;

  struct Case {
    const char* name;
    std::function<void()> back;
    std::string move;
  };
  // Calls through this base reference still land in the overrides, because the methods are
  // virtual.
  UINavigationController& base = *nav;
  std::vector<Case> cases = {
      {"edge swipe", [&] { touch.drag(CGPointMake(2, h / 2), CGPointMake(w * 0.8, h / 2), 0.3); }, "pop B"},
      {"bar back button",
       [&] {
         // The back button is looked up by the title of the screen underneath, "A". A failed
         // assertion leaves only this lambda, and the log comparison then fails as well.
         auto back = tk::findByTitle(nav->navigationBar(), "A");
         ASSERT_TRUE(back);
         touch.tap(back);
       },
       "pop B"},
      {"pop through the base", [&] { base.popViewControllerAnimated(true); }, "pop B"},
      {"pop to through the base", [&] { base.popToViewController(nav->viewControllers().front(), false); }, "popTo 1"},
      {"pop to root through the base", [&] { base.popToRootViewControllerAnimated(false); }, "popToRoot 1"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    base.pushViewController(screen("B"), false);
    runUntilIdle();
    // Drops the "push B" entry, so that only the way back is compared.
    nav->moves.clear();
    c.back();
    runForMs(1000);
    // Comparing the whole log also catches a base move built on another overridable one: a pop to
    // root that went through popToViewController would add a "popTo 1" entry.
    EXPECT_EQ(nav->moves, std::vector<std::string>{c.move});
    // Back to A alone, so the next case can push its own B; popping from A, B to A is also why the
    // counts above are 1.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
  }
}

}  // namespace
