// The alarm video screen's controls: the portrait play bar and tool buttons, listening, the snapshot with its
// pop-up, the local recording with its pop-up, full-screen landscape with its bars, zoom and the advert banner.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/alarm/HVAlarmVideoController.h"
#include "app/devices/IPCPlaybackPaths.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/services/stand_ins_views.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using Role = AlarmVideoDevice::Role;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// Portrait and landscape twins carry the same tag: `btnTalk` and `btnLandTalk` both have `kTalk`,
// so the one switch in `btnClick` serves both bars.
enum Tag { kTalk = 0, kCapture = 1, kRecord = 2, kPause = 3, kFullScreen = 4, kLandBack = 5 };

// A null `selected` or `selectedHighlighted` leaves that state's picture untouched. The null check
// on the button matters because `layoutPortrait` and `layoutLandscape` reach this through
// `setPauseImages` without testing `btnPause` first.
void setImages(const std::shared_ptr<UIButton>& b, const char* normal, const char* highlighted, const char* selected,
               const char* selectedHighlighted) {
  if (!b) return;
  b->setImage(UIImage::imageNamed(normal), UIControlStateNormal);
  b->setImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
  if (selected) b->setImage(UIImage::imageNamed(selected), UIControlStateSelected);
  if (selectedHighlighted)
    b->setImage(UIImage::imageNamed(selectedHighlighted), UIControlStateSelected | UIControlStateHighlighted);
}

// Shared by the snapshot pop-up, the recording pop-up and the landscape thumbnail, so the three
// stay up equally long.
constexpr int64_t kPopUpMs = 3000;

// A tool button of the page's bars: its member, tag, identifier and pictures (normal, highlighted, selected and
// selected-highlighted; the last two may be missing).
struct Tool {
  // Points at the page's own member, which `addTool` fills in. The tables are locals used while
  // the bars are built, so the pointer is not kept past that.
  std::shared_ptr<UIButton>* button;
  int tag;
  const char* id;
  // Names left out of an initializer become null, which `setImages` skips: the snapshot buttons
  // give two names, so entries 2 and 3 are null and no selected picture is set.
  const char* images[4];
};

// Makes `tool`'s button in `frame`, its taps going to `btnClick`, and adds it to `bar`.
template <class Page>
void addTool(const Tool& tool, CGRect frame, const std::shared_ptr<UIView>& bar, const std::shared_ptr<Page>& page,
             void (Page::*btnClick)(const std::shared_ptr<UIButton>&)) {
  auto t = UIButton::buttonWithType(UIButtonTypeCustom);
  t->setFrame(frame);
  setImages(t, tool.images[0], tool.images[1], tool.images[2], tool.images[3]);
  t->setTag(tool.tag);
  t->setAccessibilityIdentifier(tool.id);
  t->addTarget(page, btnClick, UIControlEventTouchUpInside);
  bar->addSubview(t);
  *tool.button = t;
}

}  // namespace

// ---- Building --------------------------------------------------------------------------------------------------

