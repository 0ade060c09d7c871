// What the application delegate reaches outside the shell, each behind a small interface so that the shell
// does not link upwards (screens, the device SDK facade, the UI kit's alerts and HUDs) and so that tests give
// recording stand-ins. Every method has a harmless default body: a port that a build does not fill leaves
// that service out, the way a message to nil does nothing.
//
// Threads: every call is made on the main thread unless its comment says otherwise.
#pragma once

#include <json/json.h>

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/geometry.h"

class UIViewController;
class UIView;
class QLKAccountDelegate;
class QLKAccountInitDelegate;
class QLKAccountloginDelegate;
class QLKPushDelegate;
class QLKAccountSaveDelegate;

// The account facade as the shell uses it. AccountFacadePort (below) forwards to the real `Account`.
class ShellAccountPort {
 public:
  virtual ~ShellAccountPort() = default;
  virtual void setAccInitdelegate(std::shared_ptr<QLKAccountInitDelegate>) {}
  virtual void setAccLoginDelegate(std::shared_ptr<QLKAccountloginDelegate>) {}
  virtual void setDelegate(std::shared_ptr<QLKAccountDelegate>) {}
  virtual void setPushDelegate(std::shared_ptr<QLKPushDelegate>) {}
  virtual void setQLKAccountSaveDelegate(std::shared_ptr<QLKAccountSaveDelegate>) {}
  // Starts the service-address download; it ends by posting "getUrl".
  virtual void downLoadDNSConfig() {}
  // Starts the session library; the init delegate hears the result before this returns.
  virtual void BizAccInitWithappid(int) {}
  // 0 when the library accepted the request; any thread.
  virtual int BizAccOnline(const std::string&, const std::string&, const std::string&) { return -1; }
  virtual int BizAccExit() { return 0; }
  virtual int BizAccTerm() { return 0; }
  virtual int TriggerReconnect() { return 0; }
  virtual int loginStatus() const { return 0; }
  virtual void setLoginStatus(int) {}
};

// The real facade.
class AccountFacadePort : public ShellAccountPort {
 public:
  void setAccInitdelegate(std::shared_ptr<QLKAccountInitDelegate> d) override;
  void setAccLoginDelegate(std::shared_ptr<QLKAccountloginDelegate> d) override;
  void setDelegate(std::shared_ptr<QLKAccountDelegate> d) override;
  void setPushDelegate(std::shared_ptr<QLKPushDelegate> d) override;
  void setQLKAccountSaveDelegate(std::shared_ptr<QLKAccountSaveDelegate> d) override;
  void downLoadDNSConfig() override;
  void BizAccInitWithappid(int appid) override;
  int BizAccOnline(const std::string& user, const std::string& password, const std::string& token) override;
  int BizAccExit() override;
  int BizAccTerm() override;
  int TriggerReconnect() override;
  int loginStatus() const override;
  void setLoginStatus(int s) override;
};

// The device SDK facade and the media engine, as the shell starts, pauses and stops them.
class ShellDeviceSdkPort {
 public:
  virtual ~ShellDeviceSdkPort() = default;
  virtual void creatPhotoAlbum(const std::string&) {}
  virtual void initNimbrelSdk(const std::string& /*dir*/, bool /*enableHelper*/, int /*oemid*/) {}
  virtual void reInitNimbrelSdk(const std::string& /*dir*/, bool /*enableHelper*/, int /*oemid*/) {}
  virtual void ReleaseNimbrelSdk() {}
  virtual void disconnectAll() {}
  virtual void clearHelpCache() {}
  virtual void deviceMediaResetUsername(const std::string&) {}
  virtual void VTLSetAllMessegeUserName(const std::string&) {}
  // The text-data delegate slot: the base screen in front.
  virtual void setNbrNWTDDelegate(const std::weak_ptr<UIViewController>&) {}
  // The media engine's core (QLKNPlayer deinitCore).
  virtual void deinitCore() {}
};

// One alert of the UI kit's alert view, as the shell fills it in. The answer comes back through
// AppDelegate::alertViewClickedButtonAtIndex with the same tag.
struct ShellAlert {
  long tag = 0;
  std::string title;
  std::string message;
  std::string cancelTitle;  // empty: no cancel button
  std::string otherTitle;
  bool logoutMode = false;  // counts down from `countdownSeconds`, then answers button 0
  int countdownSeconds = 0;
  bool hasDelegate = true;  // false: the buttons only close it
  // The user-name-and-password form: the user field preset to `userName` (read-only unless `userEditable`)
  // and a secure password field, with their placeholders. The answer reads the typed texts through
  // ShellUiPort::alertLogin.
  bool loginEntry = false;
  std::string userName;
  bool userEditable = true;
  std::string userPlaceholder;
  std::string passwordPlaceholder;
  Json::Value alarmDict;  // the alarm an alarm alert stands for
  // Non-nil: the alert is built around this content view (the read-alarm picture panel).
  std::shared_ptr<UIView> custom;
};

