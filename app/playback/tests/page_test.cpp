// The remote playback page against a recording device: the searches it sends per device kind, the start of
// the day's first recording, playing at a moment of the axis, progress and the end of the day, the
// connection results, and leaving with the channel handed back.
#include <atomic>

#include "app/devices/tests/call_over_page.h"
#include "app/playback/HVPlayListControllerViewController.h"
#include "app/playback/tests/playback_fixture.h"
#include "app/uikit/LSProgressHUD.h"
#include "testkit/uikit/legibility.h"

using namespace playback_test;

namespace {

// The facade reports progress with the channel's player id first: an id the page must not read as a time.
constexpr int kPlayerId = 4096;

TEST_F(PlaybackPage, SearchesPerDeviceKind) {
  {
    open(Kind::FileMode);
    ASSERT_TRUE(waitFor("repeated"));
    const auto s = dev->named("repeated")[0];
    EXPECT_EQ(s.value, 1601);  // message 16, sent once
    ASSERT_EQ(s.data.size(), 29u);
    EXPECT_EQ(s.data.substr(0, 8), s.data.substr(14, 8));
    EXPECT_EQ(s.data.substr(8, 6), "000000");
    EXPECT_EQ(s.data[28], '\0');
    EXPECT_FALSE(page->isAccuratePlayback);
  }
  dev->clear();
  {
    open(Kind::Accurate);
    ASSERT_TRUE(waitFor("message", 2));
    const auto m = dev->named("message");
    EXPECT_EQ(m[0].value, 63);
    EXPECT_EQ(parse(m[0].data)["method"].asString(), "remoteRecordDate");
    const Json::Value search = parse(m[1].data);
    EXPECT_EQ(search["method"].asString(), "remoteSearchRecord");
    EXPECT_EQ(search["type"].asInt(), 0);
    EXPECT_EQ(search.size(), 5u);
    EXPECT_TRUE(page->isAccuratePlayback);
  }
  dev->clear();
  {
    open(Kind::Relay);
    ASSERT_TRUE(waitFor("dateList", 2));
    const auto f = dev->named("fileList");
    ASSERT_EQ(f.size(), 1u);
    const std::string day = page->onlyDateString;
    EXPECT_EQ(f[0].data, day + " 00:00:00|" + day + " 23:59:59");
    EXPECT_EQ(dev->named("dateList").back().data, day + " 00:00:00");
    EXPECT_TRUE(page->isAccuratePlayback);  // relay devices have no file mode
  }
}

TEST_F(PlaybackPage, ClassicReplyFillsTheListsAndStartsTheFirstRecording) {
  open(Kind::Accurate);
  runUntil([&] { return dev->sent().size() >= 3; });
  dev->clear();
  page->remoteplaybackSearchFileListInfoCallBack(classicDay());
  ASSERT_TRUE(waitFor("command"));
  // Stop first; the start follows 0.2 s later on the loop, not before.
  runForMs(150);
  EXPECT_TRUE(dev->named("play").empty());
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(dev->order(), (std::vector<std::string>{"cmd61", "play"}));
  const Json::Value cmd = parse(dev->named("play")[0].data);
  EXPECT_EQ(cmd["method"].asString(), "remotePlay");
  EXPECT_EQ(cmd["chn"].asInt(), 0);
  EXPECT_EQ(cmd["year"].asInt(), 2024);
  EXPECT_EQ(cmd["hour"].asInt(), 8);
  ASSERT_EQ(page->playBackListArray.size(), 3u);
  EXPECT_EQ(page->playBackListArray[0]["start"].asString(), "080000");
  ASSERT_EQ(page->playBackAlarmListArray.size(), 1u);
  EXPECT_EQ(page->timeAccuratePlaybackLable->text(), "08:00:00");
  EXPECT_EQ(page->alarmTableview->numberOfRowsInSection(0), 1);

  // A day list reply refreshes only the calendar's days.
  page->remoteplaybackSearchFileListInfoCallBack(parse(R"(["20240304","20240305","remoteRecordDate"])"));
  runUntilIdle();
  EXPECT_EQ(page->dateList, (std::vector<std::string>{"20240304", "20240305"}));
  EXPECT_EQ(page->playBackListArray.size(), 3u);
}

TEST_F(PlaybackPage, EmptyClassicReplyAsksForTheStorageOnceAndShowsNoFile) {
  open(Kind::Accurate);
  runUntil([&] { return dev->sent().size() >= 3; });
  page->remoteplaybackSearchFileListInfoCallBack(Json::Value(Json::arrayValue));
  ASSERT_TRUE(waitFor("storage"));
  page->remoteplaybackSearchFileListInfoCallBack(Json::Value());
  runUntil([&] { return dev->named("command").size() >= 4; });
  EXPECT_EQ(dev->named("storage").size(), 1u);
  EXPECT_TRUE(page->noPlayBacklist);
  EXPECT_TRUE(runUntil([&] { return statusText() == "No video file"; }));
  EXPECT_EQ(dev->named("command")[0].value, 61);
  EXPECT_EQ(dev->named("command")[1].value, 50);
}

// A day without recordings shows the pause cover ("No video file" under its play sign) and the tile's own "No
// video file" with its retry sign, both on the video: the cover stands above the tile's text, so neither draws
// over the other nor takes its taps.
TEST_F(PlaybackPage, ADayWithoutRecordingsShowsThePauseCoverAboveTheTilesText) {
  open(Kind::FileMode);
  page->remoteplaybackSearchFileListInfoCallBack(Json::Value(Json::arrayValue));
  ASSERT_TRUE(waitFor("storage"));
  page->remoteplaybackSearchFileListInfoCallBack(Json::Value());
  ASSERT_TRUE(runUntil([&] { return statusText() == "No video file"; }));
  runUntilIdle();
  auto cover = page->pauseImage;
  auto label = page->showView->connectInfoLabel();
  ASSERT_FALSE(cover->isHidden());
  ASSERT_FALSE(label->isHidden());
  EXPECT_EQ(cover->titleForState(UIControlStateNormal), "No video file");
  EXPECT_EQ(label->text(), "No video file");
  coverStandsAboveText(cover, label, page->showView);
}

// Between two files the page is paused while the tile buffers the next one: a page shown over it and left again
// brings the cover back (the pause button is still selected) with the tile's ring and "Buffering…" in the
// middle. What the cover draws, its play sign and its title, keeps clear of the ring and its text.
TEST_F(PlaybackPage, ThePauseCoverShownAgainBetweenFilesKeepsClearOfTheBufferingRing) {
  open(Kind::FileMode);
  ASSERT_TRUE(waitFor("repeated"));
  page->remoteplaybackSearchFileListInfoCallBack(
      parse(R"([{"time":"10:10:00","Type":"M"},{"time":"08:00:00","Type":"N"}])"));
  ASSERT_TRUE(waitFor("playFile"));
  page->remoteplaybackState(100);
  runUntilIdle();
  ASSERT_TRUE(page->isPlaying);
  page->remoteplaybackState(102);
  ASSERT_TRUE(waitFor("playFile", 2));
  runUntilIdle();
  ASSERT_TRUE(page->btnPause->isSelected());
  ASSERT_TRUE(page->pauseImage->isHidden());
  ASSERT_EQ(statusText(), NSLocalizedString("connectResultInfo_buffer"));

  nav->pushViewController(std::make_shared<UIViewController>(), false);
  runUntilIdle();
  nav->popViewControllerAnimated(false);
  runUntilIdle();

  auto cover = page->pauseImage;
  ASSERT_FALSE(cover->isHidden());
  std::shared_ptr<LSProgressHUD> ring;
  for (const auto& v : page->showView->subviews())
    if (auto hud = std::dynamic_pointer_cast<LSProgressHUD>(v)) ring = hud;
  ASSERT_TRUE(ring) << "the tile shows no busy ring";
  ASSERT_EQ(ring->messageLabel->text(), NSLocalizedString("connectResultInfo_buffer"));
  cover->layoutIfNeeded();
  const CGRect box = ring->contentView->convertRectToView(ring->contentView->bounds(), nullptr);
  const CGRect tile = page->showView->convertRectToView(page->showView->bounds(), nullptr);
  for (const auto& part : std::vector<std::shared_ptr<UIView>>{cover->imageView(), cover->titleLabel()}) {
    const CGRect r = part->convertRectToView(part->bounds(), nullptr);
    EXPECT_TRUE(CGRectGetMaxY(r) <= box.origin.y || r.origin.y >= CGRectGetMaxY(box) ||
                CGRectGetMaxX(r) <= box.origin.x || r.origin.x >= CGRectGetMaxX(box))
        << "the cover draws over the tile's ring and its text";
    EXPECT_GE(r.origin.y, tile.origin.y) << "the cover leaves the tile";
  }
}

// The pause cover's title lies on the video itself: over a bright picture it still reads.
TEST_F(PlaybackPage, ThePauseCoversTitleReadsOverAWhitePicture) {
  open(Kind::FileMode);
  auto cover = page->pauseImage;
  ASSERT_TRUE(cover);
  cover->setHidden(false);
  auto white = std::make_shared<UIView>(page->showView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  cover->superview()->insertSubviewBelowSubview(white, cover);
  runUntilIdle();
  const auto shot = tv::renderView(window());
  const auto title = cover->titleLabel();
  EXPECT_EQ(title->text(), NSLocalizedString("goon_playing"));
  EXPECT_GE(tk::textContrast(*shot, title, window()), 4.5);
}

TEST_F(PlaybackPage, PlayAtTimeSeeksOrStartsAndADragWithinASecondPostpones) {
  open(Kind::Accurate);
  deliverClassicDay();
  dev->clear();
  auto axis = page->timeAxisView;
  const double range = axis->contentSize().width - axis->bounds().size.width;
  page->scrollViewWillBeginDragging(*axis);
  axis->setContentOffset(CGPointMake(range / 2, 0));  // 12:00:00
  page->scrollViewDidEndDraggingWillDecelerate(*axis, false);
  runForMs(600);
  EXPECT_TRUE(dev->named("seek").empty());
  // A second drag within the second: only its position is played, a second after it.
  page->scrollViewWillBeginDragging(*axis);
  axis->setContentOffset(CGPointMake(range * 12.5 / 24, 0));  // 12:30:00
  page->scrollViewDidEndDraggingWillDecelerate(*axis, false);
  runForMs(600);
  EXPECT_TRUE(dev->named("seek").empty());
  ASSERT_TRUE(waitFor("seek"));
  runUntilIdle();
  ASSERT_EQ(dev->named("seek").size(), 1u);
  const Json::Value seek = parse(dev->named("seek")[0].data);
  EXPECT_EQ(seek["method"].asString(), "remoteSeek");
  EXPECT_FALSE(seek.isMember("chn"));
  EXPECT_EQ(seek["hour"].asInt(), 12);
  EXPECT_EQ(seek["minute"].asInt(), 30);
  EXPECT_EQ(seek["year"].asInt(), 2024);  // the date of the first entry
  EXPECT_EQ(page->timeAccuratePlaybackLable->text(), "12:30:00");

  // After the end of playback the same drag starts playback anew.
  dev->clear();
  page->isPlayEnd = true;
  page->scrollViewWillBeginDragging(*axis);
  axis->setContentOffset(CGPointMake(range / 3, 0));  // 08:00:00
  page->scrollViewDidEndDraggingWillDecelerate(*axis, false);
  ASSERT_TRUE(waitFor("play"));
  const Json::Value play = parse(dev->named("play")[0].data);
  EXPECT_EQ(play["method"].asString(), "remotePlay");
  EXPECT_EQ(play["chn"].asInt(), 0);
  EXPECT_EQ(dev->named("play")[0].value, 60);
}

// A fling on the axis stops where the finger lifts: nothing glides on after it.
TEST_F(PlaybackPage, AFlingOnTheAxisStopsWhereTheFingerLifts) {
  open(Kind::Accurate);
  deliverClassicDay();
  flingStopsWhereLifted(page->timeAxisView);
}

TEST_F(PlaybackPage, RelayPlaysAtATimeByOpeningOrSkipping) {
  open(Kind::Relay);
  ASSERT_TRUE(waitFor("dateList"));
  auto list = std::make_shared<QLKVTLGetDeviceRecFileModel>();
  for (auto [start, dur, type] : {std::tuple{"08:00:00", 3600000, 78}, std::tuple{"10:00:00", 600000, 77}}) {
    auto f = std::make_shared<QLKVTLGetDeviceRecFileInfoModel>();
    f->startTime = start;
    f->duration = dur;
    f->recType = type;
    f->filePath = "/rec/x.mp4";
    list->fileList.push_back(f);
  }
  page->VTLGetDeviceRecFileListCallBack(list);
  ASSERT_TRUE(waitFor("vodOpen"));
  EXPECT_EQ(dev->named("vodOpen")[0].when["hour"].asInt(), 8);
  ASSERT_EQ(page->playBackAlarmListArray.size(), 1u);
  EXPECT_EQ(page->playBackListArray[0]["end"].asString(), "090000");

  page->VTLGetDeviceVodProgressCallBack(93015);
  runUntilIdle();
  EXPECT_EQ(page->timeAccuratePlaybackLable->text(), "09:30:15");
  EXPECT_TRUE(page->isPlaying);

  dev->clear();
  page->timeStr = "10:05:00";
  page->playAtTime();
  ASSERT_TRUE(waitFor("vodSkip"));
  EXPECT_EQ(dev->named("vodSkip")[0].when["minute"].asInt(), 5);
  EXPECT_TRUE(dev->named("vodOpen").empty());

  // Pause sends speed 0, a resume at 0.5X sends −2.
  dev->clear();
  page->playBackSpeed = 0.5f;
  page->playOrPauseBtnClick();
  page->playOrPauseBtnClick();
  ASSERT_TRUE(waitFor("vodSpeed", 2));
  EXPECT_EQ(dev->named("vodSpeed")[0].value, 0);
  EXPECT_EQ(dev->named("vodSpeed")[1].value, -2);

  // A recording that ends while the page is paused ends the device's playback as any end does: a time chosen
  // after it opens playback again. A skip would go to a playback that is gone and leave the page buffering.
  page->playOrPauseBtnClick();
  ASSERT_TRUE(page->playOrPauseBtn->isSelected());
  page->VTLGetDeviceVodProgressCallBack(95959);
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_FALSE(page->isPlaying);
  dev->clear();
  page->timeStr = "10:05:00";
  page->playAtTime();
  ASSERT_TRUE(waitFor("vodOpen"));
  EXPECT_TRUE(dev->named("vodSkip").empty());
}

TEST_F(PlaybackPage, ProgressAndTheEndOfTheDay) {
  open(Kind::Accurate);
  deliverClassicDay();
  page->playBackvideoDataCallBackMath(kPlayerId, 93015);
  runUntilIdle();
  EXPECT_EQ(page->timeAccuratePlaybackLable->text(), "09:30:15");
  EXPECT_EQ(page->timeStr, "09:30:15");
  EXPECT_TRUE(page->isPlaying);

  // The end of a segment: the page pauses and a classic device replays row 0.
  dev->clear();
  page->remoteplaybackState(102);
  runUntil([&] { return !dev->named("play").empty(); });
  auto order = dev->order();
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "cmd55");  // paused
  EXPECT_EQ(order[1], "cmd61");
  EXPECT_EQ(order[2], "play");
  EXPECT_EQ(parse(dev->named("play")[0].data)["hour"].asInt(), 8);

  // The replay starts (state 100); the label at the last end (or 23:59:59) then ends the day.
  page->remoteplaybackState(100);
  page->playBackvideoDataCallBackMath(kPlayerId, 130000);
  runUntilIdle();
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_EQ(statusText(), "Playback finished");
  EXPECT_FALSE(page->isPlaying);
  EXPECT_TRUE(page->playOrPauseBtn->isSelected());
}

// File mode plays file by file: stop (54), then the file request (48) for the entry and the shown day; the end
// of a file goes on to the next one.
TEST_F(PlaybackPage, FileModePlaysFileByFile) {
  open(Kind::FileMode);
  ASSERT_TRUE(waitFor("repeated"));
  dev->clear();
  page->remoteplaybackSearchFileListInfoCallBack(
      parse(R"([{"time":"10:10:00","Type":"M"},{"time":"08:00:00","Type":"N"}])"));
  ASSERT_TRUE(waitFor("playFile"));
  EXPECT_EQ(dev->order(), (std::vector<std::string>{"cmd54", "playFile"}));
  const auto f = dev->named("playFile")[0];
  EXPECT_EQ(f.value, 0);
  EXPECT_EQ(f.when["time"].asString(), "08:00:00");
  EXPECT_EQ(page->timeLabel->text().substr(11), "08:00:00");
  dev->clear();
  page->remoteplaybackState(102);
  ASSERT_TRUE(waitFor("playFile"));
  EXPECT_EQ(dev->named("playFile")[0].value, 1);
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_TRUE(page->isPlayEnd);
  EXPECT_EQ(statusText(), "Playback finished");
}

// A call screen rung over the playback (which plays on under the call) is in front when a file ends there: the
// page popped back to itself, which took the call away. The pages it pops back over are its own; the call stays in
// front and the playback moves on to its next file under it.
TEST_F(PlaybackPage, AFilesEndUnderACallLeavesTheCallInFront) {
  open(Kind::FileMode);
  ASSERT_TRUE(waitFor("repeated"));
  page->remoteplaybackSearchFileListInfoCallBack(
      parse(R"([{"time":"10:10:00","Type":"M"},{"time":"08:00:00","Type":"N"}])"));
  ASSERT_TRUE(waitFor("playFile"));
  auto call = std::make_shared<callover::CallOverPage>();
  nav->pushViewController(call, false);
  runUntilIdle();
  dev->clear();
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), call);
  EXPECT_EQ(page->selectedIndexPlayBack, 1u) << "on to the next file";
  call->expectIntact();
  callover::CallOverPage::hangUp();
}

