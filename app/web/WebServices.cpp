#include "app/web/WebServices.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <random>

#include "app/shell/AppDelegate.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/settings_file.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace web {

Settings& settings() {
  static Settings s;
  return s;
}

bool applySettingsFile(const std::string& path, std::string& error) {
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  if (!safe::hasKey(root, "webPages")) return true;
  const Json::Value& w = safe::objectForKey(root, "webPages");
  if (!w.isObject()) {
    error = path + ": \"webPages\" wants an object";
    return false;
  }
  Settings next = settings();
  for (const auto& [key, slot] : {std::pair<const char*, std::string*>{"chatDomain", &next.chatDomain},
                                  {"chatAppKey", &next.chatAppKey},
                                  {"chatAppId", &next.chatAppId},
                                  {"servicePhone", &next.servicePhone},
                                  {"supportHost", &next.supportHost},
                                  {"supportSigning", &next.supportSigning},
                                  {"publicAddressService", &next.publicAddressService},
                                  {"storefrontPageHost", &next.storefrontPageHost},
                                  {"returnScheme", &next.returnScheme},
                                  {"feedbackGroup", &next.feedbackGroup},
                                  {"feedbackGroupKey", &next.feedbackGroupKey}}) {
    if (!safe::hasKey(w, key)) continue;
    if (!safe::objectForKey(w, key).isString()) {
      error = path + ": \"webPages\" member \"" + key + "\" wants a text";
      return false;
    }
    *slot = safe::text(w, key).value_or("");
  }
  if (safe::hasKey(w, "supportPort")) {
    const Json::Value& p = safe::objectForKey(w, "supportPort");
    const auto port = p.isIntegral() ? safe::integer<int>(p, 1, 65535) : std::nullopt;
    if (!port) {
      error = path + ": \"webPages\" member \"supportPort\" wants a port number";
      return false;
    }
    next.supportPort = *port;
  }
  settings() = std::move(next);
  return true;
}

namespace {

Json::Value* namedParams(const std::shared_ptr<UIViewController>& page) {
  auto named = std::dynamic_pointer_cast<ShellNamedScreen>(page);
  return named ? &named->params : nullptr;
}

// The payment stand-in's scripted events: "taken" when it takes the payment over, a JSON object text as the
// payment app's result dictionary; anything else ("failed": not available) does nothing.
void standInPayInterceptor(const std::string& url, const std::string& scheme, std::function<void()> takenOver,
                           std::function<void(const Json::Value&)> result) {
  Json::Value args(Json::objectValue);
  args["url"] = url;
  args["fromScheme"] = scheme;
  tv::services::payment().request("payInterceptorWithUrl", args,
                                  [takenOver, result](const std::string& event, const std::string&) {
                                    if (event == "taken") {
                                      if (takenOver) takenOver();
                                      return;
                                    }
                                    auto v = safe::parseObject(event);
                                    if (v && result) result(*v);
                                  });
}

Services defaults() {
  Services s;
  s.accountSettings = [] { return Services::AccountSettings(); };
  s.makeScreen = [](const std::string& name, const Json::Value& params) -> std::shared_ptr<UIViewController> {
    auto app = AppDelegate::shared();
    auto vc = app ? app->ui().makeScreen(name, params) : nullptr;
    return vc ? vc : std::make_shared<ShellNamedScreen>(name, params);
  };
  s.toast = [](const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); };
  s.initAccountSDK = [] {
    if (auto app = AppDelegate::shared()) app->initAccountSDK();
  };
  s.autoLogin = [] {
    if (auto app = AppDelegate::shared()) app->autoLogin();
  };
  s.currentNetStatus = [] {
    auto app = AppDelegate::shared();
    return app ? app->currentNetStatus : 2;
  };
  s.openURL = [](const std::string& url) { return UIApplication::sharedApplication().openURL(url); };
  s.canOpenURL = [](const std::string& url) { return UIApplication::sharedApplication().canOpenURL(url); };
  s.random32 = [] {
    static std::random_device device;
    return uint32_t(device());
  };
  s.payInterceptor = standInPayInterceptor;
  s.cloudDeviceModel = [](const std::shared_ptr<UIViewController>& page) {
    const Json::Value* p = namedParams(page);
    return p ? member(*p, "deviceModel") : Json::Value();
  };
  s.setGetVideomember = [](const std::shared_ptr<UIViewController>& page, bool on) {
    if (Json::Value* p = namedParams(page)) (*p)["getVideomember"] = on;
  };
  return s;
}

}  // namespace

