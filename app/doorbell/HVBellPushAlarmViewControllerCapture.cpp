// The call screen's snapshots and local recordings: the capture button and the landscape bar's, the shutter
// sound, the file in the album folder, the pop-up with the thumbnail (or the flying thumbnail in landscape), the
// recording switch with its indicator, the checks of a finished recording and the pages a thumbnail opens.
#include <cstdio>
#include <filesystem>

#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/video/CaptureOpening.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "platform/base/clock.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/screen.h"

using namespace bellcall;

namespace {

// Takes the user from a tap to a shown result. A snapshot request goes to the facade, and its
// image comes back through captureImageCallBack, is written to disk and then shown on the main
// loop. Recording goes through recordSwitch, which sets recording_ and starts or stops the facade,
// and a stopped clip arrives in saveLocalVideoPath. isOnlyClickRecord links the two ends: it is
// set by a user's tap and decides whether the finished clip gets a pop-up. The pop-up and the
// landed thumbnail go after kPopupSeconds, and each timer clears the member only if it still holds
// its own view.
constexpr double kPopupSeconds = 3;

// A missing tile counts as not playing, so callers need no null check of their own.
bool playing(const std::shared_ptr<HVVideoView>& tile) { return tile && tile->videoStatus == 3; }

// Microseconds to seconds, so 1,500,000 becomes 1.5. The fraction is kept because file names are
// built from it.
double nowSeconds() { return double(tv::defaultClock().nowUs()) / 1e6; }

// Restricted or denied: the alert that leads to the settings, and nothing is captured.
bool albumRefused() {
  // An undecided status passes as not refused. When this returns true the user has already been
  // alerted, so callers just leave.
  const auto status = PHPhotoLibrary::authorizationStatus();
  if (status != PHAuthorizationStatusRestricted && status != PHAuthorizationStatusDenied) return false;
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(text("Tip"), text("openAlbum"), text("nextTime"),
                                                              text("goSoon"));
  return true;
}

}  // namespace

// Null while the bar does not exist, as before it is built or after releaseLandToolBar, so every
// caller tests the result.
std::shared_ptr<UIButton> HVBellPushAlarmViewController::landButton(long tag) const {
  return landToolBar ? landToolBar->button(tag) : nullptr;
}

// --- Snapshot --------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::captureButtonClick() {
  // The picture is checked before the album, so a tap without live video brings the toast and not
  // the permission alert.
  if (!playing(showVideoView)) return toast("Operation_video_alert");
  if (albumRefused()) return;
  auto facade = BellCallFacade::shared();
  // The delegate is in place before the request goes out, so the image has a receiver however soon
  // it comes.
  facade->setCaptureDelegate(weakSelf());
  facade->RemoteOperationSendDataToDevice(1, 1, -1);
}

void HVBellPushAlarmViewController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  if (!image) return;
  // The file is written here, on the facade's thread; the sound and the views wait for the main loop.
  const double now = nowSeconds();
  char name[64];
  // %f writes six decimals: 1700000000.25 becomes 1700000000.250000.jpg, so snapshots taken within
  // one second still get different names.
  std::snprintf(name, sizeof name, "%f.jpg", now);
  // Name and day folder come from the same moment, so a snapshot at midnight cannot land in a
  // folder that disagrees with its name.
  const std::string folder = defaults().stringForKey(bell::kUserId) + "/" + HVPhotoOperationHelper::kCapture + "/" +
                             HVPhotoOperationHelper::dayFolderName(now);
  HVPhotoOperationHelper::saveImageDate(image, name, folder);
  auto weak = weakSelf();
  // The screen is held weakly and may close before the block runs. The image is held strongly,
  // because saveImageToAlbum reads it from saveImage, which is set just before.
  onMain([weak, image] {
    auto s = weak.lock();
    if (!s) return;
    s->playSoundPressed();
    s->saveImage = image;
    s->saveImageToAlbum(true);
  });
}

