// The on/off switch (both kinds, taps and swipes, silent setter) and the shared dimming back view.
#include <gtest/gtest.h>

#include <atomic>

#include "app/uikit/HVBackView.h"
#include "app/uikit/HVSwitch.h"
#include "app/uikit/ViewFrame.h"
#include "platform/uikit/cg_context.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Draws a solid picture of w by h points at scale 2, so the tests need no image assets and can
// predict each layout from known sizes.
std::shared_ptr<UIImage> box(double w, double h, double r, double g, double b) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 2);
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), r, g, b, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w, h));
  // The picture has to be taken before the context ends, because the getter reads the current
  // context.
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// Keeps the delegate calls in order, so a test can check how many came as well as the state and
// row each one carried.
struct Recorder : HVSwitchChangeDelegate {
  std::vector<std::pair<bool, int>> calls;
  void HVSwitchChange(bool isOn, int row) override { calls.emplace_back(isOn, row); }
};

class SwitchTest : public tk::UIKitTest {
 protected:
  // Builds a picture switch whose requested frame is 300 by 300 while its background picture is 50
  // by 30, which lets a test see which of the two sets the size.
  std::shared_ptr<HVSwitch> imageSwitch(int type, bool on, const std::string& onText = "",
                                        const std::string& offText = "") {
    return HVSwitch::initWithFrameImages(CGRectMake(10, 10, 300, 300), nullptr, box(50, 30, 0.1, 0.8, 0.7),
                                         box(50, 30, 0.8, 0.8, 0.8), box(26, 26, 1, 1, 1), box(26, 26, 0.9, 0.9, 0.9),
                                         onText, offText, nullptr, nullptr, on, type);
  }
};

TEST_F(SwitchTest, TapFlipsAndTellsTheDelegateOnceWithItsRow) {
  auto s = imageSwitch(1, false);
  auto rec = std::make_shared<Recorder>();
  s->delegate = rec;
  s->row = 7;
  window()->addSubview(s);
  tk::TouchInjector touch(window());
  // The knob's off position is measured first, so the check after the tap compares the switch with
  // itself and needs no fixed coordinate.
  double knobOff = ViewFrame::left(*s->btnImv);
  touch.tap(s);
  runForMs(500);
  EXPECT_TRUE(s->isOn());
  EXPECT_GT(ViewFrame::left(*s->btnImv), knobOff);
  ASSERT_EQ(rec->calls.size(), 1u);
  EXPECT_EQ(rec->calls[0], std::make_pair(true, 7));
  touch.tap(s);
  runForMs(500);
  ASSERT_EQ(rec->calls.size(), 2u);
  EXPECT_EQ(rec->calls[1], std::make_pair(false, 7));
}

TEST_F(SwitchTest, SwipesEitherWayFlipAndTheSetterIsSilent) {
  auto s = imageSwitch(2, false);
  // At the initial origin of 10 the centre would lie near x = 36 and a swipe ending 50 points to
  // its left would leave the window at about -14. From 100 it ends near 76. The start, 20 points
  // off centre, is still on the switch, whose half width is about 26.
  ViewFrame::setOrigin(*s, {100, 100});
  auto rec = std::make_shared<Recorder>();
  s->delegate = rec;
  window()->addSubview(s);
  tk::TouchInjector touch(window());
  CGPoint c = touch.centerOf(s);
  touch.swipe({c.x + 20, c.y}, {c.x - 50, c.y});  // left on an off switch turns it on
  runForMs(500);
  EXPECT_TRUE(s->isOn());
  touch.swipe({c.x - 20, c.y}, {c.x + 50, c.y});
  runForMs(500);
  EXPECT_FALSE(s->isOn());
  EXPECT_EQ(rec->calls.size(), 2u);
  s->setIsOn(true);
  EXPECT_EQ(s->btnImv->image().get(), s->btnOnImage.get());
  // Still the two calls from the swipes: setting the state in code changes the knob picture
  // without telling the delegate.
  EXPECT_EQ(rec->calls.size(), 2u);
}

