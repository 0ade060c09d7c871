#include "app/gateway/GatewayWeb.h"

#include <cstdlib>

namespace gateway {

namespace {
const Json::Value& member(const Json::Value& data, const char* key) {
  if (!data.isObject()) return Json::Value::nullSingleton();
  return data[key];
}
}  // namespace

std::string textOf(const Json::Value& data, const char* key) { return optionalText(data, key).value_or(""); }

std::optional<std::string> optionalText(const Json::Value& data, const char* key) {
  const Json::Value& v = member(data, key);
  if (!v.isString()) return std::nullopt;
  return v.asString();
}

bool flagOf(const Json::Value& data, const char* key) {
  const Json::Value& v = member(data, key);
  if (v.isBool()) return v.asBool();
  if (v.isIntegral()) return v.asInt64() != 0;
  if (v.isDouble()) return v.asDouble() != 0;
  if (v.isString()) {
    const std::string s = v.asString();
    return s == "1" || s == "true" || s == "YES" || s == "yes" || s == "True";
  }
  return false;
}

long intOf(const Json::Value& data, const char* key, long fallback) {
  const Json::Value& v = member(data, key);
  if (v.isIntegral()) return static_cast<long>(v.asInt64());
  if (v.isDouble()) return static_cast<long>(v.asDouble());
  if (v.isString()) {
    const std::string s = v.asString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    const size_t digits = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == digits || j - digits > 18) return fallback;
    return std::strtol(s.substr(i, j - i).c_str(), nullptr, 10);
  }
  return fallback;
}

}  // namespace gateway
