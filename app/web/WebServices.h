// What the in-app web, help, about, log, cache, feedback and support pages share: the user-settings keys and
// notification names they use, the configuration they read from the servers settings file (hosts, access
// codes and keys of outside services: never in the source and never logged), and what they reach outside
// themselves (screens by class name, toasts, the application delegate, the payment, storefront and chat
// packages), each a replaceable function so that tests record the calls.
//
// Threads: main thread, except `toast` (any thread) and the pure helpers.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"

class UIViewController;

namespace web {

// User settings.
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kUser = "user";
inline constexpr const char* kUserToken = "UserToken";
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kOtherService = "otherService";
inline constexpr const char* kAccountService = "accountService";
inline constexpr const char* kHelp = "help";
inline constexpr const char* kQuenlar = "quenlar";
inline constexpr const char* kNeedManagerAlipay = "needManagerAlipay";
inline constexpr const char* kLogDebug = "logDebug";
inline constexpr const char* kAdPushTest = "adPushTest";
inline constexpr const char* kPermission = "permission";
inline constexpr const char* kVideoAES = "videoAES";
inline constexpr const char* kMtuValue = "kMtuValue";
inline constexpr const char* kWebServiceHTTPS = "webServiceHTTPS";
// Notifications.
inline constexpr const char* kGetVideoCard = "getVideoCard";
inline constexpr const char* kGetVideoCardGuid = "getVideoCardGuid";
inline constexpr const char* kCloudStorageBuyERROR = "CloudStorageBuyERROR";
inline constexpr const char* kRefreshDeviceList = "refreshDeviceList";
// Web-service paths.
inline constexpr const char* kMyCloudPath = "/csManage/csMyOwnHttps.do";
inline constexpr const char* kSubmitAdvicePath = "/otherManage/submitAdvice.do";
inline constexpr const char* kStoreLoginPath = "/youzan/login";
inline constexpr const char* kStoreLogoutPath = "/youzan/logout";
inline constexpr const char* kSendCodePath = "/accountManage/accountsendValidateCode4APP.do";
inline constexpr const char* kStatusQueryPath = "/publicService/tsManage/tsexecshell.do";
inline constexpr const char* kStatusQueryCommand = "/accountManage/accountregister.do";

// The outside services' addresses and keys, from the servers settings file's "webPages" object (every member
// a text but "supportPort"). The log viewer's access codes, the privacy-page host, the web-page host and the
// storefront credentials are the account screens' settings of the same file (Services::accountSettings).
struct Settings {
  // The customer-service chat vendor: the maker's service domain, app key (32 hex) and app id (16 hex).
  std::string chatDomain, chatAppKey, chatAppId;
  // The customer-service telephone number (the about page's footer).
  std::string servicePhone;
  // The support service of the status query, and the constant (32 upper-case hex) its signature starts with.
  std::string supportHost;
  int supportPort = 8088;
  std::string supportSigning;
  // Base address of the public-address echo ("http://host:port"); its "/json" path is asked.
  std::string publicAddressService;
  // The storefront's own page host (its pages open in the storefront's web view).
  std::string storefrontPageHost;
  // The scheme the payment app returns to; empty: the bundle's first URL scheme.
  std::string returnScheme;
  // The maker's feedback group number and its join key (64 lower-case hex).
  std::string feedbackGroup, feedbackGroupKey;
};
Settings& settings();
// Reads "webPages" from the servers settings file. A missing file or key leaves the defaults; a member of the
// wrong type is an error and changes nothing.
bool applySettingsFile(const std::string& path, std::string& error);

// The payment package's web-payment interceptor: `url` and the return scheme go to it; `takenOver` runs when it
// takes the payment over (it then opens the payment app), `result` with the result dictionary when the
// payment app reports. Both on the main thread.
using PayInterceptor =
    std::function<void(const std::string& url, const std::string& scheme, std::function<void()> takenOver,
                       std::function<void(const Json::Value&)> result)>;

struct Services {
  // What the web pages read of the account screens' settings (the servers settings file's "privacyHost",
  // "logViewerCodes", "ownPageHost", "storefrontClientId" and "storefrontClientSecret"). The default gives the
  // account screens' defaults; the program that registers every screen points it at the account screens' own.
  struct AccountSettings {
    std::string privacyHost = "privacy-pages.invalid";
    std::vector<std::string> logViewerCodes;
    std::string ownPageHost = "own-pages.invalid";
    std::string storefrontClientId;
    std::string storefrontClientSecret;
  };
  std::function<AccountSettings()> accountSettings;
  // A screen by class name (nil when this build has none).
  std::function<std::shared_ptr<UIViewController>(const std::string& name, const Json::Value& params)> makeScreen;
  std::function<void(const std::string& text)> toast;
  // The application delegate: the account client's re-initialisation, the login again, the network status
  // (0 Wi-Fi, 1 mobile data, 2 none).
  std::function<void()> initAccountSDK;
  std::function<void()> autoLogin;
  std::function<int()> currentNetStatus;
  // The platform's URL opening ("telprompt://", other apps).
  std::function<bool(const std::string& url)> openURL;
  std::function<bool(const std::string& url)> canOpenURL;
  // 32 random bits (the chat's fresh token).
  std::function<uint32_t()> random32;
  PayInterceptor payInterceptor;
  // The cloud pages the purchase page rebuilds the stack around are a feature of their own, reached by class
  // name: the free-offer page's device record, and the centre's flag that asks for the membership card. The
  // defaults reach only the shell's named stand-ins; the program that registers the real pages sets these too.
  std::function<Json::Value(const std::shared_ptr<UIViewController>& page)> cloudDeviceModel;
  std::function<void(const std::shared_ptr<UIViewController>& page, bool on)> setGetVideomember;

  static Services& shared();
  // Back to the defaults (tests).
  static void reset();
};

std::string L(const std::string& key);
void toastKey(const std::string& key);
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
// The shorter side of the main screen's bounds.
double shortSide();
// The main screen's pixel mode is exactly w x h.
bool pixelMode(double w, double h);
// 1125x2436, 1242x2688 or 828x1792.
bool tallScreen();
// The class name of a page: a named stand-in's name, else the class's own.
std::string screenName(const std::shared_ptr<UIViewController>& page);
// Shows a page's changed title or title view in its navigation bar while the page is on top.
void refreshTitleBar(UIViewController& page);

// A reply or parameter value as text: strings as they are, whole numbers in decimal, anything else empty.
std::string textValue(const Json::Value& v);
const Json::Value& member(const Json::Value& object, const char* key);
bool boolValue(const Json::Value& v);

// Percent-encoding of a query value (everything but letters, digits and "-._~").
std::string queryEncode(const std::string& text);
// Percent escapes removed (invalid escapes kept as they are).
std::string percentDecode(const std::string& text);
// The host of an http or https address, lower case, without port or user part; empty for anything else.
std::string urlHost(const std::string& url);
// Whether the address is on one of the application's own hosts: those of the downloaded service-address
// configuration (the service host settings) or the web-page host setting.
bool isOwnHost(const std::string& url);
// The address with "name=value" (value encoded) added to its query: "?" when it has none, else "&".
std::string withQuery(const std::string& url, const std::string& name, const std::string& value);

// A string-table format filled in order: each "%@", "%d", "%ld", "%lld", "%s" or "%zd" takes the next text
// ("%%" is "%"); a missing text is empty.
std::string fillFormat(const std::string& format, const std::vector<std::string>& args);

// The width of a text in the system font of `size` (bounding width 1000).
double textWidth(const std::string& text, double size);

}  // namespace web
