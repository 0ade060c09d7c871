// Sound and recording on the camera playback page: listening, snapshots and their share pop-up and thumbnail,
// local recordings, and the continue cover over a paused video.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/playback/HVLandscapeTools.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"

namespace {

using playback::kFileModeLandToolsDepth;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Sound and recording.

void HVIPCPlayBackViewController::changeAudioListeningStatus(bool on) {
  const int ch = selectLocalChannel;
  sendAsync([ch, on](IPCPlaybackDevice& d) { d.remoteOperation(ch, 3, on ? 1 : 0); });
}

void HVIPCPlayBackViewController::setSoundOff() {
  auto b = soundButton();
  if (!b || !b->isSelected()) return;
  b->setSelected(false);
  changeAudioListeningStatus(false);
}

void HVIPCPlayBackViewController::monitor(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  const bool paused = isAccuratePlayback ? playOrPauseBtn->isSelected() : btnPause->isSelected();
  if (playback::refusedWithoutPicture(isPlaying, paused)) return;
  button->setSelected(!button->isSelected());
  changeAudioListeningStatus(button->isSelected());
}

void HVIPCPlayBackViewController::recordVideo(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  const bool paused = playback::pictureStill(isAccuratePlayback, playOrPauseBtn, btnPause);
  if (playback::refusedWithoutPicture(isPlaying, paused && !button->isSelected())) return;
  button->setSelected(!button->isSelected());
  videoSaveWithStatus(button->isSelected());
  if (showView) showView->setIsRecordingVideo(button->isSelected());
}

void HVIPCPlayBackViewController::capture(const std::shared_ptr<UIButton>&) {
  const bool paused = playback::pictureStill(isAccuratePlayback, playOrPauseBtn, btnPause);
  if (playback::refusedWithoutPicture(isPlaying, paused)) return;
  // The photo library is asked first: without access the permission alert comes and no picture is asked for.
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  playback::askPhotoLibrary(
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->device_->setCaptureRole(s);
        const int ch = s->selectLocalChannel;
        s->sendAsync([ch](IPCPlaybackDevice& d) { d.remoteOperation(ch, 1, -1); });
      },
      [weak] {
        if (!weak.lock()) return;
        QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(
            NSLocalizedString("Tip"), NSLocalizedString("openAlbum"), NSLocalizedString("nextTime"),
            NSLocalizedString("goSoon"));
      });
}

void HVIPCPlayBackViewController::playSoundPressed() {
  if (play_ && !play_->isPlaying()) play_->play();
}

std::string HVIPCPlayBackViewController::captureFolder(const std::string& userId, double now) {
  return playback::userDayFolder(userId, now, "PELLIX_Capture");
}

void HVIPCPlayBackViewController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  if (!image) return;
  // The shutter sounds on the main loop; the file is written here, on the facade's thread.
  runOnMain([](HVIPCPlayBackViewController& s) { s.playSoundPressed(); });
  // Written on the facade's thread; the page is touched on the main loop only.
  const double now = NSDate().timeIntervalSince1970();
  const std::string folder = captureFolder(NSUserDefaults::standardUserDefaults().stringForKey("userId"), now);
  bool saved = false;
  std::string path;
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    char name[64];
    std::snprintf(name, sizeof name, "%f.jpg", now);
    const auto jpeg = UIImageJPEGRepresentation(image, 0.5);
    if (!ec && !jpeg.empty()) {
      if (std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        saved = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
        saved = std::fclose(f) == 0 && saved;
      }
      path = folder + "/" + name;
    }
  }
  runOnMain([image, saved, path](HVIPCPlayBackViewController& s) {
    s.saveImage = image;
    s.saveImagePath = saved ? path : "";
    s.saveImageToAlbum(saved);
  });
}

