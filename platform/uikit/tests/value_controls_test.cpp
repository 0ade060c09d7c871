/*
 * Checks that a switch, a slider and a page control change under touches sent through the window,
 * and that they report such changes to their value-changed actions. Values set in code are
 * expected to change the control without a report. The slider numbers rest on its geometry: the
 * thumb's centre travels the slider's width less one thumb width.
 */
#include "platform/uikit/value_controls.h"

#include <gtest/gtest.h>

#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ValueControlsTest : public tk::UIKitTest {};

TEST_F(ValueControlsTest, TouchesChangeValuesAndReportThem) {
  auto sw = std::make_shared<UISwitch>(CGRectMake(20, 100, 0, 0));
  auto slider = std::make_shared<UISlider>(CGRectMake(20, 200, 228, 40));
  slider->maximumValue = 100;
  auto pages = std::make_shared<UIPageControl>(CGRectMake(20, 300, 200, 30));
  pages->setNumberOfPages(3);
  for (auto v : std::vector<std::shared_ptr<UIView>>{sw, slider, pages}) window()->addSubview(v);
  std::vector<std::string> changes;
  // The actions capture the control's pointer by reference: a copy held by the control's own
  // action would keep the control alive for good.
  sw->addAction([&](UIControl&) { changes.push_back(sw->isOn() ? "on" : "off"); }, UIControlEventValueChanged);
  pages->addAction([&](UIControl&) { changes.push_back("page " + std::to_string(pages->currentPage())); },
                   UIControlEventValueChanged);
  int slides = 0;
  slider->addAction([&](UIControl&) { ++slides; }, UIControlEventValueChanged);

  tk::TouchInjector touch;
  touch.tap(sw);
  touch.tap(sw);
  sw->setOn(true);  // in code: not reported
  EXPECT_TRUE(sw->isOn());

  // The thumb follows the finger across the track (200 points wide between the thumb's halves).
  touch.drag(CGPointMake(34, 220), CGPointMake(134, 220), 0.2, 4);
  // The thumb's centre starts at 20 + 14 = 34; moving 100 of the 200 points gives 50. The drag's 4
  // steps give 4 reports, and with continuous off the next drag adds just one.
  EXPECT_NEAR(slider->value(), 50, 1e-9);
  EXPECT_EQ(slides, 4);
  slider->continuous = false;
  touch.drag(CGPointMake(134, 220), CGPointMake(400, 220), 0.2, 4);
  EXPECT_EQ(slider->value(), 100);  // clamped at the end
  EXPECT_EQ(slides, 5);
  slider->setValue(1e9);
  EXPECT_EQ(slider->value(), 100);

  // The control spans x 20 to 220, so 200 is right of its middle and steps forward, while 30 is
  // left of it and steps back.
  touch.tap(CGPointMake(200, 315));
  touch.tap(CGPointMake(200, 315));
  touch.tap(CGPointMake(200, 315));  // already on the last page: nothing
  touch.tap(CGPointMake(30, 315));
  EXPECT_EQ(changes, (std::vector<std::string>{"on", "off", "page 1", "page 2", "page 1"}));
  pages->setNumberOfPages(1);
  EXPECT_EQ(pages->currentPage(), 0);
}

TEST_F(ValueControlsTest, SliderThumbPictureSetsTheThumbsSizeAndIsDrawn) {
  auto slider = std::make_shared<UISlider>(CGRectMake(20, 200, 228, 40));
  slider->maximumValue = 100;
  window()->addSubview(slider);
  std::vector<uint8_t> red(40 * 20 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 0xFF;
  auto thumb = UIImage::imageWithRGBA(red.data(), 40, 20, 40 * 4);
  thumb->name = "thumb";
  slider->setThumbImage(thumb, UIControlStateNormal);
  EXPECT_EQ(slider->thumbImageForState(UIControlStateHighlighted), thumb);  // the normal state's stands in
  EXPECT_EQ(slider->dumpImageName(), "thumb");

  // The track runs 188 points between the 40-point thumb's halves.
  tk::TouchInjector touch;
  // Half the picture is 20 points, so the centre starts at 40, and 94 of 188 points gives 50.
  touch.drag(CGPointMake(40, 220), CGPointMake(134, 220), 0.2, 4);
  EXPECT_NEAR(slider->value(), 50, 1e-9);
  // In the slider's own coordinates the centre is now (114, 20), so the 40 by 20 picture covers x
  // 94 to 134 and y 10 to 30.
  auto shot = tv::renderView(slider, 1);
  EXPECT_EQ(shot->pixelRGBA(95, 11), 0xFF0000FFu);   // the picture's corner
  EXPECT_EQ(shot->pixelRGBA(133, 28), 0xFF0000FFu);  // and the opposite one
  EXPECT_NE(shot->pixelRGBA(114, 6), 0xFF0000FFu);   // not above it

  slider->setThumbImage(nullptr, UIControlStateNormal);
  EXPECT_EQ(slider->currentThumbImage(), nullptr);
  EXPECT_EQ(tv::renderView(slider, 1)->pixelRGBA(114, 20), 0xFFFFFFFFu);  // the round white thumb again
}

}  // namespace
