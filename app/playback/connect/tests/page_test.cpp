// The camera playback page against a recording device: the first start of each mode, pause, resume and seek
// commands, the state reports and the next file, the list's "playindex", the no-card answer, speed, and leaving
// from the live page and from home (with the bounded wait for the device).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "app/devices/tests/call_over_page.h"
#include "app/devices/tests/recording_device.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/playback/connect/tests/banner_phones.h"
#include "app/playback/tests/page_rig.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/TwinkleView.h"
#include "app/video/tests/capture_popup_checks.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/picker.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/legibility.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using playback_rig::parse;

Json::Value accurateDay() {
  return parse(R"([
    {"date":"20240305","start":"080000","end":"090000","type":78,"file":"N01080000.mp4","disk":"/progs/rec/00/"},
    {"date":"20240305","start":"101000","end":"103000","type":77,"file":"M01101000.mp4","disk":"/progs/rec/00/"},
    {"date":"20240305","start":"120000","end":"130000","type":78,"file":"N01120000.mp4","disk":"/progs/rec/00/"}])");
}

IPCItems fileDay() {
  IPCItems items;
  for (const char* e : {"AVN01100000", "AVN01080000", "AVN01120000", "AVN01140000"}) {
    auto item = IPCStorageItem::initWithString(e);
    item->resetIPCStreamDownloadPath(2024, 3, 5);
    items.push_back(item);
  }
  return items;
}

// The recording device that also notes, each time the page has the facade fit its picture views to the tile, the
// size of the playback picture view they are fitted to.
class FittingIPCDevice : public RecordingIPCDevice {
 public:
  void setGlViewFrame(int) override {
    auto v = playbackView.lock();
    fitted.push_back(v ? v->frame().size : CGSizeZero);
  }
  std::vector<CGSize> fitted;  // main thread
};

class CameraPage : public playback_rig::PageTest {
 protected:
  CameraPage() {
    startPageTest(app);
    IPCPlaybackDevice::override() = dev;
    // The page borrows the manager's tile for its channel: each test sets the tiles it wants.
    savedTiles = manager()->videosArray;
    manager()->videosArray.clear();
  }
  ~CameraPage() override {
    endPageTest(page, nav);
    IPCPlaybackDevice::override().reset();
    HVIPCPlayBackViewController::deviceConnector() = nullptr;
    AppDelegate::setShared(nullptr);
    manager()->videosArray = savedTiles;
  }
  static std::shared_ptr<QLKAllConnectViewController> manager() {
    return QLKAllConnectViewController::shareAllVideoManageVC();
  }
  std::vector<std::shared_ptr<HVVideoView>> savedTiles;

  // The full-screen tool pressed and the interface turned with it, settled for `ms`: the page in landscape.
  void toFullScreen(int ms) {
    page->toolbarBtnClick(std::dynamic_pointer_cast<UIButton>(page->middleBarView->viewWithTag(670)));
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
    runForMs(ms);
    ASSERT_TRUE(page->isLandscape);
  }
  void open(bool accurate, bool fromHome = false, bool haveCard = true) {
    Json::Value model(Json::objectValue);
    model["deviceGuid"] = "IPC0001";
    model["deviceName"] = "Porch";
    model["constyle"] = "1";
    model["timePoint"] = accurate ? "1" : "0";
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = "IPC0001";
    p["deviceModel"] = model;
    p["isFromHome"] = fromHome;
    p["selectLocalChannel"] = fromHome ? 1 : 2;
    p["haveSDCard"] = haveCard;
    page = HVIPCPlayBackViewController::make(p);
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  bool waitFor(const std::string& name, size_t count = 1) {
    return foundation().runUntil([&] { return dev->named(name).size() >= count; });
  }
  bool waitCat(int type, size_t count = 1) {
    return foundation().runUntil([&] {
      size_t n = 0;
      for (auto& c : dev->named("cat"))
        if (c.type == type) ++n;
      return n >= count;
    });
  }
  // Waits in real time, the main loop's clock standing still, until the page's requests queued so far have all
  // been sent: a wait that let the clock run would let a bound the page keeps meanwhile pass too.
  bool requestsSent() {
    auto sent = std::make_shared<std::promise<void>>();
    auto done = sent->get_future();
    dispatch_async(IPCPlaybackDevice::requestQueue(), [sent] { sent->set_value(); });
    return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  }
  std::vector<int> catTypes() {
    std::vector<int> out;
    for (auto& c : dev->named("cat")) out.push_back(c.type);
    return out;
  }
  void deliverAccurate() {
    page->getVideos(accurateDay(), {});
    ASSERT_TRUE(waitFor("play"));
    page->remoteplaybackState(100);
    runUntilIdle();
  }
  void deliverFiles() {
    page->getVideos(Json::Value(), fileDay());
    ASSERT_TRUE(waitFor("play"));
    page->remoteplaybackState(100);
    runUntilIdle();
  }
  bool onScreen(const std::string& text) { return tk::findByText(window(), text) != nullptr; }

  std::shared_ptr<FittingIPCDevice> dev = std::make_shared<FittingIPCDevice>();
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVIPCPlayBackViewController> page;
};

TEST_F(CameraPage, OpeningAsksThroughTheManagerAndStartsTheFirstRecording) {
  open(true);
  ASSERT_TRUE(waitCat(1072));
  ASSERT_TRUE(waitCat(1073));
  ASSERT_TRUE(waitFor("operation"));
  EXPECT_EQ(dev->named("operation")[0].type, 1001);
  EXPECT_EQ(dev->named("operation")[0].channel, 2);
  EXPECT_TRUE(page->isAccuratePlayback);

  // The month reply marks the calendar only.
  page->getVideos(parse(R"(["20240304","20240305","remoteRecordDate"])"), {});
  runUntilIdle();
  EXPECT_EQ(page->dateList, (std::vector<std::string>{"20240304", "20240305"}));
  EXPECT_TRUE(page->playBackListArray.empty());

  page->getVideos(accurateDay(), {});
  runForMs(150);
  EXPECT_TRUE(dev->named("play").empty());  // the start waits 200 ms
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(dev->named("play")[0].text,
            R"({"chn":0,"day":5,"hour":8,"method":"remotePlay","minute":0,"month":3,"second":0,"year":2024})");
  EXPECT_EQ(dev->holder(dev->playback).get(), page.get());
  ASSERT_EQ(page->playBackAlarmListArray.size(), 1u);
  EXPECT_EQ(page->playBackAlarmListArray[0]["isRead"].asString(), "0");
  EXPECT_EQ(page->timeAccuratePlaybackLable->text(), "08:00:00");

  // A tap on the alarm row moves playback there.
  dev->clear();
  page->remoteplaybackState(100);
  runUntilIdle();
  page->tableViewDidSelectRowAtIndexPath(*page->alarmTableview, NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(parse(dev->named("play")[0].text)["method"].asString(), "remoteSeek");
  EXPECT_EQ(parse(dev->named("play")[0].text)["hour"].asInt(), 10);
  EXPECT_EQ(page->selectedIndexPlayBack, 1);
  EXPECT_EQ(page->playBackAlarmListArray[0]["isRead"].asString(), "1");
}

// Numbers past a signed 64-bit value in a record's start or type are no time and no alarm: the entry is left out
// or kept as a plain recording, and the page goes on with the others.
TEST_F(CameraPage, RecordsWithHugeNumbersAreLeftOutOrKeptAsPlainRecordings) {
  open(true);
  ASSERT_TRUE(waitCat(1073));
  page->getVideos(parse(R"([
    {"date":"20240305","start":18446744073709551615,"end":"090000","type":78,"file":"N01080000.mp4"},
    {"date":"20240305","start":"101000","end":"103000","type":18446744073709551615,"file":"M01101000.mp4"},
    {"date":1e19,"start":"110000","end":"113000","type":77,"file":"M01110000.mp4"},
    {"date":"20240305","start":"120000","end":"130000","type":1e19,"file":"N01120000.mp4"}])"),
                  {});
  ASSERT_TRUE(waitFor("play"));
  ASSERT_EQ(page->playBackListArray.size(), 2u);
  EXPECT_EQ(page->playBackListArray[0]["start"].asString(), "101000");
  EXPECT_TRUE(page->playBackAlarmListArray.empty());
  EXPECT_EQ(page->timeAccuratePlaybackLable->text(), "10:10:00");
  // A row far outside an int is no row: the page plays the first, as for a row left out.
  page->remoteplaybackState(100);
  dev->clear();
  page->getNotification(parse(R"({"row":-9223372036854775808,"section":0})"), false);
  EXPECT_EQ(page->selectIndex, 0);
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(parse(dev->named("play")[0].text)["hour"].asInt(), 10);
}

// A call screen rung over the playback (channel 2 plays on under the call on channel 1) is in front when a file
// ends there: the page popped back to itself, which took the call away. The pages it pops back over are its own;
// the call stays in front and the playback moves on to its next file under it.
TEST_F(CameraPage, AFilesEndUnderACallLeavesTheCallInFront) {
  open(false);
  ASSERT_TRUE(waitCat(1031));
  deliverFiles();
  auto call = std::make_shared<callover::CallOverPage>();
  nav->pushViewController(call, false);
  runUntilIdle();
  dev->clear();
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), call);
  EXPECT_EQ(page->selectedIndexPlayBack, 1) << "on to the next file";
  call->expectIntact();
  callover::CallOverPage::hangUp();
}

TEST_F(CameraPage, FileModePlaysInTimeOrderAndGoesOnToTheNextFile) {
  open(false);
  ASSERT_TRUE(waitCat(1031));
  deliverFiles();
  EXPECT_EQ(dev->named("play")[0].text, "/progs/rec/00/20240305/N01080000.mp4");
  dev->clear();
  page->remoteplaybackState(102);
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(dev->named("play")[0].text, "/progs/rec/00/20240305/N01100000.mp4");
  EXPECT_EQ(page->selectedIndexPlayBack, 1);

  // "playindex" row 3: stop first, index left at 2, and the end report plays entry 3.
  dev->clear();
  Json::Value path(Json::objectValue);
  path["row"] = 3;
  path["section"] = 0;
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(path));
  ASSERT_TRUE(waitCat(1027));
  EXPECT_EQ(page->selectedIndexPlayBack, 2);
  EXPECT_TRUE(dev->named("play").empty());
  page->remoteplaybackState(102);
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(dev->named("play")[0].text, "/progs/rec/00/20240305/N01140000.mp4");

  // After the last file the day is finished and pauses are refused.
  page->remoteplaybackState(100);
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_TRUE(page->isPlayingEnd);
  EXPECT_FALSE(page->isPlaying);
  EXPECT_TRUE(page->btnPause->isSelected());
  EXPECT_EQ(page->statusText, "Playback finished");
}

TEST_F(CameraPage, DayChoiceSearchesThroughTheManager) {
  open(true);
  deliverAccurate();
  page->getVideos(parse(R"(["20240304","20240305","remoteRecordDate"])"), {});
  runUntilIdle();
  dev->clear();
  page->selectDay("2024-03-06");  // no recordings that day: nothing goes out
  page->selectDay("2024-03-04");
  ASSERT_TRUE(waitCat(1072));
  EXPECT_EQ(catTypes(), (std::vector<int>{1074, 1072}));
  EXPECT_EQ(dev->named("cat")[0].value, 0);
  EXPECT_EQ(dev->named("cat")[1].value, 20240304);
  page->datePickerBtnClick("2024-02");
  ASSERT_TRUE(waitCat(1073));
  EXPECT_EQ(dev->named("cat").back().value, 20240201);

  // File mode: a past day from the sheet stops the old day first; its end report is not the day's end.
  open(false);
  deliverFiles();
  dev->clear();
  page->dateChosen(NSDate(NSDate().timeIntervalSince1970() - 86400));
  ASSERT_TRUE(waitCat(1031));
  EXPECT_EQ(catTypes(), (std::vector<int>{1027, 1031}));
  EXPECT_TRUE(page->changeDate);
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_FALSE(page->changeDate);
  EXPECT_FALSE(page->isPlayingEnd);
  // A day after today is refused.
  dev->clear();
  page->dateChosen(NSDate(NSDate().timeIntervalSince1970() + 2 * 86400));
  page->playBackVideoEndClick();  // an end marker: requests go out in order
  ASSERT_TRUE(waitCat(1027, 2));
  EXPECT_EQ(catTypes(), (std::vector<int>{1027, 1027}));
  EXPECT_TRUE(page->noPlayBacklist);
}