TEST_F(PlaybackPage, SliderSeekSendsTheFrame) {
  open(Kind::FileMode);
  page->seekTo(static_cast<int>(37.9f));
  ASSERT_TRUE(waitFor("seekFrame"));
  EXPECT_EQ(dev->named("seekFrame")[0].value, 37);
}

TEST_F(PlaybackPage, ConnectionResults) {
  // Relay 50: the tile's text and a toast, then the home screen.
  open(Kind::Relay, true);
  page->ConnectMessageCallBackMath("", 1, 50);
  ASSERT_TRUE(waitFor("disconnect"));
  runUntilIdle();
  EXPECT_EQ(statusText(), NSLocalizedString("VTLconnectErr50"));
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // Classic 2 pops unless the application has been in the background.
  open(Kind::Accurate);
  page->enterBackGround = true;
  page->ConnectMessageCallBackMath("", 1, 2);
  runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  page->enterBackGround = false;
  page->ConnectMessageCallBackMath("", 1, 2);
  runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // An empty storage report shows the no-card alert.
  open(Kind::Accurate);
  page->nbrNetWorkHelpTextChatCallBack(1, 1048, Json::Value(Json::objectValue));
  runUntilIdle();
  ASSERT_TRUE(page->SDTipAlert);
  EXPECT_TRUE(tk::findByText(window(), "No storage card"));
  EXPECT_FALSE(page->haveSDCard);
}