Services& Services::shared() {
  static Services s = defaults();
  return s;
}

void Services::reset() { shared() = defaults(); }

std::string L(const std::string& key) { return NSLocalizedString(key); }
void toastKey(const std::string& key) {
  if (auto& t = Services::shared().toast) t(L(key));
}

double shortSide() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}

bool pixelMode(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}

bool tallScreen() { return pixelMode(1125, 2436) || pixelMode(1242, 2688) || pixelMode(828, 1792); }

std::string screenName(const std::shared_ptr<UIViewController>& page) { return page ? shellScreenName(page) : ""; }

void refreshTitleBar(UIViewController& page) {
  auto nav = page.navigationController();
  if (nav && nav->topViewController().get() == &page) nav->refreshNavigationBar();
}

std::string textValue(const Json::Value& v) {
  if (v.isString() || v.isBool()) return safe::text(v).value_or("");
  // A whole number within 64 bits in decimal; a fraction or a number beyond reads as nothing.
  const auto n = v.isNumeric() ? safe::integer<long long>(v) : std::nullopt;
  return n && static_cast<double>(*n) == safe::number(v) ? std::to_string(*n) : "";
}

const Json::Value& member(const Json::Value& object, const char* key) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value* v = object.find(key, key + std::char_traits<char>::length(key));
  return v ? *v : null;
}

bool boolValue(const Json::Value& v) {
  if (v.isBool() || v.isIntegral()) return safe::boolean(v).value_or(false);
  const std::string t = v.isString() ? safe::text(v).value_or("") : "";
  return t == "1" || t == "true" || t == "YES";
}

std::string queryEncode(const std::string& text) { return tv::uikit::percentEncode(text); }

std::string percentDecode(const std::string& text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int a = digit(text[i + 1]), b = digit(text[i + 2]);
      if (a >= 0 && b >= 0) {
        out += char(a * 16 + b);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string urlHost(const std::string& url) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return "";
  std::string scheme = url.substr(0, sep);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return "";
  const size_t start = sep + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    host = authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host;
}

bool isOwnHost(const std::string& url) {
  const std::string host = urlHost(url);
  if (host.empty()) return false;
  auto& d = NSUserDefaults::standardUserDefaults();
  std::vector<std::string> own;
  for (const char* key : {"deviceService", "accountService", "alarmService", "otherService", "ThirdService", "csPlay"})
    own.push_back(d.stringForKey(key));
  own.push_back(Services::shared().accountSettings().ownPageHost);
  for (const auto& h : own)
    if (!h.empty() && urlHost("http://" + h) == host) return true;
  return false;
}

std::string withQuery(const std::string& url, const std::string& name, const std::string& value) {
  const size_t hash = url.find('#');
  const std::string base = url.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
  const char* sep = base.find('?') == std::string::npos ? "?" : (base.back() == '?' || base.back() == '&' ? "" : "&");
  return base + sep + name + "=" + queryEncode(value) + fragment;
}

std::string fillFormat(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (format.compare(i, 2, "%%") == 0) {
      out += '%';
      ++i;
      continue;
    }
    size_t len = 0;
    for (const char* spec : {"%lld", "%ld", "%zd", "%@", "%d", "%s"})
      if (format.compare(i, std::char_traits<char>::length(spec), spec) == 0) {
        len = std::char_traits<char>::length(spec);
        break;
      }
    if (len == 0) {
      out += '%';
      continue;
    }
    out += next < args.size() ? args[next] : "";
    ++next;
    i += len - 1;
  }
  return out;
}

double textWidth(const std::string& text, double size) {
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(size);
  return boundingRectWithSize(text, CGSizeMake(1000, 100000), a).size.width;
}

}  // namespace web
