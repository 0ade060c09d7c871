// The remote playback page's tools: landscape and back, snapshots with their permission, share pop-up and
// landscape thumbnail, local recordings kept or dropped by their length, the file-mode progress slider, the
// banner advert, and the stand-alone tool bar.
#include <filesystem>

#include "app/playback/HVPlayBackToolBarView.h"
#include "app/playback/tests/playback_fixture.h"
#include "app/video/TwinkleView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/photo_library.h"
#include "platform/services/stand_ins_views.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/legibility.h"
#include "testkit/uikit/touch_injector.h"

using namespace playback_test;

namespace {

std::shared_ptr<UIImage> picture() {
  static std::vector<uint8_t> rgba(32 * 24 * 4, 120);
  return UIImage::imageWithRGBA(rgba.data(), 32, 24, 32 * 4);
}

class PlaybackTools : public PlaybackPage {
 protected:
  ~PlaybackTools() override {
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
    TwinkleView::sharedInstance()->hide();
    if (UIScreen::isInterfaceLandscape())
      UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait);
    runUntilIdle();
  }
  std::shared_ptr<UIButton> button(long tag) { return page->toolButton(tag); }
  // A relay-service day of two recordings (the second an alarm), playing.
  void playRelayDay() {
    auto list = std::make_shared<QLKVTLGetDeviceRecFileModel>();
    for (auto [start, type] : {std::pair{"10:00:00", 78}, std::pair{"10:20:00", 77}}) {
      auto f = std::make_shared<QLKVTLGetDeviceRecFileInfoModel>();
      f->startTime = start;
      f->duration = 600000;
      f->recType = type;
      f->filePath = std::string("/rec/") + start;
      list->fileList.push_back(f);
    }
    page->VTLGetDeviceRecFileListCallBack(list);
    ASSERT_TRUE(waitFor("vodOpen"));
    page->remoteplaybackState(100);
    page->VTLGetDeviceVodProgressCallBack(100500);
    runUntilIdle();
  }
  bool turn(UIInterfaceOrientation to) {
    const bool ok = UIApplication::sharedApplication().rotateInterfaceTo(to);
    runForMs(600);
    return ok;
  }
};

// The full-screen button turns the page only once frames have come; landscape shows the column, the top bar and
// the speed strip, carries the sound state over, and the landscape back button turns it back.
TEST_F(PlaybackTools, LandscapeToolsAndBack) {
  open(Kind::Relay);
  auto full = button(670);
  ASSERT_TRUE(full);
  page->toolbarBtnClick(full);  // no frames yet: refused
  EXPECT_FALSE(full->isSelected());
  playRelayDay();
  button(666)->setSelected(true);
  auto oldChooser = page->speedPlaySettingView;
  page->toolbarBtnClick(full);
  EXPECT_TRUE(full->isSelected());
  ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
  EXPECT_TRUE(page->isLandscape);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVPlayBackLand"));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));
  EXPECT_EQ(page->showView->frame().size.width, 667);
  EXPECT_EQ(page->showView->frame().size.height, 375);
  EXPECT_FALSE(page->landOperationView->isHidden());
  EXPECT_FALSE(page->landToolBottomView->isHidden());
  EXPECT_TRUE(page->bgView->isHidden());
  EXPECT_TRUE(page->landOperationView->viewWithTag(777)->isHidden() == false);
  EXPECT_TRUE(std::dynamic_pointer_cast<UIButton>(page->landOperationView->viewWithTag(777))->isSelected());
  EXPECT_NE(page->speedPlaySettingView, oldChooser);  // a new chooser in the landscape form, not on screen
  EXPECT_TRUE(page->speedPlaySettingView->isLandSpace);
  EXPECT_FALSE(page->speedPlaySettingView->superview());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "playback_landscape"));

  // A tap on the video hides the tools (they slide out), another brings them back.
  page->playOrPauseBtn->setHidden(false);
  page->showOrHiddenPalyOrPauseBtn();
  runForMs(600);
  EXPECT_TRUE(page->landOperationView->isHidden());
  EXPECT_LT(page->landscapeTopView->frame().origin.y, 0);
  page->showOrHiddenPalyOrPauseBtn();
  runForMs(600);
  EXPECT_FALSE(page->landOperationView->isHidden());
  EXPECT_EQ(page->landscapeTopView->frame().origin.y, 0);

  auto back = std::dynamic_pointer_cast<UIButton>(page->landscapeTopView->viewWithTag(5));
  ASSERT_TRUE(back);
  page->landBackBtnClick();
  ASSERT_TRUE(turn(UIInterfaceOrientationPortrait));
  EXPECT_FALSE(page->isLandscape);
  EXPECT_FALSE(full->isSelected());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));
  EXPECT_EQ(page->showView->frame().size.width, 375);
  EXPECT_TRUE(page->landOperationView->isHidden());
  EXPECT_FALSE(page->bgView->isHidden());
}