void HVIPCPlayBackViewController::saveImageToAlbum(bool saved) {
  if (!saved) {
    toast("saveImage_field");
    return;
  }
  if (!showView) return;
  if (isLandscape && isAccuratePlayback) {
    showCaptureThumbnail();
    return;
  }
  showCaptureShareView(saveImage, "");
  auto& defaults = NSUserDefaults::standardUserDefaults();
  const CGRect b = view()->bounds();
  if (showView->frame().size.width == std::min(b.size.width, b.size.height) &&
      !defaults.boolForKey("capture-ipc-playback-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults.setBool(true, "capture-ipc-playback-showPhotoTip");
  }
}

void HVIPCPlayBackViewController::showCaptureShareView(const std::shared_ptr<UIImage>& picture,
                                                       const std::string& videoPath) {
  if (!showView) return;
  if (captureShareView) captureShareView->removeFromSuperview();
  if (landToolBottomView) landToolBottomView->setHidden(true);
  captureShareView = HVCaptureShareView::initWithFrame(captureShareFrame());
  captureShareView->selectLocalChannel = selectLocalChannel;
  captureShareView->closeDelegate = std::weak_ptr<gotoCloseDelegate>(self());
  // The pop-up is the tile's custom view, brought in front of the picture.
  showView->addCustomView(captureShareView);
  showView->showCustomView();
  captureShareView->captureImage = picture;
  captureShareView->videoPath = videoPath;
  if (!videoPath.empty() && shareHidden) captureShareView->hiddenShareButton();
  captureShareView->show(picture, self());
  auto shown = captureShareView;
  afterMs(3000, [shown](HVIPCPlayBackViewController& s) {
    // A landscape snapshot's thumbnail may have taken the overlay since; it is left to its own time.
    const bool overlay = shown->superview() != nullptr;
    shown->removeFromSuperview();
    if (s.captureShareView != shown) return;
    s.captureShareView.reset();
    // The empty custom view goes behind the picture again, so it takes no taps meant for the video.
    if (overlay && s.showView) s.showView->releaseCustomView();
  });
}

CGRect HVIPCPlayBackViewController::captureShareFrame() const {
  const CGRect b = showView ? showView->bounds() : CGRectZero;
  double y = b.size.height - 80;
  // In landscape file mode the pop-up stands right above the progress slider and the tool bar at the tile's foot.
  if (isLandscape && !isAccuratePlayback) y -= kFileModeLandToolsDepth;
  return CGRectMake(0, y, b.size.width, 80);
}

void HVIPCPlayBackViewController::placeCaptureShareView() {
  if (!captureShareView || !captureShareView->superview() || !showView) return;
  // Laid out inside for its new width, then the tile's overlay, which holds it at its own frame, moves there too.
  captureShareView->setFrame(captureShareFrame());
  showView->addCustomView(captureShareView);
  // As when it was shown: the speed strip under the tool column would stand over its share button.
  if (isLandscape && landToolBottomView) landToolBottomView->setHidden(true);
}

void HVIPCPlayBackViewController::closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& image) {
  changeRecordBtnStatus(false);
  if (auto b = soundButton(); b && b->isSelected()) monitor(b);
  if (isLandscape) setControllerOrientation(0);
  auto nav = navigationController();
  if (!nav) return;
  if (image) {
    nav->pushViewController(shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                                        {{"image", std::shared_ptr<UIImage>(image)}}),
                            true);
    return;
  }
  Json::Value recorded(Json::objectValue);
  recorded["_StrViedoPlay"] = recordVideoPath;
  recorded["selectChannel"] = selectLocalChannel + 5;
  nav->pushViewController(shellScreen("AVRecordMedieViewController", recorded), true);
}

void HVIPCPlayBackViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) {
  if (localChannel != selectLocalChannel) return;
  runOnMain([image](HVIPCPlayBackViewController& s) { s.sceneOutImage = image; });
}

void HVIPCPlayBackViewController::showCaptureThumbnail() {
  if (!showView) return;
  dropCaptureThumbnail();
  const CGRect b = view()->bounds();
  const double shorter = std::min(b.size.width, b.size.height);
  const double left = landOperationView ? landOperationView->frame().origin.x : std::max(b.size.width, b.size.height);
  // The picture is the tile's overlay: it starts as large as the video and shrinks in 0.5 s beside the landscape
  // column (the tile stands widthForIphoneX1 to the right of the screen's edge).
  captureThumbnail = playback::pictureOverTile(*showView, saveImage);
  auto shown = captureThumbnail;
  const CGRect to = CGRectMake(left - 20 - widthForIphoneX1 - 65, (shorter - 45) / 2, 65, 45);
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  UIView::animateWithDuration(
      0.5, [shown, to] { shown->setFrame(to); },
      [weak, shown](bool) {
        auto s = weak.lock();
        if (!s || s->captureThumbnail != shown) return;
        shown->layer()->borderWidth = 1;
        shown->layer()->borderColor = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
        shown->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(s, &HVIPCPlayBackViewController::tapViewPiclicked);
        shown->addGestureRecognizer(tap);
        s->afterMs(3000, [shown, tap](HVIPCPlayBackViewController& st) {
          shown->removeGestureRecognizer(tap);
          if (st.captureThumbnail == shown) st.dropCaptureThumbnail();
        });
      });
}

