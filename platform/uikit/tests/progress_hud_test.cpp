#include "platform/uikit/progress_hud.h"

#include <gtest/gtest.h>

#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ProgressHUDTest : public tk::UIKitTest {};

TEST_F(ProgressHUDTest, AHUDCoversItsViewUntilHiddenAfterItsDelayThenRunsItsCompletion) {
  auto screen = std::make_shared<UIView>(window()->bounds());
  auto button = std::make_shared<UIButton>(CGRectMake(20, 100, 100, 44));
  int taps = 0;
  button->addAction([&](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
  screen->addSubview(button);
  window()->addSubview(screen);
  auto hud = ProgressHUDView::showHUDAddedTo(screen, true);
  hud->label()->setText("Loading");
  EXPECT_EQ(ProgressHUDView::HUDForView(screen), hud);
  tk::TouchInjector touch;
  touch.tap(button);
  EXPECT_EQ(taps, 0);  // covered

  int done = 0;
  hud->completionBlock = [&] { ++done; };
  hud->hideAnimated(true, 1.0);
  hud->hideAnimated(true, 2.0);  // replaces the earlier request
  runForMs(1500);
  EXPECT_TRUE(hud->isShown());
  runForMs(500 + 300);
  EXPECT_FALSE(hud->isShown());
  EXPECT_EQ(hud->superview(), nullptr);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(ProgressHUDView::hideHUDForView(screen, false));
  touch.tap(button);
  EXPECT_EQ(taps, 1);

  // A toast on the key window hides itself.
  auto toast = ProgressHUDView::showToast("Saved", 1.5);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->mode(), ProgressHUDModeText);
  EXPECT_NE(tk::findByText(window(), "Saved"), nullptr);
  runForMs(1500 + 300);
  EXPECT_EQ(tk::findByText(window(), "Saved"), nullptr);
  auto ring = ProgressHUDView::showHUDAddedTo(screen, false);
  ring->setMode(ProgressHUDModeDeterminate);
  ring->setProgress(7);
  EXPECT_EQ(ring->progress(), 1);
  ring->setProgress(std::nan(""));
  EXPECT_EQ(ring->progress(), 0);
  EXPECT_TRUE(ProgressHUDView::hideHUDForView(screen, false));
  EXPECT_EQ(ring->superview(), nullptr);
}

}  // namespace
