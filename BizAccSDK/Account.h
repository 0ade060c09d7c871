// Account: the application's one object for the account session. It starts the session client with its
// callback table, passes login, logout, reconnect, stop and push-switch requests to the flat functions,
// turns every callback into a delegate message or a settings write, keeps the account log file and
// downloads the service-address file.
//
// Threads: the delegates are called on the session client's network thread (they move to the main thread
// themselves); the log file is appended on the main queue; the download completes on the main queue.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QLKAccountDelegate {
 public:
  virtual ~QLKAccountDelegate() = default;
  virtual void loginOnOtherDevice() {}
  virtual void keepOnlineReturnValue(int) {}
  virtual void serverPushCallBack(int, const std::vector<uint8_t>&) {}
};
class QLKAccountInitDelegate {
 public:
  virtual ~QLKAccountInitDelegate() = default;
  virtual void accountInitSDKCallBack(int) {}
};
class QLKAccountloginDelegate {
 public:
  virtual ~QLKAccountloginDelegate() = default;
  virtual void loginCallBackWithStatus(int) {}
};
class QLKOnPushRespDelegate {
 public:
  virtual ~QLKOnPushRespDelegate() = default;
  virtual void onPushRespCallBackStatus(int) {}
};
class QLKAccountGatewayDelegate {
 public:
  virtual ~QLKAccountGatewayDelegate() = default;
  virtual void getDeviceListPushCallBack(int, const std::vector<uint8_t>&) {}
};
class QLKSubsystemGatewayDelegate {
 public:
  virtual ~QLKSubsystemGatewayDelegate() = default;
  virtual void subsystemGatewayCallBack(int, const std::vector<uint8_t>&) {}
};
class QLKPushDelegate {
 public:
  virtual ~QLKPushDelegate() = default;
  virtual void serverPushCallBack(int, const std::vector<uint8_t>&) {}
};
class QLKPushSwitchDelegate {
 public:
  virtual ~QLKPushSwitchDelegate() = default;
  virtual void pushSDKCallBack(int) {}
};
class QLKAccountSaveDelegate {
 public:
  virtual ~QLKAccountSaveDelegate() = default;
  virtual void QLKAccountSaveStatus(int) {}
};

// What the facade takes from the layers above it; the shell fills these in at start-up.
struct AccountHooks {
  // The edition's international switch (selects the international address list).
  std::function<bool()> international;
  // Shows a short text toast; may be called from any thread.
  std::function<void(const std::string&)> debugToast;
};

// Where the address list is fetched from (settings; tests point them at loopback).
struct AccountSettings {
  // Under ".invalid" until a deployment names them: no built-in host resolves.
  std::string domesticListBase = "https://address-list.invalid";
  std::string internationalListBase = "https://address-list-intl.invalid";
  double listTimeoutSeconds = 10;
};

class Account {
 public:
  static Account& sharedAccountHelper();

  // Delegates; the strong/weak split follows what each holder expects.
  void setDelegate(std::shared_ptr<QLKAccountDelegate> d);
  void setAccInitdelegate(std::shared_ptr<QLKAccountInitDelegate> d);
  void setAccLoginDelegate(std::shared_ptr<QLKAccountloginDelegate> d);
  void setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> d);
  void setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> d);
  void setSubsystemGatewayDelegate(std::shared_ptr<QLKSubsystemGatewayDelegate> d);
  void setPushDelegate(std::shared_ptr<QLKPushDelegate> d);
  void setPushSwitchDelegate(std::shared_ptr<QLKPushSwitchDelegate> d);
  void setQLKAccountSaveDelegate(std::shared_ptr<QLKAccountSaveDelegate> d);

  void setHooks(AccountHooks hooks);
  AccountSettings& settings() { return settings_; }

  int configDownSuccess() const { return configDownSuccess_.load(); }
  int loginStatus() const { return loginStatus_.load(); }
  void setLoginStatus(int s) { loginStatus_.store(s); }

  void BizAccInitWithappid(int appid);
  void initAccountSdk();
  int initSDK();
  int BizAccOnline(const std::string& user, const std::string& password, const std::string& token);
  int BizAccExit();
  int BizAccTerm();
  int TriggerReconnect();
  int BizAccUpdatePushSwitch(int value);
  // The account's alarm pushes on (true) or off. The switch value the service takes is its "closed" flag, the
  // opposite sense; this is the one place that turns the one into the other.
  int updateAlarmPushOn(bool on) { return BizAccUpdatePushSwitch(on ? 0 : 1); }
  void writefile(const std::string& line);
  std::string getDNSPath();
  // The address list's URL for this run (fixed at the first call, as the program start fixes it).
  std::string addressListURL();
  void downLoadDNSConfig();
  // Forgets the address list's URL and the download's try count (a fresh program start, for tests).
  void resetForTesting();

  // Callback entry points (the table BizAccInit gets calls these).
  void onLoginResult(uint8_t mode, uint8_t result, const std::string& session, const std::string& brandSession);
  void onSessionUpdate(const std::string& session);
  int onConnectEvent(uint8_t event);
  void onServerPush(uint8_t type, const uint8_t* data, uint32_t length);
  void onPushResp(uint8_t status);
  void onPushSwitchResp(uint8_t result, uint8_t value);
  void onRemoteLogin();

 private:
  Account() = default;
  void tryDownload();
  // A delegate read under the lock, to be called after it is released.
  template <class T>
  std::shared_ptr<T> held(const std::shared_ptr<T>& d) {
    std::lock_guard<std::mutex> g(mu_);
    return d;
  }
  template <class T>
  std::shared_ptr<T> held(const std::weak_ptr<T>& d) {
    std::lock_guard<std::mutex> g(mu_);
    return d.lock();
  }

  std::mutex mu_;  // guards the delegates and hooks
  std::shared_ptr<QLKAccountDelegate> delegate_;
  std::shared_ptr<QLKAccountInitDelegate> accInitdelegate_;
  std::shared_ptr<QLKAccountloginDelegate> accLoginDelegate_;
  std::weak_ptr<QLKOnPushRespDelegate> onPushRespDelegate_;
  std::weak_ptr<QLKAccountGatewayDelegate> gatewayDelegate_;
  std::shared_ptr<QLKSubsystemGatewayDelegate> subsystemGatewayDelegate_;
  std::shared_ptr<QLKPushDelegate> pushDelegate_;
  std::shared_ptr<QLKPushSwitchDelegate> pushSwitchDelegate_;
  std::shared_ptr<QLKAccountSaveDelegate> saveDelegate_;
  AccountHooks hooks_;
  AccountSettings settings_;
  std::atomic<int> configDownSuccess_{0};
  std::atomic<int> loginStatus_{0};
  std::string listURL_;  // guarded by mu_
  int tryCount_ = 0;     // main thread only
};
