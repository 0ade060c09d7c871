// The cloud clip player: the start it asks of the facade (the service address with its scheme), position and
// end of a clip, replay after a failed start, the download look only on a written file, and leaving; and the
// continue-playing strip's placement.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "app/devices/tests/call_over_page.h"
#include "app/devices/tests/recording_device.h"
#include "app/playback/connect/HVCircleProgress.h"
#include "app/playback/connect/QLKHLSPlayerViewController.h"
#include "app/playback/connect/tests/banner_phones.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/video/HVGoonPlayView.h"
#include "app/video/tests/capture_popup_checks.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/color.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/legibility.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class CloudPlayer : public tk::UIKitTest {
 protected:
  CloudPlayer() {
    // A snapshot's shutter sound plays on the clocked null device, never on the machine's.
    tv::audio::setDevice(tv::audio::Device::Null);
    app = std::make_shared<AppDelegate>();
    AppDelegate::setShared(app);
    IPCPlaybackDevice::override() = dev;
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("127.0.0.9:8080", "csPlay");
    d.setObject("u1", "userId");
  }
  ~CloudPlayer() override {
    // The page (and its shutter sound's queue on this test's clock) goes with the test, not with the key window.
    window()->setRootViewController(nullptr);
    page.reset();
    nav.reset();
    runUntilIdle();
    IPCPlaybackDevice::override().reset();
    AppDelegate::setShared(nullptr);
  }
  void open(const Json::Value& extra = Json::Value()) {
    Json::Value p(Json::objectValue);
    p["nbrNum"] = "IPC0001";
    p["channelID"] = 1;
    p["selectLocalChannel"] = 1;
    p["flowType"] = 7;
    p["url"] = "alarm/IPC0001/20240305";
    p["filename"] = "clip1";
    p["access_key"] = "secret-key";
    p["token"] = "tok";
    for (const auto& k : extra.getMemberNames()) p[k] = extra[k];
    page = QLKHLSPlayerViewController::make(p);
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    foundation().runUntil([&] { return !dev->named("cloudPlay").empty(); });
    runUntilIdle();
  }

  std::shared_ptr<RecordingIPCDevice> dev = std::make_shared<RecordingIPCDevice>();
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<QLKHLSPlayerViewController> page;
};

TEST_F(CloudPlayer, StartsTheCloudPlayerOverHttpsUnlessTheSettingSaysHttp) {
  open();
  ASSERT_EQ(dev->named("cloudPlay").size(), 1u);
  const auto c = dev->named("cloudPlay")[0];
  EXPECT_EQ(c.text, "https://127.0.0.9:8080");
  EXPECT_EQ(c.type, 7);
  EXPECT_NE(c.text2.find("IPC0001|"), std::string::npos);
  EXPECT_NE(c.text2.find("|alarm/IPC0001/20240305|clip1"), std::string::npos);
  EXPECT_EQ(dev->holder(dev->hls).get(), page.get());
  NSUserDefaults::standardUserDefaults().setObject("http", "csPlayScheme");
  EXPECT_EQ(QLKHLSPlayerViewController::cloudUrl(), "http://127.0.0.9:8080");
  NSUserDefaults::standardUserDefaults().removeObjectForKey("csPlayScheme");
}

TEST_F(CloudPlayer, PositionMovesTheSliderAndTheElapsedLabel) {
  open();
  page->QLKHLSInitSuccess();
  page->QLKHLSTOTALFRAMENUMCallBack(600, 1);
  page->QLKHLSVideoPositionCallBack(300, 1);
  runUntilIdle();
  EXPECT_DOUBLE_EQ(page->sliderPlay->value(), 300);
  EXPECT_DOUBLE_EQ(page->sliderPlay->maximumValue, 600);
  EXPECT_EQ(page->startLable->text(), "00:15");
  page->QLKHLSVideoPositionCallBack(600, 1);
  runUntilIdle();
  EXPECT_EQ(page->startLable->text(), "00:30");

  // Pause and resume go to the pause channel.
  page->playPause();
  page->playPause();
  EXPECT_EQ(dev->named("hlsPause").size(), 1u);
  EXPECT_EQ(dev->named("hlsResume").size(), 1u);
}