// Screens, the UI kit's overlays and the other services of the layers above and beside the shell.
class ShellUiPort {
 public:
  virtual ~ShellUiPort() = default;

  // A screen of the application by its class name, with what the shell hands it (nil when unknown; the
  // delegate then uses a placeholder that carries the name).
  virtual std::shared_ptr<UIViewController> makeScreen(const std::string& /*name*/, const Json::Value& /*params*/) {
    return nullptr;
  }
  // What a screen opened by class name takes that JSON cannot carry (a picture, a device record, a tile, a
  // block), by the name of the screen's field or setter; the screen's registry entry applies each.
  using ScreenObjects = std::map<std::string, std::any>;
  virtual std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params,
                                                       const ScreenObjects& /*objects*/) {
    return makeScreen(name, params);
  }

  // The UI kit's application-wide wait spinner of that frame (nil: a plain view stands in).
  virtual std::shared_ptr<UIView> makeWaitView(CGRect /*frame*/) { return nullptr; }
  // UI kit: toasts, HUDs and alerts; toasts may be called from any thread.
  virtual void toast(const std::string&) {}
  virtual void dismissHUD() {}
  virtual void showSuccessHUD(const std::string&) {}
  virtual void showAlert(const ShellAlert&) {}
  virtual void hideAlert(long /*tag*/) {}
  // Gives the alert of `tag` its delegate later (the read-alarm pop-up).
  virtual void setAlertDelegate(long /*tag*/) {}
  virtual bool isAlertShowing(long /*tag*/) const { return false; }
  // The user name and password typed in the login-entry alert of `tag` (empty when there is none).
  virtual std::pair<std::string, std::string> alertLogin(long /*tag*/) const { return {}; }
  // The full-window alarm tip shows an advert record.
  virtual void showAdvertTip(const Json::Value&) {}
  // The shared dimming back view.
  virtual void disappearBackView() {}
  // The ring player and the system vibration.
  virtual void playSoundFile(const std::string&) {}
  virtual void vibrate() {}

  // Home screen and device manager.
  virtual void homeStopTimer() {}
  virtual void homeStopBCBroadcast() {}
  virtual void homeStartLanSearchDeviceTimer() {}
  virtual void homeStartBCBroadcast() {}
  virtual void homeHiddenErrorTip() {}
  virtual void homeStartLANSerchAllDevice() {}
  virtual void homeJumpCloud(const std::string&) {}
  virtual void homeRefreshHeadView() {}
  virtual void homeDealloc() {}
  virtual void deviceManagerReset() {}
  virtual void deviceManagerRefreshInfo(bool /*force*/) {}
  virtual void deviceManagerRefreshDeviceOnline(const std::string& /*devices*/, const std::string& /*groupId*/) {}
  // The device manager's record of a device (null when it has none).
  virtual Json::Value deviceRecord(const std::string&) const { return Json::Value(); }

  // Gesture lock (PasswordAccount).
  virtual bool gestureLockOn() const { return false; }
  virtual void setGestureLockOn(bool) {}

  // Advert model display type, usage analytics, the storefront package.
  virtual void setShowADType(int) {}
  virtual void track(const std::string& /*event*/, const Json::Value& /*properties*/) {}
  // Analytics page timing of a screen.
  virtual void pageView(const std::string& /*page*/, bool /*begin*/) {}
  virtual void storefrontLogout() {}
};

// The value a screen's registry entry was handed under `name`, or T{} when none of exactly that type was.
template <class T>
T screenObject(const ShellUiPort::ScreenObjects& objects, const std::string& name) {
  auto it = objects.find(name);
  if (it == objects.end()) return T{};
  const T* value = std::any_cast<T>(&it->second);
  return value ? *value : T{};
}

// The phone's network facts the shell reads; the default asks the platform.
class ShellNetPort {
 public:
  virtual ~ShellNetPort() = default;
  // The current Wi-Fi network's name, empty when not on Wi-Fi.
  virtual std::string wifiName() const;
  // The phone's IPv4 address.
  virtual std::string ipAddress() const;
  // The language the application runs in, as a language tag ("zh-Hans", "en"): the platform's setting.
  virtual std::string preferredLanguage() const;
};
