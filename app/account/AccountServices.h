// What the account screens reach outside themselves: the account session facade, the device SDK facade, the
// application delegate, toasts, analytics, screens by class name, the process exit and a random source. Each
// is a replaceable function so that tests record the calls; the defaults reach the real ones. Also the
// settings keys and notification names the account screens share, and the request-signing settings.
//
// Threads: main thread, except `online`, which the account library answers on its own thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIViewController;
class QLKAccountloginDelegate;
class changeNicknameDelegte;
class HVNetError;

namespace acc {
// User settings.
inline constexpr const char* kLoginUser = "loginUser";
inline constexpr const char* kUser = "user";
inline constexpr const char* kUserLoginStatus = "UserLoginStatus";
inline constexpr const char* kDownloadDNS = "downloadDNS";
inline constexpr const char* kAccountService = "accountService";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kUserToken = "UserToken";
inline constexpr const char* kAccountInitWithNotNet = "KAccountInitWithNotNet";
inline constexpr const char* kLogDebug = "logDebug";
inline constexpr const char* kAgreementStatus = "agreementStatus";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kRegisterDate = "registerDate";
inline constexpr const char* kCodeSecondsRegister = "verificationCode_seconds_register";
inline constexpr const char* kCodeSecondsFindPassword = "verificationCode_seconds_findPassword";
// Notifications.
inline constexpr const char* kSetUser = "setUser";
inline constexpr const char* kGetUserInfo = "getUserInfo";
inline constexpr const char* kReloadData = "reloadData";
inline constexpr const char* kChangeHeadIcon = "changeHeadIcon";
inline constexpr const char* kClear = "clear";
inline constexpr const char* kHvVisit = "hvVisit";
inline constexpr const char* kIsDirect = "isDirect";

// The signing of the verification-code requests: constants shared with the account service. They are
// configuration (the servers settings file), never in the source and never logged.
// Asks the account service whether `account` is registered: `answered` with the answer ("isExist" the text
// "true"), `failed` when the request fails.
void askAccountExists(const std::string& account, std::function<void(bool exists)> answered,
                      std::function<void(const HVNetError&)> failed);
// The same for a page: each answer reaches the page only while it lives.
template <class Page>
void askAccountExists(const std::shared_ptr<Page>& page, const std::string& account,
                      std::function<void(Page&, bool exists)> answered,
                      std::function<void(Page&, const HVNetError&)> failed) {
  std::weak_ptr<Page> weak = page;
  askAccountExists(
      account,
      [weak, answered = std::move(answered)](bool exists) {
        if (auto p = weak.lock()) answered(*p, exists);
      },
      [weak, failed = std::move(failed)](const HVNetError& e) {
        if (auto p = weak.lock()) failed(*p, e);
      });
}

struct Signing {
  int32_t multiplier = 0;
  int32_t modulus = 0;
  int32_t mask = 0;
  std::string salt;
  bool ready() const { return modulus != 0 && !salt.empty(); }
  // The mixed value of a nonce: (n * multiplier + n % modulus) ^ mask, in 32-bit arithmetic.
  int32_t mix(int32_t nonce) const;
  // md5 hex of account + [code] + mix(nonce) + salt.
  std::string sign(const std::string& account, const std::string& code, int32_t nonce) const;
  // Reads {"multiplier", "modulus", "mask", "salt"}; false (and nothing changed) when a member is missing or
  // of the wrong type.
  bool read(const Json::Value& v);
};

struct Services {
  std::function<void(std::shared_ptr<QLKAccountloginDelegate>)> setLoginDelegate;
  std::function<int(const std::string& user, const std::string& password, const std::string& token)> online;
  std::function<int()> logout;
  std::function<void(const std::string& user)> mediaResetUsername;
  // The network library's helper service and MTU (the facade's stopHelp, setMTUWithValue:, enableHelp).
  std::function<void()> stopHelp;
  std::function<int(int mtu)> setMTU;
  std::function<void()> enableHelp;
  // Application delegate.
  std::function<void()> downLoadDNS;
  std::function<void()> initAccountSDK;
  std::function<void()> getBoolShowBannerAd;
  std::function<void()> gotoMainViewController;
  std::function<void(const std::string& seconds, const std::string& user, bool isRegister)> loadCodeTimer;
  std::function<void()> releaseCodeTimer;
  // Fills the host settings again from the stored address configuration.
  std::function<void()> reloadHosts;
  // Makes a new navigation controller around the login page the window's root.
  std::function<void()> showLoginRoot;
  // The storefront package's logout, and its web logout's client id and secret (empty: no web logout).
  std::function<void()> storefrontLogout;
  std::string storefrontClientId;
  std::string storefrontClientSecret;
  std::string ownPageHost = "own-pages.invalid";
  // The storefront's user-centre page (its host, "/v2/showcase/usercenter" and the shop's alias), from the
  // settings file's "webPages" members "storefrontPageHost" and "storeUserCenterAlias"; empty without both.
  std::string storeUserCenterAddress;
  // The numbers of the devices the device manager lists (the personal centre's experience row).
  std::function<std::vector<std::string>()> deviceNumbers;
  // Makes `listener` the nickname page's delegate (the page registers how).
  std::function<void(const std::shared_ptr<UIViewController>& page,
                     const std::shared_ptr<changeNicknameDelegte>& listener)>
      setNicknameDelegate;
  // UI kit and analytics.
  std::function<void(const std::string& text)> toast;
  std::function<void(const std::string& event, const Json::Value& properties)> track;
  // A screen by class name (nil when this build has none).
  std::function<std::shared_ptr<UIViewController>(const std::string& name, const Json::Value& params)> makeScreen;
  // Ends the process (the refused agreement).
  std::function<void(int status)> exitProcess;
  // 32 random bits (nonces).
  std::function<uint32_t()> random32;

  Signing signing;
  // The address the login page's probe web view loads; empty: no probe.
  std::string probeAddress;
  // Access codes that open the hidden log viewer (configuration; none: it stays closed).
  std::vector<std::string> logViewerCodes;
  // The host of the maker's "/privacy/" pages.
  std::string privacyHost = "privacy-pages.invalid";

  static Services& shared();
  // Back to the defaults (tests).
  static void reset();
};

// Takes the account screens' settings from the servers settings file: "accountSigning" (the signing
// constants), "privacyHost", "loginProbeAddress", "logViewerCodes" (a list of texts), the storefront's keys and the
// store's user-centre page ("webPages" members "storefrontPageHost" and "storeUserCenterAlias"). A missing file or
// key leaves the default; a key of the wrong form is an error and changes nothing.
bool applySettingsFile(const std::string& path, std::string& error);

// A random whole number from a to b inclusive: 32 random bits modulo (b - a + 1), plus a.
int randomBetween(int a, int b);
}  // namespace acc