// A relay-service device whose record carries no time point keeps accurate playback on connect: it has no
// file mode to fall back to.
TEST_F(PlaybackPage, RelayConnectKeepsAccuratePlayback) {
  open(Kind::Relay, true);
  page->ConnectMessageCallBackMath("", 1, 1);
  ASSERT_TRUE(waitFor("closeStream"));
  EXPECT_TRUE(page->isAccuratePlayback);
  EXPECT_TRUE(page->connectSuccess);
  EXPECT_EQ(dev->named("accurate").back().value, 1);
}

// Rows named by index after the list has changed are ignored instead of read past the end.
TEST_F(PlaybackPage, StaleIndexesAreIgnored) {
  open(Kind::Accurate);
  deliverClassicDay();
  dev->clear();
  page->playAlarmVideo(5);
  Json::Value path(Json::objectValue);
  path["row"] = 9;
  page->getNotification(path, false);
  path["row"] = -1;
  page->getNotification(path, false);
  runForMs(500);
  EXPECT_TRUE(dev->sent().empty());
  page->playAlarmVideo(0);
  ASSERT_TRUE(waitFor("seek"));
  EXPECT_EQ(parse(dev->named("seek")[0].data)["hour"].asInt(), 10);
  EXPECT_EQ(page->selectedIndexPlayBack, 1u);
}