void HVAlarmVideoController::buildControls() {
  auto me = self();
  // The shutter sound (none when the file is missing or unreadable).
  const std::string shutter = NSBundle::mainBundle().pathForResource("aaa", "wav");
  _play = shutter.empty() ? nullptr : AVAudioPlayer::initWithContentsOfURL(shutter);
  if (_play) {
    _play->setVolume(1);
    _play->prepareToPlay();
  }
  // The layout scales from the screen's sides. On a 360 x 640 screen the tile is 360 * 488 / 720 =
  // 244 high and the bar 640 * 140 / 1280 = 70, so the bar covers 244 to 314.
  const double tileH = tileHeight(), barH = barHeight();
  const CGRect b = view()->bounds();
  // Starts at the same y as the play bar, which is added later and so lies over its top strip. The
  // `std::max` keeps the height from going negative when the page is shorter than the tile.
  operationView = std::make_shared<UIView>(CGRectMake(0, tileH, width, std::max(0.0, b.size.height - tileH)));
  operationView->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(operationView);

  playBar = std::make_shared<UIView>(CGRectMake(0, tileH, width, barH));
  playBar->setBackgroundColor(UIColor::whiteColor());
  playBarLine_ = std::make_shared<UIView>(CGRectMake(0, barH - 0.5, width, 0.5));
  playBarLine_->setBackgroundColor(alarms::rgb(226, 224, 225));
  playBar->addSubview(playBarLine_);
  btnPause = UIButton::buttonWithType(UIButtonTypeCustom);
  btnPause->setFrame(CGRectMake(15, (barH - 25) / 2, 25, 25));
  btnPause->setTag(kPause);
  btnPause->setAccessibilityIdentifier("btnPause");
  btnPause->addTarget(me, &HVAlarmVideoController::btnClick, UIControlEventTouchUpInside);
  setPauseImages(false);
  playBar->addSubview(btnPause);
  btnFullScreen = UIButton::buttonWithType(UIButtonTypeCustom);
  btnFullScreen->setFrame(CGRectMake(width - 40, (barH - 25) / 2, 25, 25));
  setImages(btnFullScreen, "btn-alarm-playback-land-n", "btn-alarm-playback-land-h", nullptr, nullptr);
  btnFullScreen->setTag(kFullScreen);
  btnFullScreen->setAccessibilityIdentifier("btnFullScreen");
  btnFullScreen->addTarget(me, &HVAlarmVideoController::btnClick, UIControlEventTouchUpInside);
  playBar->addSubview(btnFullScreen);
  // With the pause button ending at 40, the slider starts at 50. At width 360 it is 360 - 60 - 40
  // = 260 wide and ends at 310, 10 points before the full-screen button at 320.
  const double sliderX = CGRectGetMaxX(btnPause->frame()) + 10;
  sliderPlay = std::make_shared<UISlider>(
      CGRectMake(sliderX, (barH - 20) / 2, width - 60 - CGRectGetMaxX(btnPause->frame()), 20));
  sliderPlay->continuous = false;
  sliderPlay->minimumTrackTintColor = alarms::rgb(19, 206, 167);
  sliderPlay->maximumTrackTintColor = alarms::rgb(226, 224, 225);
  sliderPlay->setThumbImage(UIImage::imageNamed("bg-alarm-slider"), UIControlStateNormal);
  sliderPlay->setAccessibilityIdentifier("sliderPlay");
  sliderPlay->addTarget(me, &HVAlarmVideoController::sliderTouchDown, UIControlEventTouchDown);
  // Letting go on the slider, beside it, or having the touch cancelled all end in
  // `sliderReleased`. With the first event alone, a drag announced by `sliderTouchDown` could end
  // without its seek.
  sliderPlay->addTarget(me, &HVAlarmVideoController::sliderReleased,
                        UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel);
  playBar->addSubview(sliderPlay);
  view()->addSubview(playBar);

  // The three tool buttons of the area below the bar, 25 points higher under the advert banner.
  const double toolY = height * 160 / 1280 + 10 + barH - (showBanner ? 25 : 0);
  // The row's y is relative to `operationView`, so it includes the bar's height lying over that
  // view. At height 640 it is 80 + 10 + 70 = 160, or 135 with the banner.
  const Tool tools[] = {
      {&btnTalk,
       kTalk,
       "btnTalk",
       {"btn-alarm-playback-noVoice-n", "btn-alarm-playback-noVoice-h", "btn-alarm-playback-voice-n",
        "btn-alarm-playback-voice-h"}},
      {&btnCapture, kCapture, "btnCapture", {"btn-alarm-playback-capture-n", "btn-alarm-playback-capture-h"}},
      {&btnRecVideo,
       kRecord,
       "btnRecVideo",
       {"btn-alarm-playback-record-n", "btn-alarm-playback-record-h", "btn-alarm-playback-stopRecord-n",
        "btn-alarm-playback-stopRecord-h"}},
  };
  // Three 60-point buttons leave four equal gaps. At width 360 a gap is (360 - 180) / 4 = 45, so
  // the buttons start at 45, 150 and 255, and 45 remains on the right.
  for (int i = 0; i < 3; ++i)
    addTool(tools[i], CGRectMake((width - 180) / 4 * (i + 1) + 60 * i, toolY, 60, 60), operationView, me,
            &HVAlarmVideoController::btnClick);

  // `showView` is used without a null check from here on, so the tile has to be in place before
  // `buildControls` runs. The overlay lives inside the tile and starts hidden.
  goonPlay = HVGoonPlayView::initWithFrame(showView->bounds());
  goonPlay->setHidden(true);
  goonPlay->setAccessibilityIdentifier("goonPlay");
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(me, &HVAlarmVideoController::goonTapped);
  goonPlay->addGestureRecognizer(tap);
  showView->addSubview(goonPlay);
  goonPlay->updateFrame(showView->bounds());

  // The advert banner: not on the smallest phone nor on iPads.
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  // Compared in pixels of the current screen mode, not in points.
  const bool smallest = px.width == 640 && px.height == 960;
  if (showBanner && !smallest && UIDevice::currentDevice().model().find("iPad") == std::string::npos) {
    if (bannerView) bannerView->removeFromSuperview();
    const bool short5 = px.width == 640 && px.height == 1136;
    const double bannerH = short5 ? 50 : 64;
    // Distance from the page's bottom edge to the banner's top edge, not the space beneath it: 114
    // with a 50-point banner and 128 with a 64-point one both leave 64 points below, while 191
    // leaves 127.
    const double above = alarms::isXScreen() ? 191 : short5 ? 114 : 128;
    std::string placement = defaults().stringForKey("alarmVideoBannerPlacement");
    if (placement.empty()) placement = "alarm-video-banner";
    bannerView = tv::services::showAdvert(tv::services::firstAdvertising(), view(),
                                          CGRectMake(0, b.size.height - above, b.size.width, bannerH), placement, {});
  }
}

// `pausePlay` serves for pausing as well as going on, so the check keeps a tap that arrives while
// the recording is running from pausing it.
void HVAlarmVideoController::goonTapped() {
  if (paused()) pausePlay(btnPause);
}

void HVAlarmVideoController::sliderReleased() {
  if (sliderPlay) fastForward(sliderPlay->value());
}