// The landscape speed button slides the chooser in from the right edge; a pick sends the relay code and names the
// speed on the button.
TEST_F(PlaybackTools, LandscapeSpeedButton) {
  open(Kind::Relay);
  playRelayDay();
  page->toolbarBtnClick(button(670));
  ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
  page->speedBtnClick();
  runForMs(600);
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  const CGRect f = page->speedPlaySettingView->frame();
  EXPECT_DOUBLE_EQ(f.origin.x + f.size.width, 667);
  page->speedPlaySettingView->tapIndex(4);
  ASSERT_TRUE(waitFor("vodSpeed"));
  EXPECT_EQ(dev->named("vodSpeed").back().value, 4);
  EXPECT_EQ(page->speedBtn->titleForState(UIControlStateNormal), "4X");
  EXPECT_FALSE(page->speedPlaySettingView->isShow);
}

// An upright page pushed over the turned page while its speed chooser is open (a ring's call page) turns the
// interface as it slides in, before this page has gone from the window, and this page hears nothing of the turn:
// the chooser, at the landscape screen's right edge, stood past the upright window's edge meanwhile, still saying it
// was open. It goes with the page instead, and back on top and turned again the speed button opens it whole.
TEST_F(PlaybackTools, AnUprightPagePushedOverTheOpenLandscapeSpeedChooserPutsItAway) {
  open(Kind::Relay);
  playRelayDay();
  page->toolbarBtnClick(button(670));
  ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
  tk::TouchInjector touch(window());
  touch.tap(page->speedBtn);
  runForMs(600);
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  nav->pushViewController(std::make_shared<BaseViewController>(), true);
  runForMs(100);  // the upright page still slides in over this one
  ASSERT_FALSE(UIScreen::isInterfaceLandscape());
  ASSERT_TRUE(page->view()->window()) << "the page lies under the one sliding in";
  EXPECT_FALSE(page->speedPlaySettingView->isShow);
  EXPECT_FALSE(page->speedPlaySettingView->superview());
  runForMs(600);
  nav->popViewControllerAnimated(false);
  runForMs(600);
  ASSERT_EQ(nav->topViewController(), page);
  ASSERT_FALSE(page->isLandscape) << "upright, as the page over it left the interface";
  ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
  ASSERT_TRUE(page->isLandscape);
  touch.tap(page->speedBtn);
  runForMs(600);
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  EXPECT_TRUE(page->speedPlaySettingView->isLandSpace);
  const CGRect f = tk::frameIn(page->speedPlaySettingView, window()), w = window()->bounds();
  EXPECT_TRUE(f.origin.x >= 0 && f.origin.y >= 0 && CGRectGetMaxX(f) <= CGRectGetMaxX(w) + 1e-9 &&
              CGRectGetMaxY(f) <= CGRectGetMaxY(w) + 1e-9)
      << f.origin.x << ", " << f.origin.y << ", " << f.size.width << " x " << f.size.height;
}

// A tap on the video brings the play/pause button up over the middle of the picture; a relay recording that ends
// while it stands there says "Playback finished" in that middle too. The button moves clear of the text, as it does
// of every other text the tile shows; it stood over it.
TEST_F(PlaybackTools, ARelayPlaybackEndingUnderTheShownPlayButtonMovesItClearOfTheText) {
  open(Kind::Relay);
  playRelayDay();
  tk::TouchInjector touch(window());
  touch.tap(page->showView);
  runForMs(100);
  ASSERT_FALSE(page->playOrPauseBtn->isHidden());
  page->remoteplaybackState(102);
  runUntilIdle();
  ASSERT_EQ(statusText(), "Playback finished");
  const auto label = page->showView->connectInfoLabel();
  ASSERT_FALSE(label->isHidden());
  if (!page->playOrPauseBtn->isHidden()) {
    const CGRect b = tk::frameIn(page->playOrPauseBtn, window()), t = tk::frameIn(label, window());
    const bool apart = CGRectGetMaxY(b) <= t.origin.y || CGRectGetMaxY(t) <= b.origin.y ||
                       CGRectGetMaxX(b) <= t.origin.x || CGRectGetMaxX(t) <= b.origin.x;
    EXPECT_TRUE(apart) << "the button at y " << b.origin.y << ", the text at y " << t.origin.y;
  }
}