// A calendar day chosen while a recording plays stops it, and the stop's end report starts the day's first
// recording. A recording that had already run out leaves nothing to stop: no end report came, and the page stood
// behind "Buffering…" for good (explorer seed 10802: the day chosen again after the 00:05:00 recording ended).
// It starts the first recording itself then, and a stop whose end report never comes is waited on for a bound.
TEST_F(CameraPage, ADayChosenAfterTheRecordingRanOutOrWhoseStopIsNeverReportedStillStartsItsFirstRecording) {
  const auto chooseDay = [&] {
    page->getVideos(parse(R"(["20240305","remoteRecordDate"])"), {});
    runUntilIdle();
    dev->clear();
    page->selectDay("2024-03-05");
    page->getVideos(accurateDay(), {});
    runUntilIdle();
  };
  open(true);
  deliverAccurate();
  page->remoteplaybackState(102);  // the 08:00 recording ran out, the day goes on
  runUntilIdle();
  ASSERT_TRUE(page->isPlayEnd);
  chooseDay();
  ASSERT_TRUE(waitFor("play"));
  const auto types = catTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), 1027), 0) << "nothing plays that a stop would end";
  EXPECT_FALSE(page->isAccurateDatePicker);

  // Playing: the stop goes out and its report is waited on, but not for good.
  page->remoteplaybackState(100);
  page->playBackvideoDataCallBackMath(0, 80005);
  runUntilIdle();
  ASSERT_FALSE(page->isPlayEnd);
  chooseDay();
  ASSERT_TRUE(requestsSent());
  const auto stops = catTypes();
  ASSERT_EQ(std::count(stops.begin(), stops.end(), 1027), 1);
  runForMs(HVIPCPlayBackViewController::kStopReportBoundMs - 500);
  EXPECT_TRUE(dev->named("play").empty()) << "the end report is waited for";
  ASSERT_TRUE(waitFor("play"));
  EXPECT_FALSE(page->isAccurateDatePicker);
}

TEST_F(CameraPage, RetryTapTellsThereIsNoFileOrStartsTheDayAgain) {
  open(true);
  ASSERT_TRUE(waitCat(1073));
  page->getVideos(Json::Value(Json::arrayValue), {});
  runUntilIdle();
  ASSERT_TRUE(page->noPlayBacklist);
  runForMs(10000);  // the empty day's own toast is gone
  ASSERT_FALSE(onScreen("No video file"));
  tk::TouchInjector touch;
  touch.tap(page->showView->convertPointToView(CGPointMake(20, 20), nullptr));  // the video, off its buttons
  EXPECT_TRUE(onScreen("No video file"));

  page->noPlayBacklist = false;
  page->getVideos(accurateDay(), {});
  ASSERT_TRUE(waitFor("play"));
  page->remoteplaybackState(100);
  page->timeStr = "12:30:00";
  dev->clear();
  page->RePlayShowViewPlaybaackVideo();
  EXPECT_EQ(page->timeStr, "08:00:00");
  EXPECT_TRUE(page->isLastVideFile);
  EXPECT_EQ(page->statusText, "Buffering…");
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(parse(dev->named("play")[0].text)["hour"].asInt(), 8);
}

TEST_F(CameraPage, WithoutANetworkTheToastComesTwoSecondsLater) {
  NSUserDefaults::standardUserDefaults().setBool(false, "netCon");
  open(true);
  runForMs(1900);
  EXPECT_FALSE(onScreen("No network: the video cannot be played"));
  runForMs(200);
  EXPECT_TRUE(onScreen("No network: the video cannot be played"));
}

// File mode reaches the recorded-file list through a bar button: at once from the live page, with the channel
// when the page connected it itself.
TEST_F(CameraPage, FileModeListButtonSitsInTheNavigationBar) {
  auto listButton = [&] {
    auto item = page->navigationItem().rightBarButtonItem();
    return item ? item->customView : nullptr;
  };
  open(false);
  ASSERT_TRUE(listButton());
  EXPECT_EQ(listButton()->accessibilityIdentifier(), "playListBtn");
  EXPECT_EQ(listButton()->frame().size, CGSizeMake(30, 30));
  open(false, true);
  EXPECT_FALSE(listButton());
  page->handleConnectResult(1);
  ASSERT_TRUE(listButton());
  // Made after the push, the button still shows in the bar and opens the list.
  runUntilIdle();
  EXPECT_EQ(listButton()->superview(), nav->navigationBar());
  deliverFiles();
  tk::TouchInjector().tap(listButton());
  runUntilIdle();
  EXPECT_EQ(nav->topViewController().get(), page->hVPlayListControllerViewController.get());
  EXPECT_TRUE(page->isPushToPlayListController);
}

// The file-mode tool bar is pictures (its landscape tools are the column's); pause shows play while paused.
TEST_F(CameraPage, FileModeToolsArePictures) {
  open(false);
  const struct {
    std::shared_ptr<UIButton> button;
    const char* normal;
    const char* selected;
  } tools[] = {{page->btnTalk, "playback_voice_close", "playback_voice_open"},
               {page->btnCapture, "playBack_capImage", "playBack_capImage"},
               {page->btnPause, "playBack_playing", "playBack_stop"},
               {page->btnRecVideo, "playback_video", "playback_video_selected"},
               {page->btnFullScreen, "playback_lanchScreen", "playback_lanchScreen"}};
  for (const auto& t : tools) {
    SCOPED_TRACE(t.normal);
    ASSERT_TRUE(t.button && t.button->imageForState(UIControlStateNormal));
    EXPECT_EQ(t.button->imageForState(UIControlStateNormal)->name, t.normal);
    EXPECT_EQ(t.button->imageForState(UIControlStateSelected)->name, t.selected);
    EXPECT_TRUE(t.button->titleForState(UIControlStateNormal).empty());
    EXPECT_TRUE(t.button->titleForState(UIControlStateSelected).empty());
  }
}

// The close control closes the page, except after playback ended, when it only takes the HUD away.
TEST_F(CameraPage, CloseControlLeavesUnlessPlaybackEnded) {
  open(true);
  page->isPlayEnd = true;
  ProgressHUD::show("Waiting for the camera");
  runUntilIdle();
  ASSERT_TRUE(onScreen("Waiting for the camera"));
  page->closeBackVideo();
  runForMs(1000);
  EXPECT_EQ(nav->topViewController().get(), page.get());
  EXPECT_FALSE(onScreen("Waiting for the camera"));
  page->isPlayEnd = false;
  page->closeBackVideo();
  runUntilIdle();
  EXPECT_NE(nav->topViewController().get(), page.get());
}

TEST_F(CameraPage, PauseResumeAndSeekCommands) {
  open(false);
  deliverFiles();
  dev->clear();
  page->fastForward(12.7);
  ASSERT_TRUE(waitCat(1030));
  EXPECT_EQ(dev->named("cat")[0].value, 12);

  dev->clear();
  page->pausePlay();
  ASSERT_TRUE(waitCat(1028));
  EXPECT_TRUE(page->btnPause->isSelected());
  EXPECT_FALSE(page->pauseImage->isHidden());
  // A seek while paused seeks, then resumes.
  page->sliderPlay->maximumValue = 100;
  page->sliderPlay->setValue(40);
  page->touchUpSlider();
  ASSERT_TRUE(waitCat(1029));
  EXPECT_EQ(catTypes(), (std::vector<int>{1028, 1030, 1029}));
  EXPECT_EQ(dev->named("cat")[1].value, 40);
  EXPECT_FALSE(page->btnPause->isSelected());
}

// The continue button's title lies on the video: in its own colour and size, on a backing of its own that keeps
// it readable over the brightest picture.
TEST_F(CameraPage, TheContinueTitleReadsOverAWhitePicture) {
  open(false);
  deliverFiles();
  page->pausePlay();
  ASSERT_TRUE(waitCat(1028));
  ASSERT_FALSE(page->pauseImage->isHidden());
  auto white = std::make_shared<UIView>(page->showView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  page->showView->insertSubviewBelowSubview(white, page->pauseImage);
  const auto shot = tv::renderView(window());
  const auto title = page->pauseImage->titleLabel();
  EXPECT_EQ(title->text(), NSLocalizedString("goon_playing"));
  const tk::Rgb colour = tk::rgbOf(*title->textColor());
  EXPECT_NEAR(colour.r, 33, 0.5);
  EXPECT_NEAR(colour.g, 201, 0.5);
  EXPECT_NEAR(colour.b, 184, 0.5);
  EXPECT_EQ(title->font()->pointSize, 12);
  EXPECT_GE(tk::textContrast(*shot, title, window()), 4.5);
}

// A day without recordings shows the pause cover ("No video file" under its play sign); a playback error then
// puts the tile's own text up in the tile's middle too: the cover stands above that text, so neither draws over
// the other nor takes its taps.
TEST_F(CameraPage, ThePauseCoverStandsAboveTheTilesText) {
  open(false);
  page->getVideos(Json::Value(), {});
  runUntilIdle();
  auto cover = page->pauseImage;
  ASSERT_FALSE(cover->isHidden());
  EXPECT_EQ(cover->titleForState(UIControlStateNormal), NSLocalizedString("playback_nofile"));
  page->remoteplaybackState(103);
  runUntilIdle();
  auto label = page->showView->connectInfoLabel();
  ASSERT_FALSE(cover->isHidden());
  ASSERT_FALSE(label->isHidden());
  EXPECT_EQ(label->text(), NSLocalizedString("playbackerror"));
  coverStandsAboveText(cover, label, page->showView);
}

// A seek or a new speed puts "Buffering…" in the tile's middle while playback waits for its picture, and a tap
// on the video brings the play/pause button up there too: the button stands above the text, upright and turned,
// so its picture never lies over the words nor its taps over the tile's.
TEST_F(CameraPage, ThePlayOrPauseButtonStandsAboveBuffering) {
  open(true);
  deliverAccurate();
  auto button = page->playOrPauseBtn;
  const auto clearOfTheText = [&](const char* when) {
    ASSERT_FALSE(button->isHidden()) << when;
    auto words = tk::findByText(window(), "Buffering…");
    ASSERT_TRUE(words) << when;
    const CGRect b = button->convertRectToView(button->bounds(), nullptr);
    const CGRect t = words->convertRectToView(words->bounds(), nullptr);
    const CGRect tile = page->showView->convertRectToView(page->showView->bounds(), nullptr);
    const bool apart = CGRectGetMaxY(b) <= t.origin.y || CGRectGetMaxY(t) <= b.origin.y ||
                       CGRectGetMaxX(b) <= t.origin.x || CGRectGetMaxX(t) <= b.origin.x;
    EXPECT_TRUE(apart) << when << ": the button lies over the tile's text";
    EXPECT_GE(b.origin.y, tile.origin.y) << when;
    EXPECT_NEAR(b.origin.x + b.size.width / 2, tile.origin.x + tile.size.width / 2, 0.5) << when;
  };
  page->setStatus("connectResultInfo_buffer");
  runUntilIdle();
  ASSERT_TRUE(button->isHidden());
  tk::TouchInjector touch;
  touch.tap(page->showView->convertPointToView(CGPointMake(20, 20), nullptr));  // the video, off the text
  runUntilIdle();
  clearOfTheText("upright");
  touch.tap(page->showView->convertPointToView(CGPointMake(20, 20), nullptr));  // upright it stays until tapped
  runUntilIdle();
  ASSERT_TRUE(button->isHidden());
  // Turned to landscape, where the tile fills the screen and is laid out anew.
  page->toolbarBtnClick(std::dynamic_pointer_cast<UIButton>(page->middleBarView->viewWithTag(670)));
  runUntilIdle();
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(4000);
  ASSERT_TRUE(page->isLandscape);
  ASSERT_TRUE(button->isHidden());
  {  // as a person would, on the words themselves
    auto words = tk::findByText(window(), "Buffering…");
    ASSERT_TRUE(words);
    const CGRect t = words->convertRectToView(words->bounds(), nullptr);
    touch.tap(CGPointMake(t.origin.x + t.size.width / 2, t.origin.y + t.size.height / 2));
  }
  runUntilIdle();
  clearOfTheText("turned");
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runForMs(1000);
}

TEST_F(CameraPage, NoCardAnswerStopsAndLocksTheDayControls) {
  open(true);
  deliverAccurate();
  dev->clear();
  Json::Value reply(Json::objectValue);
  reply["data"]["nTotalSize"] = "2048";
  page->turnNetWorkHelpTextChatCallBack(2, 1001, reply);
  runUntilIdle();
  EXPECT_TRUE(page->haveSDCard);

  reply["data"]["nTotalSize"] = 0;
  page->turnNetWorkHelpTextChatCallBack(2, 1001, reply);
  ASSERT_TRUE(waitCat(1027));
  EXPECT_EQ(catTypes(), std::vector<int>{1027});  // the card answer alone sent nothing
  EXPECT_FALSE(page->haveSDCard);
  ASSERT_TRUE(page->SDTipAlert);
  EXPECT_EQ(page->SDTipAlert->tag(), 103);
  EXPECT_TRUE(onScreen("No storage card"));
  EXPECT_TRUE(page->playOrPauseBtn->isSelected());
  EXPECT_FALSE(page->timeAxisView->isUserInteractionEnabled());
  EXPECT_FALSE(page->toolView->isUserInteractionEnabled());
  EXPECT_TRUE(page->noPlayBacklist);
}

TEST_F(CameraPage, SpeedSendsItsLogarithmAndToastsIt) {
  EXPECT_EQ(HVIPCPlayBackViewController::speedCode(0.25f), -2);
  EXPECT_EQ(HVIPCPlayBackViewController::speedCode(1), 0);
  EXPECT_EQ(HVIPCPlayBackViewController::speedCode(16), 4);
  EXPECT_EQ(HVIPCPlayBackViewController::speedToastValue(2), "2");
  open(true);
  deliverAccurate();
  dev->clear();
  page->hVSpeedPlaySettingViewClick(0.5f);
  ASSERT_TRUE(waitCat(1074));
  EXPECT_EQ(dev->named("cat")[0].value, -1);
  runUntilIdle();
  EXPECT_TRUE(onScreen("Playback speed changed to 0.50X"));
  EXPECT_EQ(page->speedPlayLable->text(), "Speed: 0.5X");
  // The slowest speed has the longest text: it ends before the triangle that opens the chooser.
  page->hVSpeedPlaySettingViewClick(0.25f);
  runUntilIdle();
  ASSERT_EQ(page->speedPlayLable->text(), "Speed: 0.25X");
  const CGRect label = page->speedPlayLable->frame();
  const double textEnd = label.origin.x + page->speedPlayLable->sizeThatFits(label.size).width;
  EXPECT_LE(textEnd, page->speedPlayBtn->frame().origin.x + 1e-9);
}

TEST_F(CameraPage, SnapshotIsAskedOnlyWhilePlayingAndWrittenUnderTheUsersDayFolder) {
  auto& defaults = NSUserDefaults::standardUserDefaults();
  open(false);
  page->capture(page->btnCapture);  // nothing plays yet
  deliverFiles();
  page->pausePlay();
  page->capture(page->btnCapture);  // paused
  page->pausePlay();
  runUntilIdle();
  EXPECT_TRUE(dev->named("remoteOperation").empty());
  // Without photo-library access the permission alert comes and no picture is asked for.
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  page->capture(page->btnCapture);
  runUntilIdle();
  EXPECT_TRUE(dev->named("remoteOperation").empty());
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("openAlbum")));
  tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  page->capture(page->btnCapture);
  ASSERT_TRUE(waitFor("remoteOperation"));
  EXPECT_EQ(dev->named("remoteOperation")[0].type, 1);
  EXPECT_EQ(dev->named("remoteOperation")[0].value, -1);
  EXPECT_EQ(dev->capture.lock().get(), page.get());

  std::vector<uint8_t> rgba(16 * 12 * 4, 200);
  const auto picture = UIImage::imageWithRGBA(rgba.data(), 16, 12, 16 * 4);
  namespace fs = std::filesystem;
  const std::string root = tv::sandbox::documents();
  auto jpegsUnder = [&](const std::string& dir) {
    size_t n = 0;
    std::error_code ec;
    if (fs::exists(dir, ec))
      for (const auto& e : fs::recursive_directory_iterator(dir, ec)) n += e.path().extension() == ".jpg";
    return n;
  };
  // A user id that would leave the documents folder writes nothing; a plain one writes one picture of the day.
  for (const auto& [user, written] : {std::pair{"../up", 0u}, std::pair{"", 0u}, std::pair{"u42", 1u}}) {
    defaults.setObject(Json::Value(user), "userId");
    page->captureImageCallBack(picture);
    runUntilIdle();
    EXPECT_EQ(jpegsUnder(root), written) << user;
  }
  // The shutter sounds with the picture.
  ASSERT_TRUE(page->play_);
  EXPECT_TRUE(page->play_->isPlaying());
  const std::string day = HVIPCPlayBackViewController::captureFolder("u42", NSDate().timeIntervalSince1970());
  EXPECT_EQ(day.rfind(root + "/u42/PELLIX_Capture/", 0), 0u) << day;
  EXPECT_EQ(jpegsUnder(day), 1u);
  // The pop-up shows the picture at the bottom of the video and goes 3 s later.
  ASSERT_TRUE(page->captureShareView);
  EXPECT_EQ(page->captureShareView->superview(), page->showView->overlayView());
  EXPECT_EQ(page->saveImage, picture);
  runForMs(3100);
  EXPECT_FALSE(page->captureShareView);
}

