// The time axis: its scale at each zoom level, the pinch steps and their limits, the bars of a day and the
// offset of a time.
#include <gtest/gtest.h>

#include "app/playback/HVTimeAxisView.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

Json::Value entry(const char* start, const char* end, int type) {
  Json::Value e(Json::objectValue);
  e["start"] = start;
  e["end"] = end;
  e["type"] = type;
  return e;
}

class Axis : public tk::UIKitTest {
 protected:
  std::shared_ptr<HVTimeAxisView> make() {
    const double w = std::min(UIScreen::mainScreen().bounds().size.width, UIScreen::mainScreen().bounds().size.height);
    auto a = HVTimeAxisView::initWithFrame(CGRectMake(0, 0, w, 200 * w / 720));
    window()->addSubview(a);
    a->redraw();
    return a;
  }
};

TEST_F(Axis, AFreshAxisShowsTheHoursOfOneDay) {
  auto a = make();
  EXPECT_EQ(a->lineCount, 121);
  EXPECT_EQ(a->builtLines(), 121u);
  const auto labels = a->labels();
  ASSERT_EQ(labels.size(), 25u);
  EXPECT_EQ(labels.front(), "00:00");
  EXPECT_EQ(labels[9], "09:00");
  EXPECT_EQ(labels[23], "23:00");
  EXPECT_EQ(labels.back(), "00:00");
  EXPECT_TRUE(a->bars().empty());
  a->upDateTimeAxisViewLineAndTimeWithTime("12:00:00");
  EXPECT_NEAR(a->contentOffset().x, a->scrollRange() / 2, 0.5);
}

TEST_F(Axis, PinchStepsThroughTheLevelsAndKeepsItsScaleWithinFour) {
  auto a = make();
  const double u = a->unit();
  a->scaleTime(2.5, false);
  EXPECT_EQ(a->lineCount, 241);
  EXPECT_NEAR(a->lineSpace, 30 * u, 1e-9);
  EXPECT_TRUE(a->isScaling);
  EXPECT_LT(a->builtLines(), 241u);  // only the hours in view while pinching
  a->scaleTime(2.5, true);
  EXPECT_EQ(a->builtLines(), 241u);
  EXPECT_DOUBLE_EQ(a->lastScale, 2.5);
  EXPECT_FALSE(a->isScaling);
  const auto labels = a->labels();
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[1], "00:30");

  // The next pinch goes on from 2.5; however far it goes, the scale stops at 4.
  a->scaleTime(9, true);
  EXPECT_EQ(a->lineCount, 1441);
  EXPECT_DOUBLE_EQ(a->lastScale, 4);
  EXPECT_EQ(a->builtLines(), 1441u);
  a->scaleTime(0.5, false);
  EXPECT_EQ(a->lineCount, 721);

  // A pinch out to 1 or below returns at once to the hour scale.
  auto b = make();
  b->scaleTime(1.5, true);
  EXPECT_NEAR(b->lineSpace, 30 * u, 1e-9);
  b->scaleTime(0.4, false);
  EXPECT_EQ(b->lineCount, 121);
  EXPECT_NEAR(b->lineSpace, 20 * u, 1e-9);
  EXPECT_DOUBLE_EQ(b->lastScale, 1);
  EXPECT_FALSE(b->isScaling);
}

TEST_F(Axis, BarsOfTheDay) {
  auto a = make();
  a->dataArr = {entry("080000", "090000", 78), entry("233000", "001500", 77), entry("100000", "103000", 73),
                entry("233000", "001500", 77)};
  a->redraw();
  const auto& bars = a->bars();
  // The middle entry that runs past midnight is skipped; the last one is drawn to 23:59:59.
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].start, 8 * 3600);
  EXPECT_FALSE(bars[0].alarm);
  EXPECT_TRUE(bars[1].alarm);
  EXPECT_EQ(bars[2].start, 23 * 3600 + 1800);
  EXPECT_EQ(bars[2].end, 86399);
  a->dataArr = {entry("230000", "240500", 0)};
  a->redraw();
  ASSERT_EQ(a->bars().size(), 1u);
  EXPECT_EQ(a->bars()[0].end, 86399);
}

}  // namespace
