// Snapshots, local recordings and listening on the remote playback page, with the continue button over a paused
// video and the feedback after a snapshot or recording (share pop-up, landscape thumbnail, one-time tips).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/playback/HVLandscapeTools.h"
#include "app/playback/HVPlayBackViewController.h"
#include "app/playback/PauseCover.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

// True only once access is denied or restricted. A status that is still undetermined gives false,
// so a user who has not been asked yet is not treated as having refused.
bool HVPlayBackViewController::photoLibraryRefused() {
  const auto s = PHPhotoLibrary::authorizationStatus();
  return s == PHAuthorizationStatusDenied || s == PHAuthorizationStatusRestricted;
}

// Goes through gmtime_r, so the result is in UTC and does not follow the device's time zone: 0
// gives "1970-01-01 00:00:00 GMT". That is 23 characters plus the terminator, well inside the
// 48-byte buffer.
std::string HVPlayBackViewController::timeFormatted(long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm g{};
  gmtime_r(&t, &g);
  char b[48];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S GMT", &g);
  return b;
}

// Size in units of 1048576 bytes, so 26214400 bytes gives 25.0, the limit handleSavedRecording
// compares with. The error_code overload keeps a missing or unreadable file from throwing; it
// counts as 0.0.
double HVPlayBackViewController::getFileSizeFilePath(const std::string& path) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(path, ec);
  return ec ? 0.0 : static_cast<double>(bytes) / 1048576.0;
}

std::string HVPlayBackViewController::captureFolder(const std::string& userId, double now) {
  return playback::userDayFolder(userId, now, "PELLIX_Capture");
}

void HVPlayBackViewController::initPauseImage() {
  pauseImage = playback::continueCover(text("goon_playing"));
  pauseImage->setAccessibilityIdentifier("pauseImage");
  // The cover shows only if btnPause exists and is selected, so a page that starts out playing
  // begins with it hidden.
  pauseImage->setHidden(!(btnPause && btnPause->isSelected()));
  pauseImage->addTarget(self(), &HVPlayBackViewController::goonPlay, UIControlEventTouchUpInside);
  if (superShowView) superShowView->addSubview(pauseImage);
  placePauseImage();
}

// Both covers are placed from showView's current frame, so this has to run again whenever the tile
// is resized; layoutClosing and gotoLandView do that after a turn.
void HVPlayBackViewController::placePauseImage() {
  playback::placePauseCover(pauseImage, showView);
  playback::placePauseCover(playOrPauseBtn, showView);
}

// ---------------------------------------------------------------------------------------------------------------
// Listening.

void HVPlayBackViewController::clickAudioListeningStaus(bool on) {
  // The channel is copied before the command is handed over, so a later change of
  // selectLocalChannel cannot redirect it.
  const int ch = selectLocalChannel;
  sendAsync([ch, on](HVPlayBackDevice& d) { d.remoteOperation(ch, 3, on ? 1 : 0); });
}

// Acts on the state the button already shows. Callers flip the button first and then come here, so
// a selected button means listening is to be switched on.
void HVPlayBackViewController::gotoAudioMonterWithStatus(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  // The null check above matters here: toolButton gives null for a tag that is not on the page,
  // and a null button would compare equal to it.
  const bool pageButton =
      button == btnTalk || button == btnRecVideo || button == toolButton(666) || button == toolButton(669);
  if (catStrameVideo && pageButton)
    clickAudioListeningStaus(button->isSelected());
  else
    playBackVideoChangeMonitor(button->isSelected());
}

void HVPlayBackViewController::monitor(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  const bool paused = playback::pictureStill(isAccuratePlayback, playOrPauseBtn, btnPause);
  if (playback::refusedWithoutPicture(isPlaying, paused)) return;
  // The flip comes after the refusal check, so a refused tap leaves the button as it was, and
  // before the routing, which reads the new state.
  button->setSelected(!button->isSelected());
  gotoAudioMonterWithStatus(button);
}

// Switches listening off only if it is on, through the same route as a tap. A second call finds
// the button unselected and sends nothing.
void HVPlayBackViewController::closeAudioBtn() {
  auto b = soundButton();
  if (!b || !b->isSelected()) return;
  b->setSelected(false);
  gotoAudioMonterWithStatus(b);
}

// ---------------------------------------------------------------------------------------------------------------
// Snapshot.

