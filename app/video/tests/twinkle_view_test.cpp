// The shared recording badge: its time text, the 4-second rule, showing and hiding, and the tile that hides
// it when its recording stops.
#include <gtest/gtest.h>

#include "app/video/HVVideoView.h"
#include "app/video/TwinkleView.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class TwinkleViewTest : public tk::UIKitTest {
 protected:
  void TearDown() override { TwinkleView::sharedInstance()->hide(); }
};

TEST(TwinkleViewText, HoursMinutesSecondsWithTheHoursWrappingAtSixty) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"},      {59.9, "00:00:59"},   {3600, "01:00:00"},
               {3725.9, "01:02:05"}, {216000, "00:00:00"}, {-3, "00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(TwinkleView::convertTime(c.seconds), c.text) << c.seconds;
}

TEST_F(TwinkleViewTest, CountsFromItsStartAndSavesOnlyAfterMoreThanFourSeconds) {
  auto badge = TwinkleView::sharedInstance();
  EXPECT_EQ(badge, TwinkleView::sharedInstance());
  badge->hide();  // not shown: nothing happens
  EXPECT_FALSE(badge->isAnimating());
  auto host = std::make_shared<UIView>(CGRectMake(0, 0, 300, 200));
  window()->addSubview(host);
  badge->showAtLocation(CGPointMake(110, 20), host);
  EXPECT_EQ(badge->superview(), host);
  EXPECT_EQ(badge->frame().size.width, 80);
  runForMs(10);  // the first tick comes at once
  EXPECT_EQ(badge->timeLabel->text(), "00:00:00");
  runForMs(3990);
  EXPECT_FALSE(badge->beforeSaveJudge());  // exactly 4.0 s
  const double started = badge->startDate;
  badge->startAnimation();  // already counting: the time goes on
  EXPECT_EQ(badge->startDate, started);
  runForMs(100);
  EXPECT_TRUE(badge->beforeSaveJudge());
  runForMs(1000);
  EXPECT_EQ(badge->timeLabel->text(), "00:00:05");
  badge->hide();
  EXPECT_FALSE(badge->superview());
  EXPECT_EQ(badge->timeLabel->text(), "00:00:05");  // kept until the next start

  // Shown without a view: the window.
  badge->showAtLocation(CGPointMake(0, 0), nullptr);
  EXPECT_EQ(badge->superview(), window());
  runForMs(10);
  EXPECT_EQ(badge->timeLabel->text(), "00:00:00");
}

// A call page's plainer look does not carry over to the next recording, whatever road left the call page.
TEST_F(TwinkleViewTest, EachShowBringsTheRecordingLookBack) {
  auto badge = TwinkleView::sharedInstance();
  auto host = std::make_shared<UIView>(CGRectMake(0, 0, 300, 200));
  window()->addSubview(host);
  badge->showAtLocation(CGPointMake(10, 10), host);
  badge->userForCat();
  badge->hide();
  badge->showAtLocation(CGPointMake(10, 10), host);
  EXPECT_FALSE(badge->dot->isHidden());
  EXPECT_FALSE(badge->backgroundView->isHidden());
  EXPECT_EQ(badge->timeLabel->frame().size.height, 10);
  EXPECT_EQ(badge->timeLabel->textAlignment(), NSTextAlignmentLeft);
  badge->hide();
}

TEST_F(TwinkleViewTest, ATileWhoseRecordingStopsHidesTheBadge) {
  auto tile = HVVideoView::initWithFrame(CGRectMake(0, 0, 200, 120));
  window()->addSubview(tile);
  tile->setIsRecordingVideo(true);
  TwinkleView::sharedInstance()->showAtLocation(CGPointMake(60, 20), tile);
  runUntilIdle();
  EXPECT_TRUE(TwinkleView::sharedInstance()->isAnimating());
  tile->setIsRecordingVideo(false);
  runUntilIdle();
  EXPECT_FALSE(TwinkleView::sharedInstance()->isAnimating());
  EXPECT_FALSE(TwinkleView::sharedInstance()->superview());
}

}  // namespace