TEST_F(CloudPlayer, AFailedStartGivesTheOverStateAndATapReplays) {
  open();
  page->ConnectMessageCallBackMath("", 1, 4);
  runUntilIdle();
  EXPECT_TRUE(page->playOver);
  EXPECT_TRUE(page->btnPause->isSelected());
  EXPECT_EQ(page->statusText, "Playback finished");
  EXPECT_EQ(page->startLable->text(), "00:00");
  page->handleTap();
  ASSERT_EQ(dev->named("hlsPlay").size(), 1u);
  EXPECT_FALSE(page->playOver);
  EXPECT_FALSE(page->btnPause->isSelected());
  page->handleTap();
  EXPECT_EQ(dev->named("hlsPlay").size(), 1u);  // only a finished clip replays
}

// A page over the clip and back: a call screen that took the channel and hung up leaves it empty, and the page
// opens its clip again from the start; a page that left the channel alone (the picture display) changes nothing.
TEST_F(CloudPlayer, ShownAgainItOpensTheClipAgainOnlyWhenItsChannelWasTaken) {
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "channel taken" : "channel kept");
    dev->connected = true;
    const size_t opened = dev->named("cloudPlay").size() + 1;
    open();
    // The page asks for the clip from a pooled worker: its first ask is counted before the page goes under.
    foundation().runUntil([&] { return dev->named("cloudPlay").size() >= opened; });
    page->QLKHLSTOTALFRAMENUMCallBack(600, 1);
    page->QLKHLSVideoPositionCallBack(300, 1);
    runUntilIdle();
    const size_t before = dev->named("cloudPlay").size();
    ASSERT_EQ(before, opened);
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    if (taken) dev->connected = false;
    nav->popViewControllerAnimated(false);
    const size_t want = before + (taken ? 1 : 0);
    foundation().runUntil([&] { return dev->named("cloudPlay").size() >= want; });
    runUntilIdle();
    EXPECT_EQ(dev->named("cloudPlay").size(), want);
    EXPECT_EQ(page->startLable->text(), taken ? "00:00" : "00:15");
    EXPECT_FALSE(page->btnPause->isSelected());
    EXPECT_EQ(dev->holder(dev->hls).get(), page.get());
    dev->connected = true;
    page.reset();
    nav.reset();
    runUntilIdle();
  }
}

// The clip's end can come while a call screen covers the page and shows its own device on the clip's channel (the
// report was on its way as the call connected). The page hid the channel's picture at the end, which blacked out
// the call for good; covered by a page that has taken the channel since, it leaves the picture alone. Uncovered,
// or under a page that did not take the channel, the end hides the clip's picture as before.
TEST_F(CloudPlayer, AnEndUnderACallThatTookTheChannelLeavesItsPictureAlone) {
  class HideCounting : public RecordingIPCDevice {
   public:
    void hideVideo(int ch) override {
      if (ch == 1) ++hidden;
    }
    std::atomic<int> hidden{0};
  };
  auto counting = std::make_shared<HideCounting>();
  dev = counting;
  IPCPlaybackDevice::override() = dev;
  const struct {
    const char* cover;
    bool takesTheChannel;
  } rows[] = {{"no page over it", false}, {"a page that leaves the channel", false}, {"a call", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cover);
    open();
    const int before = counting->hidden;
    std::shared_ptr<callover::CallOverPage> call;
    if (r.takesTheChannel) {
      call = std::make_shared<callover::CallOverPage>();
      nav->pushViewController(call, false);
    } else if (std::string(r.cover) != "no page over it") {
      nav->pushViewController(std::make_shared<UIViewController>(), false);
    }
    runUntilIdle();
    page->QLKHLSPlayOverChannel(1);
    runUntilIdle();
    EXPECT_TRUE(page->playOver);
    EXPECT_EQ(counting->hidden - before, r.takesTheChannel ? 0 : 1);
    if (call) {
      call->expectIntact();
      callover::CallOverPage::hangUp();
    }
    page.reset();
    nav.reset();
    runUntilIdle();
  }
}