void HVPlayBackViewController::capture(const std::shared_ptr<UIButton>&) {
  const bool paused = playback::pictureStill(isAccuratePlayback, playOrPauseBtn, btnPause);
  if (playback::refusedWithoutPicture(isPlaying, paused)) return;
  // The photo library is asked first: without access the permission alert comes and nothing is taken.
  std::weak_ptr<HVPlayBackViewController> weak = self();
  playback::askPhotoLibrary(
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        // The capture role is taken before the snapshot command goes out. The channel is read
        // here, when the permission answer arrives, and not at the moment of the tap.
        s->device_->takeCaptureRole(s);
        const int ch = s->selectLocalChannel;
        s->sendAsync([ch](HVPlayBackDevice& d) { d.remoteOperation(ch, 1, -1); });
      },
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(s->text("Tip"), s->text("openAlbum"),
                                                                    s->text("nextTime"), s->text("goSoon"));
      });
}

void HVPlayBackViewController::playSoundPressed() {
  // A shutter sound that is still playing is left to finish, so quick snapshots do not start it
  // again.
  if (play_ && !play_->isPlaying()) play_->play();
}

void HVPlayBackViewController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  if (!image) return;
  // The shutter sounds and the file is written on the facade's thread; the page is touched on the main loop only.
  std::weak_ptr<HVPlayBackViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->playSoundPressed();
  });
  // One time value feeds both the day folder and the file name, so a snapshot at midnight cannot
  // be filed under one day and named after another.
  const double now = NSDate().timeIntervalSince1970();
  const std::string folder = captureFolder(defaults().stringForKey("userId"), now);
  bool saved = false;
  // With no folder nothing is written and saved stays false, which ends in the failure toast of
  // saveImageToAlbum.
  if (!folder.empty()) {
    // Strips the documents path and the slash after it: with documents at "/d/Documents" (12
    // characters), "/d/Documents/u/x" is cut at 13 and leaves "u/x". The folder has to lie below
    // documents for this to hold.
    const std::string relative = folder.substr(tv::sandbox::documents().size() + 1);
    char name[64];
    // Seconds with six decimals, such as 1700000000.250000.jpg, so two snapshots within the same
    // second still get different names.
    std::snprintf(name, sizeof name, "%f.jpg", now);
    saved = HVPhotoOperationHelper::saveImageDate(image, name, relative) == 1;
  }
  runOnMain([image, saved](HVPlayBackViewController& s) {
    s.saveImage = image;
    s.saveImageToAlbum(saved);
  });
}

void HVPlayBackViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int) {
  // Kept as the stand-by picture for a recording from which no thumbnail can be made;
  // handleSavedRecording picks it up.
  runOnMain([image](HVPlayBackViewController& s) { s.sceneOutImage = image; });
}

void HVPlayBackViewController::saveImageToAlbum(bool saved) {
  if (!saved) {
    toast("saveImage_field");
    return;
  }
  if (isLandscape && isAccuratePlayback)
    showCaptureThumbnail();
  else
    showCaptureShareView();
}

void HVPlayBackViewController::placeCaptureShareView() {
  // The panel fills the lowest 80 points of the tile. In full-screen file mode it is raised by the
  // landscape bar's height: a tile 375 high with a bar of 48 gives y = 375 - 80 - 48 = 247.
  // Callers check showView and captureShareView beforehand.
  double y = showView->bounds().size.height - 80;
  if (!isAccuratePlayback && btnFullScreen && btnFullScreen->isSelected() && landscapeTopView)
    y -= landscapeTopView->frame().size.height;
  captureShareView->setFrame(CGRectMake(0, y, showView->bounds().size.width, 80));
  captureShareView->setHidden(false);
  showView->showCustomView();
  showView->addCustomView(captureShareView);
}

