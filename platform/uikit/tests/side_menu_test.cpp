#include "platform/uikit/side_menu.h"

#include <gtest/gtest.h>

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

  // A new content takes the old one's place with the appearance calls of a swap.
  auto other = std::make_shared<tk::RecordingController>("Other", log);
  side->setContentViewController(other);
  EXPECT_EQ(*log, (tk::LifecycleLog{"Content willDisappear", "Content didDisappear", "Other didLoad",
                                    "Other willAppear", "Other didAppear"}));
  EXPECT_EQ(SideMenuViewController::of(content), nullptr);
  EXPECT_EQ(side->childForScreen(), other);
}

}  // namespace
