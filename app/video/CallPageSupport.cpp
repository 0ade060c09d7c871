/*
 * Helpers for call pages: ringing, keeping the screen awake, fitting video tiles, connection
 * messages, saving a scene picture, marking an alarm read and checking album access. They keep no
 * state of their own and mostly act on app-wide singletons, so their effects reach beyond the
 * calling page. Ringing is a pair: ringOnce returns a handle that stopOwnRing later needs.
 * Pictures and debug messages are handed to the main queue.
 */
#include "app/video/CallPageSupport.h"

#include <json/value.h>

#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace callpage {

// The timer is scheduled but its first fire date is moved to the distant future, so `tick` does
// not run until the caller sets a nearer date. From then on it repeats at `interval`.
std::shared_ptr<NSTimer> parkedRingTimer(double interval, std::function<void()> tick) {
  auto timer = NSTimer::scheduledTimerWithTimeInterval(
      interval, true, [tick = std::move(tick)](const std::shared_ptr<NSTimer>&) { tick(); });
  timer->setFireDate(tv::kDistantFutureSeconds);
  return timer;
}

// Stops what the shared helper was playing before starting the ring. A missing sound file skips
// the playing, yet the phone still vibrates. The returned handle is weak and does not keep the
// player alive.
std::weak_ptr<AVAudioPlayer> ringOnce() {
  auto& sound = QLKSystemSoundHelper::shareQLKSystemSoundHelper();
  sound.stopSound();
  const std::string path = NSBundle::mainBundle().pathForResource("cat", "WAV");
  if (!path.empty()) sound.playSound(path, false);
  std::weak_ptr<AVAudioPlayer> mine = sound.player();
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  return mine;
}

void stopOwnRing(std::weak_ptr<AVAudioPlayer>& mine) {
  auto& sound = QLKSystemSoundHelper::shareQLKSystemSoundHelper();
  // The shared helper may have moved on to another sound since ringOnce. It is stopped only if its
  // current player is still the one remembered; clearing the handle then makes a repeated call
  // harmless.
  if (auto player = mine.lock(); player && sound.player() == player) sound.stopSound();
  mine.reset();
}

// The idle timer setting belongs to the whole app, so a page that passes true must pass false when
// it leaves, or the screen stays awake elsewhere. A page outside a navigation controller changes
// just that setting.
void keepAwakeWithoutBar(UIViewController& page, bool shown) {
  UIApplication::sharedApplication().idleTimerDisabled = shown;
  if (auto nav = page.navigationController()) nav->setNavigationBarHidden(shown, false);
}

void fitTile(HVVideoView& tile, const CGRect& inner) {
  tile.setFrame(inner);
  if (tile.videoView) tile.videoView->setFrame(inner);
  if (tile.videoBackView) {
    tile.videoBackView->setFrame(inner);
    // Content as large as the frame leaves nothing to scroll at this size.
    tile.videoBackView->setContentSize(inner.size);
    tile.videoBackView->showsHorizontalScrollIndicator = false;
  }
}

void showBuffering(HVVideoView& tile) {
  tile.changeStatusLabel(NSLocalizedString("connectResultInfo_buffer"));
  tile.videoStatus = 3;
  tile.isShowVideoView = 2;
}

// `key` is a string-table key, not the text itself. The label starts with an empty frame, so the
// caller has to lay it out.
std::shared_ptr<UILabel> centredLabel(const std::string& key, double size, const std::shared_ptr<UIColor>& colour) {
  auto l = std::make_shared<UILabel>(CGRectZero);
  l->setText(NSLocalizedString(key));
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextColor(colour);
  l->setTextAlignment(NSTextAlignmentCenter);
  return l;
}

void keepScenePicture(const std::shared_ptr<UIImage>& image, const std::weak_ptr<UIViewController>& page,
                      const std::string& number) {
  if (!image) return;
  const std::vector<uint8_t> jpeg = UIImageJPEGRepresentation(image, 1.0);
  if (jpeg.empty()) return;
  // Encoding is done on the calling thread; the view's bounds are read on the main one. The page
  // is held weakly, so a picture whose page has closed by then is dropped.
  dispatch_async(dispatch_get_main_queue(), [page, jpeg, number] {
    auto p = page.lock();
    if (!p) return;
    const double w = p->view()->bounds().size.width;
    // Saved at the page's width in 16:9: a page 320 wide gives 320 by 180.
    QLKImageHelper::shareQlkImageHelper().saveImageDate(jpeg, number, w, w * 9 / 16);
  });
}

// Returns a string-table key for the caller to localize, or nullptr for a result without a message
// here, which must be checked before use.
const char* connectLibraryFailureKey(int resultType) {
  switch (resultType) {
    case 6:
      return "connectResultInfo_6";
    case 8:
      return "connectErr30";
    case 12:
      return "HVNetError205";
    case 13:
      return "device_online_false";
    case 14:
      return "wakeUpDeviceTimeout";
    case 15:
      return "connectErr29";
    default:
      return nullptr;
  }
}

void debugConnectWay(const std::string& message) {
  // Shown only when the logDebug default is switched on.
  if (message.empty() || !NSUserDefaults::standardUserDefaults().boolForKey("logDebug")) return;
  const std::string shown = "视频连接方式:" + message;
  dispatch_async(dispatch_get_main_queue(), [shown] { ProgressHUD::showSuccess(shown); });
}

void markAlarmRead(const std::string& service, const std::string& path, const std::string& sid,
                   const std::string& deviceGuid, const std::string& alarmGuid) {
  Json::Value p(Json::objectValue);
  p["sid"] = sid;
  p["deviceGuid"] = deviceGuid;
  p["alarmGuid"] = alarmGuid;
  // Success is silent because the user did not ask for this request; a failure shows the error's
  // message as a toast.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(service, path), path, p, [](const Json::Value&) {},
      [](const HVNetError& error) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg); });
}

bool albumOpen() {
  const auto status = PHPhotoLibrary::authorizationStatus();
  // Only a refusal blocks the album. A status not yet determined also returns true, so true does
  // not mean that access was granted. On false the user has already been shown the alert.
  if (status != PHAuthorizationStatusRestricted && status != PHAuthorizationStatusDenied) return true;
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(NSLocalizedString("Tip"), NSLocalizedString("openAlbum"),
                                                              NSLocalizedString("nextTime"),
                                                              NSLocalizedString("goSoon"));
  return false;
}

}  // namespace callpage