void HVBellPushAlarmViewController::playSoundPressed() {
  // Both players are stopped first, so the shutter never overlaps an earlier shutter or whatever
  // audioPlayer was playing.
  if (_play) _play->stop();
  _play.reset();
  if (audioPlayer) {
    audioPlayer->stop();
    audioPlayer->delegate.reset();
    audioPlayer.reset();
  }
  const std::string path = NSBundle::mainBundle().pathForResource("aaa", "wav");
  if (path.empty()) return;
  // The player is kept in a member because a local one would be released on return, cutting the
  // sound off. A missing or unreadable sound file just means silence.
  _play = AVAudioPlayer::initWithContentsOfURL(path);
  if (!_play) return;
  _play->setVolume(1.0f);
  _play->play();
}

void HVBellPushAlarmViewController::saveImageToAlbum(bool saved) {
  if (!saved) return toast("saveImage_field");
  if (!showVideoView || !saveImage) return;
  auto tile = showVideoView;
  auto weak = weakSelf();
  if (isLand) {
    // A second snapshot replaces a thumbnail still on show. The older one's timer is harmless,
    // since it compares pointers before clearing the member.
    if (shareImageView) shareImageView->removeFromSuperview();
    // The thumbnail starts at the full size of the tile, so the animation shrinks it out of the
    // picture itself.
    shareImageView = std::make_shared<UIImageView>(tile->bounds());
    shareImageView->setImage(saveImage);
    shareImageView->setAccessibilityIdentifier("shareImageView");
    tile->addCustomView(shareImageView);
    tile->showCustomView();
    // It flies to the bar's snapshot button; the tile's custom container is the flying view's frame.
    double x = S() / 2;
    // The button's frame is relative to the bar, so the bar's origin is added: bar at 44, button
    // at 100 and 40 wide give x = 164. Without a button the middle of the screen's long side is
    // not used; x stays at S() / 2.
    if (auto capture = landButton(1)) {
      const CGRect f = capture->frame();
      x = landToolBar->frame().origin.x + f.origin.x + f.size.width / 2;
    }
    auto thumb = shareImageView;
    // Subtracting 32 roughly centres the 65 wide thumbnail on x: 164 gives a left edge of 132. Its
    // lower edge ends 75 above the bottom of the screen.
    const CGRect target = CGRectMake(x - 32, S() - 75 - 45, 65, 45);
    UIView::animateWithDuration(
        0.5, [thumb, target] { thumb->setFrame(target); },
        [weak, thumb](bool) {
          auto s = weak.lock();
          if (!s) return;
          thumb->layer()->borderWidth = 1;
          thumb->layer()->borderColor = rgb(33, 201, 184);
          thumb->setUserInteractionEnabled(true);
          auto tap = std::make_shared<UITapGestureRecognizer>();
          tap->addTarget(s, &HVBellPushAlarmViewController::tapViewPiclicked);
          thumb->addGestureRecognizer(tap);
          // The countdown starts when the flight ends, so the thumbnail can be tapped for the full
          // three seconds. The block owns the thumbnail and removes it even if the screen has
          // gone.
          tv::RunLoop::main().postAfter(int64_t(kPopupSeconds * 1e6), [weak, thumb] {
            thumb->removeFromSuperview();
            if (auto s2 = weak.lock(); s2 && s2->shareImageView == thumb) s2->shareImageView.reset();
          });
        });
    return;
  }
  showSharePopup(saveImage, "", 0, true);
}

void HVBellPushAlarmViewController::showSharePopup(const std::shared_ptr<UIImage>& cover, const std::string& path,
                                                   double bottomLift, bool share) {
  auto tile = showVideoView;
  if (!tile) return;
  // Only one pop-up is shown at a time. Cutting the old one's delegate keeps it from calling back
  // after it is replaced.
  if (captureShareView) {
    captureShareView->removeFromSuperview();
    captureShareView->closeDelegate.reset();
  }
  const CGRect b = tile->bounds();
  // A strip 60 high along the tile's foot, raised by bottomLift: a tile 300 high with a lift of 70
  // puts it at y = 170.
  auto popup = HVCaptureShareView::initWithFrame(CGRectMake(0, b.size.height - 60 - bottomLift, b.size.width, 60));
  popup->closeDelegate = std::static_pointer_cast<gotoCloseDelegate>(self());
  popup->selectLocalChannel = 1;
  captureShareView = popup;
  tile->showCustomView();
  tile->addCustomView(popup);
  popup->videoPath = path;
  // The pop-up carries either a clip or a picture: with a path, the cover is only its thumbnail
  // and captureImage stays null.
  popup->captureImage = path.empty() ? cover : nullptr;
  if (!share) popup->hiddenShareButton();
  popup->show(cover, self());
  auto weak = weakSelf();
  tv::RunLoop::main().postAfter(int64_t(kPopupSeconds * 1e6), [weak, popup] {
    popup->removeFromSuperview();
    popup->closeDelegate.reset();
    auto s = weak.lock();
    // A newer pop-up may have taken the member by now, and it must keep its own three seconds.
    if (s && s->captureShareView == popup) s->captureShareView.reset();
    NSNotificationCenter::defaultCenter().postNotificationName("sendCustermViewToBack");
  });
}