// The button is selected while paused, which is also what `paused()` reads. The normal state
// therefore shows the pause picture and the selected state the play picture.
void HVAlarmVideoController::setPauseImages(bool landscape) {
  if (landscape)
    setImages(btnPause, "btn-playback-land-pause-n", "btn-playback-land-pause-h", "btn-playback-land-play-n",
              "btn-playback-land-play-h");
  else
    setImages(btnPause, "btn-alarm-playback-pause-n", "btn-alarm-playback-pause-h", "btn-alarm-playback-play-n",
              "btn-alarm-playback-play-h");
}

// Called on a turn to landscape and does its work the first time; later turns reuse the same bars.
// The title is therefore read from `titleStr` once, at that first turn.
void HVAlarmVideoController::buildLandscapeBars() {
  if (landscapeTopView) return;
  auto me = self();
  // In landscape `height`, the long side, runs horizontally. The bar starts at `widthForIphoneX1`
  // and is shortened by `widthForIphoneX2`; its right edge meets that of the side column when the
  // second inset is twice the first. With 44 and 88 on a long side of 812, both end at 768.
  landscapeTopView = std::make_shared<UIView>(CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, 50));
  landscapeTopView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  landBackBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  landBackBtn->setFrame(CGRectMake(15, 10, 30, 30));
  landBackBtn->setImage(UIImage::imageNamed("nav_Back_Icon"), UIControlStateNormal);
  landBackBtn->setTag(kLandBack);
  landBackBtn->setAccessibilityIdentifier("landBackBtn");
  landBackBtn->addTarget(me, &HVAlarmVideoController::btnClick, UIControlEventTouchUpInside);
  landscapeTopView->addSubview(landBackBtn);
  landTitleLabel = std::make_shared<UILabel>(CGRectMake((height - widthForIphoneX2 - 100) / 2, 10, 100, 30));
  landTitleLabel->setFont(UIFont::systemFontOfSize(16));
  landTitleLabel->setTextColor(UIColor::whiteColor());
  landTitleLabel->setTextAlignment(NSTextAlignmentCenter);
  landTitleLabel->setText(titleStr);
  landscapeTopView->addSubview(landTitleLabel);

  landOperationView = std::make_shared<UIView>(CGRectMake(height - 100 - widthForIphoneX1, 0, 100, width));
  landOperationView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  const Tool tools[] = {
      {&btnLandTalk,
       kTalk,
       "btnLandTalk",
       {"btn-playback-land-closeAudio-n", "btn-playback-land-closeAudio-h", "btn-playback-land-openVoice-n",
        "btn-playback-land-openVoice-h"}},
      {&btnLandCapture, kCapture, "btnLandCapture", {"btn-playback-land-capture-n", "btn-playback-land-capture-h"}},
      {&btnLandRecVideo,
       kRecord,
       "btnLandRecVideo",
       {"btn-playback-land-record-n", "btn-playback-land-record-h", "btn-playback-land-stopRecord-n",
        "btn-playback-land-stopRecord-h"}},
  };
  // Three 50-point buttons with 20 between them take 190 points, centred on the short side: at 360
  // they start at 85, 155 and 225.
  for (int i = 0; i < 3; ++i)
    addTool(tools[i], CGRectMake(25, (width - 190) / 2 + 70 * i, 50, 50), landOperationView, me,
            &HVAlarmVideoController::btnClick);
  // Listening or recording may have been switched on upright, before these buttons existed, so
  // their state is copied once here. Afterwards `monitor`, `recordVideo` and `stopRecordingIfAny`
  // set both twins together.
  btnLandTalk->setSelected(btnTalk && btnTalk->isSelected());
  btnLandRecVideo->setSelected(btnRecVideo && btnRecVideo->isSelected());
}

void HVAlarmVideoController::btnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  switch (sender->tag()) {
    case kTalk:
      monitor(sender);
      return;
    case kCapture:
      capture(sender);
      return;
    case kRecord:
      recordVideo(sender);
      return;
    case kPause:
      pausePlay(sender);
      return;
    case kFullScreen:
      playinFullScreen(sender);
      return;
    case kLandBack:
      // Asks for the orientation `playinFullScreen` uses when leaving, without touching the
      // full-screen button: `layoutPortrait` clears its selection when the turn comes.
      BaseViewController::setControllerOrientation(0);
      return;
    default:
      return;
  }
}

// ---- Listening ---------------------------------------------------------------------------------------------------

bool HVAlarmVideoController::refusedWithoutPicture() {
  // A true result means the caller must stop, as the user has already been told why. Not playing
  // is tested first, so that toast wins when the pause button is selected too.
  if (!isPlaying) {
    toast("Operation_video_alert");
    return true;
  }
  if (paused()) {
    toast("playbackdisenable");
    return true;
  }
  return false;
}

void HVAlarmVideoController::monitor(const std::shared_ptr<UIButton>&) {
  if (refusedWithoutPicture()) return;
  // The portrait button holds the current state, whichever twin was tapped; the argument is
  // ignored. The new value goes to both buttons and the tile before the device is told.
  const bool on = !(btnTalk && btnTalk->isSelected());
  if (btnTalk) btnTalk->setSelected(on);
  if (btnLandTalk) btnLandTalk->setSelected(on);
  if (showView) showView->isAudioing = on;
  clickAudioListeningStaus(on);
}

