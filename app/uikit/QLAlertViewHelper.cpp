/*
 * Shows one prompt at a time through a shared helper that is also the prompt's delegate. The
 * helper keeps the alert it last built, so a later call can hide it, and a press of a button other
 * than cancel comes back here and opens the settings page.
 */
#include "app/uikit/QLAlertViewHelper.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

std::shared_ptr<QLAlertViewHelper> QLAlertViewHelper::sharedInstance() {
  static std::once_flag once;
  static std::shared_ptr<QLAlertViewHelper>& shared = *new std::shared_ptr<QLAlertViewHelper>();  // for the process
  std::call_once(once, [] { shared.reset(new QLAlertViewHelper()); });
  return shared;
}

void QLAlertViewHelper::showAuthorizationTitle(const std::string& title, const std::string& msg,
                                               const std::string& cancelTitle, const std::string& otherTitle) {
  double version = std::atof(UIDevice::currentDevice().systemVersion().c_str());
  // The alert holds its delegate weakly; the process-long shared instance keeps this object alive
  // for the button's answer.
  auto self = shared_from_this();
  if (version >= 8)
    alert = QLAlertView::initWithTitle(title, msg, self, cancelTitle, otherTitle);
  else
    alert = QLAlertView::initWithTitle(title, msg, self, "", NSLocalizedString("isee"));
  alert->show();
}

void QLAlertViewHelper::hiddenTip() {
  if (alert) alert->hide();
}

void QLAlertViewHelper::alertViewClickedButtonAtIndex(QLAlertView& shown, long index, const std::string& editText,
                                                      int selectIndex, const std::string& time, int value) {
  (void)editText, (void)selectIndex, (void)time, (void)value;
  if (index == shown.cancelButtonIndex()) return;
  // The alert leaves hiding to its delegate for this button, so it is hidden before the settings
  // page opens.
  shown.hide();
  auto& app = UIApplication::sharedApplication();
  if (app.canOpenURL(kOpenSettingsURLString)) app.openURL(kOpenSettingsURLString);
}