TEST_F(PlaybackPage, LeavingStopsPlaybackAndGoesBackToLive) {
  open(Kind::Accurate);
  deliverClassicDay();
  dev->clear();
  page->BackClick();
  ASSERT_TRUE(waitFor("command", 3));
  std::vector<int> cmds;
  for (auto& c : dev->named("command")) cmds.push_back(c.value);
  EXPECT_EQ(cmds, (std::vector<int>{61, 50, 112}));
  runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // With the calendar shown, back only closes it.
  open(Kind::Accurate);
  page->hVCalendarView->show();
  dev->clear();
  page->BackClick();
  runUntilIdle();
  EXPECT_FALSE(page->hVCalendarView->isShow);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_TRUE(dev->named("command").empty());
}

}  // namespace

namespace {

TEST_F(PlaybackPage, LeftInFullScreenFromHomeItGivesTheHomeListItsNavigationBarBack) {
  open(Kind::FileMode, true);
  ASSERT_TRUE(page->btnFullScreen);
  page->connectStatus = 1;  // connected: full screen is offered
  page->playinFullScreen(page->btnFullScreen);
  runUntilIdle();
  ASSERT_TRUE(nav->isNavigationBarHidden());
  page->BackClick();
  page->remoteplaybackState(102);  // the device's end of playback completes the leave
  runUntilIdle();
  ASSERT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(PlaybackPage, Pictures) {
  open(Kind::Accurate);
  deliverClassicDay();
  page->remoteplaybackState(100);
  page->playBackvideoDataCallBackMath(kPlayerId, 101500);
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "playback_accurate"));