// A chooser open at a turn goes away either way round; the page holds one for the new face with the speed chosen,
// which opens inside the turned window.
TEST_F(PlaybackTools, ATurnPutsTheOpenSpeedChooserAway) {
  open(Kind::Relay);
  playRelayDay();
  auto inWindow = [&](const std::shared_ptr<HVSpeedPlaySettingView>& chooser) {
    // Within a point: the portrait chooser takes the area under the bar, which overhangs the foot by its line.
    const CGRect f = chooser->convertRectToView(chooser->bounds(), window()), w = window()->bounds();
    return f.origin.x >= w.origin.x - 1 && f.origin.y >= w.origin.y - 1 && CGRectGetMaxX(f) <= CGRectGetMaxX(w) + 1 &&
           CGRectGetMaxY(f) <= CGRectGetMaxY(w) + 1;
  };
  page->speedPlayViewShowOrHide();
  page->speedPlaySettingView->tapIndex(3);  // 2X, which closes it
  page->speedPlayViewShowOrHide();
  auto portrait = page->speedPlaySettingView;
  ASSERT_TRUE(portrait->isShow && portrait->superview());
  page->toolbarBtnClick(button(670));
  ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
  EXPECT_FALSE(portrait->isShow);
  EXPECT_FALSE(portrait->superview());
  auto landscape = page->speedPlaySettingView;
  EXPECT_FALSE(landscape->isShow || landscape->superview());
  EXPECT_TRUE(landscape->isLandSpace);
  EXPECT_EQ(landscape->speed(), "2X");
  page->speedBtnClick();
  runForMs(600);
  ASSERT_TRUE(landscape->isShow);
  EXPECT_TRUE(inWindow(landscape));

  page->landBackBtnClick();
  ASSERT_TRUE(turn(UIInterfaceOrientationPortrait));
  EXPECT_FALSE(landscape->isShow || landscape->superview());
  EXPECT_FALSE(page->speedPlaySettingView->isShow || page->speedPlaySettingView->superview());
  EXPECT_FALSE(page->speedPlaySettingView->isLandSpace);
  EXPECT_EQ(page->speedPlaySettingView->speed(), "2X");
  page->speedPlayViewShowOrHide();
  ASSERT_TRUE(page->speedPlaySettingView->isShow);
  EXPECT_TRUE(inWindow(page->speedPlaySettingView));
}

// A snapshot is refused while nothing plays or while paused; without photo-library access the permission alert
// comes and no frame is asked for; otherwise the frame is written under the user's day folder and shown in the
// pop-up at the foot of the video.
TEST_F(PlaybackTools, SnapshotAsksTheLibraryThenWritesTheDayFile) {
  open(Kind::Accurate);
  deliverClassicDay();
  page->capture(button(667));
  runUntilIdle();
  EXPECT_TRUE(dev->named("operation").empty());  // not playing
  page->remoteplaybackState(100);
  runUntilIdle();
  page->playOrPauseBtnClick();  // paused
  page->capture(button(667));
  runUntilIdle();
  EXPECT_TRUE(dev->named("operation").empty());
  page->playOrPauseBtnClick();

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  page->capture(button(667));
  runUntilIdle();
  EXPECT_TRUE(dev->named("operation").empty());
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("openAlbum")));
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);

  NSUserDefaults::standardUserDefaults().setObject(Json::Value("u7"), "userId");
  page->capture(button(667));
  ASSERT_TRUE(waitFor("operation"));
  EXPECT_EQ(dev->named("operation")[0].value, 100 - 1);  // type 1, value -1
  page->captureImageCallBack(picture());
  runUntilIdle();
  ASSERT_TRUE(page->play_);  // the shutter sounds with the picture
  EXPECT_TRUE(page->play_->isPlaying());
  const std::string day = HVPlayBackViewController::captureFolder("u7", NSDate().timeIntervalSince1970());
  ASSERT_TRUE(std::filesystem::is_directory(day));
  const auto files = std::distance(std::filesystem::directory_iterator(day), std::filesystem::directory_iterator());
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(page->captureShareView->isHidden());
  EXPECT_EQ(page->captureShareView->frame().size.height, 80);
  EXPECT_EQ(HVPlayBackViewController::captureFolder("../x", 0), "");
}