void HVAlarmVideoController::clickAudioListeningStaus(bool on) {
  device_->remoteOperation(selectLocalChannel, 3, on ? 1 : 0);
}

// ---- Snapshot ------------------------------------------------------------------------------------------------------

void HVAlarmVideoController::capture(const std::shared_ptr<UIButton>&) {
  // The snapshot takes several steps: album access is checked, the device is asked,
  // `captureImageCallBack` receives the picture and writes it in the background, and
  // `saveImageToAlbum` shows the result.
  if (refusedWithoutPicture()) return;
  // Asking the photo library for its groups is the album-access check.
  static ALAssetsLibrary library;
  // The library may answer after this call has returned. The weak pointer avoids keeping a closed
  // page alive for it, and `isBack` stops a page that is already leaving from asking for a
  // picture.
  std::weak_ptr<HVAlarmVideoController> weak = self();
  library.enumerateGroupsWithTypes(
      ALAssetsGroupAll,
      [weak](const std::vector<std::string>&) {
        auto s = weak.lock();
        if (!s || s->isBack) return;
        // Marks the coming picture as one the user asked for; without it `captureImageCallBack`
        // makes no sound and saves nothing. The role is taken before the request goes out, so the
        // page is already registered when the picture arrives.
        s->needShowShareView = true;
        s->device_->take(Role::Capture, s);
        s->device_->remoteOperation(s->selectLocalChannel, 1, -1);
      },
      [](const std::string&) {
        // The alert uses nothing of the page, so it needs no weak pointer; it is moved to the main
        // queue because it touches the interface.
        dispatch_async(dispatch_get_main_queue(), [] {
          QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(alarms::text("Tip"), alarms::text("openAlbum"),
                                                                      alarms::text("nextTime"), alarms::text("goSoon"));
        });
      });
}

std::string HVAlarmVideoController::captureFolder(const std::string& userId, double now) {
  // The user id becomes a folder name: only a plain one is taken.
  return ipcpaths::userDayPath(userId, now, "PELLIX_Capture");
}

void HVAlarmVideoController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  // Given up before the image is tested, so an empty reply ends the request as well. The page has
  // many delegate bases and so several addresses; the cast to `const void*` yields the start of
  // the whole object, the same value whichever base pointer one begins with.
  device_->drop(Role::Capture, dynamic_cast<const void*>(this));
  if (!image) return;
  onMain([image](HVAlarmVideoController& s) {
    if (!s.needShowShareView) return;
    // A snapshot taken while the previous shutter sound is still running does not restart it.
    if (s._play && !s._play->isPlaying()) s._play->play();
    // One reading of the clock gives both the day folder and the file name, so the two agree
    // around midnight. The name has six decimals: 1700000000.25 becomes "1700000000.250000.jpg".
    const double now = NSDate().timeIntervalSince1970();
    const std::string folder = captureFolder(defaults().stringForKey("userId"), now);
    char name[64];
    std::snprintf(name, sizeof name, "%f.jpg", now);
    std::weak_ptr<HVAlarmVideoController> weak = s.self();
    // The file is written off the main loop; the screen shows it when it is there.
    dispatch_async(
        dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, image, folder, file = std::string(name)] {
          // An empty folder, the result for a refused user id, counts as not saved without writing
          // anything, and the user then gets the failure toast.
          const bool saved = !folder.empty() && HVPhotoOperationHelper::saveImageDate(image, file, folder) != 0;
          // The worker carries just a weak pointer, and the page is looked up and changed back on
          // the main queue. `saveImage` is set before `saveImageToAlbum`, whose pop-ups show it.
          dispatch_async(dispatch_get_main_queue(), [weak, image, saved] {
            auto s = weak.lock();
            if (!s) return;
            s->saveImage = image;
            s->saveImageToAlbum(saved);
          });
        });
  });
}

