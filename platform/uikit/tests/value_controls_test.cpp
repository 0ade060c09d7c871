#include "platform/uikit/value_controls.h"

#include <gtest/gtest.h>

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
  EXPECT_NEAR(slider->value(), 50, 1e-9);
  EXPECT_EQ(slides, 4);
  slider->continuous = false;
  touch.drag(CGPointMake(134, 220), CGPointMake(400, 220), 0.2, 4);
  EXPECT_EQ(slider->value(), 100);  // clamped at the end
  EXPECT_EQ(slides, 5);
  slider->setValue(1e9);
  EXPECT_EQ(slider->value(), 100);

  touch.tap(CGPointMake(200, 315));
  touch.tap(CGPointMake(200, 315));
  touch.tap(CGPointMake(200, 315));  // already on the last page: nothing
  touch.tap(CGPointMake(30, 315));
  EXPECT_EQ(changes, (std::vector<std::string>{"on", "off", "page 1", "page 2", "page 1"}));
  pages->setNumberOfPages(1);
  EXPECT_EQ(pages->currentPage(), 0);
}

}  // namespace