// The first snapshot's album tip shows its drawn picture over the page; a tap takes it away, and the page's next
// tap reaches the page.
TEST_F(PlaybackTools, TheFirstSnapshotsAlbumTipGoesWithATapAndLeavesTheNextTapToThePage) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "UserLoginStatus");
  d.setObject(Json::Value("en"), "languages");
  d.setObject(Json::Value("u7"), "userId");
  app->window = window();
  open(Kind::Accurate);
  deliverClassicDay();
  page->remoteplaybackState(100);
  runUntilIdle();
  page->capture(button(667));
  ASSERT_TRUE(waitFor("operation"));
  page->captureImageCallBack(picture());
  runUntilIdle();
  ASSERT_TRUE(app->PhotoTipView);
  ASSERT_EQ(app->PhotoTipView->superview().get(), window().get());
  EXPECT_EQ(window()->subviews().back(), app->PhotoTipView) << "the tip lies over the page";
  ASSERT_TRUE(app->PhotoTipView->image());
  EXPECT_GT(app->PhotoTipView->image()->size().width, 0);
  EXPECT_EQ(app->PhotoTipView->frame(), window()->bounds());
  tk::TouchInjector touch;
  touch.tap(CGPointMake(187, 600));
  touch.wait(1);
  EXPECT_FALSE(app->PhotoTipView && app->PhotoTipView->superview()) << "a tap takes the tip away";
  auto alarms = button(668);
  ASSERT_TRUE(alarms);
  const bool before = alarms->isSelected();
  touch.tap(alarms->convertPointToView(CGPointMake(alarms->bounds().size.width / 2, alarms->bounds().size.height / 2),
                                       nullptr));
  touch.wait(1);
  EXPECT_NE(alarms->isSelected(), before) << "the next tap reaches the page";
}

// In landscape accurate playback the snapshot shrinks to a 65 x 45 thumbnail beside the column; it goes after 3 s
// and takes the tile's overlay behind the picture again, so the video has its touches back. A tap on the next one
// opens the picture in portrait and the page turns back to landscape when it is shown again.
TEST_F(PlaybackTools, LandscapeSnapshotShrinksToAThumbnail) {
  open(Kind::Relay);
  playRelayDay();
  page->toolbarBtnClick(button(670));
  ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("u7"), "userId");
  page->captureImageCallBack(picture());
  runUntilIdle();
  auto first = page->captureThumbnail;
  ASSERT_TRUE(first);
  runForMs(600);
  EXPECT_EQ(first->frame().size.width, 65);
  EXPECT_EQ(first->frame().size.height, 45);
  EXPECT_LT(first->frame().origin.x, page->landOperationView->frame().origin.x);
  const auto overlay = page->showView->overlayView();
  const CGRect at = tk::frameIn(first, window());
  const CGRect video = tk::frameIn(page->showView, window());
  runForMs(3100);
  EXPECT_FALSE(page->captureThumbnail);
  EXPECT_FALSE(first->superview());
  for (CGPoint spot :
       {CGPointMake(CGRectGetMidX(at), CGRectGetMidY(at)), CGPointMake(CGRectGetMidX(video), CGRectGetMidY(video))}) {
    auto hit = window()->hitTest(spot);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit != overlay && !hit->isDescendantOfView(overlay))
        << "the empty overlay is behind the picture at " << spot.x << ", " << spot.y;
  }
  page->captureImageCallBack(picture());
  runUntilIdle();
  ASSERT_TRUE(page->captureThumbnail);
  // Named as the camera playback page names its own, which the overlap check knows lies on the tile's text.
  EXPECT_EQ(page->captureThumbnail->accessibilityIdentifier(), "captureThumbnail");
  runForMs(600);
  page->tapViewPiclicked();
  runUntilIdle();
  EXPECT_TRUE(page->needLand);
  EXPECT_EQ(shellScreenName(nav->topViewController()), "HVCaptureDisplayViewController");
}

