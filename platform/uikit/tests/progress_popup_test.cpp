/*
 * Drives one progress bar through start, middle, end and past-the-end values, checking its pop-up
 * label's text and position, then swaps in custom text and hides it.
 */
#include "platform/uikit/progress_popup.h"

#include <gtest/gtest.h>

#include "testkit/uikit/uikit_fixture.h"

namespace {

class ProgressPopUpTest : public tk::UIKitTest {};

TEST_F(ProgressPopUpTest, TheLabelShowsTheProgressAboveTheBarsEndAndStaysInside) {
  auto bar = std::make_shared<ProgressPopUpView>(CGRectMake(20, 200, 200, 4));
  window()->addSubview(bar);
  bar->showPopUpViewAnimated(true);
  EXPECT_TRUE(bar->isPopUpShown());
  struct Case {
    double progress;
    std::string text;
    bool atLeft, atRight;
  };
  // The 7 is out of range and must act like 1: text "100%", right edge at 200.
  for (const Case& c : {Case{0, "0%", true, false}, Case{0.424, "42%", false, false}, Case{1, "100%", false, true},
                        Case{7, "100%", false, true}}) {
    bar->setProgress(c.progress);
    EXPECT_EQ(bar->popUpLabel()->text(), c.text);
    CGRect f = bar->popUpLabel()->frame();
    EXPECT_GE(f.origin.x, 0);
    // Label frames are in the bar's own coordinates, so the limit is its width, 200, not 220.
    EXPECT_LE(f.origin.x + f.size.width, 200 + 1e-9);
    if (c.atLeft) {
      EXPECT_EQ(f.origin.x, 0);
    }
    if (c.atRight) {
      EXPECT_DOUBLE_EQ(f.origin.x + f.size.width, 200);
    }
  }
  bar->textForProgress = [](double p) { return std::to_string(int(p * 512)) + " KB"; };
  // The callback gets the fraction: 0.5 * 512 gives 256.
  bar->setProgress(0.5);
  EXPECT_EQ(bar->popUpLabel()->text(), "256 KB");
  bar->hidePopUpViewAnimated(false);
  EXPECT_FALSE(bar->isPopUpShown());
}

}  // namespace
