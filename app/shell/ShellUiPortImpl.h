// The shell's UI port over the application's UI kit (toasts, the busy HUD, QLAlertView, the shared back
// view, the one-sound player), the platform's system sounds and the recording stand-ins of the outside
// SDKs (analytics, storefront). Screens come from a registry by class name that the application fills; a
// name nobody registered gives nil, so the delegate uses its named placeholder.
//
// The home screen, the device manager, the gesture lock and the advert model are screens of their own that
// this build does not carry; their calls keep the port's harmless defaults.
//
// Threads: main thread, except `toast`, which the UI kit queues to the main loop itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/shell/ShellPorts.h"

class QLAlertView;

class ShellUiPortImpl : public ShellUiPort {
 public:
  ShellUiPortImpl();
  ~ShellUiPortImpl() override;

  using ScreenFactory = std::function<std::shared_ptr<UIViewController>(const Json::Value& params)>;
  // Registers (or replaces, or with an empty factory removes) the screen of a class name.
  void registerScreen(const std::string& name, ScreenFactory factory);

  // Where an alert's button goes: (tag, index). By default the running application delegate's
  // alertViewClickedButtonAtIndex.
  using AlertAnswer = std::function<void(long tag, long index)>;
  void setAlertAnswer(AlertAnswer answer);

  // The alert last shown with `tag` (nil when none was).
  std::shared_ptr<QLAlertView> alertWithTag(long tag) const;

  std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params) override;
  std::shared_ptr<UIView> makeWaitView(CGRect frame) override;
  void toast(const std::string& text) override;
  void dismissHUD() override;
  void showSuccessHUD(const std::string& text) override;
  void showAlert(const ShellAlert& alert) override;
  void hideAlert(long tag) override;
  void setAlertDelegate(long tag) override;
  bool isAlertShowing(long tag) const override;
  void disappearBackView() override;
  void playSoundFile(const std::string& path) override;
  void vibrate() override;
  void track(const std::string& event, const Json::Value& properties) override;
  void pageView(const std::string& page, bool begin) override;
  void storefrontLogout() override;

 private:
  class AlertListener;
  std::map<std::string, ScreenFactory> screens_;
  std::map<long, std::shared_ptr<QLAlertView>> alerts_;
  // The alerts hold their delegate weakly; the port keeps it.
  std::shared_ptr<AlertListener> listener_;
};