TEST_F(CameraPage, RecordingsAreKeptOverFourSecondsAndShareHidesAtTheLimits) {
  EXPECT_FALSE(HVIPCPlayBackViewController::keepRecording(4.0));
  EXPECT_TRUE(HVIPCPlayBackViewController::keepRecording(4.1));
  const uint64_t mib = 1024 * 1024;
  EXPECT_FALSE(HVIPCPlayBackViewController::hideShareButton(mib * 249 / 10, 299, true));
  EXPECT_TRUE(HVIPCPlayBackViewController::hideShareButton(25 * mib, 10, true));
  EXPECT_TRUE(HVIPCPlayBackViewController::hideShareButton(mib, 300, true));
  EXPECT_TRUE(HVIPCPlayBackViewController::hideShareButton(mib, 10, false));
}

TEST_F(CameraPage, ATakeOfFourSecondsIsDeletedAndALongerOneKept) {
  open(false);
  deliverFiles();
  const std::string dir = NSTemporaryDirectory();
  for (const auto& [ms, kept] : {std::pair{4000, false}, std::pair{4100, true}}) {
    const std::string file = dir + "take" + std::to_string(ms) + ".mp4";
    std::ofstream(file) << "mp4";
    page->recordVideo(page->btnRecVideo);
    ASSERT_TRUE(page->btnRecVideo->isSelected());
    runForMs(ms);
    page->recordVideo(page->btnRecVideo);
    page->saveLocalVideoPath(file, "PELLIX_Video");
    runUntilIdle();
    EXPECT_EQ(std::filesystem::exists(file), kept) << ms;
    std::filesystem::remove(file);
  }
  EXPECT_TRUE(waitFor("recordStart", 2));
  EXPECT_TRUE(waitFor("recordStop", 2));
  EXPECT_TRUE(page->shareHidden) << "a file with no picture to cover it cannot be shared";
}

// A take stopped with the record button shows its pop-up, whose picture opens the recording player on the channel
// + 5; a take the page stopped itself (here by a pause) is kept with a toast only.
TEST_F(CameraPage, ASavedTakeShowsItsPopUpThatOpensTheRecordingPlayer) {
  open(false);
  deliverFiles();
  const std::string file = std::string(NSTemporaryDirectory()) + "take.mp4";
  std::ofstream(file) << "mp4";
  page->recordVideo(page->btnRecVideo);
  runForMs(5000);
  page->recordVideo(page->btnRecVideo);
  page->saveLocalVideoPath(file, "PELLIX_Video");
  runUntilIdle();
  ASSERT_TRUE(page->captureShareView);
  EXPECT_EQ(page->captureShareView->videoPath, file);
  EXPECT_TRUE(page->captureShareView->shareButton->isHidden());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ipc-playback-time-showPhotoTip"));
  page->captureShareView->captureImageView->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  EXPECT_EQ(shellScreenName(nav->topViewController()), "AVRecordMedieViewController");
  nav->popViewControllerAnimated(false);
  runUntilIdle();

  page->captureShareView.reset();
  page->recordVideo(page->btnRecVideo);
  runForMs(5000);
  page->pausePlay();  // stops the take first
  page->saveLocalVideoPath(file, "PELLIX_Video");
  runUntilIdle();
  EXPECT_FALSE(page->captureShareView);
  EXPECT_TRUE(onScreen("The recording was saved"));
  std::filesystem::remove(file);
}

TEST_F(CameraPage, DraggingTheAxisSeeksToTheMomentUnderItsCentreASecondAfterTheLift) {
  open(true);
  deliverAccurate();
  dev->clear();
  auto axis = page->timeAxisView;
  const double range = axis->contentSize().width - axis->bounds().size.width;
  ASSERT_GT(range, 0);
  const double startOffset = axis->contentOffset().x;
  // A slow stroke to the left from the axis's middle, on its centre line, that rests before the lift, so nothing
  // glides on: the axis moves on in time by the stroke's length.
  tk::TouchInjector touch(window());
  const CGPoint from = touch.centerOf(axis);
  const CGPoint to = CGPointMake(from.x - 60, from.y);
  touch.down(from);
  for (int i = 1; i <= 12; ++i) {
    touch.wait(0.05);
    touch.move(CGPointMake(from.x + (to.x - from.x) * i / 12.0, from.y));
  }
  touch.wait(0.2);
  touch.move(to);  // still: the lift carries no speed
  touch.up(to);
  const double moved = axis->contentOffset().x - startOffset;
  EXPECT_NEAR(moved, 60, 15);  // the pan's own slop may keep a few points
  const std::string shown = page->timeAccuratePlaybackLable->text();
  const long expected = 8 * 3600 + long(moved / range * 86400);
  const long at =
      std::stol(shown.substr(0, 2)) * 3600 + std::stol(shown.substr(3, 2)) * 60 + std::stol(shown.substr(6));
  EXPECT_NEAR(at, expected, 2) << shown;
  runForMs(900);
  EXPECT_TRUE(dev->named("play").empty());  // the seek waits a second after the lift
  ASSERT_TRUE(waitFor("play"));
  const Json::Value seek = parse(dev->named("play")[0].text);
  EXPECT_EQ(seek["method"].asString(), "remoteSeek");
  EXPECT_FALSE(seek.isMember("chn"));
  EXPECT_EQ(seek["year"].asInt() * 10000 + seek["month"].asInt() * 100 + seek["day"].asInt(), 20240305);
  EXPECT_EQ(seek["hour"].asInt() * 3600 + seek["minute"].asInt() * 60 + seek["second"].asInt(), at);
  EXPECT_EQ(dev->named("play")[0].channel, 2);
}

// A fling stops where the finger lifts: nothing glides on after it.
TEST_F(CameraPage, AFlingOnTheAxisStopsWhereTheFingerLifts) {
  open(true);
  deliverAccurate();
  flingStopsWhereLifted(page->timeAxisView);
}

TEST_F(CameraPage, LeavingFromLiveOrdersLiveMediaOnlyAfterTheEndReport) {
  open(true);
  deliverAccurate();
  dev->clear();
  page->BackClick();
  ASSERT_TRUE(waitCat(1027));
  runUntilIdle();
  EXPECT_EQ(nav->topViewController().get(), page.get());
  page->remoteplaybackState(102);
  ASSERT_TRUE(waitFor("realtime"));
  EXPECT_EQ(dev->order(), (std::vector<std::string>{"cat1027", "dropPlayback", "hidePlayback", "realtime"}));
  EXPECT_EQ(dev->named("realtime")[0].value, 1);
  EXPECT_NE(nav->topViewController().get(), page.get());
}

// A page pushed over the leaving page before its end report (a ring's call page during the wait) stays in front:
// the leave takes the playback page from under it. The pop took the covering page instead and left the playback
// page on top behind "Buffering…", its leave done and its back button refusing, for good (explorer seed 12114).
TEST_F(CameraPage, ALeaveFinishedUnderAnotherPageTakesOnlyThePlaybackPage) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "the end report never comes" : "the end report comes");
    open(true);
    deliverAccurate();
    const size_t below = nav->viewControllers().size() - 1;
    dev->clear();
    page->BackClick();
    ASSERT_TRUE(waitCat(1027));
    auto cover = std::make_shared<UIViewController>();
    nav->pushViewController(cover, false);
    runUntilIdle();
    if (silent)
      runForMs(HVIPCPlayBackViewController::kLeaveWaitMs + 100);
    else
      page->remoteplaybackState(102);
    ASSERT_TRUE(waitFor("realtime"));
    EXPECT_EQ(nav->topViewController().get(), cover.get());
    const auto& stack = nav->viewControllers();
    EXPECT_EQ(std::count(stack.begin(), stack.end(), page), 0) << "the playback page is still on the stack";
    EXPECT_EQ(stack.size(), below + 1);
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

// From the live page the video is the live page's tile for the channel: the playback is drawn in its picture, its
// status and retry tap are the page's, and on leaving it loses the page's tap and delegate and takes live
// pictures again.
TEST_F(CameraPage, FromLiveTheVideoIsTheChannelsTileWhichGoesBackOnLeaving) {
  auto& tiles = manager()->videosArray;
  for (int i = 0; i < 2; ++i) tiles.push_back(HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254)));
  auto tile = tiles[1];
  const size_t taps = tile->gestureRecognizers().size();
  open(true);
  ASSERT_EQ(page->showView, tile);
  EXPECT_EQ(tile->superview(), page->view());
  EXPECT_EQ(page->videoView, tile->videoView);
  EXPECT_EQ(dev->playbackView.lock(), tile->videoView);
  EXPECT_EQ(dev->playbackViewChannel, 2);
  EXPECT_EQ(tile->gestureRecognizers().size(), taps + 1);
  EXPECT_TRUE(tk::findByText(tile, page->text("playback_getingPlayBackList")));
  auto retry = tile->showViewPlaybackVideoDelegate.lock();
  EXPECT_EQ(dynamic_cast<HVIPCPlayBackViewController*>(retry.get()), page.get());

  deliverAccurate();
  page->remoteplaybackState(103);
  runUntilIdle();
  EXPECT_EQ(tile->connectInfoLabel()->text(), page->text("playbackerror")) << "a failure is the tile's single label";
  page->remoteplaybackState(100);
  runUntilIdle();
  dev->clear();
  page->BackClick();
  ASSERT_TRUE(waitCat(1027));
  EXPECT_FALSE(tile->showViewPlaybackVideoDelegate.lock());
  EXPECT_EQ(tile->gestureRecognizers().size(), taps);
  EXPECT_EQ(dev->liveView.lock(), tile->videoView);
  EXPECT_EQ(dev->liveViewChannel, 2);
  page->remoteplaybackState(102);
  ASSERT_TRUE(waitFor("realtime"));
  EXPECT_NE(nav->topViewController().get(), page.get());
  // Live pictures come back behind the last playback picture: it leaves the tile, or the window stands still.
  EXPECT_EQ(dev->named("hidePlayback").size(), 1u);

  // Left at once after a playback error: the same.
  dev->clear();
  open(true);
  deliverAccurate();
  page->remoteplaybackState(103);
  runUntilIdle();
  page->BackClick();
  ASSERT_TRUE(waitFor("realtime"));
  EXPECT_EQ(dev->named("hidePlayback").size(), 1u);
  EXPECT_EQ(dev->liveView.lock(), tile->videoView);

  // Popped by another screen, without its own leave: playback stops and the tile goes back all the same.
  dev->clear();
  dev->liveView.reset();
  open(true);
  deliverAccurate();
  ASSERT_EQ(page->showView, tile);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  ASSERT_TRUE(waitFor("realtime"));
  EXPECT_EQ(catTypes().back(), 1027);
  EXPECT_EQ(dev->named("realtime").back().value, 1);
  EXPECT_EQ(dev->named("hidePlayback").size(), 1u);
  EXPECT_EQ(dev->liveView.lock(), tile->videoView);
  EXPECT_FALSE(tile->showViewPlaybackVideoDelegate.lock());
  EXPECT_EQ(tile->gestureRecognizers().size(), taps);
}