void HVPlayBackViewController::showCaptureShareView() {
  if (!showView || !captureShareView) return;
  placeCaptureShareView();
  // The panel is shared with handleSavedRecording, which fills videoPath. Without this reset an
  // earlier recording's path would stay with the new snapshot.
  captureShareView->videoPath = "";
  captureShareView->captureImage = saveImage;
  captureShareView->show(saveImage, self());
  // The tile is as wide as the page's short side only in the upright layout, so the tip waits for
  // a portrait snapshot. The stored flag then keeps it from coming again.
  if (showView->frame().size.width == width && !defaults().boolForKey("capture-playback-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults().setBool(true, "capture-playback-showPhotoTip");
  }
  // Each pop-up takes a new number and its timer closes the overlay only while that number is
  // current. A snapshot at 0 s and another at 2 s: the first timer fires at 3 s, finds a newer
  // number and leaves the second panel up until 5 s.
  const unsigned gen = ++overlayGeneration_;
  afterMs(3000, [gen](HVPlayBackViewController& s) {
    if (s.overlayGeneration_ == gen && s.showView) s.showView->releaseCustomView();
  });
}

void HVPlayBackViewController::showCaptureThumbnail() {
  if (!showView) return;
  playback::dropTileOverlayPicture(showView, captureThumbnail);
  // The thumbnail takes the overlay: a pop-up's earlier timer must not send it behind the video.
  ++overlayGeneration_;
  captureThumbnail = playback::pictureOverTile(*showView, saveImage);
  // The picture shrinks from the whole video to a thumbnail beside the landscape column.
  const double left = landOperationView ? landOperationView->frame().origin.x : height;
  // width and height stay the portrait measures, so height is the long side here. With 375 by 667,
  // no tool column and no inset, the thumbnail ends at x = 667 - 20 - 65 = 582 and y = (375 - 45)
  // / 2 = 165.
  const CGRect to = CGRectMake(left - 20 - widthForIphoneX1 - 65, (width - 45) / 2, 65, 45);
  auto thumb = captureThumbnail;
  std::weak_ptr<HVPlayBackViewController> weak = self();
  UIView::animateWithDuration(
      0.5,
      [thumb, to] {
        thumb->setFrame(to);
        thumb->layer()->borderWidth = 1;
        thumb->layer()->borderColor = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
      },
      [weak, thumb](bool) {
        auto s = weak.lock();
        if (!s) return;
        // Taps are accepted only once the picture has come to rest, and then for three seconds
        // until the timer below ends them.
        thumb->setUserInteractionEnabled(true);
        s->tapViewPic = std::make_shared<UITapGestureRecognizer>();
        s->tapViewPic->addTarget(s, &HVPlayBackViewController::tapViewPiclicked);
        thumb->addGestureRecognizer(s->tapViewPic);
        s->afterMs(3000, [thumb](HVPlayBackViewController& st) {
          if (st.tapViewPic) thumb->removeGestureRecognizer(st.tapViewPic);
          // A newer snapshot may have replaced the thumbnail in the meantime; the comparison keeps
          // this timer from removing the newer one.
          if (st.captureThumbnail == thumb) playback::dropTileOverlayPicture(st.showView, st.captureThumbnail);
        });
      });
}

void HVPlayBackViewController::tapViewPiclicked() {
  auto page = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                          {{"image", std::shared_ptr<UIImage>(saveImage)}});
  if (btnPause) btnPause->setSelected(true);
  setControllerOrientation(0);
  // A recording still running is ended as a forced stop, so its saved file is reported by a toast
  // and not by a share panel on the page being left.
  changeRecordBtnStatus(false);
  needLand = true;
  playback::dropTileOverlayPicture(showView, captureThumbnail);
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

// ---------------------------------------------------------------------------------------------------------------
// Recording.

void HVPlayBackViewController::recordVideo(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  // While the button is selected, the check below is passed playing as true and paused as false,
  // whatever the real state is.
  const bool paused = playback::pictureStill(isAccuratePlayback, playOrPauseBtn, btnPause);
  // A stop is always allowed.
  if (playback::refusedWithoutPicture(isPlaying || button->isSelected(), paused && !button->isSelected())) return;
  button->setSelected(!button->isSelected());
  videoSaveWithStatus(button->isSelected());
  if (showView) showView->setIsRecordingVideo(button->isSelected());
}

void HVPlayBackViewController::videoSaveWithStatus(bool start) {
  const int ch = selectLocalChannel;
  // Operation 8 goes out only when the user stops the recording; a stop forced by
  // changeRecordBtnStatus has set the flag and skips it.
  if (!start && !isNotOnlyClickRecord) sendAsync([ch](HVPlayBackDevice& d) { d.remoteOperation(ch, 8, -1); });
  device_->takeRecordRoles(self(), self());
  if (showView) showView->setIsRecordingVideo(start);
  // The facade reports the saved file while the indicator still runs, so the length is judged from its start.
  if (start) {
    // showRecordAnimation keeps the start time of an indicator that is still animating, so an
    // earlier one is hidden before a new recording shows its own.
    TwinkleView::sharedInstance()->hide();
    showRecordAnimation();
  } else {
    TwinkleView::sharedInstance()->hide();
  }
  sendAsync([ch, start](HVPlayBackDevice& d) { d.recordLocal(start, ch); });
}

// Forced stop for when the page turns to something else; it does nothing unless a recording runs.
// The flag must be set before videoSaveWithStatus, which reads it, and it stays set until
// handleSavedRecording clears it.
void HVPlayBackViewController::changeRecordBtnStatus(bool) {
  auto r = recordButton();
  if (!r || !r->isSelected()) return;
  r->setSelected(false);
  if (isAccuratePlayback)
    if (auto land = toolButton(779)) land->setSelected(false);
  isNotOnlyClickRecord = true;
  videoSaveWithStatus(false);
}

void HVPlayBackViewController::saveLocalVideoPath(const std::string& path, const std::string&) {
  runOnMain([path](HVPlayBackViewController& s) { s.handleSavedRecording(path); });
}

void HVPlayBackViewController::handleSavedRecording(const std::string& path) {
  auto twinkle = TwinkleView::sharedInstance();
  // Wall-clock length since the indicator started. It is used only to decide on sharing, together
  // with the file size.
  const double seconds = NSDate().timeIntervalSince1970() - twinkle->startDate;
  if (playback::droppedShortRecording(twinkle->beforeSaveJudge(), path)) return;
  if (isNotOnlyClickRecord) {
    isNotOnlyClickRecord = false;
    toast("operationEndVideoSuccess");
  } else if (showView && captureShareView) {
    auto thumb = HVPhotoOperationHelper::getRecordVideoThumImagePath(path);
    recordVideoPath = path;
    if (landToolBottomView) landToolBottomView->setHidden(true);
    placeCaptureShareView();
    captureShareView->videoPath = path;
    const double size = getFileSizeFilePath(path);
    if (thumb) {
      // Either limit alone removes sharing: 24 units at 299 s keeps the button, while 10 units at
      // 300 s or 25 units at 60 s loses it.
      if (size >= 25 || seconds >= 300) captureShareView->hiddenShareButton();
    } else {
      captureShareView->hiddenShareButton();
      thumb = sceneOutImage;
    }
    captureShareView->captureImage = thumb;
    captureShareView->show(thumb, self());
    // Same counter as the snapshot panel, so a snapshot taken right after a recording cancels this
    // timer's effect.
    const unsigned gen = ++overlayGeneration_;
    afterMs(3000, [gen](HVPlayBackViewController& s) {
      if (s.overlayGeneration_ == gen && s.showView) s.showView->releaseCustomView();
    });
  }
  // This tip has its own key, separate from the snapshot tip, and is reached after a forced stop
  // as well, as long as the page is upright.
  if (!defaults().boolForKey("playback-time-showPhotoTip") && !isLandscape) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults().setBool(true, "playback-time-showPhotoTip");
  }
}