TEST_F(CloudPlayer, TheDownloadedLookComesOnlyWithAWrittenFile) {
  open();
  page->downloadVideo();
  ASSERT_EQ(dev->named("hlsDownload").size(), 1u);
  const std::string path = dev->named("hlsDownload")[0].text;
  EXPECT_NE(path.find("/u1/PELLIX_Download_Photos/"), std::string::npos);
  EXPECT_EQ(path.substr(path.size() - 4), ".mp4");
  runForMs(1000);
  EXPECT_FALSE(page->downloaded);  // the circle's time alone marks nothing
  EXPECT_TRUE(page->circle);
  page->QLKHLSDownloadSuccessCallBack(0, 1);
  runUntilIdle();
  EXPECT_FALSE(page->downloaded);
  EXPECT_FALSE(page->circle);
  EXPECT_TRUE(page->btnDownloadVideo->isUserInteractionEnabled());

  page->downloadVideo();
  page->QLKHLSDownloadSuccessCallBack(1, 1);
  runUntilIdle();
  EXPECT_TRUE(page->downloaded);
  // Both download buttons say so over a plain disc and take no more taps.
  for (const auto& [button, disc, ink] : {std::tuple{page->btnDownloadVideo, "btn-alarm-playback-cancel-n", 153},
                                          std::tuple{page->btnLandDownloadVideo, "btn-playback-land-cancel-n", 255}}) {
    SCOPED_TRACE(disc);
    auto label = std::dynamic_pointer_cast<UILabel>(tk::findByText(button, "Saved"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame(), button->bounds());
    EXPECT_NEAR(label->textColor()->red, ink / 255.0, 1e-9);
    ASSERT_TRUE(button->backgroundImageForState(UIControlStateNormal));
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal)->name, disc);
    EXPECT_FALSE(button->isUserInteractionEnabled());
  }
}

// The tools are pictures in their places: the portrait row of 60-point discs with equal gaps under a play bar
// of the screen's 140/1280 with its hairline, and the landscape column of 50-point discs; no tool has a caption.
TEST_F(CloudPlayer, TheToolsArePicturesInTheirPlaces) {
  open();
  const double barH = 667 * 140.0 / 1280, videoH = 375 * 488.0 / 720;
  auto near = [](CGRect a, CGRect b) {
    return std::abs(a.origin.x - b.origin.x) < 1e-9 && std::abs(a.origin.y - b.origin.y) < 1e-9 &&
           std::abs(a.size.width - b.size.width) < 1e-9 && std::abs(a.size.height - b.size.height) < 1e-9;
  };
  EXPECT_TRUE(near(page->playBar->frame(), CGRectMake(0, videoH, 375, barH)));
  auto hairline = page->playBar->subviews().front();
  EXPECT_TRUE(near(hairline->frame(), CGRectMake(0, barH - 0.5, 375, 0.5)));
  EXPECT_TRUE(near(page->btnPause->frame(), CGRectMake(15, (barH - 25) / 2, 25, 25)));
  EXPECT_TRUE(near(page->btnFullScreen->frame(), CGRectMake(375 - 40, (barH - 25) / 2, 25, 25)));
  EXPECT_EQ(page->sliderPlay->frame().size.width, 375 - 225);
  const double rowY = barH + 10 + 667 * 160.0 / 1280;
  const struct {
    std::shared_ptr<UIButton> button;
    CGRect frame;
    const char* normal;
    const char* selected;  // nullptr: the normal picture
  } tools[] = {
      {page->btnTalk, CGRectMake(48.75, rowY, 60, 60), "btn-alarm-playback-noVoice-n", "btn-alarm-playback-voice-n"},
      {page->btnCapture, CGRectMake(157.5, rowY, 60, 60), "btn-alarm-playback-capture-n", nullptr},
      {page->btnDownloadVideo, CGRectMake(266.25, rowY, 60, 60), "btn-alarm-playback-download-n",
       "btn-alarm-playback-stopRecord-n"},
      {page->btnLandTalk, CGRectMake(25, 92.5, 50, 50), "btn-playback-land-closeAudio-n",
       "btn-playback-land-openVoice-n"},
      {page->btnLandCapture, CGRectMake(25, 162.5, 50, 50), "btn-playback-land-capture-n", nullptr},
      {page->btnLandDownloadVideo, CGRectMake(25, 232.5, 50, 50), "btn-playback-land-download-n",
       "btn-playback-land-stopRecord-n"},
  };
  for (const auto& t : tools) {
    SCOPED_TRACE(t.normal);
    ASSERT_TRUE(t.button);
    EXPECT_TRUE(near(t.button->frame(), t.frame));
    EXPECT_EQ(t.button->imageForState(UIControlStateNormal)->name, t.normal);
    EXPECT_EQ(t.button->imageForState(UIControlStateSelected)->name, t.selected ? t.selected : t.normal);
    EXPECT_TRUE(t.button->titleForState(UIControlStateNormal).empty());
  }
  EXPECT_EQ(page->landOperationView->frame(), CGRectMake(667 - 100, 0, 100, 375));
}