// The pause cover and the play/pause button lie on the borrowed tile while the page plays: a page left while
// paused (by its back button or popped by another screen) takes them with it, so the live page shows no
// "Continue" and the next playback page's pause shows one cover, not its own over the last page's.
TEST_F(CameraPage, APageLeftWhilePausedTakesItsCoverOffTheBorrowedTile) {
  auto& tiles = manager()->videosArray;
  for (int i = 0; i < 2; ++i) tiles.push_back(HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254)));
  auto tile = tiles[1];
  const auto leftOnTile = [&] {
    int n = 0;
    for (const auto& sub : tile->subviews())
      if (std::dynamic_pointer_cast<UIButton>(sub)) ++n;  // shown or hidden: none stays behind
    return n;
  };
  const auto covers = [&] {
    int n = 0;
    for (const auto& sub : tile->subviews())
      if (auto b = std::dynamic_pointer_cast<UIButton>(sub);
          b && !b->isHidden() && b->titleForState(UIControlStateNormal) == NSLocalizedString("goon_playing"))
        ++n;
    return n;
  };
  const auto openPaused = [&] {
    dev->clear();
    open(false);
    ASSERT_EQ(page->showView, tile);
    deliverFiles();
    page->pausePlay();
    ASSERT_TRUE(waitCat(1028));
  };
  const int before = leftOnTile();
  const std::vector<std::pair<const char*, std::function<void()>>> leaves = {
      {"back button",
       [&] {
         page->BackClick();
         ASSERT_TRUE(waitCat(1027));
         page->remoteplaybackState(102);
         ASSERT_TRUE(waitFor("realtime"));
       }},
      {"popped by another screen",
       [&] {
         nav->popViewControllerAnimated(false);
         runUntilIdle();
         ASSERT_TRUE(waitFor("realtime"));
       }},
  };
  for (const auto& [how, leave] : leaves) {
    SCOPED_TRACE(how);
    openPaused();
    EXPECT_EQ(covers(), 1);
    leave();
    EXPECT_NE(nav->topViewController().get(), page.get());
    EXPECT_EQ(covers(), 0) << "the left page's \"Continue\" stays on the live tile";
    EXPECT_EQ(leftOnTile(), before);
    openPaused();
    EXPECT_EQ(covers(), 1) << "a second cover lies on the first";
    page->BackClick();
    page->remoteplaybackState(102);
    ASSERT_TRUE(waitFor("realtime"));
  }
}

TEST_F(CameraPage, LeavingAfterTheEndOrWithASilentDeviceDoesNotHang) {
  // A finished playback reports its own end.
  open(true);
  deliverAccurate();
  page->timeAccuratePlaybackLable->setText("13:00:00");
  page->remoteplaybackState(102);
  runUntilIdle();
  ASSERT_TRUE(page->isPlayingEnd);
  dev->clear();
  page->BackClick();
  ASSERT_TRUE(waitFor("realtime"));
  EXPECT_NE(nav->topViewController().get(), page.get());

  // A device that never answers the stop: the leave completes after the bounded wait.
  dev->clear();
  open(false);
  deliverFiles();
  page->BackClick();
  runForMs(HVIPCPlayBackViewController::kLeaveWaitMs - 100);
  EXPECT_EQ(nav->topViewController().get(), page.get());
  runForMs(200);
  ASSERT_TRUE(waitFor("realtime"));
  EXPECT_NE(nav->topViewController().get(), page.get());
}

// A ring answered over the page connects its own device on channel 1 and its hang-up disconnects it: back on top,
// the page connects its device again (a second later, after the covering page's disconnect), and only then; a page
// merely covered connects nothing.
TEST_F(CameraPage, BackOnTopFromHomeItConnectsItsDeviceAgainWhenAPageOverItTookTheChannel) {
  int connects = 0;
  auto homeTile = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
  HVIPCPlayBackViewController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>&) {
    ++connects;
    manager()->videosArray.assign(1, homeTile);
  };
  const auto coverAndUncover = [&](bool channelTaken) {
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    dev->connected = !channelTaken;
    nav->popViewControllerAnimated(false);
    runForMs(500);
  };
  open(true, true);
  ASSERT_EQ(connects, 1);
  page->ConnectMessageCallBackMath("", 1, 1);
  deliverAccurate();
  coverAndUncover(false);
  runForMs(1000);
  EXPECT_EQ(connects, 1) << "the channel still carries the page's device";
  coverAndUncover(true);
  EXPECT_EQ(connects, 1) << "the covering page's disconnect is given its second";
  runForMs(700);
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(page->statusText, "Buffering…");
  EXPECT_EQ(page->showView, homeTile);
  // Covered again and left before the second is out: the page that goes connects nothing.
  dev->connected = true;
  coverAndUncover(true);
  page->BackClick();
  runForMs(1500);
  EXPECT_EQ(connects, 2);
}

// Opened from the live page, the page lost its channel the same way (the ring's call page made the multi-screen
// manager its own): nothing else connects it while the page is in front, so the page does, rather than wait behind
// "Buffering…" with its tile's touches held; covered with its channel kept, it connects nothing.
TEST_F(CameraPage, OpenedFromTheLivePageItConnectsItsDeviceAgainWhenAPageOverItTookTheChannel) {
  int connects = 0;
  auto tile = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
  HVIPCPlayBackViewController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>&) {
    ++connects;
    manager()->videosArray.assign(1, tile);
  };
  open(true);
  deliverAccurate();
  const auto old = page->showView;
  const CGRect frame = old->frame();
  ASSERT_EQ(old->superview(), page->view());
  for (bool taken : {false, true}) {
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    dev->connected = !taken;
    nav->popViewControllerAnimated(false);
    runForMs(1500);
  }
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(page->showView, tile);
  EXPECT_EQ(page->statusText, "Buffering…");
  // The new tile is the one on screen, in the old one's place, with the page's play button; the old one is gone.
  EXPECT_EQ(tile->superview(), page->view());
  EXPECT_FALSE(old->superview());
  EXPECT_EQ(tile->frame(), frame);
  EXPECT_EQ(page->playOrPauseBtn->superview(), tile);
  dev->clear();
  page->ConnectMessageCallBackMath("", 1, 1);
  EXPECT_TRUE(waitFor("accurate")) << "connected again, the page sets its channel up for playback";
}

TEST_F(CameraPage, FromHomeConnectsChannelOneAndDisconnectsOnLeaving) {
  int connects = 0;
  auto homeTile = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
  HVIPCPlayBackViewController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>&) {
    ++connects;
    manager()->videosArray.assign(1, homeTile);
  };
  open(false, true);
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(page->selectLocalChannel, 1);
  EXPECT_EQ(page->showView, homeTile) << "the manager's tile that connects channel 1";
  page->ConnectMessageCallBackMath("", 1, 1);
  ASSERT_TRUE(waitCat(1031));
  deliverFiles();
  dev->clear();
  homeTile->videoStatus = 3;
  page->BackClick();
  ASSERT_TRUE(waitFor("disconnect"));
  runUntilIdle();
  EXPECT_TRUE(catTypes().empty());  // no stop from home
  EXPECT_EQ(homeTile->videoStatus, 1);
  EXPECT_TRUE(dev->liveView.expired()) << "a tile of the page's own connection is not handed to live video";
  EXPECT_EQ(nav->topViewController().get(), page.get());
  page->ConnectMessageCallBackMath("", 1, 2);
  runUntilIdle();
  EXPECT_NE(nav->topViewController().get(), page.get());

  // A dropped channel (6) leaves at once.
  open(false, true);
  page->ConnectMessageCallBackMath("", 1, 6);
  ASSERT_TRUE(waitFor("disconnect", 2));
  runUntilIdle();
  EXPECT_NE(nav->topViewController().get(), page.get());
  EXPECT_TRUE(page->needBack);
}

TEST_F(CameraPage, Pictures) {
  open(true);
  deliverAccurate();
  page->playBackvideoDataCallBackMath(0, 101500);
  runForMs(4000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cplayback_accurate"));

  page->playListNavItemClick();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cplayback_list"));

  open(false);
  deliverFiles();
  page->playBackvideoDataCallBackMath(0, 250);
  runForMs(4000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cplayback_file"));
}

TEST_F(CameraPage, TurningToLandscapeFillsTheScreenAndBack) {
  open(true);
  deliverAccurate();
  page->playBackvideoDataCallBackMath(0, 101500);
  runUntilIdle();
  NSUserDefaults::standardUserDefaults().setBool(true, "leftLand");
  // The full-screen tool turns the phone.
  page->toolbarBtnClick(std::dynamic_pointer_cast<UIButton>(page->middleBarView->viewWithTag(670)));
  runUntilIdle();
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(4000);
  EXPECT_TRUE(page->isLandscape);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVPlayBackLand"));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("leftLand"));
  EXPECT_EQ(page->showView->frame().size.width, 667);
  EXPECT_EQ(page->showView->frame().size.height, 375);
  EXPECT_FALSE(page->landOperationView->isHidden());
  ASSERT_TRUE(page->landOperationView->viewWithTag(778));
  // The column's buttons are pictures, the sound and record ones with a picture for their selected state.
  for (int tag : {777, 779}) {
    auto b = std::dynamic_pointer_cast<UIButton>(page->landOperationView->viewWithTag(tag));
    ASSERT_TRUE(b) << tag;
    EXPECT_TRUE(b->imageForState(UIControlStateNormal) && b->imageForState(UIControlStateSelected)) << tag;
  }
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cplayback_landscape"));
  // A tap on the video shows the tools with the play/pause button; while playing they slide out 3 s later.
  page->showOrHiddenPalyOrPauseBtn();
  EXPECT_FALSE(page->landOperationView->isHidden());
  EXPECT_FALSE(page->playOrPauseBtn->isHidden());
  runForMs(2900);
  EXPECT_FALSE(page->landOperationView->isHidden());
  // They slide out in half a second: the column off the right edge, the top bar above the screen.
  runForMs(700);
  EXPECT_TRUE(page->landOperationView->isHidden());
  EXPECT_EQ(page->landOperationView->frame().origin.x, 667);
  EXPECT_EQ(page->landscapeTopView->frame().origin.y, -page->landscapeTopView->frame().size.height);
  EXPECT_TRUE(page->playOrPauseBtn->isHidden());
  // The landscape speed button slides the 420u speed column in over half a second and the speed strip out.
  page->showOrHiddenPalyOrPauseBtn();
  ASSERT_EQ(page->speedBtn->accessibilityIdentifier(), "speedBtn");
  page->speedBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runForMs(600);
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  EXPECT_TRUE(page->speedPlaySettingView->isLandSpace);
  EXPECT_NEAR(page->speedPlaySettingView->frame().origin.x, 667 - 420 * 375.0 / 720, 0.01);
  EXPECT_EQ(page->speedPlaySettingView->frame().size.height, 375);
  EXPECT_EQ(page->landToolBottomView->frame().origin.y, 375);
  EXPECT_TRUE(page->playOrPauseBtn->isHidden());
  page->speedBtnClick();
  runForMs(600);
  EXPECT_FALSE(page->speedPlaySettingView->isShow);
  EXPECT_FALSE(page->speedPlaySettingView->superview());
  EXPECT_EQ(CGRectGetMaxY(page->landToolBottomView->frame()), 375);

  page->landBackBtnClick();
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
  EXPECT_FALSE(page->isLandscape);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVPlayBackLand"));
  EXPECT_EQ(page->showView->frame().size.width, 375);
  EXPECT_TRUE(page->landOperationView->isHidden());
}

// Turned to full screen by its button and then upright by the phone, not the button, the page is upright and says
// so: the live page it goes back to lays its tile out by that flag.
TEST_F(CameraPage, TurnedUprightByThePhoneAFullScreenPageIsNoLongerLandscape) {
  open(true);
  deliverAccurate();
  page->playBackvideoDataCallBackMath(0, 101500);
  runUntilIdle();
  ASSERT_NO_FATAL_FAILURE(toFullScreen(4000));
  ASSERT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
  EXPECT_FALSE(page->isLandscape);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"))
      << "the live page would lay its tile out for landscape";
  EXPECT_EQ(page->showView->frame().size.width, 375);
}

// The phone turned while the page still loads or while it plays: the facade's picture views are fitted to the
// tile's picture at its new size on each face. The facade puts its playback picture view into the tile only with
// the first picture, so one left at the size of the face before came in small in the corner of the turned tile and
// shrank past the tile's corner on the way back, with the tile.
class CameraPageTurn : public CameraPage, public testing::WithParamInterface<bool> {};

TEST_P(CameraPageTurn, EachTurnFitsTheFacadesPictureViewsToTheTurnedTile) {
  open(GetParam());
  ASSERT_FALSE(dev->fitted.empty()) << "the playback picture view was handed over";
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(600);
  ASSERT_TRUE(page->isLandscape);
  EXPECT_EQ(dev->fitted.back().width, 667);
  EXPECT_EQ(dev->fitted.back().height, 375);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runForMs(600);
  ASSERT_FALSE(page->isLandscape);
  EXPECT_EQ(dev->fitted.back().width, 375);
  EXPECT_NEAR(dev->fitted.back().height, 375.0 * 488 / 720, 0.01);
}

// In landscape the page keeps its portrait face off the turned screen: by time its own back button hidden (the top
// bar has one), the middle bar, the axis area and the alarm list under the full-screen video; by file the grey
// margin, the day button and the time line hidden. Left in their places behind the video, they were all that showed
// of the page once its landscape tools slid out (the speed chooser opened and closed again by a choice, the bars
// tapped away). Upright again, each is back in its place as it was.
TEST_P(CameraPageTurn, InLandscapeThePortraitFaceLiesOffTheScreenAndComesBackUpright) {
  const bool accurate = GetParam();
  open(accurate);
  if (accurate)
    deliverAccurate();
  else
    deliverFiles();
  const auto parts =
      accurate ? std::vector<std::shared_ptr<UIView>>{page->middleBarView, page->middleBarLineView, page->bgView,
                                                      page->alarmTableview, page->AccuratePlaybackBackBtn}
               : std::vector<std::shared_ptr<UIView>>{page->toolMarginView, page->dateBtn, page->timeLine};
  std::vector<std::pair<CGRect, bool>> upright;
  for (const auto& p : parts) upright.emplace_back(p->frame(), p->isHidden());
  if (accurate) {
    ASSERT_EQ(upright[0].first.origin.y, CGRectGetMaxY(page->showView->frame()));
  }

  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(600);
  ASSERT_TRUE(page->isLandscape);
  if (accurate) {
    page->speedBtnClick();
    runForMs(100);
    page->speedPlaySettingView->tapIndex(2);  // 1X, which closes the chooser; the tools stay out
    runForMs(600);
    ASSERT_TRUE(page->landOperationView->isHidden());
  } else {
    page->showOrHiddenPalyOrPauseBtn();  // the bars tapped away
    ASSERT_TRUE(page->toolView->isHidden());
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const CGRect f = parts[i]->convertRectToView(parts[i]->bounds(), window());
    EXPECT_TRUE(parts[i]->isHidden() || f.origin.y >= window()->bounds().size.height) << i;
  }

  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runForMs(600);
  ASSERT_FALSE(page->isLandscape);
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i]->frame(), upright[i].first) << i;
    EXPECT_EQ(parts[i]->isHidden(), upright[i].second) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, CameraPageTurn, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "ByTime" : "ByFile"; });

