#include "app/devices/DevSettingsUi.h"

#include <cerrno>
#include <cstdlib>

#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace devsettings {

std::string L(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }
void toastKey(const std::string& key) { toast(L(key)); }

long intValue(const Json::Value& v, long fallback) {
  // Numbers beyond a long (2^64, 1e19) are as good as missing: jsoncpp would throw on them and a cast would wrap.
  if (v.isBool() || v.isNumeric()) return safe::integer<long>(v).value_or(fallback);
  if (v.isString()) {
    const std::string s = safe::text(v).value_or("");
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str()) return errno == ERANGE ? fallback : n;
    if (s == "true" || s == "YES") return 1;
    if (s == "false" || s == "NO") return 0;
  }
  return fallback;
}

bool boolValue(const Json::Value& v) { return intValue(v, 0) != 0; }

std::string textValue(const Json::Value& v) {
  if (v.isString() || v.isIntegral() || v.isBool()) return safe::text(v).value_or("");
  if (v.isDouble()) {
    const auto n = safe::integer<long>(v);
    return n ? std::to_string(*n) : "";
  }
  return "";
}

const Json::Value& member(const Json::Value& object, const char* key) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value* v = object.find(key, key + std::char_traits<char>::length(key));
  return v ? *v : null;
}

Json::Value firstOf(const Json::Value& object, const char* key) {
  const Json::Value& a = member(object, key);
  if (a.isArray() && !a.empty() && a[0].isObject()) return a[0];
  return Json::Value();
}

Json::Value cachedParams(const std::string& number) {
  Json::Value v = NSUserDefaults::standardUserDefaults().dictionaryForKey(paramCacheKey(number));
  return v.isObject() ? v : Json::Value(Json::objectValue);
}

void storeParams(const std::string& number, const Json::Value& params) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject(params, paramCacheKey(number));
  d.synchronize();
}

}  // namespace devsettings