void HVIPCPlayBackViewController::dropCaptureThumbnail() {
  playback::dropTileOverlayPicture(showView, captureThumbnail);
}

void HVIPCPlayBackViewController::tapViewPiclicked() {
  dropCaptureThumbnail();
  // A camera page pauses its own playback; the cloud player's pause is not meant for a device channel.
  if (playOrPauseBtn && !playOrPauseBtn->isSelected()) {
    playOrPauseBtn->setSelected(true);
    playOrPauseBtn->setHidden(false);
    playBackVideoPauseClick();
  }
  if (btnPause) btnPause->setSelected(true);
  setControllerOrientation(0);
  stopRecordingIfAny();
  needLand = true;
  Json::Value params(Json::objectValue);
  params["imagePath"] = saveImagePath;
  auto app = AppDelegate::shared();
  auto page = app ? app->ui().makeScreen("HVCaptureDisplayViewController", params) : nullptr;
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, false);
}

void HVIPCPlayBackViewController::videoSaveWithStatus(bool on) {
  const int ch = selectLocalChannel;
  if (!on && !isNotOnlyClickRecord) sendAsync([ch](IPCPlaybackDevice& d) { d.remoteOperation(ch, 8, -1); });
  device_->setVideoSaveRole(self());
  device_->setVideoRole(self());
  if (showView) showView->setIsRecordingVideo(on);
  auto badge = TwinkleView::sharedInstance();
  badge->hide();
  if (on) {
    recordStart_ = NSDate().timeIntervalSince1970();
    showRecordAnimation();
  }
  sendAsync([ch, on](IPCPlaybackDevice& d) { d.recordLocal(on, ch); });
}

void HVIPCPlayBackViewController::videoStartCallBack() {
  runOnMain([](HVIPCPlayBackViewController& s) {
    if (auto record = s.recordButton(); record && record->isSelected()) s.showRecordAnimation();
  });
}

void HVIPCPlayBackViewController::showRecordAnimation() {
  if (!showView) return;
  const CGRect b = view()->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const CGPoint at = isLandscape ? CGPointMake((h - 80 - widthForIphoneX2) / 2, 50) : CGPointMake((w - 80) / 2, 20);
  // Shown again (after a turn) the running badge keeps counting from the take's start.
  TwinkleView::sharedInstance()->showAtLocation(at, showView);
}

void HVIPCPlayBackViewController::saveLocalVideoPath(const std::string& path, const std::string&) {
  runOnMain([path](HVIPCPlayBackViewController& s) { s.handleSavedRecording(path); });
}

void HVIPCPlayBackViewController::handleSavedRecording(const std::string& path) {
  const double seconds = NSDate().timeIntervalSince1970() - recordStart_;
  if (playback::droppedShortRecording(keepRecording(seconds), path)) return;
  if (isNotOnlyClickRecord) {
    // The page stopped the take itself (pause, another file, leaving): kept without a pop-up.
    isNotOnlyClickRecord = false;
    toast("operationEndVideoSuccess");
  } else {
    recordVideoPath = path;
    auto cover = HVPhotoOperationHelper::getRecordVideoThumImagePath(path);
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    shareHidden = hideShareButton(ec ? 0 : bytes, seconds, cover != nullptr);
    showCaptureShareView(cover ? cover : sceneOutImage, path);
  }
  auto& defaults = NSUserDefaults::standardUserDefaults();
  if (!defaults.boolForKey("ipc-playback-time-showPhotoTip") && !isLandscape) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults.setBool(true, "ipc-playback-time-showPhotoTip");
  }
}

void HVIPCPlayBackViewController::stopRecordingIfAny() {
  auto b = recordButton();
  if (!b || !b->isSelected()) return;
  isNotOnlyClickRecord = true;
  b->setSelected(false);
  videoSaveWithStatus(false);
}

void HVIPCPlayBackViewController::changeRecordBtnStatus(bool on) {
  auto b = recordButton();
  if (!b || !b->isSelected()) return;
  b->setSelected(on);
  if (!on && isAccuratePlayback && landOperationView)
    if (auto land = std::dynamic_pointer_cast<UIButton>(landOperationView->viewWithTag(779))) land->setSelected(false);
  isNotOnlyClickRecord = true;
  videoSaveWithStatus(on);
}

bool HVIPCPlayBackViewController::keepRecording(double seconds) { return seconds > 4.0; }

bool HVIPCPlayBackViewController::hideShareButton(uint64_t bytes, double seconds, bool hasCover) {
  return !hasCover || static_cast<double>(bytes) / (1024.0 * 1024.0) >= 25.0 || seconds >= 300.0;
}