// A portrait-only page pushed over the turned page (the album from the snapshot's thumbnail) turns the interface
// back to portrait while only it is in front; back on top, the page shows its portrait layout, not the landscape
// one at the landscape width past the portrait window's edge.
TEST_F(CameraPage, APageBackInFrontAfterAPortraitPageTurnedTheScreenIsLaidOutInPortrait) {
  open(true);
  deliverAccurate();
  ASSERT_NO_FATAL_FAILURE(toFullScreen(1000));
  nav->pushViewController(std::make_shared<BaseViewController>(), false);
  runForMs(600);
  ASSERT_FALSE(UIScreen::isInterfaceLandscape()) << "the portrait page turns the interface";
  nav->popViewControllerAnimated(false);
  runForMs(600);
  ASSERT_EQ(nav->topViewController(), page);
  EXPECT_FALSE(page->isLandscape);
  EXPECT_EQ(page->showView->frame().size.width, 375);
  EXPECT_TRUE(page->landOperationView->isHidden());
}

// On a notched screen the landscape video and bars keep 44 points clear at each side and the column sits inside.
TEST_F(CameraPage, LandscapeKeepsClearOfTheNotch) {
  ui().useProfile("iPhoneX");
  open(true);
  deliverAccurate();
  EXPECT_EQ(page->widthForIphoneX1, 44);
  page->gotoLandView();
  runUntilIdle();
  EXPECT_EQ(page->showView->frame(), CGRectMake(44, 0, 812 - 88, 375));
  EXPECT_EQ(page->landscapeTopView->frame().origin.x, 44);
  EXPECT_EQ(page->landscapeTopView->frame().size.width, 812 - 88);
  EXPECT_EQ(CGRectGetMaxX(page->landOperationView->frame()), 812 - 44);
  page->hiddenOperationView(true);
  runForMs(600);
  EXPECT_EQ(page->landOperationView->frame().origin.x, 812 - 44);
}

// The landscape bottom strip lies right under the tool column and is exactly as wide, on a plain and a notched
// phone; its speed button, 100u x 44u, stands 22u above the strip's foot with its right edge on the sound button's,
// and takes a tap on its title, which lies out of the strip's left edge; the strip holds no slider.
TEST_F(CameraPage, TheLandscapeSpeedStripLiesUnderTheColumnAndLinesUpWithTheSoundButton) {
  for (const char* profile : {"iPhone6", "iPhoneX"}) {
    SCOPED_TRACE(profile);
    ui().useProfile(profile);
    open(true);
    deliverAccurate();
    page->gotoLandView();
    runUntilIdle();
    const CGRect screen = UIScreen::mainScreen().bounds();
    const double w = std::min(screen.size.width, screen.size.height), u = w / 720;
    const CGRect col = page->landOperationView->frame();
    const CGRect strip = page->landToolBottomView->frame();
    EXPECT_EQ(strip, CGRectMake(col.origin.x, (w - col.size.height) / 2 + col.size.height, col.size.width,
                                (w - col.size.height) / 2));
    const CGRect speed = tk::frameIn(page->speedBtn, window());
    const CGRect sound = tk::frameIn(page->landOperationView->viewWithTag(777), window());
    EXPECT_NEAR(speed.size.width, 100 * u, 1e-9);
    EXPECT_NEAR(speed.size.height, 44 * u, 1e-9);
    EXPECT_NEAR(CGRectGetMaxX(speed), CGRectGetMaxX(sound), 1e-9);
    EXPECT_NEAR(CGRectGetMaxY(speed), CGRectGetMaxY(strip) - 22 * u, 1e-9);
    const CGRect inStrip = page->speedBtn->frame();
    EXPECT_EQ(page->landToolBottomView->hitTest(CGPointMake(CGRectGetMidX(inStrip), CGRectGetMidY(inStrip))),
              page->speedBtn)
        << "a tap on the title, out of the strip's left edge, reaches the button";
    for (const auto& sub : page->landToolBottomView->subviews())
      EXPECT_FALSE(std::dynamic_pointer_cast<UISlider>(sub)) << "no seek slider in the strip";
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
    runUntilIdle();
  }
}

// In landscape file mode a snapshot's pop-up stands at the foot of the picture right above the file tools: clear
// of the progress slider and the tool bar.
TEST_F(CameraPage, TheLandscapeFileModeSnapshotPopUpKeepsClearOfTheFileTools) {
  open(false);
  deliverFiles();
  page->connectStatus = 1;
  page->playinFullScreen(page->btnFullScreen);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(600);
  ASSERT_TRUE(page->isLandscape);
  std::vector<uint8_t> rgba(16 * 12 * 4, 200);
  page->showCaptureShareView(UIImage::imageWithRGBA(rgba.data(), 16, 12, 16 * 4), "");
  runUntilIdle();
  ASSERT_TRUE(page->captureShareView);
  const CGRect popUp = tk::frameIn(page->captureShareView, window());
  const CGRect slider = tk::frameIn(page->sliderPlay, window());
  EXPECT_DOUBLE_EQ(CGRectGetMaxY(popUp), CGRectGetMinY(slider)) << "right above the slider";
  EXPECT_LE(CGRectGetMaxY(popUp), CGRectGetMinY(tk::frameIn(page->toolView, window())));
  EXPECT_GE(CGRectGetMinY(popUp), CGRectGetMaxY(tk::frameIn(page->topView, window())));
  page->playinFullScreen(page->btnFullScreen);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runForMs(3100);
}

// A snapshot's pop-up stays in sight for its three seconds whatever the page does meanwhile: turned either way by
// the full-screen button or by the phone, or sent to the background and back, it lies whole in the window, on the
// video, and over none of the page's own tools. The landscape thumbnail goes with the turn back upright.
TEST_F(CameraPage, ASnapshotPopUpIsLaidOutAgainOnEveryTurnAndToggle) {
  enum How { kButton, kPhone, kBackground };
  struct Case {
    const char* name;
    bool accurate, shotTurned;
    How how;
  } cases[] = {
      {"file mode, turned shot, button upright", false, true, kButton},
      {"file mode, turned shot, phone upright", false, true, kPhone},
      {"file mode, upright shot, button to landscape", false, false, kButton},
      {"file mode, upright shot, phone to landscape", false, false, kPhone},
      {"file mode, turned shot, background and back", false, true, kBackground},
      {"accurate, upright shot, button to landscape", true, false, kButton},
      {"accurate, turned thumbnail, button upright", true, true, kButton},
  };
  std::vector<uint8_t> rgba(16 * 12 * 4, 200);
  const auto picture = UIImage::imageWithRGBA(rgba.data(), 16, 12, 16 * 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.accurate);
    c.accurate ? deliverAccurate() : deliverFiles();
    page->connectStatus = 1;
    auto turn = [&](bool landscape, How how) {
      if (how == kButton) {
        if (c.accurate)
          page->toolbarBtnClick(std::dynamic_pointer_cast<UIButton>(page->middleBarView->viewWithTag(670)));
        else
          page->playinFullScreen(page->btnFullScreen);
      }
      ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(landscape ? UIInterfaceOrientationLandscapeLeft
                                                                                 : UIInterfaceOrientationPortrait));
      runForMs(600);
      ASSERT_EQ(page->isLandscape, landscape);
    };
    if (c.shotTurned) turn(true, kButton);
    page->saveImage = picture;
    page->saveImageToAlbum(true);
    runUntilIdle();
    if (c.accurate && c.shotTurned) {
      ASSERT_TRUE(page->captureThumbnail) << "the turned accurate page shows its thumbnail";
    } else {
      ASSERT_TRUE(page->captureShareView);
      EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->showView, page->view(), window()), "");
    }
    if (c.how == kBackground) {
      UIApplication::sharedApplication().enterBackground();
      runForMs(1000);
      UIApplication::sharedApplication().enterForeground();
      runUntilIdle();
    } else {
      turn(!c.shotTurned, c.how);
    }
    ASSERT_TRUE(page->captureShareView || c.accurate);
    EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->showView, page->view(), window()), "");
    if (c.accurate && c.shotTurned) {
      EXPECT_FALSE(page->captureThumbnail && page->captureThumbnail->superview()) << "no thumbnail on the upright page";
    }
    runForMs(3100);
    if (UIScreen::isInterfaceLandscape()) {
      ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
      runForMs(600);
    }
    endPageTest(page, nav);
  }
}

// The landscape top bar is the card playback page's, on a plain and a notched phone: as deep as the room above
// the tool column and between the notch insets; the back button at (40u, 30u) at its picture's size, with its
// normal and highlighted pictures, turning the page back; the white 16-point title sized to its text and centred
// across the bar at the back button's top.
TEST_F(CameraPage, TheLandscapeTopBarHoldsTheBackButtonAndTheTitleInTheirPlaces) {
  for (const char* profile : {"iPhone6", "iPhoneX"}) {
    SCOPED_TRACE(profile);
    ui().useProfile(profile);
    open(true);
    deliverAccurate();
    page->gotoLandView();
    runUntilIdle();
    const CGRect screen = UIScreen::mainScreen().bounds();
    const double w = std::min(screen.size.width, screen.size.height);
    const double h = std::max(screen.size.width, screen.size.height), u = w / 720, inset = page->widthForIphoneX1;
    const CGRect bar = page->landscapeTopView->frame();
    EXPECT_EQ(bar, CGRectMake(inset, 0, h - 2 * inset, (w - page->landOperationView->frame().size.height) / 2));

    auto back = std::dynamic_pointer_cast<UIButton>(page->landscapeTopView->viewWithTag(5));
    ASSERT_TRUE(back);
    const auto picture = UIImage::imageNamed("btn-land-back-n");
    ASSERT_TRUE(picture);
    const CGRect bf = back->frame();
    EXPECT_DOUBLE_EQ(bf.origin.x, 40 * u);
    EXPECT_DOUBLE_EQ(bf.origin.y, 30 * u);
    EXPECT_DOUBLE_EQ(bf.size.width, 2 * picture->size().width * u);
    EXPECT_DOUBLE_EQ(bf.size.height, 2 * picture->size().height * u);
    ASSERT_TRUE(back->imageForState(UIControlStateNormal) && back->imageForState(UIControlStateHighlighted));
    EXPECT_EQ(back->imageForState(UIControlStateNormal)->name, "btn-land-back-n");
    EXPECT_EQ(back->imageForState(UIControlStateHighlighted)->name, "btn-land-back-h");

    std::shared_ptr<UILabel> title;
    for (const auto& sub : page->landscapeTopView->subviews())
      if (auto l = std::dynamic_pointer_cast<UILabel>(sub)) title = l;
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), NSLocalizedString("playbacktitle"));
    EXPECT_EQ(title->font()->pointSize, 16);
    auto fitted = std::make_shared<UILabel>(CGRectZero);
    fitted->setFont(UIFont::systemFontOfSize(16));
    fitted->setText(title->text());
    fitted->sizeToFit();
    const CGRect tf = title->frame();
    EXPECT_DOUBLE_EQ(tf.size.width, fitted->frame().size.width);
    EXPECT_DOUBLE_EQ(tf.size.height, fitted->frame().size.height);
    EXPECT_NEAR(CGRectGetMidX(tf), bar.size.width / 2, 1e-9);
    EXPECT_DOUBLE_EQ(tf.origin.y, bf.origin.y);

    NSUserDefaults::standardUserDefaults().setBool(true, "HVLand");
    back->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand")) << "turned back to portrait";
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
    runUntilIdle();
  }
}