  open(Kind::FileMode);
  page->remoteplaybackSearchFileListInfoCallBack(
      parse(R"([{"time":"08:00:00","Type":"N","disk":"disk1","remoteChannel":"01"},
                {"time":"10:10:00","Type":"M","disk":"disk1","remoteChannel":"01"}])"));
  ASSERT_TRUE(waitFor("playFile"));
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "playback_file"));
}

}  // namespace

namespace {

TEST(PlaybackSpeed, CodesPerDeviceKind) {
  struct Case {
    float speed;
    int relay, classic;
    const char* name;
  } cases[] = {{0.25f, -4, -2, "0.25X"}, {0.5f, -2, -1, "0.5X"}, {1, 1, 0, "1X"},   {2, 2, 1, "2X"},
               {4, 4, 2, "4X"},          {8, 8, 3, "8X"},        {16, 16, 4, "16X"}};
  for (const auto& c : cases) {
    EXPECT_EQ(HVPlayBackViewController::relaySpeedCode(c.speed), c.relay) << c.speed;
    EXPECT_EQ(HVPlayBackViewController::classicSpeedCode(c.speed), c.classic) << c.speed;
  }
}

// The speed control is the relay-service page's: refused until frames come, then the chooser's pick goes to the
// device and the texts. A classic device told a speed gets the 1074 text.
TEST_F(PlaybackPage, ChosenSpeedGoesToTheDeviceAndTheTexts) {
  open(Kind::Relay);
  ASSERT_TRUE(page->speedPlaySettingView);
  page->speedPlayViewShowOrHide();  // nothing plays yet: refused
  EXPECT_FALSE(page->speedPlaySettingView->isShow);
  page->VTLGetDeviceVodProgressCallBack(101500);
  runUntilIdle();
  page->speedPlayViewShowOrHide();
  EXPECT_TRUE(page->speedPlaySettingView->isShow);
  page->speedPlaySettingView->tapIndex(0);
  ASSERT_TRUE(waitFor("vodSpeed"));
  EXPECT_EQ(dev->named("vodSpeed").back().value, -4);
  EXPECT_EQ(page->speedPlayLable->text(), "Speed: 0.25X");
  EXPECT_FALSE(page->speedPlaySettingView->isShow);
  EXPECT_FLOAT_EQ(page->playBackSpeed, 0.25f);
  page->hVSpeedPlaySettingViewClick(16);
  EXPECT_EQ(page->speedBtn->titleForState(UIControlStateNormal), "16X");
  EXPECT_EQ(page->speedPlayLable->text(), "Speed: 16X");

  dev->deviceIdCheck = 1;
  open(Kind::Accurate);
  EXPECT_FALSE(page->speedPlaySettingView);  // classic cameras show no speed control
  page->hVSpeedPlaySettingViewClick(0.25f);
  ASSERT_TRUE(waitFor("catPlayback"));
  EXPECT_EQ(dev->named("catPlayback")[0].value, -2);
  EXPECT_EQ(dev->named("catPlayback")[0].data, "1074");
}

TEST_F(PlaybackPage, SpeedChooserReportsByPosition) {
  struct Picks : HVSpeedPlaySettingViewClickDelegate {
    std::vector<float> got;
    void hVSpeedPlaySettingViewClick(float s) override { got.push_back(s); }
  };
  auto picks = std::make_shared<Picks>();
  auto v = HVSpeedPlaySettingView::initWithFrame(CGRectMake(0, 0, 375, 160), {"a", "b", "c", "d", "e", "f", "g"}, "d",
                                                 false);
  v->delegate = picks;
  window()->addSubview(v);
  EXPECT_NEAR(v->speedLabelArr[3]->textColor()->green, 201 / 255.0, 1e-9);
  EXPECT_NEAR(v->speedLabelArr[2]->textColor()->green, 84 / 255.0, 1e-9);
  v->tapIndex(0);
  v->tapIndex(6);
  v->tapIndex(7);
  EXPECT_EQ(picks->got, (std::vector<float>{0.25f, 16}));
  EXPECT_EQ(v->speed(), "g");
  v->isShow = true;
  v->cancelBtnClicked();
  EXPECT_FALSE(v->isShow);
  EXPECT_EQ(picks->got.size(), 2u);
}

}  // namespace

