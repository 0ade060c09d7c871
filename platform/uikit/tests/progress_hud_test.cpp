#include "platform/uikit/progress_hud.h"

#include <gtest/gtest.h>

#include "platform/uikit/window.h"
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
  // While it fades its words are gone and only the box fades over the page.
  runForMs(1500 + 100);
  EXPECT_TRUE(toast->isShown());
  EXPECT_TRUE(toast->label()->isHidden());
  runForMs(200);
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

// The dark box is a view of its own between what lies under the HUD and its texts (so a view tree shows the text
// on its backing), it holds the texts, and the determinate ring still draws on it.
TEST_F(ProgressHUDTest, TheBoxIsAViewOfItsOwnUnderTheTextsAndTheRingDrawsOnIt) {
  auto screen = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
  screen->setBackgroundColor(UIColor::whiteColor());
  window()->addSubview(screen);
  auto hud = ProgressHUDView::showHUDAddedTo(screen, false);
  hud->setMode(ProgressHUDModeText);
  hud->label()->setText("No video file");
  hud->layoutIfNeeded();
  const CGRect text = hud->label()->frame();
  std::shared_ptr<UIView> box;
  for (const auto& v : hud->subviews()) {
    if (v == hud->label()) break;
    const auto colour = v->backgroundColor();
    const CGRect f = v->frame();
    if (!v->isHidden() && colour && colour->alpha >= 0.8 && f.origin.x <= text.origin.x &&
        f.origin.y <= text.origin.y && f.origin.x + f.size.width >= text.origin.x + text.size.width &&
        f.origin.y + f.size.height >= text.origin.y + text.size.height)
      box = v;
  }
  ASSERT_NE(box, nullptr) << "no backing view under the text";
  const CGRect b = box->frame();
  auto shot = tv::renderView(screen, 1);
  const uint32_t inside = shot->pixelRGBA(int(b.origin.x + 4), int(b.origin.y + b.size.height / 2));
  EXPECT_LT(inside >> 24, 80u) << std::hex << inside;                                 // dark on white
  EXPECT_EQ(shot->pixelRGBA(int(b.origin.x) - 3, int(b.origin.y) - 3), 0xFFFFFFFFu);  // white around it

  hud->setMode(ProgressHUDModeDeterminate);
  hud->label()->setText("");
  hud->setProgress(0.5);
  hud->layoutIfNeeded();
  const CGRect ring = box->frame();
  shot = tv::renderView(screen, 1);
  // The ring's right edge, 1 point in from the circle of 37 points under the box's top margin of 20.
  const uint32_t edge = shot->pixelRGBA(int(ring.origin.x + ring.size.width / 2 + 17), int(ring.origin.y + 20 + 18.5));
  EXPECT_GT(edge >> 24, 200u) << std::hex << edge;
  EXPECT_TRUE(ProgressHUDView::hideHUDForView(screen, false));
}

}  // namespace
