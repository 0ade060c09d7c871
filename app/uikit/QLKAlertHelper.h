// The one object through which screens show short text toasts, the shared busy HUD (a spinner over the key
// window while a request runs, found again by its tag) and the few plain system alerts.
// `alertToastMainThreadOnWindow` may be called from any thread and shows at the next turn of the main loop;
// everything else acts at once and belongs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/alert.h"

class QLKAlertHelper : public UIAlertViewDelegate, public std::enable_shared_from_this<QLKAlertHelper> {
 public:
  static constexpr long kBusyTag = 54545554;
  static constexpr long kUpdateAlertTag = 1028323;

  static QLKAlertHelper& shareAlertHelper();

  // Toasts.
  void alertToastMainThreadOnWindow(const std::string& text);
  void alertToastWithKeyWindowWithMessage(const std::string& text);
  void alertToastWithMessage(const std::string& text, double time);
  void alertToastWithController(const std::shared_ptr<UIViewController>& controller, const std::string& text);
  void alertToastOnWindowWithText(const std::string& text, int seconds);
  // A dialog whose card will stand at `card` (window points) is coming over `window`: a text toast still up
  // there comes in front of the dialog, in the larger band of the window above or below the card, so the toast is
  // read and the card's words stay uncovered (under the dialog's backdrop it could not be read).
  static void keepToastsInSight(const std::shared_ptr<UIView>& window, CGRect card);
  // Busy HUD.
  void alertShowToastOnWindow();
  void alertHidenToastOnWindow();
  void alertToastWithController(const std::shared_ptr<UIView>& view);
  // YES when the user setting "netCon" is set; otherwise a "networkError" toast and NO.
  bool predicateNetWorkState();

  // Platform alerts.
  void alertWithMessage(const std::string& message);
  void alertWithTitile(const std::string& title, const std::string& message);
  // A two-button confirmation; `delegate` is the presenting controller (from system 8 on) or the alert
  // view's delegate (before). The actions run on the buttons of those titles.
  void alertControllerWithTitle(const std::string& title, const std::shared_ptr<UIResponder>& delegate,
                                std::function<void()> selectAction, std::function<void()> cancelAction,
                                const std::string& selectTitle, const std::string& cancelTitle, int alertTage);
  void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override;
  void closeAlertViewIos7();
  std::shared_ptr<UIAlertView> alertViewIos7;

  // Durations of the two text-toast rules for a text of `bytes` UTF-8 bytes.
  static double mainThreadToastDuration(size_t bytes);
  static double keyWindowToastDuration(size_t bytes);

  // The front controller (the application delegate's getCurrentViewController), installed by the shell.
  static void setCurrentViewControllerProvider(std::function<std::shared_ptr<UIViewController>()> provider);

 private:
  QLKAlertHelper() = default;
};