// Writes nothing itself: it reports a write that has already been tried. The way the page faces
// now, not when the button was tapped, picks the pop-up. The photo tip appears once, after the
// first upright snapshot, and a stored flag remembers that.
void HVAlarmVideoController::saveImageToAlbum(bool saved) {
  if (!saved) {
    toast("saveImage_field");
    return;
  }
  if (isLandscape) {
    showLandCaptureShareView();
    return;
  }
  showCaptureShareView();
  if (!defaults().boolForKey("alarm-capture-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults().setBool(true, "alarm-capture-showPhotoTip");
  }
}

void HVAlarmVideoController::showCaptureShareView() {
  if (!needShowShareView || !showView || !captureShareView) return;
  const CGRect tile = showView->bounds();
  const double raise = btnFullScreen && btnFullScreen->isSelected() && landscapeTopView ? 50 : 0;
  // The strip sits on the tile's lower edge: in a tile 244 high its y is 164, or 114 when raised
  // by 50.
  captureShareView->setFrame(CGRectMake(0, tile.size.height - 80 - raise, tile.size.width, 80));
  // The same strip also serves recordings, where `hiddenShareButton` may have been called on it.
  // The button is shown again and `videoPath` emptied so that nothing of an earlier recording
  // carries over to this snapshot.
  if (captureShareView->shareButton) captureShareView->shareButton->setHidden(false);
  showView->showCustomView();
  showView->addCustomView(captureShareView);
  captureShareView->videoPath = "";
  captureShareView->captureImage = saveImage;
  captureShareView->show(saveImage, self());
  // Stops an old timer from closing a newer pop-up. With snapshots at 0 s and 2 s, the timer at 3
  // s holds 1 while the counter is 2 and does nothing; the one at 5 s closes the strip. Recordings
  // raise the same counter, as they use the same strip.
  const unsigned gen = ++popUpGeneration_;
  afterMs(kPopUpMs, [gen](HVAlarmVideoController& s) {
    if (gen != s.popUpGeneration_) return;
    if (s.captureShareView) s.captureShareView->controller.reset();
    if (s.showView) s.showView->releaseCustomView();
  });
}

void HVAlarmVideoController::showLandCaptureShareView() {
  if (!showView) return;
  // A second snapshot within the display time replaces the first thumbnail instead of lying over
  // it.
  if (landCaptureView) landCaptureView->removeFromSuperview();
  landCaptureView = std::make_shared<UIImageView>(saveImage);
  landCaptureView->setFrame(showView->bounds());
  landCaptureView->setAccessibilityIdentifier("landCaptureView");
  showView->addSubview(landCaptureView);
  // The tile starts at `widthForIphoneX1`, so that inset is taken off to turn the side column's
  // page position into the tile's own coordinates.
  const double x = (landOperationView ? landOperationView->frame().origin.x : height - 100) - 45 - widthForIphoneX1;
  // The animation and the timer hold this very thumbnail, because `landCaptureView` may refer to a
  // newer one by the time they run. For the same reason the timer resets the member only if it
  // still matches.
  auto shown = landCaptureView;
  std::weak_ptr<HVAlarmVideoController> weak = self();
  UIView::animateWithDuration(
      0.5,
      [shown, x, this] {
        shown->setFrame(CGRectMake(x, (width - 45) / 2, 65, 45));
        shown->layer()->borderWidth = 1;
        shown->layer()->borderColor = alarms::rgb(33, 201, 184);
      },
      [weak, shown](bool) {
        auto s = weak.lock();
        if (!s) return;
        // Image views ignore touches by default. Enabling them once the shrinking has ended means
        // a tap on the still moving picture opens nothing.
        shown->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(s, &HVAlarmVideoController::tapViewPiclicked);
        shown->addGestureRecognizer(tap);
        s->afterMs(kPopUpMs, [shown, tap](HVAlarmVideoController& c) {
          shown->removeGestureRecognizer(tap);
          shown->removeFromSuperview();
          if (c.landCaptureView == shown) c.landCaptureView.reset();
        });
      });
}

void HVAlarmVideoController::tapViewPiclicked() {
  if (landCaptureView) {
    landCaptureView->removeFromSuperview();
    landCaptureView.reset();
  }
  needLand = true;
  // `pausePlay` would set a paused recording going again, hence the check. The page is paused and
  // asked to turn upright before the picture's page is pushed.
  if (!paused()) pausePlay(btnPause);
  BaseViewController::setControllerOrientation(0);
  auto page = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                          {{"image", std::shared_ptr<UIImage>(saveImage)}});
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

// Opens what the pop-up shows, and the argument picks the page: an image opens the snapshot
// display, a null one plays the recording at `recordVideoPath`. Playback is paused first if it is
// running.
void HVAlarmVideoController::closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& image) {
  if (isPlaying && !paused()) pausePlay(btnPause);
  if (isLandscape) UIDevice::currentDevice().setOrientation(UIDeviceOrientationPortrait);
  std::shared_ptr<UIViewController> page;
  if (image) {
    auto display = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                               {{"image", std::shared_ptr<UIImage>(image)}});
    page = display;
  } else {
    Json::Value recorded(Json::objectValue);
    recorded["_StrViedoPlay"] = recordVideoPath;
    recorded["selectChannel"] = selectLocalChannel + 5;
    auto player = shellScreen("AVRecordMedieViewController", recorded);
    page = player;
  }
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// ---- Recording -----------------------------------------------------------------------------------------------------

void HVAlarmVideoController::recordVideo(const std::shared_ptr<UIButton>& button) {
  // Stopping is allowed while paused, starting is not: otherwise a recording begun before the
  // pause could not be ended by its button. With nothing playing both are refused, each case with
  // its own toast.
  const bool on = btnRecVideo && btnRecVideo->isSelected();
  if (!isPlaying || (paused() && !on)) {
    toast(isPlaying ? "playbackdisenable" : "Operation_video_alert");
    return;
  }
  (void)button;
  const bool next = !on;
  if (btnRecVideo) btnRecVideo->setSelected(next);
  if (btnLandRecVideo) btnLandRecVideo->setSelected(next);
  // Stopped by this button: the saved recording shows its pop-up.
  isOnlyClickRecord = !next;
  videoSaveWithStatus(next);
  if (showView) showView->setIsRecordingVideo(next);
}

void HVAlarmVideoController::stopRecordingIfAny(bool byButton) {
  // The selected button is the record of a running recording. It is cleared before the stop is
  // sent, so a second call returns here, and `byButton` decides whether `handleSavedRecording`
  // shows the pop-up or just a toast.
  if (!btnRecVideo || !btnRecVideo->isSelected()) return;
  btnRecVideo->setSelected(false);
  if (btnLandRecVideo) btnLandRecVideo->setSelected(false);
  isOnlyClickRecord = byButton;
  if (showView) showView->setIsRecordingVideo(false);
  videoSaveWithStatus(false);
}

