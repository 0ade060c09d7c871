// The display-mode card: how each state looks, what a tap tells the delegate, and its golden picture.
#include <gtest/gtest.h>

#include <cmath>

#include "app/devsettings/HVCameraSetView.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "platform/uikit/layer.h"
#include "testkit/uikit/golden.h"

namespace {

using settingstest::SettingsTest;

struct Chooser : changeCameraStatus {
  std::vector<bool> calls;
  void changCameraStatus(bool inverted) override { calls.push_back(inverted); }
};

class CameraSetView : public SettingsTest {
 protected:
  std::shared_ptr<HVCameraSetView> open(double width = 280) {
    view = HVCameraSetView::initWithFrame(CGRectMake(20, 150, width, 206));
    window()->addSubview(view);
    return view;
  }
  ~CameraSetView() override {
    if (view) view->removeFromSuperview();
  }
  static bool same(const std::shared_ptr<UIColor>& a, int r, int g, int b) {
    auto near = [](double v, int c) { return std::abs(v * 255 - c) < 0.5; };
    return a && near(a->red, r) && near(a->green, g) && near(a->blue, b);
  }
  std::shared_ptr<HVCameraSetView> view;
};

TEST_F(CameraSetView, EachStateDrawsItsChoiceInTeal) {
  open();
  view->settingBtnStatus(false);
  EXPECT_TRUE(same(view->rightlabel->textColor(), 33, 201, 184));
  EXPECT_TRUE(same(view->rightBtn->layer()->borderColor, 33, 201, 184));
  EXPECT_TRUE(same(view->topplelabel->textColor(), 198, 198, 198));
  EXPECT_TRUE(same(view->toppleBtn->layer()->borderColor, 198, 198, 198));
  view->settingBtnStatus(true);
  EXPECT_TRUE(same(view->rightlabel->textColor(), 165, 165, 165));
  EXPECT_TRUE(same(view->rightBtn->layer()->borderColor, 198, 198, 198));
  EXPECT_TRUE(same(view->topplelabel->textColor(), 33, 201, 184));
  EXPECT_TRUE(same(view->toppleBtn->layer()->borderColor, 33, 201, 184));
}

TEST_F(CameraSetView, TapsTellTheDelegateEvenTheCurrentChoiceAndOtherTagsAreIgnored) {
  auto chooser = std::make_shared<Chooser>();
  open();
  view->settingBtnStatus(false);
  view->rightBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);  // no delegate: only the look
  view->delegate = chooser;
  view->toppleBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  view->toppleBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  view->rightBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  auto stray = std::make_shared<UIButton>(CGRectMake(0, 0, 1, 1), UIButtonTypeCustom);
  stray->setTag(7);
  view->btnClicked(stray);
  EXPECT_EQ(chooser->calls, (std::vector<bool>{true, true, false}));
  EXPECT_TRUE(same(view->rightlabel->textColor(), 33, 201, 184));
  chooser.reset();  // not kept alive by the card
  view->toppleBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(same(view->topplelabel->textColor(), 33, 201, 184));
}

TEST_F(CameraSetView, AWiderCardKeepsTheChoicesInPlace) {
  open(340);
  EXPECT_EQ(view->promptLabel->frame().size.width, 292);
  EXPECT_EQ(view->rightBtn->frame().origin.x, 24);
  EXPECT_EQ(view->toppleBtn->frame().origin.x, 146);
  EXPECT_EQ(view->toppleImage->frame().origin.x, 171);
}

TEST_F(CameraSetView, Picture) {
  open();
  view->settingBtnStatus(true);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "devsettings_display_mode"));
}

}  // namespace
