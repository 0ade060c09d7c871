// What the landscape tool bars of the live page and the door-bell call screen share: their toast, the
// permission prompt, the microphone question answered on the main queue, the screen's short side and the
// four pictures of a bar button.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/HVLiveDevicePort.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace land_tool {

inline void toast(const char* key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

inline void permissionAlert(const char* message) {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(
      NSLocalizedString("Tip"), NSLocalizedString(message), NSLocalizedString("nextTime"), NSLocalizedString("goSoon"));
}

inline void askMicrophone(std::function<void(bool)> then) {
  AVAudioSession::sharedInstance().requestRecordPermission(
      [then](bool granted) { dispatch_async(dispatch_get_main_queue(), [then, granted] { then(granted); }); });
}

inline double shortSide() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}

struct Look {
  const char *normal, *highlighted, *selected, *selectedHighlighted;
};

// A bar button in `frame`, tagged `tag`, with `look`'s pictures and the identifier "<bar>.<tag>" (the bars' tags
// repeat from bar to bar).
inline std::shared_ptr<UIButton> lookButton(CGRect frame, int tag, const Look& look, const std::string& bar) {
  auto b = std::make_shared<UIButton>(frame);
  b->setTag(tag);
  const std::pair<const char*, unsigned> images[4] = {
      {look.normal, UIControlStateNormal},
      {look.highlighted, UIControlStateHighlighted},
      {look.selected, UIControlStateSelected},
      {look.selectedHighlighted, UIControlStateSelected | UIControlStateHighlighted}};
  for (auto& [name, state] : images)
    if (*name) b->setBackgroundImage(UIImage::imageNamed(name), state);
  b->setAccessibilityIdentifier(bar + "." + std::to_string(tag));
  return b;
}

// Without access to the photo library the permission prompt comes and the answer is true.
inline bool albumRefused() {
  const auto status = PHPhotoLibrary::authorizationStatus();
  if (status != PHAuthorizationStatusRestricted && status != PHAuthorizationStatusDenied) return false;
  permissionAlert("openAlbum");
  return true;
}

// The device is asked for a snapshot of `channel` on a worker; the picture comes to `delegate`.
inline void requestSnapshot(const std::weak_ptr<QLKNimbrelSDKCaptureDelegate>& delegate, int channel) {
  auto port = HVLiveDevicePort::current();
  port->setQLKNimbrelSDKCaptureDelegate(delegate);
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [port, channel] { port->RemoteOperationSendDataToDevice(channel, 1, -1); });
}

// The record button turns; a recording started from the bar is not one a stream change began.
inline void toggleRecordButton(UIButton& b) {
  b.setSelected(!b.isSelected());
  NSUserDefaults::standardUserDefaults().setBool(false, "changeStreamWithRecordVideo");
  NSUserDefaults::standardUserDefaults().synchronize();
}

}  // namespace land_tool
