// The prompt that sends the user to the application's settings page (a missing camera, microphone, photo
// or location permission), and plain one-button tips. Every button but cancel opens the settings page.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/uikit/QLAlertView.h"

class QLAlertViewHelper : public QLAlertViewDelegate, public std::enable_shared_from_this<QLAlertViewHelper> {
 public:
  // The platform's address of the application's settings page.
  static constexpr const char* kOpenSettingsURLString = "app-settings:";

  static std::shared_ptr<QLAlertViewHelper> sharedInstance();
  // Empty titles: no such button.
  void showAuthorizationTitle(const std::string& title, const std::string& msg, const std::string& cancelTitle,
                              const std::string& otherTitle);
  void hiddenTip();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  std::shared_ptr<QLAlertView> alert;
  bool isPush = false;

 private:
  QLAlertViewHelper() = default;
};
