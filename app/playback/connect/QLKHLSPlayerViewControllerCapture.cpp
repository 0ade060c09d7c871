// Snapshots of the cloud clip player: the picture's file, the pop-up over the foot of the portrait video, the
// thumbnail beside the landscape tool column, and the pause before the picture opens.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/playback/PlaybackPageKit.h"
#include "app/playback/connect/QLKHLSPlayerViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
// Both faces use this stay: the upright pop-up counts it from being shown, the turned thumbnail
// from the end of its 0.5 s shrink, so that one is up for about 3.5 s.
constexpr int64_t kPopUpMs = 3000;
}  // namespace

// The work gets the page as a reference. Callers capture what identifies their own showing (a
// number or a view) and compare it when the time is up, since a newer snapshot may have replaced
// it.
void QLKHLSPlayerViewController::afterMs(int64_t ms, std::function<void(QLKHLSPlayerViewController&)> work) {
  playback::afterMsWhileAlive(self(), ms, std::move(work));
}

void QLKHLSPlayerViewController::makeCaptureShareView() {
  const std::string shutter = NSBundle::mainBundle().pathForResource("aaa", "wav");
  // The sound is loaded once and outlives a rebuilt pop-up. Without the sound file `play_` stays
  // null, which captureImageCallBack checks for.
  if (!shutter.empty() && !play_) {
    play_ = AVAudioPlayer::initWithContentsOfURL(shutter);
    if (play_) {
      play_->prepareToPlay();
      play_->setVolume(1.0f);
    }
  }
  captureShareView = HVCaptureShareView::initWithFrame(captureShareFrame());
  captureShareView->setHidden(true);
  captureShareView->selectLocalChannel = selectLocalChannel;
  // The page owns the pop-up, so the pop-up gets a weak pointer back; a strong one would keep both
  // alive.
  captureShareView->captureDelegate = std::weak_ptr<gotoSeeCaptureDelegate>(self());
  playerView->addSubview(captureShareView);
}

// Worked out from the video's present bounds, so it has to be asked again after a turn. Upright, a
// 375 x 254 video gives y 174; turned, a 375 high one gives y 275, and the pop-up ends 20 points
// above the foot.
CGRect QLKHLSPlayerViewController::captureShareFrame() const {
  const CGRect b = playerView ? playerView->bounds() : CGRectZero;
  // On the turned page it waits hidden, 100 points above the foot.
  return CGRectMake(0, b.size.height - (isLandscape ? 100 : 80), b.size.width, 80);
}

void QLKHLSPlayerViewController::capture() {
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  // `isPlaying` does not tell a paused clip apart: closeAudioForViewImage pauses without clearing
  // it. The selected pause button is the sign of a pause.
  if (btnPause->isSelected()) {
    toast("playbackdisenable");
    return;
  }
  // The photo library is asked first: without access the permission alert comes and no picture is asked for.
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  playback::askPhotoLibrary(
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        // The page registers as receiver before the request goes out, so the picture finds it in
        // captureImageCallBack.
        s->device_->setCaptureRole(s);
        // Channel and device are copied out here, so the queued block neither holds the page nor
        // reads its fields from another thread.
        const int ch = s->selectLocalChannel;
        auto dev = s->device_;
        dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch] { dev->remoteOperation(ch, 1, -1); });
      },
      [weak] {
        if (!weak.lock()) return;
        QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(
            NSLocalizedString("Tip"), NSLocalizedString("openAlbum"), NSLocalizedString("nextTime"),
            NSLocalizedString("goSoon"));
      });
}

void QLKHLSPlayerViewController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  if (!image) return;
  // Written here, on the facade's thread; the store's result is not looked at. The page is touched on the main loop.
  const double now = NSDate().timeIntervalSince1970();
  const std::string folder =
      playback::userDayFolder(NSUserDefaults::standardUserDefaults().stringForKey("userId"), now, "PELLIX_Capture");
  // A missing folder or a failed write costs only the file: the page still plays the shutter and
  // shows the picture from memory.
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    char name[64];
    // %f writes six decimals, for example 1709625600.250000.jpg, so two snapshots within one
    // second get different names.
    std::snprintf(name, sizeof name, "%f.jpg", now);
    const auto jpeg = UIImageJPEGRepresentation(image, 0.5);
    if (!ec && !jpeg.empty()) {
      if (std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
      }
    }
  }
  runOnMain([image](QLKHLSPlayerViewController& s) {
    // Set before saveImageToAlbum, because both ways of showing the snapshot read `saveImage`.
    s.saveImage = image;
    if (s.play_ && !s.play_->isPlaying()) s.play_->play();
    s.saveImageToAlbum(true);
  });
}

