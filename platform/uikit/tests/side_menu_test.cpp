#include "platform/uikit/side_menu.h"

#include <gtest/gtest.h>

#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/lifecycle.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class SideMenuTest : public tk::UIKitTest {};

TEST_F(SideMenuTest, TheMenuShowsAndHidesWithItsAppearanceCallsInOrder) {
  auto log = std::make_shared<tk::LifecycleLog>();
  auto content = std::make_shared<tk::RecordingController>("Content", log);
  auto menu = std::make_shared<tk::RecordingController>("Menu", log);
  auto nav = UINavigationController::initWithRootViewController(content);
  auto side = SideMenuViewController::initWithContentViewControllerLeftMenuViewController(nav, menu);
  window()->setRootViewController(side);
  window()->makeKeyAndVisible();
  runUntilIdle();
  EXPECT_EQ(SideMenuViewController::of(content), side);
  EXPECT_EQ(*log, (tk::LifecycleLog{"Menu didLoad", "Content didLoad", "Content willAppear", "Content didAppear"}));
  log->clear();

  side->presentLeftMenuViewController();
  side->presentLeftMenuViewController();  // already under way: nothing
  EXPECT_EQ(*log, (tk::LifecycleLog{"Menu willAppear"}));
  runForMs(350);
  EXPECT_EQ(*log, (tk::LifecycleLog{"Menu willAppear", "Menu didAppear"}));
  EXPECT_TRUE(side->isLeftMenuVisible());
  const double w = side->view()->bounds().size.width;
  EXPECT_DOUBLE_EQ(nav->view()->frame().origin.x, w * SideMenuViewController::kContentOffsetFraction);
  log->clear();

  // A tap on the content's visible strip hides the menu.
  tk::TouchInjector touch;
  touch.tap(CGPointMake(w - 10, 300));
  runForMs(350);
  EXPECT_EQ(*log, (tk::LifecycleLog{"Menu willDisappear", "Menu didDisappear"}));
  EXPECT_FALSE(side->isLeftMenuVisible());
  EXPECT_EQ(nav->view()->frame().origin.x, 0);
  EXPECT_TRUE(menu->view()->isHidden());
  log->clear();

  // Hidden while it still slides in (a call pushed at that moment), the menu goes back once it is in: the
  // content is not left aside under the strip that hides the menu.
  side->presentLeftMenuViewController();
  runForMs(100);
  side->hideMenuViewController();
  runForMs(150);
  EXPECT_TRUE(side->isLeftMenuVisible());
  runForMs(500);
  EXPECT_EQ(*log, (tk::LifecycleLog{"Menu willAppear", "Menu didAppear", "Menu willDisappear", "Menu didDisappear"}));
  EXPECT_FALSE(side->isLeftMenuVisible());
  EXPECT_EQ(nav->view()->frame().origin.x, 0);
  EXPECT_TRUE(menu->view()->isHidden());
  log->clear();

  // A new content takes the old one's place with the appearance calls of a swap.
  auto other = std::make_shared<tk::RecordingController>("Other", log);
  side->setContentViewController(other);
  EXPECT_EQ(*log, (tk::LifecycleLog{"Content willDisappear", "Content didDisappear", "Other didLoad",
                                    "Other willAppear", "Other didAppear"}));
  EXPECT_EQ(SideMenuViewController::of(content), nullptr);
  EXPECT_EQ(side->childForScreen(), other);
}

// A screen of one colour, so the pictures show where each part went.
std::shared_ptr<UIViewController> coloured(double r, double g, double b) {
  auto c = std::make_shared<UIViewController>();
  c->view()->setBackgroundColor(UIColor::colorWithRed(r, g, b, 1));
  auto label = std::make_shared<UILabel>(CGRectMake(20, 100, 200, 40));
  label->setText("Screen");
  c->view()->addSubview(label);
  return c;
}

// The settings the main screen uses: the menu comes in from a quarter of the width to the left, the content
// keeps its size, a plain background picture, light status bar while the menu shows.
// Turned with the phone, the content fills the turned screen, so touches reach all of it.
TEST_F(SideMenuTest, TheContentFollowsTheScreenWhenTheInterfaceTurns) {
  class Turning : public UIViewController {
   public:
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    bool shouldAutorotate() const override { return true; }
  };
  auto content = std::make_shared<Turning>();
  auto side = SideMenuViewController::initWithContentViewControllerLeftMenuViewController(
      content, std::make_shared<UIViewController>());
  window()->setRootViewController(side);
  window()->makeKeyAndVisible();
  runUntilIdle();
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runUntilIdle();
  const CGSize turned = window()->bounds().size;
  EXPECT_GT(turned.width, turned.height);
  EXPECT_EQ(content->view()->frame().size.width, turned.width);
  EXPECT_EQ(content->view()->frame().size.height, turned.height);
  auto hit = window()->hitTest(CGPointMake(turned.width - 10, turned.height / 2));
  EXPECT_TRUE(hit && hit->isDescendantOfView(content->view()));
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
  EXPECT_EQ(content->view()->frame().size.width, window()->bounds().size.width);
}