namespace {

TEST_F(PlaybackPage, AlarmButtonSwapsTheAxisForTheList) {
  open(Kind::Accurate);
  auto button = std::dynamic_pointer_cast<UIButton>(tk::findByTag(page->view(), 668));
  ASSERT_TRUE(button);
  page->toolbarBtnClick(button);  // no alarms yet: the alert, and the button stays as it was
  EXPECT_FALSE(button->isSelected());
  ASSERT_TRUE(page->SDTipAlert);
  page->SDTipAlert->hide();
  deliverClassicDay();
  EXPECT_TRUE(page->alarmTableview->isHidden());
  page->toolbarBtnClick(button);
  EXPECT_TRUE(button->isSelected());
  EXPECT_FALSE(page->alarmTableview->isHidden());
  EXPECT_TRUE(page->bgView->isHidden());
  page->toolbarBtnClick(button);
  EXPECT_FALSE(page->bgView->isHidden());
  EXPECT_TRUE(page->alarmTableview->isHidden());
}

TEST_F(PlaybackPage, LandscapeSliderSeeksWithinTheRecord) {
  open(Kind::Accurate);
  page->remoteplaybackSearchFileListInfoCallBack(parse(R"([
      {"date":"20240305","start":"095950","end":"100100","type":78,"file":"N01095950.mp4"}])"));
  ASSERT_TRUE(waitFor("play"));
  dev->clear();
  page->timeStr = "10:00:00";
  page->accurateLandSlider(50.7f);
  ASSERT_TRUE(waitFor("seek"));
  const Json::Value seek = parse(dev->named("seek")[0].data);
  EXPECT_EQ(seek["hour"].asInt(), 10);
  EXPECT_EQ(seek["minute"].asInt(), 0);
  EXPECT_EQ(seek["second"].asInt(), 40);
  EXPECT_EQ(page->timeStr, "10:00:40");
}

TEST_F(PlaybackPage, ListPageNotices) {
  open(Kind::Accurate);
  deliverClassicDay();
  page->remoteplaybackState(100);
  runUntilIdle();
  dev->clear();
  NSNotificationCenter::defaultCenter().postNotificationName("downloadStopIsAccuratePlayback");
  ASSERT_TRUE(waitFor("command"));
  EXPECT_EQ(dev->named("command")[0].value, 55);
  EXPECT_TRUE(page->playOrPauseBtn->isSelected());

  // Playing row 2 from the list: resumed, stopped, then a seek to its start.
  dev->clear();
  Json::Value path(Json::objectValue);
  path["row"] = 2;
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(path));
  ASSERT_TRUE(waitFor("seek"));
  EXPECT_EQ(parse(dev->named("seek")[0].data)["hour"].asInt(), 12);
  EXPECT_FALSE(page->playOrPauseBtn->isSelected());

  // The list page stopped playback: the page shows itself paused.
  Json::Value info(Json::objectValue);
  info["stopPlayBack"] = "1";
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(), info);
  EXPECT_TRUE(page->stopPlayBack);
  EXPECT_TRUE(page->playOrPauseBtn->isSelected());
}

}  // namespace

namespace {

// The file-mode date sheet: a later day is refused but shown, with playback stopped and the lists emptied;
// today is searched again.
TEST_F(PlaybackPage, DateSheetRefusesLaterDays) {
  open(Kind::FileMode);
  page->remoteplaybackSearchFileListInfoCallBack(parse(R"([{"time":"08:00:00","Type":"N"}])"));
  ASSERT_TRUE(waitFor("playFile"));
  dev->clear();
  page->dateChosen(NSDate().dateByAddingTimeInterval(2 * 86400));
  ASSERT_TRUE(waitFor("command"));
  EXPECT_EQ(dev->named("command")[0].value, 54);
  EXPECT_TRUE(page->noPlayBacklist);
  EXPECT_TRUE(page->playBackListArray.empty());
  EXPECT_TRUE(page->btnPause->isSelected());
  EXPECT_EQ(page->pauseImage->titleForState(UIControlStateNormal), "No video file");
  EXPECT_FALSE(page->pauseImage->isHidden());
  EXPECT_TRUE(dev->named("repeated").empty());
  page->dateChosen(NSDate());
  ASSERT_TRUE(waitFor("repeated"));
}

}  // namespace

namespace {

std::shared_ptr<UIView> viewWithIdentifier(const std::shared_ptr<UIView>& root, const std::string& id) {
  if (!root) return nullptr;
  if (root->accessibilityIdentifier() == id) return root;
  for (const auto& s : root->subviews())
    if (auto hit = viewWithIdentifier(s, id)) return hit;
  return nullptr;
}

// The month calendar, a day chosen on it, opens again on the next tap of the date title, inside the window.
TEST_F(PlaybackPage, TheCalendarOpensAgainAfterADayWasChosenOnIt) {
  open(Kind::Accurate);
  deliverClassicDay();
  auto calendar = page->hVCalendarView;
  const std::string key = markTodayRecorded();
  ASSERT_TRUE(runUntil([&] { return !page->dateList.empty(); }));
  long item = -1;
  for (long i = 0; i < 42 && item < 0; ++i)
    if (calendar->keyOfItem(i) == key) item = i;
  ASSERT_GE(item, 0);
  auto title = viewWithIdentifier(page->view(), "titleDateTap");
  ASSERT_TRUE(title);
  calendarOpensAgainAfterADay(title, calendar, item);
}

}  // namespace