// A take the user stops after 4 s or less is dropped with its file; a longer one is kept and offered in the
// pop-up; one the page stops itself is kept and announced without the pop-up.
TEST_F(PlaybackTools, RecordingsAreKeptOnlyWhenLongerThanFourSeconds) {
  open(Kind::Accurate);
  deliverClassicDay();
  page->remoteplaybackState(100);
  runUntilIdle();
  const std::string path = tv::sandbox::documents() + "/take.mp4";
  auto take = [&](int ms, bool byPage) {
    {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fputs("mp4", f);
      std::fclose(f);
    }
    page->toolbarBtnClick(button(669));
    EXPECT_TRUE(button(669)->isSelected());
    runForMs(ms);
    if (byPage) {
      page->changeRecordBtnStatus(false);
    } else {
      page->toolbarBtnClick(button(669));
    }
    page->saveLocalVideoPath(path, "");
    runUntilIdle();
  };
  take(4000, false);
  EXPECT_FALSE(std::filesystem::exists(path));
  take(4100, false);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(page->recordVideoPath, path);
  EXPECT_FALSE(page->captureShareView->isHidden());
  take(5000, true);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(page->isNotOnlyClickRecord);
  // The user's stop asks the device for a scene picture; the page's own stop does not. The requests go out on
  // the page's request queue: they are counted once it has sent what it was given.
  auto scenes = [&] {
    size_t n = 0;
    for (auto& o : dev->named("operation")) n += o.value == 800 - 1;
    return n;
  };
  EXPECT_TRUE(runUntil([&] { return scenes() >= 2; }));
  runUntilIdle();
  EXPECT_EQ(scenes(), 2u);
}

// The file-mode progress slider (tag 100) let go at 37.9 seeks to frame 37.
TEST_F(PlaybackTools, ProgressSliderSeeksToItsWholeFrame) {
  open(Kind::FileMode);
  ASSERT_EQ(page->sliderPlay->tag(), 100);
  page->sliderPlay->maximumValue = 100;
  page->sliderPlay->setValue(37.9);
  page->sliderPlay->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_TRUE(waitFor("seekFrame"));
  EXPECT_EQ(dev->named("seekFrame")[0].value, 37);
  EXPECT_TRUE(page->isClickPauseButton);
}

// The file-mode tool bar is pictures: dark glyphs on the white portrait bar, white discs where it lies over the
// foot of the landscape video; pause shows play while paused. No tool carries a caption.
TEST_F(PlaybackTools, FileModeToolsArePicturesInBothOrientations) {
  open(Kind::FileMode);
  const struct {
    std::shared_ptr<UIButton> button;
    const char* portrait[2];  // normal, selected
    const char* landscape[2];
  } tools[] = {
      {page->btnPause,
       {"playBack_playing", "playBack_stop"},
       {"btn-playback-land-pause-new-n", "btn-playback-land-play-new-n"}},
      {page->btnTalk,
       {"playback_voice_close", "playback_voice_open"},
       {"btn-playback-land-closeAudio-new-n", "btn-playback-land-openVoice-new-n"}},
      {page->btnCapture,
       {"playBack_capImage", "playBack_capImage"},
       {"btn-playback-land-capture-new-n", "btn-playback-land-capture-new-n"}},
      {page->btnRecVideo,
       {"playback_video", "playback_video_selected"},
       {"btn-playback-land-record-new-n", "btn-playback-land-stopRecord-new-n"}},
      {page->btnFullScreen,
       {"playback_lanchScreen", "playback_lanchScreen"},
       {"btn-playback-land-fullScreen-new-n", "btn-playback-land-fullScreen-new-n"}},
  };
  auto check = [&](bool landscape) {
    for (const auto& t : tools) {
      const char* const* names = landscape ? t.landscape : t.portrait;
      SCOPED_TRACE(names[0]);
      ASSERT_TRUE(t.button);
      ASSERT_TRUE(t.button->imageForState(UIControlStateNormal));
      EXPECT_EQ(t.button->imageForState(UIControlStateNormal)->name, names[0]);
      EXPECT_EQ(t.button->imageForState(UIControlStateSelected)->name, names[1]);
      EXPECT_TRUE(t.button->titleForState(UIControlStateNormal).empty());
      EXPECT_TRUE(t.button->titleForState(UIControlStateSelected).empty());
    }
  };
  check(false);
  // The time area takes the page down to its foot, under the navigation bar.
  ASSERT_TRUE(page->timeView && page->timeLine);
  EXPECT_DOUBLE_EQ(CGRectGetMaxY(page->timeView->frame()), 667 - 64);
  EXPECT_DOUBLE_EQ(CGRectGetMaxY(page->timeLine->frame()), page->timeView->frame().size.height);
  page->willRotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0);
  check(true);
  // One size for the five discs over the video, the tool column's.
  for (const auto& t : tools)
    EXPECT_EQ(t.button->imageForState(UIControlStateNormal)->size().width,
              UIImage::imageNamed("btn-playback-land-closeAudio-new-n")->size().width);
  // The landscape top bar: the back button and the day and time over the video; the back turns the page upright.
  ASSERT_TRUE(page->topView && page->landBackBtn);
  EXPECT_FALSE(page->topView->isHidden());
  EXPECT_EQ(page->timeLabel->superview(), page->topView);
  EXPECT_EQ(page->landBackBtn->superview(), page->topView);
  EXPECT_EQ(page->topView->frame().size.width, 667);
  page->willRotateToInterfaceOrientation(UIInterfaceOrientationPortrait, 0);
  check(false);
  EXPECT_TRUE(page->topView->isHidden());
  EXPECT_EQ(page->timeLabel->superview(), page->timeView);
}