void HVAlarmVideoController::videoSaveWithStatus(bool on) {
  const int ch = selectLocalChannel;
  if (on) device_->remoteOperation(ch, 8, -1);
  // Taken for stopping as well as starting, and before `recordLocal`, so that the start report and
  // the saved path find this page as their receiver.
  takeRoles({Role::VideoSave, Role::Video});
  if (showView) showView->setIsRecordingVideo(on);
  device_->recordLocal(on, ch);
  auto twinkle = TwinkleView::sharedInstance();
  // Hidden before a new marker is shown, because `showRecordAnimation` carries over the start time
  // of one that is still animating.
  twinkle->hide();
  if (on) showRecordAnimation();
}

void HVAlarmVideoController::showRecordAnimation() {
  if (!showView) return;
  // The marker is 80 wide and centred: x is 140 upright at width 360. In landscape it sits at y
  // 50, just below the top bar.
  const CGPoint at =
      isLandscape ? CGPointMake((height - 80 - widthForIphoneX2) / 2, 50) : CGPointMake((width - 80) / 2, 20);
  auto twinkle = TwinkleView::sharedInstance();
  // Zero stands for no running marker. `handleSavedRecording` measures the length from
  // `startDate`, so a turn that reset it would make a long recording look short.
  const double started = twinkle->isAnimating() ? twinkle->startDate : 0;
  twinkle->showAtLocation(at, showView);
  // Placing it again (after a turn) keeps the recording's own start.
  if (started > 0) twinkle->startDate = started;
}

void HVAlarmVideoController::videoStartCallBack() {
  onMain([](HVAlarmVideoController& s) {
    // Checked again on the main loop, as the recording may have been stopped while this report was
    // on its way.
    if (s.btnRecVideo && s.btnRecVideo->isSelected()) s.showRecordAnimation();
  });
}

void HVAlarmVideoController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int) {
  // Kept as the stand-by picture for a recording from which no thumbnail can be made.
  onMain([image](HVAlarmVideoController& s) { s.sceneOutImage = image; });
}

void HVAlarmVideoController::saveLocalVideoPath(const std::string& path, const std::string&) {
  onMain([path](HVAlarmVideoController& s) { s.handleSavedRecording(path); });
}

// Both limits are inclusive: 26,214,400 bytes is exactly 25 MiB and hides the button, one byte
// less does not; 299.9 s passes and 300 s does not.
bool HVAlarmVideoController::hideShareButton(uint64_t bytes, double seconds, bool hasPicture) {
  return !hasPicture || double(bytes) / 1048576.0 >= 25.0 || seconds >= 300.0;
}

void HVAlarmVideoController::handleSavedRecording(const std::string& path) {
  auto twinkle = TwinkleView::sharedInstance();
  // A recording judged too short is deleted, and `recordVideoPath` keeps its earlier value. The
  // error code form of `remove` means a failed deletion throws nothing.
  if (!twinkle->beforeSaveJudge()) {
    toast("Operation_video_short_error");
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
    return;
  }
  recordVideoPath = path;
  if (!isOnlyClickRecord) {
    toast("operationEndVideoSuccess");
  } else if (showView && captureShareView) {
    const CGRect tile = showView->bounds();
    // In landscape the strip has to clear the play bar: with a tile 360 high and a bar of 70 its y
    // is 360 - 70 - 80 + 30 = 240. Upright it rests on the tile's lower edge.
    const double y = isLandscape ? tile.size.height - barHeight() - 80 + 30 : tile.size.height - 80;
    captureShareView->setFrame(CGRectMake(0, y, tile.size.width, 80));
    auto picture = HVPhotoOperationHelper::getRecordVideoThumImagePath(path);
    showView->showCustomView();
    showView->addCustomView(captureShareView);
    captureShareView->videoPath = path;
    if (captureShareView->shareButton) captureShareView->shareButton->setHidden(false);
    std::error_code ec;
    // If the size cannot be read, 0 is passed on, so a failed reading does not hide the share
    // button by itself.
    const auto bytes = std::filesystem::file_size(path, ec);
    const double seconds = NSDate().timeIntervalSince1970() - twinkle->startDate;
    // Decided before the stand-by picture is filled in: a recording without its own thumbnail
    // loses the share button even though the strip then shows `sceneOutImage`.
    if (hideShareButton(ec ? 0 : bytes, seconds, picture != nullptr)) captureShareView->hiddenShareButton();
    if (!picture) picture = sceneOutImage;
    captureShareView->captureImage = picture;
    captureShareView->show(picture, self());
    const unsigned gen = ++popUpGeneration_;
    afterMs(kPopUpMs, [gen](HVAlarmVideoController& s) {
      if (gen != s.popUpGeneration_) return;
      if (s.captureShareView) s.captureShareView->controller.reset();
      if (s.showView) s.showView->releaseCustomView();
    });
  }
  // Outside the branches above, so a recording ended without its button can bring the tip too. Its
  // flag is separate from the snapshot's, so each tip appears once.
  if (!isLandscape && !defaults().boolForKey("alarm-video-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults().setBool(true, "alarm-video-showPhotoTip");
  }
}

// ---- Landscape, bars and zoom ------------------------------------------------------------------------------------

void HVAlarmVideoController::playinFullScreen(const std::shared_ptr<UIButton>& button) {
  UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications();
  if (!button) return;
  // Entering full screen needs connection status 1 or 6; leaving it is possible in whatever state
  // the connection is, so a lost connection does not hold the page in landscape.
  if (!isLandscape && connectStatus != 1 && connectStatus != 6) return;
  setZoom(1, 0);
  // The selection is flipped first and then read as the wanted direction: selected asks for 1,
  // unselected for 0. `exit` uses the same toggle, so it leads out of full screen when the button
  // is selected.
  button->setSelected(!button->isSelected());
  BaseViewController::setControllerOrientation(button->isSelected() ? 1 : 0);
}

void HVAlarmVideoController::exit() {
  defaults().setBool(false, "HVPlayBackLand");
  playinFullScreen(btnFullScreen);
}

// Zoom is reset before the frames change. The layout then sets the tile's new size, after which
// the marker is placed again for the new width and the device's views are fitted. Other
// orientations skip the layout but still get the last two steps.
void HVAlarmVideoController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) {
  setZoom(1, 0);
  if (to == UIInterfaceOrientationPortrait)
    layoutPortrait();
  else if (to == UIInterfaceOrientationLandscapeLeft || to == UIInterfaceOrientationLandscapeRight)
    layoutLandscape();
  if (btnRecVideo && btnRecVideo->isSelected()) showRecordAnimation();
  device_->fitViews(selectLocalChannel);
}

