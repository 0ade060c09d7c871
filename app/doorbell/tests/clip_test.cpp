// Taps on alarms, the cloud clip's start and the player's reports, the play controls and replay.
#include <algorithm>
#include <cmath>

#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/tests/doorbell_fixture.h"
#include "app/uikit/AlarmLayout.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/legibility.h"

namespace belltest {
namespace {

class BellClip : public BellTest {
 protected:
  // Puts `record` first in the all list and taps it.
  void tapRecord(const Json::Value& record) {
    screen->allAlarmArr.insert(screen->allAlarmArr.begin(), HVAlarmModel::fromDictionary(record));
    screen->oneTableView->reloadData();
    screen->tableViewDidSelectRowAtIndexPath(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
  }
  // Moves the virtual wall clock to a whole second, so an alarm stamped N seconds ago is exactly N seconds old.
  void wholeSecond() {
    const int64_t now = foundation().clock().nowUs();
    foundation().clock().advanceUs(1000000 - now % 1000000);
  }
  std::string localDay() {
    NSDateFormatter f;
    f.setDateFormat("yyyy-MM-dd");
    return f.stringFromDate(NSDate());
  }
};

// The playback row's white signs and times lie on the video, over the row's backing: they read over the brightest
// picture, the full-screen sign at the row's end too.
TEST_F(BellClip, ThePlaybackRowReadsOverAWhitePicture) {
  show();
  screen->bellAlarmImageView->setHidden(true);
  auto white = std::make_shared<UIView>(screen->videoView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  screen->videoView->addSubview(white);
  const auto shot = tv::renderView(window());
  ASSERT_FALSE(screen->toolView->isHidden());
  ASSERT_FALSE(screen->changeScreenButton->isHidden());
  const CGRect down = tk::frameIn(screen->downButton, window());
  const CGRect full = tk::frameIn(screen->changeScreenButton, window());
  // What the full-screen sign stands on: the row between it and the download sign, across the signs' middle.
  const tk::Rgb backing = tk::meanOver(*shot, CGRectMake(CGRectGetMaxX(down) + 2, CGRectGetMidY(full) - 4,
                                                         CGRectGetMinX(full) - CGRectGetMaxX(down) - 4, 8));
  EXPECT_GE(tk::contrastRatio(tk::Rgb{255, 255, 255}, backing), 3.0);
  for (const auto& time : {screen->beginTimeLabel, screen->endTimeLabel}) {
    ASSERT_TRUE(time);
    EXPECT_GE(tk::textContrast(*shot, time, window()), 4.5) << time->text();
  }
}

TEST_F(BellClip, AClipAlarmStartsTheCloudPlayerOnChannelOneWithItsParts) {
  show();
  tapRecord(alarm("m1", stamp(60), "34", 1, "x/y/clip01.m3u8"));
  ASSERT_TRUE(runUntil([&] { return !starts.empty(); }));
  const BellCloudClip& c = starts[0];
  EXPECT_EQ(c.deviceId, kBell);
  EXPECT_EQ(c.localChannel, 1);
  EXPECT_EQ(c.type, 34);
  EXPECT_EQ(c.url, "x/y");
  EXPECT_EQ(c.fileName, "clip01");
  EXPECT_EQ(c.m3u8Path, tv::sandbox::documents() + "/NimbrelLifeVideo/" + kBell + "_" + localDay());
  EXPECT_EQ(c.cloudUrl, "http://cs.example:8080");
  EXPECT_TRUE(c.view);
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipLoading);
  EXPECT_EQ(screen->markAguid, "m1");
  EXPECT_TRUE(screen->bellAlarmImageView->isHidden());
}

TEST_F(BellClip, AClipReferenceWithoutAFolderStartsNothingAndTellsThePlayFailed) {
  show();
  tapRecord(alarm("m1", stamp(60), "34", 1, "clip01.m3u8"));
  ASSERT_TRUE(runUntil([&] { return screen->markAguid == "m1"; }));
  runForMs(10);
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipIdle);
  EXPECT_TRUE(tk::findByText(screen->videoView, alarms::text("bell_play_fail")));
}

TEST_F(BellClip, AFreshClipAlarmWithTheBellOnLineOpensTheLiveLookAndAnOlderOnePlays) {
  show();
  wholeSecond();
  tapRecord(alarm("f1", stamp(15), "34", 1, "x/y/clip01.m3u8"));
  ASSERT_TRUE(runUntil([&] { return topName() == "HVBellPushAlarmViewController"; }));
  auto live = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  ASSERT_TRUE(live);
  EXPECT_TRUE(live->params["isLive"].asBool());
  EXPECT_EQ(live->params["alarmDict"]["dguid"].asString(), kBell);
  EXPECT_TRUE(starts.empty());
  nav->popViewControllerAnimated(false);
  wholeSecond();
  tapRecord(alarm("f2", stamp(16), "34", 1, "x/y/clip02.m3u8"));
  ASSERT_TRUE(runUntil([&] { return !starts.empty(); }));
  EXPECT_EQ(starts[0].fileName, "clip02");
}

TEST_F(BellClip, ABatteryAlarmWithoutPictureOrClipWarnsAndShowsTheNoPicturePicture) {
  show();
  tapRecord(alarm("b1", stamp(60), "35", 1));
  runUntilIdle();
  ASSERT_TRUE(screen->alertview);
  EXPECT_EQ(screen->alertview->tag(), bell::kBatteryAlertTag);
  EXPECT_TRUE(screen->alertview->isOnShowing());
  EXPECT_EQ(screen->bellAlarmImageView->downImage()->name, "bell_NoPic_en");
  EXPECT_EQ(screen->markAguid, "b1");
  // A "30" alarm without picture or clip does nothing.
  screen->alertview->hide();
  tapRecord(alarm("z1", stamp(60), "30", 1));
  runUntilIdle();
  EXPECT_EQ(screen->markAguid, "b1");
}

TEST_F(BellClip, ThePlayerReportsDriveTheLengthPositionAndEnd) {
  struct {
    int ms;
    int seconds;
  } lengths[] = {{8000, 10}, {12500, 10}, {5000, 6}, {14000, 15}, {0, 6}, {40000, 15}};
  for (auto l : lengths) EXPECT_EQ(HVDoorbellViewController::snapClipSeconds(l.ms), l.seconds) << l.ms;
  EXPECT_EQ(HVDoorbellViewController::positionText(75, 10, 150), "00:05");
  EXPECT_EQ(HVDoorbellViewController::positionText(149, 10, 150), "00:09");

  show();
  tapRecord(alarm("m1", stamp(60), "34", 1, "x/y/clip01.m3u8"));
  ASSERT_TRUE(runUntil([&] { return !starts.empty(); }));
  screen->QLKHLSTOTALFRAMENUMCallBack(150, 1);
  screen->QLKHLSTOTALALLTIMECallBack(8000, 1);
  runUntilIdle();
  EXPECT_EQ(screen->endTimeLabel->text(), "00:10");
  screen->QLKHLSTOTALALLTIMECallBack(14000, 1);
  screen->QLKHLSTOTALALLTIMECallBack(10000, 1);
  screen->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipPlaying);
  EXPECT_TRUE(screen->pauseButton->isSelected());
  screen->QLKHLSVideoPositionCallBack(75, 1);
  runUntilIdle();
  EXPECT_EQ(screen->beginTimeLabel->text(), "00:05");
  // While the slider is held, positions do not move it.
  screen->sliderTouchDown();
  screen->QLKHLSVideoPositionCallBack(100, 1);
  runUntilIdle();
  EXPECT_EQ(screen->progressSlider->value(), 75);
  screen->sliderTouchUpInSide();
  // The end: idle, and a replay plays the same player again instead of starting a new one.
  screen->QLKHLSPlayOverChannel(1);
  runUntilIdle();
  EXPECT_TRUE(screen->playOver);
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipIdle);
  EXPECT_EQ(screen->beginTimeLabel->text(), "00:00");
  screen->pauseButtonClick();
  runForMs(10);
  EXPECT_FALSE(screen->playOver);
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(BellClip, ASecondSoundTapWithinHalfASecondIsIgnored) {
  show();
  tapRecord(alarm("m1", stamp(60), "34", 1, "x/y/clip01.m3u8"));
  ASSERT_TRUE(runUntil([&] { return !starts.empty(); }));
  screen->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  screen->listionButtonClick();
  EXPECT_TRUE(screen->soundButton->isSelected());
  runForMs(300);
  screen->listionButtonClick();
  EXPECT_TRUE(screen->soundButton->isSelected());
  runForMs(250);
  screen->listionButtonClick();
  EXPECT_FALSE(screen->soundButton->isSelected());
}

TEST_F(BellClip, AConnectionFailureShowsThePlayFailureAndConnectedIsIgnored) {
  show();
  tapRecord(alarm("m1", stamp(60), "34", 1, "x/y/clip01.m3u8"));
  ASSERT_TRUE(runUntil([&] { return !starts.empty(); }));
  screen->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipLoading);
  screen->ConnectMessageCallBackMath("", 1, 3);
  runUntilIdle();
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipIdle);
  EXPECT_TRUE(tk::findByText(screen->videoView, alarms::text("bell_play_fail")));
}

TEST_F(BellClip, ATouchedRowGreysOutsideEditModeOnly) {
  auto grey = [](const HVBellAlarmTableViewCell& c) {
    auto col = c.backView->backgroundColor();
    return col && std::lround(col->red * 255) == 240 && std::lround(col->blue * 255) == 242;
  };
  HVBellAlarmTableViewCell cell("allTableViewCell");
  cell.setHighlighted(true);
  EXPECT_TRUE(grey(cell));
  cell.setHighlighted(false);
  EXPECT_FALSE(grey(cell));
  cell.setIsEditing(true);
  cell.setHighlighted(true);
  EXPECT_FALSE(grey(cell));
}

}  // namespace
}  // namespace belltest