void HVPlayBackViewController::videoStartCallBack() {
  runOnMain([](HVPlayBackViewController& s) { s.showRecordAnimation(); });
}

void HVPlayBackViewController::showRecordAnimation() {
  if (!showView) return;
  const CGPoint at =
      isLandscape ? CGPointMake((height - 80 - widthForIphoneX2) / 2, 50) : CGPointMake((width - 80) / 2, 20);
  // Showing the indicator again (after a turn) keeps the recording's start time.
  auto twinkle = TwinkleView::sharedInstance();
  // Read before the indicator is shown, since the value is written back afterwards for one that
  // was already running.
  const double started = twinkle->startDate;
  const bool running = twinkle->isAnimating();
  twinkle->showAtLocation(at, showView);
  if (running) twinkle->startDate = started;
}

// The share pop-up opens the snapshot or the page's last recording.
void HVPlayBackViewController::closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& image) {
  // Recording and sound are stopped and the page is turned upright before the next page is pushed.
  // These steps happen even when there is no navigation controller to push onto.
  changeRecordBtnStatus(false);
  closeAudioBtn();
  if (isLandscape) setControllerOrientation(0);
  auto nav = navigationController();
  if (!nav) return;
  // The picture decides the page: a snapshot goes to the picture page, and null means the last
  // recording, taken from recordVideoPath.
  if (image) {
    auto page = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                            {{"image", std::shared_ptr<UIImage>(image)}});
    nav->pushViewController(page, true);
  } else {
    Json::Value recorded(Json::objectValue);
    recorded["_StrViedoPlay"] = recordVideoPath;
    recorded["selectChannel"] = selectLocalChannel + 5;
    auto page = shellScreen("AVRecordMedieViewController", recorded);
    nav->pushViewController(page, true);
  }
}