// The tile's busy ring blacks out the tile and centres its ring and text: a turn resizes the tile, and the ring
// follows it both ways instead of keeping its portrait box at the top left of the full-screen picture. In file
// mode the way back by the full-screen button shows the navigation bar before the turn: the tile still comes back
// as wide as the screen.
TEST_F(CameraPage, TheBusyRingCoversTheTurnedTile) {
  for (bool accurate : {true, false}) {
    SCOPED_TRACE(accurate ? "accurate" : "file mode");
    open(accurate);
    page->showView->changeStatusLabel(NSLocalizedString("connectResultInfo_buffer"));
    runUntilIdle();
    auto check = [&](double w, double h) {
      std::shared_ptr<LSProgressHUD> hud;
      for (const auto& sub : page->showView->subviews())
        if (auto r = std::dynamic_pointer_cast<LSProgressHUD>(sub)) hud = r;
      ASSERT_TRUE(hud);
      ASSERT_DOUBLE_EQ(page->showView->bounds().size.width, w);
      ASSERT_DOUBLE_EQ(page->showView->bounds().size.height, h);
      const CGRect f = hud->frame();
      EXPECT_DOUBLE_EQ(f.origin.x, 0);
      EXPECT_DOUBLE_EQ(f.origin.y, 0);
      EXPECT_NEAR(f.size.width, w, 1e-6);
      EXPECT_NEAR(f.size.height, h, 1e-6);
      const CGPoint c = hud->contentView->center();
      EXPECT_NEAR(c.x, w / 2, 1e-6);
      EXPECT_NEAR(c.y, h / 2, 1e-6);
      EXPECT_EQ(hud->messageLabel->text(), NSLocalizedString("connectResultInfo_buffer"));
    };
    const double portraitH = 375.0 * 488 / 720;
    check(375, portraitH);
    const auto full =
        accurate ? std::dynamic_pointer_cast<UIButton>(page->middleBarView->viewWithTag(670)) : page->btnFullScreen;
    ASSERT_TRUE(full);
    page->connectStatus = 1;
    page->playinFullScreen(full);
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
    runForMs(600);
    ASSERT_TRUE(page->isLandscape);
    check(667, 375);
    page->playinFullScreen(full);
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
    runForMs(600);
    ASSERT_FALSE(page->isLandscape);
    check(375, portraitH);
  }
}

// Over a bright picture the landscape top bar's white title and back sign and the column's white signs still read
// against what they stand on.
TEST_F(CameraPage, TheLandscapeTopBarAndToolColumnReadOverAWhitePicture) {
  open(true);
  deliverAccurate();
  ASSERT_NO_FATAL_FAILURE(toFullScreen(600));
  auto white = std::make_shared<UIView>(page->showView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  page->showView->addSubview(white);
  runUntilIdle();
  const auto shot = tv::renderView(window());

  ASSERT_TRUE(topBarReads(*shot, page->landscapeTopView));

  // A band inside each column button's left edge at mid height, where its white sign does not reach.
  for (long tag : {777L, 778L, 779L}) {
    SCOPED_TRACE(tag);
    auto b = std::dynamic_pointer_cast<UIButton>(page->landOperationView->viewWithTag(tag));
    ASSERT_TRUE(b);
    const CGRect f = tk::frameIn(b, window());
    const CGRect band = CGRectMake(f.origin.x + f.size.width * 0.1, f.origin.y + f.size.height * 0.45,
                                   f.size.width * 0.1, f.size.height * 0.1);
    EXPECT_GE(tk::contrastRatio(tk::Rgb{255, 255, 255}, tk::meanOver(*shot, band)), 3);
  }
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
}

// A landscape snapshot's thumbnail is the tile's overlay and shrinks to its place beside the tool column; it goes
// after 3 s and takes the overlay behind the picture again, so the video has its touches back. A tap on the next one
// pauses with the camera's command and turns to portrait to open the picture. On a notched phone, where the tile
// stands clear of the notch.
TEST_F(CameraPage, ALandscapeSnapshotThumbnailPausesWithTheCameraCommandWhenTapped) {
  ui().useProfile("iPhoneX");
  open(true);
  deliverAccurate();
  ASSERT_NO_FATAL_FAILURE(toFullScreen(1000));
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("u7"), "userId");
  size_t asked = 0;
  auto snapshot = [&] {
    page->landToolBtnClick(std::dynamic_pointer_cast<UIButton>(page->landOperationView->viewWithTag(778)));
    ASSERT_TRUE(waitFor("remoteOperation", ++asked));
    std::vector<uint8_t> rgba(16 * 12 * 4, 90);
    page->captureImageCallBack(UIImage::imageWithRGBA(rgba.data(), 16, 12, 16 * 4));
    runUntilIdle();
  };
  snapshot();
  auto first = page->captureThumbnail;
  ASSERT_TRUE(first);
  EXPECT_FALSE(page->captureShareView);
  const auto overlay = page->showView->overlayView();
  EXPECT_EQ(first->superview(), overlay);
  EXPECT_EQ(tk::frameIn(overlay, window()), page->showView->frame());
  runForMs(600);  // it shrinks from the whole video to the thumbnail
  const CGRect column = page->landOperationView->frame();
  EXPECT_EQ(tk::frameIn(first, window()), CGRectMake(column.origin.x - 20 - 65, (375 - 45) / 2.0, 65, 45));
  EXPECT_EQ(first->layer()->borderWidth, 1);
  EXPECT_FALSE(page->saveImagePath.empty());
  const CGPoint spot = CGPointMake(CGRectGetMidX(tk::frameIn(first, window())), 375 * 0.75);
  runForMs(3100);
  EXPECT_FALSE(page->captureThumbnail);
  EXPECT_FALSE(first->superview());
  auto hit = window()->hitTest(spot);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit != overlay && !hit->isDescendantOfView(overlay)) << "the empty overlay is behind the picture";

  snapshot();
  ASSERT_TRUE(page->captureThumbnail);
  runForMs(600);
  const auto types = catTypes();
  const size_t pausesBefore = size_t(std::count(types.begin(), types.end(), 1028));
  tk::TouchInjector(window()).tap(page->captureThumbnail);
  EXPECT_TRUE(waitCat(1028, pausesBefore + 1));
  EXPECT_TRUE(page->playOrPauseBtn->isSelected());
  EXPECT_TRUE(page->needLand);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));
  EXPECT_FALSE(page->captureThumbnail);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
}

// The accurate face on a plain, a 640 x 1136 and a notched phone: the back button as large as its picture and
// centred in the top row, five tool pictures with six equal gaps, the speed triangle starting 5 points inside
// its label, the current time 80u under the legend on every screen, and the alarm list clear of the banner.
TEST_F(CameraPage, AccurateFaceKeepsItsPlacesOnEveryPhone) {
  struct Phone {
    const char* profile;
    double row, foot;  // the top row's top; the room the alarm list leaves at the foot
  };
  for (const Phone& phone : {Phone{"iPhone6", 20, 50}, Phone{"iPhone5", 20, 50}, Phone{"iPhoneX", 44, 89}}) {
    SCOPED_TRACE(phone.profile);
    ui().useProfile(phone.profile);
    open(true);
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    const double u = screen.width / 720;
    const auto back = page->AccuratePlaybackBackBtn;
    const auto picture = UIImage::imageNamed("btn-nav-back")->size();
    EXPECT_NEAR(back->frame().size.width, 2 * picture.width * u, 1e-9);
    EXPECT_NEAR(back->frame().origin.x, 30 * u, 1e-9);
    EXPECT_NEAR(CGRectGetMidY(back->frame()), phone.row + 22, 1e-9);
    EXPECT_NEAR(page->showView->frame().origin.y, CGRectGetMaxY(page->titleDateLable->frame()) + 30 * u, 1e-9);
    EXPECT_NEAR(CGRectGetMidY(page->titleTriangle->frame()), CGRectGetMidY(page->titleDateLable->frame()), 1e-9);

    // Six equal gaps between the bar's edges and its five pictures.
    std::vector<CGRect> tools;
    for (long tag = 666; tag <= 670; ++tag) {
      auto b = page->middleBarView->viewWithTag(tag);
      ASSERT_TRUE(b) << tag;
      tools.push_back(b->frame());
    }
    const double gap = tools[0].origin.x;
    EXPECT_GT(gap, 0);
    for (size_t i = 1; i < tools.size(); ++i)
      EXPECT_NEAR(tools[i].origin.x - CGRectGetMaxX(tools[i - 1]), gap, 1e-6) << i;
    EXPECT_NEAR(screen.width - CGRectGetMaxX(tools.back()), gap, 1e-6);
    EXPECT_TRUE(page->toolView->isHidden());

    ASSERT_TRUE(page->speedPlayBtn->superview() == page->bgView);
    EXPECT_NEAR(page->speedPlayBtn->frame().origin.x, CGRectGetMaxX(page->speedPlayLable->frame()) - 5, 1e-9);
    EXPECT_NEAR(CGRectGetMidY(page->speedPlayBtn->frame()), CGRectGetMidY(page->speedPlayLable->frame()), 1e-9);
    EXPECT_EQ(page->speedPlayLable->text(), "Speed: 1X");
    EXPECT_NEAR(page->timeAccuratePlaybackLable->frame().origin.y,
                CGRectGetMaxY(page->videoLegendLabel->frame()) + 80 * u, 1e-9);
    // The list starts under the u-high line and is as high as the area under the bar less the foot.
    EXPECT_NEAR(CGRectGetMaxY(page->alarmTableview->frame()), screen.height - phone.foot + u, 1e-9);
  }
}

// The speed chooser of portrait lies over the area under the tool bar.
TEST_F(CameraPage, PortraitSpeedChooserCoversTheAreaUnderTheToolBar) {
  open(true);
  deliverAccurate();
  // The label opens it as well as the triangle.
  tk::TouchInjector touch(window());
  touch.tap(touch.centerOf(page->speedTapArea));
  runUntilIdle();
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  EXPECT_EQ(page->speedPlaySettingView->frame(), page->bgView->frame());
  page->speedPlayViewShowOrHide();
  EXPECT_FALSE(page->speedPlaySettingView->isShow);
}

// A turn puts an open speed chooser away, either way round: the page holds one made for the new face, out of the
// window until asked for, with the speed chosen before; asked for, it lies inside the turned window.
TEST_F(CameraPage, ATurnPutsTheOpenSpeedChooserAwayAndMakesItForTheNewFace) {
  open(true);
  deliverAccurate();
  auto inWindow = [&](const std::shared_ptr<HVSpeedPlaySettingView>& chooser) {
    // Within a point: the portrait chooser takes the area under the bar, which overhangs the foot by its line.
    const CGRect f = chooser->convertRectToView(chooser->bounds(), window()), w = window()->bounds();
    return f.origin.x >= w.origin.x - 1 && f.origin.y >= w.origin.y - 1 && CGRectGetMaxX(f) <= CGRectGetMaxX(w) + 1 &&
           CGRectGetMaxY(f) <= CGRectGetMaxY(w) + 1;
  };
  page->speedPlayViewShowOrHide();
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  page->speedPlaySettingView->tapIndex(3);  // 2X, which closes it
  page->speedPlayViewShowOrHide();
  auto portrait = page->speedPlaySettingView;
  ASSERT_TRUE(portrait->isShow && portrait->superview());

  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(600);
  ASSERT_TRUE(page->isLandscape);
  EXPECT_FALSE(portrait->isShow);
  EXPECT_FALSE(portrait->superview());
  auto landscape = page->speedPlaySettingView;
  EXPECT_FALSE(landscape->isShow);
  EXPECT_FALSE(landscape->superview());
  EXPECT_TRUE(landscape->isLandSpace);
  EXPECT_EQ(landscape->speed(), "2X");
  page->speedBtnClick();
  runForMs(600);
  ASSERT_TRUE(landscape->isShow);
  EXPECT_TRUE(inWindow(landscape));

  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runForMs(600);
  ASSERT_FALSE(page->isLandscape);
  EXPECT_FALSE(landscape->isShow);
  EXPECT_FALSE(landscape->superview());
  EXPECT_FALSE(page->speedPlaySettingView->isShow);
  EXPECT_FALSE(page->speedPlaySettingView->superview());
  EXPECT_FALSE(page->speedPlaySettingView->isLandSpace);
  EXPECT_EQ(page->speedPlaySettingView->speed(), "2X");
  page->speedPlayViewShowOrHide();
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  EXPECT_TRUE(inWindow(page->speedPlaySettingView));
  EXPECT_EQ(page->speedPlaySettingView->frame(), page->bgView->frame());
}

