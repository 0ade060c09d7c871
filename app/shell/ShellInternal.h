// Small helpers shared by the application delegate's files.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"

namespace shell {

inline NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

inline bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A device's own access point names itself "IPC-...".
inline bool isApWifi(const std::string& ssid) { return startsWith(ssid, "IPC-"); }

// A device number: 1 to 4 ASCII letters, then 1 to 10 digits without a leading zero, at most 2,147,483,647.
inline bool isDeviceNumber(const std::string& s) {
  size_t letters = 0;
  while (letters < s.size() && ((s[letters] >= 'A' && s[letters] <= 'Z') || (s[letters] >= 'a' && s[letters] <= 'z')))
    ++letters;
  const size_t digits = s.size() - letters;
  if (letters < 1 || letters > 4 || digits < 1 || digits > 10 || s[letters] == '0') return false;
  unsigned long long v = 0;
  for (size_t i = letters; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return v <= 2147483647ULL;
}

// A double as a whole number, cut to the range of long (NaN reads 0): a reply's 1e300 is a value, not
// undefined behaviour.
inline long clampedWhole(double d) {
  if (std::isnan(d)) return 0;
  if (d >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
  if (d <= static_cast<double>(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min();
  return static_cast<long>(d);
}

// Reply values are read only through these: a value of an unexpected JSON type reads as absent (null, empty,
// 0) and never throws, whatever a server sends.
// `v[key]` when `v` is an object, else null.
inline const Json::Value& member(const Json::Value& v, const char* key) {
  static const Json::Value kNull;
  if (!v.isObject()) return kNull;
  const Json::Value* found = v.find(key, key + std::strlen(key));
  return found ? *found : kNull;
}
// `v[i]` when `v` is an array holding it, else null.
inline const Json::Value& element(const Json::Value& v, Json::ArrayIndex i) {
  static const Json::Value kNull;
  return v.isArray() && i < v.size() ? v[i] : kNull;
}

// A JSON value as text: texts as they are, numbers in decimal, anything else empty.
inline std::string textValue(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "1" : "0";
  if (v.isUInt64() && !v.isInt64()) return std::to_string(v.asUInt64());
  if (v.isInt64()) return std::to_string(v.asInt64());
  if (v.isDouble()) return std::to_string(clampedWhole(v.asDouble()));
  return "";
}

// A JSON value as an integer, the way a text's integerValue reads (leading digits, else 0), cut to the range
// of long.
inline long integerValue(const Json::Value& v) {
  if (v.isInt64()) return static_cast<long>(v.asInt64());
  if (v.isUInt64()) return std::numeric_limits<long>::max();
  if (v.isDouble()) return clampedWhole(v.asDouble());
  if (v.isString()) return std::strtol(v.asString().c_str(), nullptr, 10);
  if (v.isBool()) return v.asBool() ? 1 : 0;
  return 0;
}

// Runs `block` on the main queue while the object behind `alive` still exists.
inline void mainAsync(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> block) {
  dispatch_async(dispatch_get_main_queue(), [alive, block = std::move(block)] {
    if (alive->load()) block();
  });
}

// The same `seconds` later.
inline void mainAfter(const std::shared_ptr<std::atomic<bool>>& alive, double seconds, std::function<void()> block) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9)), dispatch_get_main_queue(),
                 [alive, block = std::move(block)] {
                   if (alive->load()) block();
                 });
}

}  // namespace shell