TEST_F(SideMenuTest, SettingsPlaceTheMenuContentAndBackground) {
  auto content = coloured(0.2, 0.5, 0.9), menu = coloured(0.95, 0.8, 0.3);
  menu->view()->setBackgroundColor(UIColor::clearColor());
  auto side = SideMenuViewController::initWithContentViewControllerLeftMenuViewController(content, menu);
  const double w = UIScreen::mainScreen().bounds().size.width;
  side->menuViewControllerTransformation = CGAffineTransformMakeTranslation(-w / 4, 0);
  side->contentViewScaleValue = 0.8;
  side->contentViewInPortraitOffsetCenterX = 40;
  side->scaleBackgroundImageView = false;
  const std::vector<uint8_t> green(4 * 4 * 4, 0);
  std::vector<uint8_t> px = green;
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 77;
    px[i + 1] = 179;
    px[i + 2] = 102;
    px[i + 3] = 255;
  }
  side->backgroundImage = UIImage::imageWithRGBA(px.data(), 4, 4, 16);
  side->menuPreferredStatusBarStyle = UIStatusBarStyleLightContent;
  window()->setRootViewController(side);
  runUntilIdle();
  EXPECT_EQ(side->preferredStatusBarStyle(), UIStatusBarStyleDefault);
  EXPECT_DOUBLE_EQ(menu->view()->frame().origin.x, -w / 4);  // hidden: at its transformation

  side->presentLeftMenuViewController();
  runForMs(400);
  const CGRect f = content->view()->frame();
  EXPECT_DOUBLE_EQ(f.size.width, w * 0.8);
  EXPECT_DOUBLE_EQ(f.origin.x + f.size.width / 2, w + 40);
  EXPECT_DOUBLE_EQ(menu->view()->frame().origin.x, 0);
  EXPECT_EQ(side->preferredStatusBarStyle(), UIStatusBarStyleLightContent);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 1), "side_menu_settings_open"));

  side->hideMenuViewController();
  runForMs(400);
  EXPECT_DOUBLE_EQ(menu->view()->frame().origin.x, -w / 4);
  EXPECT_EQ(content->view()->frame().size.width, w);
}

// A pan opens the menu from the left edge and closes it from anywhere; short pans, pans away from the edge,
// upright pans and pans over a stack that can go back leave it as it is.
TEST_F(SideMenuTest, APanOpensAndClosesTheMenu) {
  auto root = coloured(0.2, 0.5, 0.9);
  auto nav = UINavigationController::initWithRootViewController(root);
  auto side = SideMenuViewController::initWithContentViewControllerLeftMenuViewController(nav, coloured(1, 1, 1));
  window()->setRootViewController(side);
  runUntilIdle();
  tk::TouchInjector touch;
  struct Case {
    const char* name;
    CGPoint from, to;
    bool visibleAfter;
  } cases[] = {
      {"away from the edge", {150, 300}, {350, 300}, false},
      {"upright", {5, 200}, {40, 500}, false},
      {"too short", {5, 300}, {50, 300}, false},
      {"from the edge", {5, 300}, {250, 300}, true},
      {"too short while open", {330, 300}, {300, 300}, true},
      {"leftwards while open", {330, 300}, {100, 300}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    touch.drag(c.from, c.to, 0.4);
    runForMs(500);
    EXPECT_EQ(side->isLeftMenuVisible(), c.visibleAfter);
    EXPECT_EQ(nav->view()->frame().origin.x,
              c.visibleAfter ? side->view()->bounds().size.width * SideMenuViewController::kContentOffsetFraction : 0);
  }
  // With a screen to go back to, the edge belongs to the stack.
  nav->pushViewController(coloured(0.5, 0.5, 0.5), false);
  runUntilIdle();
  touch.drag(CGPointMake(5, 300), CGPointMake(300, 300), 0.4);
  runForMs(500);
  EXPECT_FALSE(side->isLeftMenuVisible());
  EXPECT_EQ(nav->viewControllers().size(), 1u);  // the stack's own swipe went back instead
  side->panGestureEnabled = false;
  touch.drag(CGPointMake(5, 300), CGPointMake(300, 300), 0.4);
  runForMs(500);
  EXPECT_FALSE(side->isLeftMenuVisible());
}

}  // namespace