TEST_F(CloudPlayer, LeavingWaitsForThePlayerAndDropsTheCredentials) {
  Json::Value extra(Json::objectValue);
  extra["alreadyDownloadFileArr"].append("clip1");
  open(extra);
  EXPECT_TRUE(page->downloaded);
  page->BackClick();
  runUntilIdle();
  EXPECT_TRUE(dev->named("disconnect").empty());
  EXPECT_EQ(nav->topViewController().get(), page.get());
  page->QLKHLSInitSuccess();
  runUntilIdle();
  page->BackClick();
  ASSERT_TRUE(foundation().runUntil([&] { return nav->topViewController().get() != page.get(); }));
  EXPECT_EQ(dev->named("disconnect").size(), 1u);
  EXPECT_TRUE(page->access_key.empty());
  EXPECT_TRUE(page->token.empty());
}

// Every way out ends the cloud player once: the bar's back button (as the page's own back does), a pop by another
// road (the stack back to its root), and a second way after the first.
TEST_F(CloudPlayer, EveryWayOutDisconnectsOnce) {
  for (const bool byBar : {true, false}) {
    SCOPED_TRACE(byBar ? "bar" : "another road");
    dev->clear();
    open();
    page->QLKHLSInitSuccess();
    runUntilIdle();
    if (byBar) {
      std::shared_ptr<UIView> back;
      for (const auto& item : page->navigationItem().leftBarButtonItems)
        if (item && item->customView) back = item->customView;
      ASSERT_TRUE(back && back->window());
      tk::TouchInjector().tap(back);
    } else {
      nav->popToRootViewControllerAnimated(false);
    }
    ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("disconnect").empty(); }));
    ASSERT_TRUE(foundation().runUntil([&] { return nav->topViewController().get() != page.get(); }));
    runForMs(500);
    page->BackClick();
    page->back();
    runForMs(500);
    EXPECT_EQ(dev->named("disconnect").size(), 1u);
    EXPECT_TRUE(page->access_key.empty());
    EXPECT_FALSE(app->isPlay);
  }
}