void HVAlarmVideoController::layoutPortrait() {
  // Runs while `isLandscape` still has its old value, so after a landscape page it shows the side
  // column and slides the bars back. Hiding the column and giving the play bar its upright frame
  // must therefore come afterwards.
  hiddenOperationView(false);
  const double tileH = tileHeight();
  if (operationView) operationView->setHidden(false);
  if (playBar) playBar->setHidden(false);
  if (btnFullScreen) btnFullScreen->setHidden(false);
  if (landOperationView) landOperationView->setHidden(true);
  if (blackBackView) {
    blackBackView->removeFromSuperview();
    blackBackView.reset();
  }
  isLandscape = false;
  setPauseImages(false);
  if (playBar) {
    playBar->setFrame(CGRectMake(0, tileH, width, barHeight()));
    playBar->setBackgroundColor(UIColor::whiteColor());
  }
  if (playBarLine_) playBarLine_->setHidden(false);
  if (auto app = AppDelegate::shared(); app && app->loginTip) app->loginTip->setFrame(CGRectMake(0, 0, width, height));
  defaults().setBool(false, "HVLand");
  // The page may have been turned without the full-screen button. Clearing its selection here, and
  // setting it in `layoutLandscape`, keeps the next tap from asking for the orientation the page
  // already has.
  if (btnFullScreen) btnFullScreen->setSelected(false);
  defaults().setBool(false, "HVPlayBackLand");
  view()->setBounds(CGRectMake(0, 0, width, view()->bounds().size.height));
  if (showView) {
    showView->setFrame(CGRectMake(0, 0, width, tileH));
    if (showView->videoView) showView->videoView->setFrame(CGRectMake(0, 0, width, tileH));
    if (showView->videoBackView) {
      showView->videoBackView->setFrame(CGRectMake(0, 0, width, tileH));
      showView->videoBackView->setContentSize(CGSizeMake(width, tileH));
    }
    showView->resetConnectInfo(CGRectMake(0, 0, width, height));
  }
  if (sliderPlay && btnPause)
    sliderPlay->setFrame(CGRectMake(CGRectGetMaxX(btnPause->frame()) + 10, (barHeight() - 20) / 2,
                                    width - 60 - CGRectGetMaxX(btnPause->frame()), 20));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  if (landscapeTopView) landscapeTopView->setHidden(true);
  // The strip goes to the tile's lower edge, y 164 for a tile 244 high.
  placeShownCaptureShareView(CGRectMake(0, tileH - 80, width, 80));
  if (goonPlay && showView) goonPlay->updateFrame(showView->bounds());
}