namespace {

// A playback start that waits on the main loop (after the stop before it, or after a drag on the axis) while a
// page is pushed over the playback page, as a door-bell ring pushes its call page, which takes the channel's
// player on the device over. The start must not land in that player: nothing is sent while the page is covered
// nor when it is in front again (it restarts nothing by itself there); it waits paused, nothing buffering, and a
// press on its play sign or pause cover sends the start it held back.
TEST_F(PlaybackPage, AStartDueWhileAnotherPageCoversItWaitsForAResumePress) {
  const auto relayDay = [this] { deliverRelayDay(); };
  const auto twoFiles = [this] { deliverTwoFiles(); };
  const struct {
    const char* name;
    Kind kind;
    std::function<void()> before, due;
    const char* start;  // what the held start sends, and its hour or file index
    int value;
  } cases[] = {
      {"first file", Kind::FileMode, [&] { ASSERT_TRUE(waitFor("repeated")); }, twoFiles, "playFile", 0},
      {"next file", Kind::FileMode,
       [&] {
         twoFiles();
         ASSERT_TRUE(waitFor("playFile"));
         page->remoteplaybackState(100);
         runUntilIdle();
       },
       [&] { page->remoteplaybackState(102); }, "playFile", 1},
      {"day's first recording", Kind::Accurate, [&] { runUntil([&] { return dev->sent().size() >= 3; }); },
       [&] { page->remoteplaybackSearchFileListInfoCallBack(classicDay()); }, "play", 8},
      {"row of the file list", Kind::Accurate, [&] { deliverClassicDay(); },
       [&] {
         Json::Value path(Json::objectValue);
         path["row"] = 2;
         NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(path));
       },
       "seek", 12},
      {"alarm row", Kind::Accurate, [&] { deliverClassicDay(); }, [&] { page->playAlarmVideo(0); }, "seek", 10},
      {"drag on the axis", Kind::Accurate, [&] { deliverClassicDay(); },
       [&] {
         auto axis = page->timeAxisView;
         page->scrollViewWillBeginDragging(*axis);
         axis->setContentOffset(CGPointMake((axis->contentSize().width - axis->bounds().size.width) / 2, 0));
         page->scrollViewDidEndDraggingWillDecelerate(*axis, false);
       },
       "seek", 12},
      {"relay day", Kind::Relay, [&] { ASSERT_TRUE(waitFor("dateList")); }, relayDay, "vodOpen", 8},
      {"relay replay", Kind::Relay,
       [&] {
         relayDay();
         ASSERT_TRUE(waitFor("vodOpen"));
       },
       [&] { page->RePlayShowViewPlaybaackVideo(); }, "vodOpen", 8},
  };
  // What reached the device by now: the page's requests queued so far have all been sent.
  const auto starts = [this](const char* name) {
    EXPECT_TRUE(requestsSent());
    return dev->named(name);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openThenCue(c.kind, c.before, c.due);
    runForMs(50);
    nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call page
    runForMs(1500);
    EXPECT_TRUE(starts(c.start).empty()) << "the start landed in the covering page's player";
    nav->popViewControllerAnimated(false);
    runForMs(1500);
    EXPECT_TRUE(starts(c.start).empty()) << "the page started by itself back in front";
    EXPECT_NE(statusText(), NSLocalizedString("connectResultInfo_buffer"));

    std::shared_ptr<UIButton> resume = c.kind == Kind::FileMode ? page->pauseImage : page->playOrPauseBtn;
    if (!resume || resume->isHidden() || !resume->window()) {
      ADD_FAILURE() << "nothing to press to resume";
      continue;
    }
    dev->clear();
    tk::TouchInjector touch;
    touch.tap(resume);
    EXPECT_TRUE(waitFor(c.start));
    runUntilIdle();
    const auto sent = starts(c.start);
    if (sent.size() != 1u) {
      ADD_FAILURE() << sent.size() << " starts after the press";
      continue;
    }
    if (std::string(c.start) == "playFile")
      EXPECT_EQ(sent[0].value, c.value);
    else if (std::string(c.start) == "vodOpen")
      EXPECT_EQ(sent[0].when["hour"].asInt(), c.value);
    else
      EXPECT_EQ(parse(sent[0].data)["hour"].asInt(), c.value);
    EXPECT_EQ(statusText(), NSLocalizedString("connectResultInfo_buffer"));
  }
}

// Back tapped on the page's own button in the 200 ms pause before a start: the leave's stop is the last the
// device hears. The start went out after it and played on behind the leave.
TEST_F(PlaybackPage, ABackInThePauseBeforeAStartSendsNoStartAfterTheLeave) {
  const auto relayDay = [this] { deliverRelayDay(); };
  const struct {
    const char* name;
    Kind kind;
    std::function<void()> before, due;
    const char* start;
  } cases[] = {
      {"first file", Kind::FileMode, [&] { ASSERT_TRUE(waitFor("repeated")); }, [&] { deliverTwoFiles(); }, "playFile"},
      {"day's first recording", Kind::Accurate, [&] { runUntil([&] { return dev->sent().size() >= 3; }); },
       [&] { page->remoteplaybackSearchFileListInfoCallBack(classicDay()); }, "play"},
      {"alarm row", Kind::Accurate, [&] { deliverClassicDay(); }, [&] { page->playAlarmVideo(0); }, "seek"},
      {"relay day", Kind::Relay, [&] { ASSERT_TRUE(waitFor("dateList")); }, relayDay, "vodOpen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openThenCue(c.kind, c.before, c.due);
    runForMs(100);
    tapBack(*page, c.kind == Kind::Accurate);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(requestsSent());
    EXPECT_TRUE(page->isBack) << "the page's own button did not leave";
    EXPECT_TRUE(dev->named(c.start).empty()) << "a start went out after the leave";
  }
}

// A door-bell ring answered over the page connects its own device on the page's channel and its hang-up
// disconnects it. Back in front with its channel still carrying its device (its own file list, say), the page
// sends nothing again; with the channel lost it connects its device again a second later and, once connected,
// plays the file that was playing from its start, not before.
TEST_F(PlaybackPage, BackInFrontWithItsChannelLostItConnectsAgainAndPlaysItsFileAgain) {
  int connects = 0;
  HVPlayBackViewController::deviceConnector() = [&connects](const std::shared_ptr<DeviceInfoModel>&) { ++connects; };
  open(Kind::FileMode);
  ASSERT_TRUE(waitFor("repeated"));
  page->remoteplaybackSearchFileListInfoCallBack(
      parse(R"([{"time":"10:10:00","Type":"M"},{"time":"08:00:00","Type":"N"}])"));
  ASSERT_TRUE(waitFor("playFile"));
  const int playing = dev->named("playFile").back().value;
  page->remoteplaybackState(100);
  runUntilIdle();
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "channel lost" : "channel kept");
    dev->clear();
    nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call page
    runForMs(1500);
    dev->connected = !lost;
    nav->popViewControllerAnimated(false);
    runForMs(1500);
    EXPECT_EQ(connects, lost ? 1 : 0);
    EXPECT_TRUE(dev->named("playFile").empty());
  }
  EXPECT_EQ(statusText(), NSLocalizedString("connectResultInfo_buffer"));
  dev->connected = true;
  page->ConnectMessageCallBackMath("", 1, 1);
  ASSERT_TRUE(waitFor("playFile"));
  EXPECT_EQ(dev->named("playFile").back().value, playing);
  HVPlayBackViewController::deviceConnector() = nullptr;
}