TEST(PlaybackBanner, FrameByScreenAndMode) {
  struct Case {
    CGSize pixels;
    bool accurate;
    double height, y, h;
  } cases[] = {
      {CGSizeMake(1125, 2436), true, 812, 812 - 103, 64},  // notched: 39 points above the foot
      {CGSizeMake(640, 1136), true, 568, 568 - 50, 50},
      {CGSizeMake(750, 1334), false, 667, 667 - 128, 64},
      {CGSizeMake(1242, 2688), false, 896, 896 - 88 - 103, 64},
  };
  for (const auto& c : cases) {
    const CGRect f = HVPlayBackViewController::bannerFrame(375, c.height, c.pixels, c.accurate);
    EXPECT_DOUBLE_EQ(f.origin.y, c.y) << c.pixels.width;
    EXPECT_DOUBLE_EQ(f.size.height, c.h) << c.pixels.width;
    EXPECT_DOUBLE_EQ(f.size.width, 375);
  }
}

// The banner comes only when the advert switch is on; when the network closes it the page holds none.
TEST_F(PlaybackTools, BannerFollowsTheSwitchAndItsClose) {
  auto& ads = tv::services::secondAdvertising();
  ads.reset();
  open(Kind::Accurate);
  EXPECT_FALSE(page->bannerView_);
  NSUserDefaults::standardUserDefaults().setBool(true, "BoolShowBannerAd");
  ads.script({"loaded", "shown"});
  open(Kind::Accurate);
  ASSERT_TRUE(page->bannerView_);
  EXPECT_EQ(ads.callCount("showAd"), 1u);
  EXPECT_EQ(page->bannerView_->frame().origin.y, 667 - 64);  // accurate mode on this screen: at the foot
  ASSERT_TRUE(page->bannerView_->closeButton);
  tk::TouchInjector(window()).tap(page->bannerView_->closeButton);
  runUntilIdle();
  EXPECT_FALSE(page->bannerView_);
  NSUserDefaults::standardUserDefaults().setBool(false, "BoolShowBannerAd");
  ads.reset();
}

// The stand-alone tool bar refuses every button while nothing plays; the play button resumes and pauses, and
// stopping a recording marks the save tip before the device is told.
TEST_F(PlaybackTools, StandAloneToolBar) {
  auto bar = HVPlayBackToolBarView::initWithFrame(CGRectMake(0, 0, 375, 70));
  window()->addSubview(bar);
  bar->selectLocalChannel = 2;
  auto play = bar->buttonWithTag(201);
  ASSERT_TRUE(play);
  bar->toolbarBtnClicked(play);
  runUntilIdle();
  EXPECT_FALSE(play->isSelected());
  EXPECT_TRUE(dev->sent().empty());
  bar->isPlaying = true;
  bar->toolbarBtnClicked(play);
  bar->toolbarBtnClicked(play);
  ASSERT_TRUE(waitFor("command", 2));
  EXPECT_EQ(dev->named("command")[0].value, 56);
  EXPECT_EQ(dev->named("command")[1].value, 55);
  EXPECT_EQ(dev->named("command")[1].channel, 2);
  auto rec = bar->buttonWithTag(204);
  bar->toolbarBtnClicked(rec);
  ASSERT_TRUE(waitFor("record"));
  NSUserDefaults::standardUserDefaults().setBool(false, "showSaveVideoSuccess");
  bar->toolbarBtnClicked(rec);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("showSaveVideoSuccess"));
  ASSERT_TRUE(waitFor("record", 2));
  EXPECT_EQ(dev->named("record")[1].value, 0);
  bar->removeFromSuperview();
}

}  // namespace
