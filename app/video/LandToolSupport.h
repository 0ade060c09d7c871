// What the landscape tool bars of the live page and the door-bell call screen share: their toast, the
// permission prompt, the microphone question answered on the main queue, the screen's short side and the
// four pictures of a bar button.
#pragma once

#include <algorithm>
#include <functional>

#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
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

}  // namespace land_tool