// The same return over a lost channel on a file-mode day without recordings: connected again, the page has no
// file to play, so no first picture takes down the ring the connect put on the tile. The ring comes down with the
// connection's report, and the day's "No video file" cover stays.
TEST_F(PlaybackPage, BackInFrontOnADayWithoutRecordingsItsConnectRingComesDownOnceConnected) {
  HVPlayBackViewController::deviceConnector() = [this](const std::shared_ptr<DeviceInfoModel>&) {
    page->showView->changeStatusLabel(NSLocalizedString("video_connecting"));
  };
  open(Kind::FileMode);
  ASSERT_TRUE(waitFor("repeated"));
  page->remoteplaybackSearchFileListInfoCallBack(parse("[]"));
  runUntilIdle();
  ASSERT_TRUE(page->noPlayBacklist);
  nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call page
  runForMs(1500);
  dev->connected = false;
  nav->popViewControllerAnimated(false);
  runForMs(1500);
  ASSERT_TRUE(page->showView->existLSProgressHUDOnView()) << "the page did not connect again";
  dev->connected = true;
  page->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_FALSE(page->showView->existLSProgressHUDOnView());
  EXPECT_EQ(statusText(), "");
  EXPECT_TRUE(page->pauseImage && !page->pauseImage->isHidden());
  EXPECT_TRUE(dev->named("playFile").empty());
  HVPlayBackViewController::deviceConnector() = nullptr;
}

// The window takes no touch while the page connects its device, until the connection's report. A page covered
// (a ring's call page) or left before the report gives the touches back: otherwise the page over it, or the home
// list after it, would take no touch again.
TEST_F(PlaybackPage, APageCoveredOrLeftWhileItConnectsGivesTheWindowItsTouchesBack) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "left" : "covered");
    open(Kind::FileMode);
    page->connetDevice();  // as a resume press or the page's return over a lost channel does
    ASSERT_FALSE(window()->isUserInteractionEnabled());
    if (leave)
      nav->popViewControllerAnimated(false);
    else
      nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    EXPECT_TRUE(window()->isUserInteractionEnabled());
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

// The page's own recorded-file list lies over it while its playback goes on: a day chosen on the list's calendar
// still starts playing under it.
TEST_F(PlaybackPage, AStartDueUnderItsOwnFileListIsSent) {
  open(Kind::Relay);
  ASSERT_TRUE(waitFor("dateList"));
  deliverRelayDay();
  ASSERT_TRUE(waitFor("vodOpen"));
  page->playListNavItemClick();
  runUntilIdle();
  ASSERT_EQ(nav->topViewController(), page->hVPlayListControllerViewController);
  dev->clear();
  deliverRelayDay();
  EXPECT_TRUE(waitFor("vodOpen"));
}

}  // namespace

namespace {

// The date sheet lies on the window over the page. A page pushed over it (a ring's call page, after the shell
// has cleared the window of what lay over the pages) takes the sheet down: left presented and unseen, it kept every
// later sheet from showing, and the page was named by its sheet for good.
TEST_F(PlaybackPage, APagePushedOverItTakesItsDateSheetDown) {
  for (const bool windowCleared : {false, true}) {
    SCOPED_TRACE(windowCleared ? "the window cleared for a call first" : "a page pushed over");
    open(Kind::FileMode);
    page->selectDate();
    runForMs(1000);
    const std::shared_ptr<DateSelectionSheet> sheet = page->dateSelectionVC;
    ASSERT_TRUE(sheet && sheet->presentingViewController());
    ASSERT_EQ(sheet->view()->superview(), window());
    if (windowCleared) sheet->view()->removeFromSuperview();
    nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call page
    runUntilIdle();
    EXPECT_FALSE(sheet->presentingViewController());
    EXPECT_FALSE(sheet->view()->superview()) << "the sheet lies over the call page";
    nav->popViewControllerAnimated(false);
    runForMs(1000);
    page->selectDate();
    runForMs(1000);
    ASSERT_NE(page->dateSelectionVC, sheet);
    EXPECT_TRUE(page->dateSelectionVC->presentingViewController());
    EXPECT_EQ(page->dateSelectionVC->view()->superview(), window()) << "a new sheet shows";
    page->dateSelectionVC->cancel();
    runForMs(1000);
  }
}

}  // namespace