void HVAlarmVideoController::layoutLandscape() {
  buildLandscapeBars();
  if (goonPlay) goonPlay->updateFrame(CGRectMake(0, 0, height, width));
  // `isLandscape` is still false on a turn from upright, so this call hides the side column; the
  // lines below show it again and must stay after it.
  hiddenOperationView(false);
  auto v = view();
  if (landOperationView) {
    landOperationView->setHidden(false);
    v->addSubview(landOperationView);
  }
  if (operationView) operationView->setHidden(true);
  if (!blackBackView) {
    blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, height, width));
    blackBackView->setBackgroundColor(UIColor::blackColor());
  }
  // Added on top and then moved beneath the tile. Without the second step the black backdrop would
  // cover the picture.
  v->addSubview(blackBackView);
  if (showView) v->insertSubviewBelowSubview(blackBackView, showView);
  const double barH = barHeight();
  if (playBar) {
    playBar->setFrame(CGRectMake(widthForIphoneX1, width - barH, height - widthForIphoneX2, barH));
    // Over the picture the bar lets it show through.
    playBar->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
    v->bringSubviewToFront(playBar);
  }
  if (playBarLine_) playBarLine_->setHidden(true);
  setPauseImages(true);
  if (btnFullScreen) btnFullScreen->setHidden(true);
  if (auto app = AppDelegate::shared(); app && app->loginTip) app->loginTip->setFrame(CGRectMake(0, 0, height, width));
  isLandscape = true;
  defaults().setBool(true, "HVPlayBackLand");
  defaults().setBool(false, "leftLand");
  defaults().setBool(false, "rightLand");
  v->setBounds(CGRectMake(0, 0, height, width));
  const bool pad = UIDevice::currentDevice().model().find("iPad") != std::string::npos;
  // iPads get a fixed 480 x 320 picture; other devices fill the long side less the insets.
  const double videoW = pad ? 480 : height - widthForIphoneX2, videoH = pad ? 320 : width;
  if (showView) {
    showView->setFrame(CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, width));
    if (showView->videoView) showView->videoView->setFrame(CGRectMake(0, 0, videoW, videoH));
    if (showView->videoBackView) {
      showView->videoBackView->setFrame(CGRectMake(0, 0, videoW, videoH));
      showView->videoBackView->setContentSize(CGSizeMake(videoW, videoH));
    }
    showView->resetConnectInfo(CGRectMake(0, 0, height, width));
  }
  if (sliderPlay) {
    const CGRect s = sliderPlay->frame();
    if (pad)
      sliderPlay->setFrame(CGRectMake(-2, 65, 478, 83));
    else
      sliderPlay->setFrame(CGRectMake(s.origin.x, (barH - 20) / 2, height - s.origin.x - 35 - widthForIphoneX2, 20));
  }
  if (landscapeTopView) {
    landscapeTopView->setHidden(false);
    landscapeTopView->setFrame(CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, 50));
    v->addSubview(landscapeTopView);
  }
  if (landOperationView) v->bringSubviewToFront(landOperationView);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  placeShownCaptureShareView(CGRectMake(0, width - 100, height, 80));
  if (btnFullScreen) btnFullScreen->setSelected(true);
  defaults().setBool(true, "HVLand");
}

// The pop-up takes the frame of the way the page now faces; one still shown over the picture moves with the tile's
// overlay too, which holds it at the frame it had when it was shown (a snapshot upright, then full screen and back
// within its 3 s, left it under the tool row).
void HVAlarmVideoController::placeShownCaptureShareView(CGRect frame) {
  if (!captureShareView) return;
  captureShareView->setFrame(frame);
  // A strip whose time has run out is left alone, since adding it again would bring it back on
  // screen.
  if (showView && !captureShareView->isHidden() && captureShareView->superview() == showView->overlayView())
    showView->addCustomView(captureShareView);
}

void HVAlarmVideoController::hiddenOperationView(bool hide) {
  // Before the first turn the landscape bars do not exist, so the call from the first
  // `layoutLandscape` finds them just built and one from an upright page does nothing.
  if (!landscapeTopView || !landOperationView || !playBar) return;
  const double barH = barHeight();
  // Made visible before sliding in, because the end of an earlier slide-out hid it. When hiding,
  // that happens only after the animation, so the column is seen leaving.
  if (!hide) landOperationView->setHidden(!isLandscape);
  auto top = landscapeTopView, side = landOperationView, bar = playBar;
  const double w = width, h = height, inset1 = widthForIphoneX1;
  UIView::animateWithDuration(
      0.5,
      [top, side, bar, hide, w, h, inset1, barH] {
        // With sides 640 and 360, no insets and a bar of 70, hiding moves the top bar to y -50,
        // the side column to x 640 and the play bar to y 360; showing puts them at 0, 540 and 290.
        CGRect t = top->frame(), s = side->frame(), b = bar->frame();
        t.origin.y = hide ? -50 : 0;
        s.origin.x = hide ? h - inset1 : h - 100 - inset1;
        b.origin.y = hide ? w : w - barH;
        top->setFrame(t);
        side->setFrame(s);
        if (b.size.width > w) bar->setFrame(b);  // only the landscape bar, wider than the short side, moves
      },
      [side, hide](bool) {
        if (hide) side->setHidden(true);
      });
}

void HVAlarmVideoController::showviewTap() {
  if (!isLandscape || !landscapeTopView) return;
  // The top bar's position tells which way to go: at y 0 the bars are in view and slide out, at
  // -50 they come back.
  hiddenOperationView(landscapeTopView->frame().origin.y >= 0);
}

std::shared_ptr<UIView> HVAlarmVideoController::viewForZoomingInScrollView(UIScrollView& scrollView) {
  // Other scroll views get null, which means no zooming. For the tile the limit is set at the
  // moment the view is asked for, so it follows the pause state: up to 3 times while running, and
  // 1, no enlargement, while paused.
  if (!showView || &scrollView != showView->videoBackView.get()) return nullptr;
  scrollView.maximumZoomScale = paused() ? 1 : 3;
  return showView->videoView;
}
