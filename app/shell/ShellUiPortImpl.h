// The shell's UI port over the application's UI kit (toasts, the busy HUD, QLAlertView, the shared back
// view, the one-sound player), the platform's system sounds and the recording stand-ins of the outside
// SDKs (analytics, storefront). Screens come from a registry by class name that the application fills; a
// name nobody registered gives nil, so the delegate uses its named placeholder.
//
// The home screen and the device manager are reached through the port the home screen's folder installs
// (setHomePort), the gesture lock's switch through the functions the account screens install
// (setGestureLock); without them, and for the advert model, calls keep the port's harmless defaults.
//
// Threads: main thread, except `toast`, which the UI kit queues to the main loop itself.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ShellPorts.h"

class QLAlertView;

class ShellUiPortImpl : public ShellUiPort {
 public:
  ShellUiPortImpl();
  ~ShellUiPortImpl() override;

  using ScreenFactory = std::function<std::shared_ptr<UIViewController>(const Json::Value& params)>;
  // A screen that also takes values JSON cannot carry (see ShellUiPort::ScreenObjects).
  using ObjectScreenFactory =
      std::function<std::shared_ptr<UIViewController>(const Json::Value& params, const ScreenObjects& objects)>;
  // Registers (or replaces, or with an empty factory removes) the screen of a class name.
  void registerScreen(const std::string& name, ScreenFactory factory);
  void registerScreen(const std::string& name, ObjectScreenFactory factory);
  void registerScreen(const std::string& name, std::nullptr_t) { registerScreen(name, ObjectScreenFactory()); }
  // The class names registered, in order.
  std::vector<std::string> screenNames() const {
    std::vector<std::string> names;
    for (const auto& entry : screens_) names.push_back(entry.first);
    return names;
  }

  // Where an alert's button goes: (tag, index). By default the running application delegate's
  // alertViewClickedButtonAtIndex.
  using AlertAnswer = std::function<void(long tag, long index)>;
  void setAlertAnswer(AlertAnswer answer);

  // Who shows a promotional push in the alarm tip view (the alarm pages set it; nil: nobody).
  void setAdvertTip(std::function<void(const Json::Value&)> show) { advertTip_ = std::move(show); }
  void showAdvertTip(const Json::Value& push) override {
    if (advertTip_) advertTip_(push);
  }

  // Where the home screen and device manager calls go (nil: nowhere).
  void setHomePort(std::shared_ptr<ShellUiPort> home) { home_ = std::move(home); }
  void homeStopTimer() override {
    if (home_) home_->homeStopTimer();
  }
  void homeStopBCBroadcast() override {
    if (home_) home_->homeStopBCBroadcast();
  }
  void homeStartLanSearchDeviceTimer() override {
    if (home_) home_->homeStartLanSearchDeviceTimer();
  }
  void homeStartBCBroadcast() override {
    if (home_) home_->homeStartBCBroadcast();
  }
  void homeHiddenErrorTip() override {
    if (home_) home_->homeHiddenErrorTip();
  }
  void homeStartLANSerchAllDevice() override {
    if (home_) home_->homeStartLANSerchAllDevice();
  }
  void homeJumpCloud(const std::string& number) override {
    if (home_) home_->homeJumpCloud(number);
  }
  void homeRefreshHeadView() override {
    if (home_) home_->homeRefreshHeadView();
  }
  void homeDealloc() override {
    if (home_) home_->homeDealloc();
  }
  void deviceManagerReset() override {
    if (home_) home_->deviceManagerReset();
  }
  void deviceManagerRefreshInfo(bool force) override {
    if (home_) home_->deviceManagerRefreshInfo(force);
  }
  void deviceManagerRefreshDeviceOnline(const std::string& devices, const std::string& groupId) override {
    if (home_) home_->deviceManagerRefreshDeviceOnline(devices, groupId);
  }
  Json::Value deviceRecord(const std::string& number) const override {
    return home_ ? home_->deviceRecord(number) : Json::Value();
  }

  // Where the gesture lock's switch is kept (nil: the lock reads off and a set goes nowhere).
  void setGestureLock(std::function<bool()> isOn, std::function<void(bool)> setOn) {
    gestureIsOn_ = std::move(isOn);
    gestureSetOn_ = std::move(setOn);
  }
  bool gestureLockOn() const override { return gestureIsOn_ && gestureIsOn_(); }
  void setGestureLockOn(bool on) override {
    if (gestureSetOn_) gestureSetOn_(on);
  }

  // The alert last shown with `tag` (nil when none was).
  std::shared_ptr<QLAlertView> alertWithTag(long tag) const;

  std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params) override;
  std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params,
                                               const ScreenObjects& objects) override;
  std::shared_ptr<UIView> makeWaitView(CGRect frame) override;
  void toast(const std::string& text) override;
  void dismissHUD() override;
  void showSuccessHUD(const std::string& text) override;
  void showAlert(const ShellAlert& alert) override;
  void hideAlert(long tag) override;
  void setAlertDelegate(long tag) override;
  bool isAlertShowing(long tag) const override;
  std::pair<std::string, std::string> alertLogin(long tag) const override;
  void disappearBackView() override;
  void playSoundFile(const std::string& path) override;
  void vibrate() override;
  void track(const std::string& event, const Json::Value& properties) override;
  void pageView(const std::string& page, bool begin) override;
  void storefrontLogout() override;

 private:
  class AlertListener;
  std::map<std::string, ObjectScreenFactory> screens_;
  std::shared_ptr<ShellUiPort> home_;
  std::function<bool()> gestureIsOn_;
  std::function<void(bool)> gestureSetOn_;
  std::function<void(const Json::Value&)> advertTip_;
  std::map<long, std::shared_ptr<QLAlertView>> alerts_;
  // The alerts hold their delegate weakly; the port keeps it.
  std::shared_ptr<AlertListener> listener_;
};
