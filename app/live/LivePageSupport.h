// Small helpers the live page's source files share: values read from device replies and settings, toasts,
// the main queue, and the device's orientation notifications.
#pragma once

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace live {

inline NSUserDefaults& prefs() { return NSUserDefaults::standardUserDefaults(); }

// A text of a reply value: strings as they are, numbers in decimal, anything else empty.
inline std::string textOf(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "1" : "0";
  if (v.isIntegral()) return std::to_string(v.asInt64());
  if (v.isDouble()) {
    const double d = v.asDouble();
    if (d == static_cast<double>(static_cast<long long>(d))) return std::to_string(static_cast<long long>(d));
    return std::to_string(d);
  }
  return "";
}

inline long integerOf(const Json::Value& v, long fallback = 0) {
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isIntegral()) return long(v.asInt64());
  if (v.isDouble()) return long(v.asDouble());
  if (v.isString()) {
    try {
      size_t used = 0;
      const long n = std::stol(v.asString(), &used);
      return n;
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

// A flag as devices and settings give it: a boolean, or a number or text that is not 0 ("true" counts).
inline bool flagOf(const Json::Value& v) {
  if (v.isBool()) return v.asBool();
  if (v.isString() && (v.asString() == "true" || v.asString() == "YES")) return true;
  return integerOf(v) != 0;
}

// A member of an object, or null for anything else.
inline const Json::Value& member(const Json::Value& object, const char* key) {
  return object.isObject() && object.isMember(key) ? object[key] : Json::Value::nullSingleton();
}

inline const char* qualityKey(long q) { return q == 1 ? "HD" : q == 2 ? "SD" : q == 3 ? "LD" : ""; }
inline int qualityIndex(const std::string& key) { return key == "HD" ? 1 : key == "SD" ? 2 : 3; }

inline char upperFirst(const std::string& number) {
  return number.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(number[0])));
}

inline void toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}
inline void toastText(const std::string& text) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text);
}

inline void onMain(std::function<void()> work) { dispatch_async(dispatch_get_main_queue(), std::move(work)); }
inline void onGlobal(std::function<void()> work) { dispatch_async(dispatch_get_global_queue(0, 0), std::move(work)); }

// The device stops or starts posting its turns (asked until it reports the new state), so the page does not
// turn under an alert.
inline void orientationNotificationsOff() {
  auto& device = UIDevice::currentDevice();
  for (int i = 0; i < 16 && device.isGeneratingDeviceOrientationNotifications(); ++i)
    device.endGeneratingDeviceOrientationNotifications();
}
inline void orientationNotificationsOn() {
  auto& device = UIDevice::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) device.beginGeneratingDeviceOrientationNotifications();
}

// The notched phones keep room at the bottom and the sides; the small phones and tablets get no banner.
inline bool notchedScreen() {
  const CGSize p = UIScreen::mainScreen().currentMode().size;
  return (p.width == 1125 && p.height == 2436) || (p.width == 828 && p.height == 1792) ||
         (p.width == 1242 && p.height == 2688);
}
inline bool screenMode(double w, double h) {
  const CGSize p = UIScreen::mainScreen().currentMode().size;
  return p.width == w && p.height == h;
}
inline bool isPad() { return UIDevice::currentDevice().model().find("iPad") != std::string::npos; }
// The shorter side of the main screen's bounds.
inline double shortSide() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}

}  // namespace live