void HVBellPushAlarmViewController::tapViewPiclicked() {
  auto display = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                             {{"image", std::shared_ptr<UIImage>(saveImage)}});
  // The screen is turned upright before the push, so the picture page opens over a portrait
  // layout.
  gotoLandscape(false);
  if (shareImageView) shareImageView->removeFromSuperview();
  shareImageView.reset();
  if (auto nav = navigationController()) nav->pushViewController(display, false);
}

// --- Recording -------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::recordButtonClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  if (playing(showVideoView)) {
    if (albumRefused()) return sender->setSelected(false);
    // The button is flipped first, and its new state is then the request: selected starts a
    // recording, unselected stops it.
    sender->setSelected(!sender->isSelected());
    defaults().setBool(false, "changeStreamWithRecordVideo");
    defaults().synchronize();
    isOnlyClickRecord = true;
    videoSaveWithStatus(sender->isSelected());
    return;
  }
  // The video stopped while a recording was still marked as running. The tap must still be able to
  // end it, so neither playback nor the album is checked.
  if (sender->isSelected()) {
    isOnlyClickRecord = true;
    videoSaveWithStatus(false);
    return;
  }
  toast("Operation_video_alert");
}

void HVBellPushAlarmViewController::videoSaveWithStatus(bool on) {
  // Every road out of the call stops "a running recording": with none running there is nothing to stop, and
  // the facade would report its last file again.
  if (!on && !recording_) return;
  auto facade = BellCallFacade::shared();
  // The command goes out only for a stop the user tapped. closeAudioBtnIsVideo clears the flag
  // first, so its stop skips it.
  if (isOnlyClickRecord && !on) facade->RemoteOperationSendDataToDevice(1, 8, -1);
  if (showVideoView) showVideoView->setIsRecordingVideo(on);
  if (!on) {
    defaults().setBool(true, "showSaveVideoSuccess");
    defaults().synchronize();
  }
  recordSwitch(on);
}

void HVBellPushAlarmViewController::landOnlyClickVideoSaveWithStatus(bool on) {
  // With nothing running, only the bar's button is put back, because a tap may have left it
  // selected.
  if (!on && !recording_) {
    if (auto b = landButton(2)) b->setSelected(false);
    return;
  }
  isOnlyClickRecord = true;
  if (on) {
    if (showVideoView) showVideoView->setIsRecordingVideo(true);
  } else {
    BellCallFacade::shared()->RemoteOperationSendDataToDevice(1, 8, -1);
    if (showVideoView) showVideoView->setIsRecordingVideo(false);
    defaults().setBool(true, "showSaveVideoSuccess");
    defaults().synchronize();
  }
  recordSwitch(on);
}

void HVBellPushAlarmViewController::recordSwitch(bool on) {
  // The portrait button and the bar's change together, so a turn of the screen shows the same
  // recording state.
  if (recordBtn) recordBtn->setSelected(on);
  if (auto b = landButton(2)) b->setSelected(on);
  auto facade = BellCallFacade::shared();
  // Delegates are set before operationPlayVideo because a stop can deliver its file inside that
  // call.
  facade->setQlkVideoDelegate(weakSelf());
  facade->setVideoDelegate(weakSelf());
  // Set before the call too: videoStartCallBack ignores a start while this is false, and a second
  // stop arriving meanwhile ends at the guards above.
  recording_ = on;
  // A stop reports the file (saveLocalVideoPath) before it returns, while the indicator still holds its start.
  facade->operationPlayVideo(on, 1);
  if (!on) TwinkleView::sharedInstance()->hide();
}