TEST_F(CloudPlayer, Picture) {
  open();
  page->QLKHLSInitSuccess();
  page->QLKHLSTOTALFRAMENUMCallBack(600, 1);
  page->QLKHLSVideoPositionCallBack(300, 1);
  page->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  page->playPause();
  runForMs(4000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_player"));
}

TEST_F(CloudPlayer, TurningToLandscapePutsTheClipOnTheWholeScreen) {
  open();
  page->QLKHLSInitSuccess();
  page->QLKHLSTOTALFRAMENUMCallBack(600, 1);
  page->QLKHLSVideoPositionCallBack(150, 1);
  page->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  page->btnClick(page->btnFullScreen);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(4000);
  EXPECT_TRUE(page->isLandscape);
  EXPECT_EQ(page->playerView->frame().size.width, 667);
  EXPECT_EQ(page->playerView->frame().size.height, 375);
  EXPECT_FALSE(page->landOperationView->isHidden());
  // The play bar lies over the foot of the picture, its times in white.
  EXPECT_EQ(page->playBar->frame().origin.y, 375 - page->playBar->frame().size.height);
  for (const auto& l : {page->startLable, page->stopLable}) EXPECT_EQ(l->textColor()->red, 1) << l->text();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVPlayBackLand"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_player_landscape"));
  // A tap on the picture slides the three bars out, the next one brings them back.
  page->handleTap();
  runForMs(600);
  EXPECT_EQ(page->landscapeTopView->frame().origin.y, -50);
  EXPECT_EQ(page->playBar->frame().origin.y, 375);
  EXPECT_EQ(page->landOperationView->frame().origin.x, 667);
  EXPECT_TRUE(page->landOperationView->isHidden());
  page->handleTap();
  runForMs(600);
  EXPECT_EQ(page->landscapeTopView->frame().origin.y, 0);
  EXPECT_EQ(page->playBar->frame().origin.y, 375 - page->playBar->frame().size.height);
  EXPECT_EQ(page->landOperationView->frame().origin.x, 667 - 100);
  EXPECT_FALSE(page->landOperationView->isHidden());
  page->handleTap();  // out again before the turn back: portrait lays the bar under the video all the same
  page->btnClick(page->backBtn);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
  EXPECT_FALSE(page->isLandscape);
  EXPECT_EQ(page->playerView->frame().size.width, 375);
  EXPECT_TRUE(page->landOperationView->isHidden());
  EXPECT_NEAR(page->playBar->frame().origin.y, page->playerView->frame().size.height, 1e-9);
  page->handleTap();  // a tap in portrait changes nothing
  runForMs(600);
  EXPECT_TRUE(page->landscapeTopView->isHidden());
  EXPECT_NEAR(page->playBar->frame().origin.y, page->playerView->frame().size.height, 1e-9);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));

  // An iPad's landscape picture is 480 x 320.
  ui().useProfile("iPad");
  open();
  page->layoutForLandscape(true);
  EXPECT_EQ(page->playerView->frame(), CGRectMake(0, 0, 480, 320));
  page->layoutForLandscape(false);
  EXPECT_EQ(page->playerView->frame().size.width, 768);
}