void QLKHLSPlayerViewController::saveImageToAlbum(bool saved) {
  if (!saved) {
    toast("saveImage_field");
    return;
  }
  // The face is read when the picture arrives, not when it was asked for, so a turn in between
  // still picks the right display.
  if (isLandscape) {
    showLandCaptureShareView();
    return;
  }
  showCaptureShareView();
  auto& defaults = NSUserDefaults::standardUserDefaults();
  // The tip comes once, and the stored flag keeps it away afterwards. Landscape snapshots have
  // returned above and do not use it up.
  if (!defaults.boolForKey("cloud-alarm-img-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults.setBool(true, "cloud-alarm-img-showPhotoTip");
  }
}

void QLKHLSPlayerViewController::showCaptureShareView() {
  if (!playerView) return;
  if (!captureShareView) makeCaptureShareView();
  // The pop-up is reused between snapshots. Its last timer may have taken it off the video and the
  // page may have turned since, so frame, parent and front place are all set again.
  captureShareView->setFrame(captureShareFrame());
  if (captureShareView->superview() != playerView) playerView->addSubview(captureShareView);
  playerView->bringSubviewToFront(captureShareView);
  captureShareView->videoPath = "";
  captureShareView->captureImage = saveImage;
  captureShareView->show(saveImage, self());
  // With snapshots at 0 s and 2 s, the first timer fires at 3 s, finds number 1 is no longer the
  // latest and does nothing; the second hides the pop-up at 5 s.
  const unsigned shown = ++popUpGeneration_;
  afterMs(kPopUpMs, [shown](QLKHLSPlayerViewController& s) {
    if (shown != s.popUpGeneration_ || !s.captureShareView) return;
    s.captureShareView->setHidden(true);
    s.captureShareView->removeFromSuperview();
  });
}

void QLKHLSPlayerViewController::showLandCaptureShareView() {
  if (!playerView) return;
  dropCaptureThumbnail();
  captureThumbnail = std::make_shared<UIImageView>(saveImage);
  captureThumbnail->setAccessibilityIdentifier("captureThumbnail");
  captureThumbnail->setFrame(playerView->bounds());
  playerView->addSubview(captureThumbnail);
  // The picture shrinks from the whole video to a thumbnail left of the tool column, centred up and down (the video
  // stands widthForIphoneX1 in from the screen's edge, as the column's place is counted from it).
  const CGRect b = UIScreen::mainScreen().bounds();
  const double shorter = std::min(b.size.width, b.size.height);
  // On a 667 x 375 screen without insets the column starts at 567, so the thumbnail goes to (522,
  // 165). Its right edge, 587, reaches into the column but stops 5 points before the buttons at
  // 592.
  const double left = landOperationView->frame().origin.x - widthForIphoneX1 - 45;
  const CGRect to = CGRectMake(left, (shorter - 45) / 2, 65, 45);
  auto shown = captureThumbnail;
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  UIView::animateWithDuration(
      0.5, [shown, to] { shown->setFrame(to); },
      [weak, shown](bool) {
        auto s = weak.lock();
        // If the thumbnail was dropped or replaced during the shrink, it gets no border, tap or
        // timer.
        if (!s || s->captureThumbnail != shown) return;
        shown->layer()->borderWidth = 1;
        shown->layer()->borderColor = playback::accent();
        // Image views ignore touches by default, so the tap would never arrive without this.
        shown->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(s, &QLKHLSPlayerViewController::tapViewPiclicked);
        shown->addGestureRecognizer(tap);
        s->afterMs(kPopUpMs, [shown](QLKHLSPlayerViewController& st) {
          if (st.captureThumbnail == shown) st.dropCaptureThumbnail();
        });
      });
}

void QLKHLSPlayerViewController::dropCaptureThumbnail() {
  if (!captureThumbnail) return;
  // Walks a copy, so removing recognisers cannot disturb the loop.
  for (const auto& r : std::vector(captureThumbnail->gestureRecognizers()))
    captureThumbnail->removeGestureRecognizer(r);
  captureThumbnail->removeFromSuperview();
  captureThumbnail.reset();
}

void QLKHLSPlayerViewController::tapViewPiclicked() {
  // Kept in a local so that the page opened below shows the picture that was current at the tap.
  auto picture = saveImage;
  dropCaptureThumbnail();
  goonPlay->setHidden(false);
  device_->hlsPause(selectLocalChannel);
  btnPause->setSelected(true);
  BaseViewController::setControllerOrientation(0);
  closeAudioForViewImage();
  // Tells viewDidAppear to turn the page back once the picture's page is closed.
  needLand = true;
  auto display = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue), {{"image", picture}});
  if (auto nav = navigationController(); nav && display) nav->pushViewController(display, false);
}

// Also reached from the upright pop-up, as its delegate. The button, the strip and `pauseStatus`
// are set by hand here, so that the page's controls agree with the pause sent to the device.
void QLKHLSPlayerViewController::closeAudioForViewImage() {
  device_->hlsPause(selectLocalChannel);
  btnPause->setSelected(true);
  goonPlay->setHidden(false);
  pauseStatus = true;
  if (btnTalk && btnTalk->isSelected()) monitor();
}

void QLKHLSPlayerViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (!needLand) return;
  // Cleared before turning, so one return turns the page once and later appearances leave its
  // orientation alone.
  needLand = false;
  BaseViewController::setControllerOrientation(1);
}