// The picture zooms in its scroll view up to three times only while connected and not paused; a turn, the full
// screen button and leaving put it back to 1.
TEST_F(CameraPage, VideoZoomsOnlyWhileConnectedAndPlaying) {
  open(false);
  deliverFiles();
  auto& back = *page->videoBackView;
  EXPECT_EQ(page->videoView->superview().get(), page->videoBackView.get());
  EXPECT_EQ(page->viewForZoomingInScrollView(back), page->videoView);
  EXPECT_EQ(back.maximumZoomScale, 1) << "not connected yet";
  EXPECT_EQ(page->viewForZoomingInScrollView(*page->timeLine), nullptr);
  page->connectStatus = 1;
  page->viewForZoomingInScrollView(back);
  EXPECT_EQ(back.maximumZoomScale, 3);
  page->btnPause->setSelected(true);
  page->viewForZoomingInScrollView(back);
  EXPECT_EQ(back.maximumZoomScale, 1) << "paused";
  page->btnPause->setSelected(false);
  page->viewForZoomingInScrollView(back);
  back.setZoomScale(2);
  ASSERT_EQ(back.zoomScale(), 2);
  page->playinFullScreen(page->btnFullScreen);
  EXPECT_EQ(back.zoomScale(), 1);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runUntilIdle();
  EXPECT_EQ(back.frame().size, page->showView->frame().size);
  page->viewForZoomingInScrollView(back);
  back.setZoomScale(3);
  page->viewWillDisappear(false);
  EXPECT_EQ(back.zoomScale(), 1);
  page->setControllerOrientation(0);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
}

// While a take runs its badge stands over the video, top centre in portrait and lower, clear of the notch, in
// landscape; it goes with the take.
TEST_F(CameraPage, RecordingBadgeFollowsTheTakeAndTheTurn) {
  ui().useProfile("iPhoneX");
  open(true);
  deliverAccurate();
  auto record = std::dynamic_pointer_cast<UIButton>(page->middleBarView->viewWithTag(669));
  page->toolbarBtnClick(record);
  ASSERT_TRUE(record->isSelected());
  auto badge = TwinkleView::sharedInstance();
  EXPECT_EQ(badge->superview().get(), page->showView.get());
  EXPECT_EQ(badge->frame().origin, CGPointMake((375 - 80) / 2.0, 20));
  EXPECT_TRUE(page->showView->isRecordingVideo());
  // The facade's start report shows the badge (again).
  auto video = dev->video.lock();
  ASSERT_TRUE(video);
  badge->hide();
  video->videoStartCallBack();
  runUntilIdle();
  EXPECT_EQ(badge->superview().get(), page->showView.get());
  runForMs(2000);
  const double started = badge->startDate;
  page->connectStatus = 1;
  page->toolbarBtnClick(std::dynamic_pointer_cast<UIButton>(page->middleBarView->viewWithTag(670)));
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runUntilIdle();
  ASSERT_TRUE(page->isLandscape);
  EXPECT_EQ(badge->superview().get(), page->showView.get());
  EXPECT_EQ(badge->frame().origin, CGPointMake((812 - 80 - 88) / 2.0, 50));
  EXPECT_EQ(badge->startDate, started) << "the count goes on through the turn";
  // The column's record button shows the take and stops it; back in portrait the bar's button shows the stop.
  auto landRecord = std::dynamic_pointer_cast<UIButton>(page->landOperationView->viewWithTag(779));
  ASSERT_TRUE(landRecord->isSelected());
  page->landToolBtnClick(landRecord);
  EXPECT_FALSE(badge->superview());
  page->setControllerOrientation(0);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
  EXPECT_FALSE(record->isSelected());
  EXPECT_FALSE(badge->superview());
  EXPECT_FALSE(page->showView->isRecordingVideo());
  video->videoStartCallBack();  // late: the take has ended
  runUntilIdle();
  EXPECT_FALSE(badge->superview());
}

// With adverts allowed one banner stands at the foot (higher under a navigation bar); none on 640 x 960 screens
// or an iPad; its closing drops it.
TEST_F(CameraPage, BannerStandsAtTheFootWhereAdvertsAreAllowed) {
  EXPECT_EQ(HVIPCPlayBackViewController::bannerFrame(375, 667, CGSizeMake(750, 1334), true),
            CGRectMake(0, 667 - 64, 375, 64));
  EXPECT_EQ(HVIPCPlayBackViewController::bannerFrame(375, 667, CGSizeMake(750, 1334), false),
            CGRectMake(0, 667 - 64 - 64, 375, 64));
  EXPECT_EQ(HVIPCPlayBackViewController::bannerFrame(375, 812, CGSizeMake(1125, 2436), false),
            CGRectMake(0, 812 - 88 - 103, 375, 64));
  EXPECT_EQ(HVIPCPlayBackViewController::bannerFrame(320, 568, CGSizeMake(640, 1136), true),
            CGRectMake(0, 568 - 50, 320, 50));
  cplayback_test::openOnBannerPhones(
      ui(), [&] { open(true); }, [&] { return page->banner.current() != nullptr; });
  ASSERT_TRUE(page->banner.current());
  auto& ads = tv::services::secondAdvertising();
  EXPECT_EQ(page->banner.current()->superview().get(), page->view().get());
  EXPECT_EQ(page->banner.current()->frame(), CGRectMake(0, 667 - 64, 375, 64));
  ads.script({"shown", "closed"});
  page->clickLoadAd();
  runForMs(100);
  EXPECT_FALSE(page->banner.current()) << "the closing banner is let go";
  EXPECT_EQ(ads.callCount("showAd"), 2u);
  ads.reset();
  NSUserDefaults::standardUserDefaults().setBool(false, "BoolShowBannerAd");
}

// Before version 8 the day comes from an action sheet with a date picker: "sure" with a future day is refused,
// with a past day the old day stops and the new one is searched; cancel changes nothing.
TEST_F(CameraPage, OldSystemsChooseTheDayOnAnActionSheet) {
  UIDevice::setSystemVersion("7.1");
  open(false);
  deliverFiles();
  const std::string shown = page->dateStr;
  auto pick = [&](double offsetDays, const std::string& button) {
    page->selectDate();
    runUntilIdle();
    auto sheet = page->dateActionSheet;
    if (!sheet) return false;
    EXPECT_EQ(sheet->preferredStyle, UIAlertControllerStyleActionSheet);
    EXPECT_EQ(sheet->title(), std::string(11, '\n'));
    auto picker = std::dynamic_pointer_cast<UIDatePicker>(sheet->view()->viewWithTag(101));
    if (!picker) return false;
    EXPECT_EQ(picker->datePickerMode(), UIDatePickerModeDate);
    picker->setDate(NSDate(NSDate().timeIntervalSince1970() + offsetDays * 86400));
    const bool tapped = sheet->tapButtonWithTitle(button);
    runUntilIdle();
    return tapped;
  };
  dev->clear();
  ASSERT_TRUE(pick(2, "Cancel"));
  ASSERT_TRUE(pick(2, "Confirm"));
  EXPECT_TRUE(onScreen("No recordings on that day"));
  EXPECT_EQ(page->dateStr, shown);
  ASSERT_TRUE(pick(-1, "Confirm"));
  ASSERT_TRUE(waitCat(1031));
  EXPECT_EQ(catTypes(), (std::vector<int>{1027, 1031}));
  EXPECT_NE(page->dateStr, shown);
  EXPECT_TRUE(page->changeDate);
  EXPECT_TRUE(page->playBackItems.empty());
  UIDevice::resetSystemVersion();
}

// A playback paused while the recorded-file list was on top goes on when the page shows again.
TEST_F(CameraPage, PlaybackPausedForTheListGoesOnOnReturn) {
  open(true);
  deliverAccurate();
  page->playBackvideoDataCallBackMath(0, 80500);
  runUntilIdle();
  page->playListNavItemClick();
  runUntilIdle();
  ASSERT_NE(nav->topViewController().get(), page.get());
  EXPECT_TRUE(page->isPushToPlayListController);
  NSNotificationCenter::defaultCenter().postNotificationName("downloadStopIsAccuratePlayback");
  ASSERT_TRUE(waitCat(1028));
  ASSERT_TRUE(page->playOrPauseBtn->isSelected());
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  ASSERT_TRUE(waitCat(1029));
  EXPECT_FALSE(page->playOrPauseBtn->isSelected());
  EXPECT_TRUE(page->playOrPauseBtn->isHidden());
  EXPECT_FALSE(page->isPushToPlayListController);
  EXPECT_TRUE(page->sliderPlay->isUserInteractionEnabled());
}

// Back tapped while the day's list is on its way: the list that lands then starts no playback, so the stop the
// leave sent is the last word and its end report takes the page away (no indicator left waiting for an end).
TEST_F(CameraPage, ADayListLandingAfterTheLeaveBeganStartsNothing) {
  for (const bool accurate : {true, false}) {
    SCOPED_TRACE(accurate ? "accurate" : "file mode");
    open(accurate);
    dev->clear();
    page->BackClick();
    ASSERT_TRUE(waitCat(1027));
    accurate ? page->getVideos(accurateDay(), {}) : page->getVideos(Json::Value(), fileDay());
    runForMs(1000);
    EXPECT_TRUE(dev->named("play").empty());
    // A query the opening sent may still reach the device after the clear on a loaded machine: what matters is
    // that the leave's stop is the last command and the only one since.
    const std::vector<int> types = catTypes();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), 1027);
    EXPECT_EQ(std::count(types.begin(), types.end(), 1027), 1);
    page->remoteplaybackState(102);
    ASSERT_TRUE(waitFor("realtime"));
    runUntilIdle();
    EXPECT_NE(nav->topViewController().get(), page.get());
    const auto hud = ProgressHUD::shared();
    EXPECT_FALSE(hud && hud->window && !hud->window->isHidden() && hud->hud && !hud->hud->isHidden() &&
                 hud->hud->alpha() > 0.01)
        << "the leave's indicator stays";
  }
}