// A snapshot of the playing clip is asked for on the page's channel once the photo library may be used, written
// under the user's day folder with the shutter, and shown: upright, the pop-up over the foot of the video for three
// seconds, which a turn keeps on the video or hides; turned, the thumbnail left of the tool column, which the turn
// back upright takes away. A tap on the pop-up's picture pauses the clip before the picture opens.
TEST_F(CloudPlayer, ASnapshotShowsThePopUpUprightAndTheThumbnailTurned) {
  tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  open();
  page->QLKHLSInitSuccess();
  page->QLKHLSTOTALFRAMENUMCallBack(600, 1);
  page->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  page->btnClick(page->btnCapture);
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("remoteOperation").empty(); }));
  EXPECT_EQ(dev->named("remoteOperation")[0].channel, 1);
  EXPECT_EQ(dev->named("remoteOperation")[0].type, 1);
  EXPECT_EQ(dev->named("remoteOperation")[0].value, -1);
  EXPECT_EQ(dev->capture.lock().get(), page.get());

  std::vector<uint8_t> rgba(16 * 12 * 4, 200);
  const auto picture = UIImage::imageWithRGBA(rgba.data(), 16, 12, 16 * 4);
  page->captureImageCallBack(picture);  // the facade's thread in the application; the page moves to the main loop
  runUntilIdle();
  size_t jpegs = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tv::sandbox::documents() + "/u1", ec))
    jpegs += e.path().extension() == ".jpg";
  EXPECT_EQ(jpegs, 1u);
  ASSERT_TRUE(page->play_);
  EXPECT_TRUE(page->play_->isPlaying());
  ASSERT_TRUE(page->captureShareView);
  EXPECT_FALSE(page->captureShareView->isHidden());
  EXPECT_EQ(page->captureShareView->superview(), page->playerView);
  EXPECT_EQ(page->captureShareView->image(), picture);
  EXPECT_EQ(page->captureShareView->frame(), CGRectMake(0, page->playerView->frame().size.height - 80, 375, 80));
  EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->playerView, page->view(), window()), "");

  // Turned by the full-screen button while it shows: nowhere but on the video, or hidden.
  page->btnClick(page->btnFullScreen);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runForMs(600);
  ASSERT_TRUE(page->isLandscape);
  EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->playerView, page->view(), window()), "");
  // A snapshot on the turned page is the thumbnail beside the column, in the window and on the video.
  page->captureImageCallBack(picture);
  runForMs(600);
  ASSERT_TRUE(page->captureThumbnail);
  const CGRect thumb = tk::frameIn(page->captureThumbnail, window());
  EXPECT_EQ(thumb.size, CGSizeMake(65, 45));
  EXPECT_TRUE(capturecheck::inside(thumb, tk::frameIn(page->playerView, window())));
  for (const auto& b : {page->btnLandTalk, page->btnLandCapture, page->btnLandDownloadVideo})
    EXPECT_FALSE(capturecheck::overlaps(thumb, tk::frameIn(b, window()))) << b->accessibilityIdentifier();
  EXPECT_EQ(page->captureThumbnail->layer()->borderWidth, 1);
  // Turned back upright by the phone: no thumbnail, and a pop-up still up lies on the video.
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runForMs(600);
  ASSERT_FALSE(page->isLandscape);
  EXPECT_FALSE(page->captureThumbnail);
  EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->playerView, page->view(), window()), "");

  // Upright again, the pop-up; its picture opens the picture page with the clip paused first.
  page->captureImageCallBack(picture);
  runUntilIdle();
  ASSERT_FALSE(page->captureShareView->isHidden());
  EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->playerView, page->view(), window()), "");
  page->captureShareView->captureImageView->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  EXPECT_FALSE(dev->named("hlsPause").empty());
  EXPECT_TRUE(page->btnPause->isSelected());
  EXPECT_NE(nav->topViewController(), page) << "the picture's page is in front";
  runForMs(3100);
  EXPECT_FALSE(page->captureShareView->superview()) << "the pop-up goes three seconds on";
}

TEST(GoonPlayView, TextAndIconFollowTheFrame) {
  tk::UIKitScope ui;
  const double screenW = UIScreen::mainScreen().bounds().size.width;
  auto v = HVGoonPlayView::initWithFrame(CGRectMake(0, 100, screenW, 20));
  v->updateFrame(CGRectMake(0, 0, screenW, 200));
  EXPECT_DOUBLE_EQ(v->goonlable->center().x, v->center().x + 10);
  EXPECT_DOUBLE_EQ(v->goonlable->center().y, v->center().y);
  v->bellUpdateFrame(CGRectMake(0, 0, screenW + 100, 300));
  EXPECT_DOUBLE_EQ(v->goonlable->center().x, v->center().x - 20);
  EXPECT_DOUBLE_EQ(v->goonlable->center().y, 10);
  EXPECT_DOUBLE_EQ(v->imageGoon->frame().origin.x, v->goonlable->frame().origin.x - 25);
  EXPECT_DOUBLE_EQ(v->imageGoon->frame().origin.y, v->goonlable->frame().origin.y);
}