void HVBellPushAlarmViewController::videoStartCallBack() {
  // A start reported after the recording was already stopped must not bring the indicator up. The
  // rotation code also calls this method, to move the indicator to its new place.
  if (!showVideoView || !recording_) return;
  const double n = notched() ? 88 : 0;
  // Centres the 80 wide indicator in the tile, which is narrower by the notch. With L() = 812 and
  // n = 88, x = 322, and 322 + 40 is half of 724.
  const CGPoint at =
      isLand ? CGPointMake((L() - 80 - n) / 2, 50) : CGPointMake((view()->bounds().size.width - 80) / 2, 20);
  TwinkleView::sharedInstance()->showAtLocation(at, showVideoView);
}

double HVBellPushAlarmViewController::getFileSizeFilePath(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A missing or unreadable file counts as 0 and does not throw. 26,214,400 bytes give exactly 25.
  return ec ? 0 : double(size) / 1048576.0;
}

void HVBellPushAlarmViewController::saveLocalVideoPath(const std::string& path, const std::string&) {
  // Everything below touches views, so a call from another thread posts itself to the main loop
  // and returns.
  if (!tv::RunLoop::main().isMainThread()) {
    auto weak = weakSelf();
    return onMain([weak, path] {
      if (auto s = weak.lock()) s->saveLocalVideoPath(path, "");
    });
  }
  auto indicator = TwinkleView::sharedInstance();
  // A recording the indicator rejects is deleted right away. The error code overload keeps a
  // failed removal from throwing.
  if (!indicator->beforeSaveJudge()) {
    toast("Operation_video_short_error");
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
    return;
  }
  std::shared_ptr<UIImage> cover = HVPhotoOperationHelper::getRecordVideoThumImagePath(path);
  // A stop the user did not tap, such as leaving the call, gets only a toast. recordVideoPath
  // keeps the clip of the last pop-up.
  if (!isOnlyClickRecord) return toast("Operation_video_record_end");
  isOnlyClickRecord = false;
  recordVideoPath = path;
  const double size = getFileSizeFilePath(path);
  const double duration = nowSeconds() - indicator->startDate;
  bool share = true;
  if (cover) {
    // Both limits are exclusive: 24.9 and 299 seconds can be shared, while 25 or 300 seconds
    // cannot.
    share = size < 25 && duration < 300;
  } else {
    // Without a thumbnail the clip cannot be shared, and the last scene picture, if there is one,
    // stands in as the cover.
    share = false;
    cover = sceneOutImage;
  }
  showSharePopup(cover, path, isLand ? 70 : 0, share);
}

void HVBellPushAlarmViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int) {
  auto weak = weakSelf();
  auto keep = [weak, image] {
    if (auto s = weak.lock()) s->sceneOutImage = image;
  };
  // Already on the main loop, the picture is stored at once, so code that runs next can use it;
  // otherwise the store is posted.
  if (tv::RunLoop::main().isMainThread()) return keep();
  onMain(keep);
}

void HVBellPushAlarmViewController::closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& picture) {
  auto facade = BellCallFacade::shared();
  if (listionBtn && listionBtn->isSelected()) {
    listionBtn->setSelected(false);
    if (auto b = landButton(3)) b->setSelected(false);
    // Sent from a background queue, so the main loop does not wait for the command while the page
    // is changing.
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [] { BellCallFacade::shared()->RemoteOperationSendDataToDevice(1, 3, 0); });
  }
  if (chatBtn && chatBtn->isSelected()) {
    stopTalk();
    facade->QLKBellChangeSoundChannel(1, 2, double(roleValue));
    chatBtn->setSelected(false);
    chatLabel->setText(text("bell_open_chat"));
    destroyChatAnimation();
    if (auto b = landButton(7)) b->setSelected(false);
    removeTalkIndicator();
    facade->bellStopSendSound();
  }
  // Cleared before the stop, so the finished clip brings no pop-up over the page about to open and
  // does not replace the recordVideoPath passed to it below.
  isOnlyClickRecord = false;
  videoSaveWithStatus(false);
  if (isLand) gotoLandscape(false);
  if (auto nav = navigationController()) openCaptured(*nav, picture, recordVideoPath, 6);
}