TEST_F(SwitchTest, ImageLayoutsTakeTheirSizeFromTheBackgroundPicture) {
  auto first = imageSwitch(1, false);
  EXPECT_EQ(first->frame().origin, CGPointMake(10, 10));
  EXPECT_EQ(first->frame().size, CGSizeMake(50, 30));
  auto scaled = imageSwitch(2, false);
  // The factor is 750 / 720, about 1.0417, so the 50 by 30 picture gives a switch of about 52.08
  // by 31.25 points.
  double f = 2 * 375.0 / 720;  // the default profile is 375 points wide
  EXPECT_NEAR(ViewFrame::width(*scaled), 50 * f, 1e-9);
  EXPECT_NEAR(ViewFrame::height(*scaled), 30 * f, 1e-9);
  // First layout, on: without a text the knob sits 2 points from the right end, with one 7 after the text.
  auto bare = imageSwitch(1, true);
  // The switch is 50 wide, so a right edge at 48 leaves the 2 points.
  EXPECT_DOUBLE_EQ(ViewFrame::right(*bare->btnImv), 48);
  auto texted = imageSwitch(1, true, "ON", "OFF");
  EXPECT_DOUBLE_EQ(ViewFrame::left(*texted->btnImv), ViewFrame::right(*texted->textlable) + 7);
  EXPECT_DOUBLE_EQ(ViewFrame::left(*texted->textlable), 10);
}

TEST_F(SwitchTest, ColourSwitchWithDefaultsMatchesItsGolden) {
  // Empty texts and null pictures and colours make the switch fall back to its defaults, including
  // the label text checked below.
  auto s = HVSwitch::initWithFrame(CGRectMake(0, 0, 60, 30), nullptr, "", "", nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
  EXPECT_FALSE(s->isOn());
  EXPECT_EQ(s->contentLabel()->text(), "文字");
  EXPECT_DOUBLE_EQ(ViewFrame::left(*s->btnView()), 2);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(s), "uikit_views_switch_colour_off"));
  s->setIsOn(true);
  runForMs(300);
  // The margin of 2 is the same at both ends: the left edge is at 2 when off, the right edge at 60
  // - 2 = 58 when on.
  EXPECT_DOUBLE_EQ(ViewFrame::right(*s->btnView()), 58);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(s), "uikit_views_switch_colour_on"));
  auto img = imageSwitch(1, true, "ON", "OFF");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(img), "uikit_views_switch_image_on"));
}

class BackViewTest : public tk::UIKitTest {
 protected:
  // The disconnector is static and the test's callback refers to local counters, so it must be
  // cleared before a later test can trigger it.
  void TearDown() override { HVBackView::setChannelDisconnector(nullptr); }
};

// Asking for the shared view again removes its subviews and turns interaction back on, but does
// not touch the background colour. A user who depends on a colour has to set it.
TEST_F(BackViewTest, SharedAndEmptiedOnEveryUse) {
  auto a = HVBackView::shareBackView();
  a->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
  a->setUserInteractionEnabled(false);
  a->setBackgroundColor(UIColor::redColor());
  auto b = HVBackView::shareBackView();
  EXPECT_EQ(a, b);
  EXPECT_TRUE(b->subviews().empty());
  EXPECT_TRUE(b->isUserInteractionEnabled());
  EXPECT_DOUBLE_EQ(b->backgroundColor()->red, 1) << "a colour set by one user stays for the next";
  EXPECT_DOUBLE_EQ(b->backgroundColor()->green, 0);
}

TEST_F(BackViewTest, TouchOutsideClosesOnlyWhenEnabledAndDisconnectsOnlyForThePopUp) {
  std::atomic<int> disconnects{0}, channel{0};
  HVBackView::setChannelDisconnector([&](int c) {
    // The channel is stored before the count rises, so whoever sees the new count also sees the
    // channel that belongs to it.
    channel = c;
    ++disconnects;
  });
  tk::TouchInjector touch(window());
  for (bool moreBtn : {false, true}) {
    SCOPED_TRACE(moreBtn);
    int before = disconnects;
    auto back = HVBackView::shareBackView();
    back->updateFrame(window()->bounds());
    back->isMoreBtnView = moreBtn;
    auto popup = std::make_shared<UIView>(CGRectMake(100, 100, 100, 100));
    popup->setUserInteractionEnabled(false);  // a touch inside its frame still keeps the view
    back->addSubview(popup);
    window()->addSubview(back);
    touch.tap({20, 20});
    EXPECT_TRUE(back->superview()) << "touch on the dim area is off after updateFrame";
    // This has to follow updateFrame, which switches closing by touch off again. The popup covers
    // 100 to 200 on both axes, so (150, 150) is inside it and (20, 20) is on the dim area.
    back->isTouchUnEnable = false;
    touch.tap({150, 150});
    EXPECT_TRUE(back->superview());
    touch.tap({20, 20});
    EXPECT_FALSE(back->superview());
    // Without the pop-up flag this condition holds at once. The drain that follows then gives an
    // unwanted disconnect the chance to run before the count is compared.
    ASSERT_TRUE(foundation().runUntil([&] { return !moreBtn || disconnects == before + 1; }));
    runUntilIdle();
    EXPECT_EQ(disconnects, before + (moreBtn ? 1 : 0));
  }
  EXPECT_EQ(channel, 1);
}

}  // namespace