// Back tapped on the page's own button in the pause before a start (the day's list just in, 0.2 s after
// opening): the leave's stop is the last the camera hears, no start or seek after it, and with nothing of the
// page's playing there is no end report to wait for, so the page goes at once and its indicator with it. The
// start went out after the stop and played the recording behind the indicator for the leave's whole bound.
TEST_F(CameraPage, ABackInThePauseBeforeAStartIsTheLastWordTheCameraHears) {
  const struct {
    const char* name;
    bool accurate;
    std::function<void()> due;
  } cases[] = {
      {"accurate day list", true, [this] { page->getVideos(accurateDay(), {}); }},
      {"file mode day list", false, [this] { page->getVideos(Json::Value(), fileDay()); }},
      {"a row of the list", true,
       [this] {
         page->getVideos(accurateDay(), {});
         ASSERT_TRUE(waitFor("play"));
         page->remoteplaybackState(100);
         runUntilIdle();
         page->getNotification(parse(R"({"row":2,"section":0})"), false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.accurate);
    c.due();
    const size_t startsBefore = dev->named("play").size();
    runForMs(100);
    tapBack(*page, c.accurate);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(requestsSent());
    const auto order = dev->order();
    const auto stop = std::find(order.begin(), order.end(), "cat1027");
    ASSERT_NE(stop, order.end()) << "the leave sent no stop";
    for (auto it = stop; it != order.end(); ++it)
      EXPECT_TRUE(*it != "play" && *it != "cat1030") << *it << " after the stop";
    EXPECT_EQ(dev->named("play").size(), startsBefore);
    if (startsBefore == 0) {
      EXPECT_NE(nav->topViewController().get(), page.get()) << "the page waits for an end that cannot come";
      const auto hud = ProgressHUD::shared();
      EXPECT_FALSE(hud && hud->hud && !hud->isHiding() && hud->hud->alpha() > 0.01) << "the leave's indicator stays";
    } else {
      page->remoteplaybackState(102);  // the playing recording's end report
      runUntilIdle();
      EXPECT_NE(nav->topViewController().get(), page.get());
    }
    dev->clear();
  }
}

// The month calendar, a day chosen on it, opens again on the next tap of the date title, inside the window.
TEST_F(CameraPage, TheCalendarOpensAgainAfterADayWasChosenOnIt) {
  open(true);
  deliverAccurate();
  auto calendar = page->hVCalendarView;
  const NSDate today = calendar->today();
  char key[9];
  std::snprintf(key, sizeof key, "%04ld%02ld%02ld", HVCalendarView::year(today), HVCalendarView::month(today),
                HVCalendarView::day(today));
  page->getVideos(parse(std::string("[\"") + key + "\",\"remoteRecordDate\"]"), {});
  runUntilIdle();
  long item = -1;
  for (long i = 0; i < 42 && item < 0; ++i)
    if (calendar->keyOfItem(i) == key) item = i;
  ASSERT_GE(item, 0);
  calendarOpensAgainAfterADay(page->titleTapArea, calendar, item);
}

}  // namespace

// A start waits 200 ms (the axis a second after the lift); a page pushed over this one meanwhile, as a door-bell's
// call page is, gets none of it: the start would go into the call page's player. Back in front the page starts
// nothing by itself.
TEST_F(CameraPage, ADelayedStartSendsNothingWhileAnotherPageIsOnTop) {
  const struct {
    const char* name;
    bool accurate;
    std::function<void()> start;
  } cases[] = {
      {"file mode day list", false, [this] { page->getVideos(Json::Value(), fileDay()); }},
      {"accurate day list", true, [this] { page->getVideos(accurateDay(), {}); }},
      {"a row of the list", true,
       [this] {
         deliverAccurate();
         dev->clear();
         page->getNotification(parse(R"({"row":2,"section":0})"), false);
       }},
      {"an alarm row", true,
       [this] {
         deliverAccurate();
         dev->clear();
         page->tableViewDidSelectRowAtIndexPath(*page->alarmTableview, NSIndexPath::indexPathForRow(0, 0));
       }},
      {"the axis let go", true,
       [this] {
         deliverAccurate();
         dev->clear();
         page->scrollViewDidEndDraggingWillDecelerate(*page->timeAxisView, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.accurate);
    c.start();
    auto call = std::make_shared<UIViewController>();
    nav->pushViewController(call, false);
    ASSERT_FALSE(page->isTopOfNavigationStack());
    runForMs(1500);
    EXPECT_TRUE(dev->named("play").empty()) << "a start reached the page on top";
    nav->popViewControllerAnimated(false);
    runForMs(1500);
    ASSERT_TRUE(page->isTopOfNavigationStack());
    EXPECT_TRUE(dev->named("play").empty()) << "nothing starts again by itself";
    EXPECT_FALSE(page->isBack);
    dev->clear();
  }
}

// The month calendar open when the phone turns to landscape closes and leaves the window; back in portrait it
// opens again, inside the window.
TEST_F(CameraPage, AnOpenCalendarClosesOnTheTurnToLandscapeAndOpensAgainAfter) {
  open(true);
  deliverAccurate();
  auto calendar = page->hVCalendarView;
  tk::TouchInjector touch;
  touch.tap(page->titleTapArea);
  runForMs(1000);
  ASSERT_TRUE(calendar->isShow && calendar->superview());
  ASSERT_NO_FATAL_FAILURE(toFullScreen(1000));
  EXPECT_FALSE(calendar->isShow);
  EXPECT_FALSE(calendar->window()) << "left open behind the full-screen video";
  page->landBackBtnClick();
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runForMs(1000);
  ASSERT_FALSE(page->isLandscape);
  touch.tap(page->titleTapArea);
  runForMs(1000);
  ASSERT_TRUE(calendar->isShow);
  const CGRect shown = calendar->convertRectToView(calendar->bounds(), window());
  EXPECT_GE(shown.origin.y, 0);
  EXPECT_LE(CGRectGetMaxY(shown), window()->bounds().size.height);
  EXPECT_TRUE(calendar->window());
}

// Landscape file mode on a plain and a notched phone: the top bar 58 points deep along the top with the back
// button and the day and time, the transparent tool bar 48 points deep along the foot over its 30% black strip,
// the slider over it, the video on a black backdrop, clear of a notch; the back button turns the page back, and
// portrait puts the white bar, its grey margin and the navigation bar back.
TEST_F(CameraPage, LandscapeFileModeLaysItsBarsAlongTheTopAndTheFootAndPortraitPutsThemBack) {
  for (const char* profile : {"iPhone6", "iPhoneX"}) {
    SCOPED_TRACE(profile);
    ui().useProfile(profile);
    open(false);
    deliverFiles();
    page->connectStatus = 1;
    page->playinFullScreen(page->btnFullScreen);
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
    runForMs(600);
    ASSERT_TRUE(page->isLandscape);
    const CGRect screen = UIScreen::mainScreen().bounds();
    const double w = std::min(screen.size.width, screen.size.height);
    const double h = std::max(screen.size.width, screen.size.height);
    const double x1 = page->widthForIphoneX1, x2 = page->widthForIphoneX2;
    EXPECT_EQ(x1, std::string(profile) == "iPhoneX" ? 44 : 0);
    EXPECT_EQ(x2, 2 * x1);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(page->landOperationView) << "the accurate mode's tool column";
    EXPECT_EQ(page->showView->frame(), CGRectMake(x1, 0, h - x2, w));

    ASSERT_TRUE(page->topView);
    EXPECT_FALSE(page->topView->isHidden());
    EXPECT_EQ(tk::frameIn(page->topView, window()), CGRectMake(x1, 0, h - x2, 58));
    ASSERT_TRUE(page->landBackBtn);
    EXPECT_EQ(page->landBackBtn->superview(), page->topView);
    EXPECT_EQ(page->landBackBtn->imageForState(UIControlStateNormal)->name, "btn-land-back-n");
    EXPECT_EQ(page->timeLabel->superview(), page->topView);
    EXPECT_GE(page->timeLabel->frame().origin.x, CGRectGetMaxX(page->landBackBtn->frame()));

    EXPECT_EQ(tk::frameIn(page->toolView, window()), CGRectMake(x1, w - 48, h - x2, 48));
    EXPECT_EQ(page->toolView->backgroundColor()->alpha, 0);
    EXPECT_EQ(page->toolMarginView->backgroundColor()->alpha, 0);
    EXPECT_EQ(tk::frameIn(page->sliderPlay, window()), CGRectMake(x1, w - 63, h - x2, 30));
    EXPECT_NEAR(CGRectGetMaxX(page->btnFullScreen->frame()), h - x2, 1e-9) << "the tools spread across the bar";
    ASSERT_TRUE(page->landscapeTopView);
    EXPECT_FALSE(page->landscapeTopView->isHidden());
    EXPECT_EQ(tk::frameIn(page->landscapeTopView, window()), CGRectMake(x1, w - 48, h - x2, 48));
    const auto strip = page->landscapeTopView->backgroundColor();
    EXPECT_EQ(tk::rgbOf(*strip).r + tk::rgbOf(*strip).g + tk::rgbOf(*strip).b, 0);
    EXPECT_NEAR(strip->alpha, 0.3, 1e-9);
    const auto& subs = page->view()->subviews();
    const auto at = [&](const std::shared_ptr<UIView>& x) {
      return std::find(subs.begin(), subs.end(), x) - subs.begin();
    };
    EXPECT_LT(at(page->landscapeTopView), at(page->toolView)) << "the strip lies behind the tool bar";
    EXPECT_LT(at(page->showView), at(page->landscapeTopView));
    ASSERT_TRUE(page->blackBackView);
    EXPECT_EQ(page->blackBackView->frame(), CGRectMake(0, 0, h, w));
    EXPECT_EQ(at(page->blackBackView) + 1, at(page->showView)) << "right under the video";

    NSUserDefaults::standardUserDefaults().setBool(true, "HVLand");
    page->landBackBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand")) << "turned back to portrait";
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
    runForMs(600);
    ASSERT_FALSE(page->isLandscape);
    const double videoH = w / 720 * 488;
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(page->btnFullScreen->isSelected());
    EXPECT_TRUE(page->topView->isHidden());
    EXPECT_TRUE(page->landscapeTopView->isHidden());
    EXPECT_FALSE(page->blackBackView);
    EXPECT_EQ(page->toolView->frame(), CGRectMake(0, videoH, w, 48));
    EXPECT_EQ(tk::rgbOf(*page->toolView->backgroundColor()).r, 255);
    EXPECT_EQ(page->toolView->backgroundColor()->alpha, 1);
    const tk::Rgb margin = tk::rgbOf(*page->toolMarginView->backgroundColor());
    EXPECT_NEAR(margin.r, 239, 0.5);
    EXPECT_NEAR(margin.b, 244, 0.5);
    EXPECT_EQ(page->sliderPlay->frame(), CGRectMake(0, videoH - 15, w, 30));
    EXPECT_EQ(page->timeLabel->superview(), page->view());
    EXPECT_EQ(tk::rgbOf(*page->timeLabel->textColor()).r, 0);
    EXPECT_EQ(page->btnPause->imageForState(UIControlStateNormal)->name, "playBack_playing");
  }
}

// Over a bright picture in landscape file mode the day and time, the back sign and the tools read against what
// they stand on, and no portrait view is left showing. A tap on the video hides the bars and the next shows them.
TEST_F(CameraPage, LandscapeFileModeReadsOverAWhitePictureAndATapHidesTheBars) {
  open(false);
  deliverFiles();
  page->playBackvideoDataCallBackMath(0, 250);
  page->connectStatus = 1;
  page->playinFullScreen(page->btnFullScreen);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(600);
  ASSERT_TRUE(page->isLandscape);
  auto white = std::make_shared<UIView>(page->showView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  page->showView->addSubview(white);
  runUntilIdle();
  const auto shot = tv::renderView(window());
  EXPECT_TRUE(tk::matchesGolden(shot, "cplayback_landscape_file"));
  EXPECT_GE(tk::textContrast(*shot, page->timeLabel, window()), 4.5);
  const CGRect bf = tk::frameIn(page->landBackBtn, window());
  EXPECT_GE(tk::contrastRatio(tk::Rgb{255, 255, 255},
                              tk::meanOver(*shot, CGRectMake(bf.origin.x + 1, bf.origin.y + 1, 3, 3))),
            3)
      << "the back sign";
  // Each tool's white sign on its disc: a band just inside the disc's left edge at mid height.
  for (const auto& b : {page->btnPause, page->btnTalk, page->btnCapture, page->btnRecVideo, page->btnFullScreen}) {
    SCOPED_TRACE(b->accessibilityIdentifier());
    const CGRect f = tk::frameIn(b, window());
    const CGSize picture = b->imageForState(UIControlStateNormal)->size();
    const CGRect band = CGRectMake(CGRectGetMidX(f) - picture.width / 2 + picture.width * 0.12, CGRectGetMidY(f) - 1,
                                   picture.width * 0.08, 2);
    EXPECT_GE(tk::contrastRatio(tk::Rgb{255, 255, 255}, tk::meanOver(*shot, band)), 3);
  }

  tk::TouchInjector touch;
  touch.tap(page->showView);
  runUntilIdle();
  for (const auto& bar : std::initializer_list<std::shared_ptr<UIView>>{page->topView, page->toolView, page->sliderPlay,
                                                                        page->landscapeTopView})
    EXPECT_TRUE(bar->isHidden());
  touch.tap(page->showView);
  runUntilIdle();
  for (const auto& bar : std::initializer_list<std::shared_ptr<UIView>>{page->topView, page->toolView, page->sliderPlay,
                                                                        page->landscapeTopView})
    EXPECT_FALSE(bar->isHidden());
  page->playinFullScreen(page->btnFullScreen);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
}

// Accurate mode in landscape on a notched phone: the sides beside the video are black, the portrait page does not
// show there, and the backdrop goes on the way back.
TEST_F(CameraPage, AccurateLandscapeOnANotchedPhoneHasABlackBackdropAtTheSides) {
  ui().useProfile("iPhoneX");
  open(true);
  deliverAccurate();
  ASSERT_NO_FATAL_FAILURE(toFullScreen(600));
  auto white = std::make_shared<UIView>(page->showView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  page->showView->addSubview(white);
  runUntilIdle();
  const auto shot = tv::renderView(window());
  ASSERT_TRUE(page->blackBackView);
  EXPECT_EQ(page->blackBackView->frame(), CGRectMake(0, 0, 812, 375));
  for (double y : {40.0, 187.0, 330.0}) {
    SCOPED_TRACE(y);
    for (double x : {4.0, 812.0 - 40}) {
      const tk::Rgb side = tk::meanOver(*shot, CGRectMake(x, y, 36, 4));
      EXPECT_LT(side.r + side.g + side.b, 3 * 10) << "x " << x;
    }
  }
  page->landBackBtnClick();
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
  EXPECT_FALSE(page->blackBackView);
}

// The landscape speed button's white title reads over a bright picture: it stands on its own dark pill.
TEST_F(CameraPage, TheLandscapeSpeedButtonReadsOverAWhitePicture) {
  open(true);
  deliverAccurate();
  ASSERT_NO_FATAL_FAILURE(toFullScreen(600));
  ASSERT_FALSE(page->landToolBottomView->isHidden());
  auto white = std::make_shared<UIView>(page->showView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  page->showView->addSubview(white);
  runUntilIdle();
  const auto shot = tv::renderView(window());
  EXPECT_EQ(page->speedBtn->titleLabel()->text(), NSLocalizedString("AccuratePlayback_speedPlay_zero"));
  EXPECT_GE(tk::textContrast(*shot, page->speedBtn->titleLabel(), window()), 4.5);
  page->landBackBtnClick();
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
}

namespace {

// The date sheet lies on the window over the page. A page pushed over it (a ring's call page, after the shell
// has cleared the window of what lay over the pages) takes the sheet down: left presented and unseen, it kept every
// later sheet from showing, and the page was named by its sheet for good.
TEST_F(CameraPage, APagePushedOverItTakesItsDateSheetDown) {
  for (const bool windowCleared : {false, true}) {
    SCOPED_TRACE(windowCleared ? "the window cleared for a call first" : "a page pushed over");
    open(false);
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