// With adverts allowed the banner stands 128 points above the foot (191 on notched screens, 114 on 640 x 1136)
// and the tool row 25 points higher; 640 x 960 screens and an iPad show none.
TEST_F(CloudPlayer, BannerSlotLiftsTheToolRow) {
  EXPECT_EQ(QLKHLSPlayerViewController::bannerFrame(375, 812, CGSizeMake(1125, 2436)),
            CGRectMake(0, 812 - 191, 375, 64));
  EXPECT_EQ(QLKHLSPlayerViewController::bannerFrame(320, 568, CGSizeMake(640, 1136)),
            CGRectMake(0, 568 - 114, 320, 50));
  open();
  const double plainTop = page->btnTalk->frame().origin.y;
  EXPECT_FALSE(page->banner.current());
  cplayback_test::openOnBannerPhones(
      ui(), [&] { open(); }, [&] { return page->banner.current() != nullptr; });
  auto& ads = tv::services::secondAdvertising();
  ASSERT_TRUE(page->banner.current());
  EXPECT_EQ(page->banner.current()->frame(), CGRectMake(0, 667 - 128, 375, 64));
  EXPECT_EQ(page->btnTalk->frame().origin.y, plainTop - 25);
  ads.script({"shown", "closed"});
  page->clickLoadAd();
  runForMs(100);
  EXPECT_FALSE(page->banner.current());
  ads.reset();
  NSUserDefaults::standardUserDefaults().setBool(false, "BoolShowBannerAd");
}

// The arc runs clockwise from twelve o'clock: three quarters end at nine, leaving the quarter from nine to twelve
// to the track; the label, made on request, tells the share.
TEST(HVCircleProgressTest, ArcRunsClockwiseFromTwelveToTheShare) {
  tk::UIKitScope scope;
  auto box = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  box->setBackgroundColor(UIColor::whiteColor());
  auto circle = HVCircleProgress::initWithFrame(CGRectMake(20, 20, 60, 60), 0.25);
  circle->setProgressWidth(6);
  circle->setBottomColor(UIColor::blueColor());
  circle->setTopColor(UIColor::redColor());
  box->addSubview(circle);
  EXPECT_EQ(circle->radius(), 30);
  EXPECT_EQ(circle->centre(), CGPointMake(30, 30));
  const auto at = [&](int x, int y) {
    const auto image = tv::renderView(box, 1);
    const uint32_t px = image->pixelRGBA(x, y);
    return (px >> 24) > 200 && ((px >> 8) & 0xFF) < 60 ? 'r' : ((px >> 8) & 0xFF) > 200 && (px >> 24) < 60 ? 'b' : '?';
  };
  // Points on the circle: 1:30, 4:30, 7:30 and 10:30, the line half outside the view at 80 and 20.
  const int nearX = 29, farX = 71, nearY = 29, farY = 71;
  EXPECT_EQ(at(farX, nearY), 'r');
  EXPECT_EQ(at(farX, farY), 'b');
  circle->setProgress(0.75);
  EXPECT_DOUBLE_EQ(circle->startAngle(), -M_PI / 2);
  EXPECT_DOUBLE_EQ(circle->endAngle(), M_PI);
  EXPECT_EQ(at(farX, nearY), 'r');
  EXPECT_EQ(at(farX, farY), 'r');
  EXPECT_EQ(at(nearX, farY), 'r');
  EXPECT_EQ(at(nearX, nearY), 'b');
  EXPECT_EQ(at(80, 50), 'r') << "the line lies half outside the view";
  EXPECT_EQ(circle->progressLabel()->text(), "");
  circle->setProgress(1);
  EXPECT_EQ(at(nearX, nearY), 'r');
  EXPECT_EQ(circle->progressLabel()->text(), "100%");
  EXPECT_FALSE(circle->progressLabel()->superview());
  EXPECT_EQ(circle->progressLabel()->frame().size, CGSizeMake(100, 15));
}

}  // namespace
