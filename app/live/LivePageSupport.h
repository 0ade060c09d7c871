// Small helpers the live page's source files share: values read from device replies and settings, toasts,
// the main queue, and the device's orientation notifications.
#pragma once

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>

#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace live {

inline NSUserDefaults& prefs() { return NSUserDefaults::standardUserDefaults(); }

// A text of a reply value: strings as they are, numbers in decimal, anything else empty.
inline std::string textOf(const Json::Value& v) { return safe::text(v).value_or(""); }

// A whole number of a reply value: numbers, flags, and texts that begin with a number; `fallback` for anything
// else and for numbers beyond a long, so a hostile value reads as a missing one and never wraps.
inline long integerOf(const Json::Value& v, long fallback = 0) {
  if (v.isString()) {
    const std::string t = textOf(v);
    const size_t i = t.find_first_not_of(" \t\n\r\f\v");
    const size_t d = i != std::string::npos && (t[i] == '+' || t[i] == '-') ? i + 1 : i;
    if (d >= t.size() || !std::isdigit(static_cast<unsigned char>(t[d]))) return fallback;
  }
  return safe::integer<long>(v).value_or(fallback);
}

// A whole number of a text (as `integerOf` reads it).
inline long integerOfText(const std::string& s, long fallback = 0) { return integerOf(Json::Value(s), fallback); }

// Device numbers become file names (the thumbnail): letters, digits, '_' and '-' only.
inline bool isPlainDeviceNumber(const std::string& s) {
  return !s.empty() && s.size() <= 64 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// The same for values that must fit an int (styles, modes, types): anything beyond is `fallback`, not wrapped.
inline int smallIntegerOf(const Json::Value& v, int fallback = 0) {
  const long n = integerOf(v, fallback);
  return n >= INT32_MIN && n <= INT32_MAX ? int(n) : fallback;
}

// A flag as devices and settings give it: a boolean, or a number or text that is not 0 ("true" counts).
inline bool flagOf(const Json::Value& v) {
  if (v.isBool()) return safe::boolean(v).value_or(false);
  if (v.isString() && (textOf(v) == "true" || textOf(v) == "YES")) return true;
  return integerOf(v) != 0;
}

// A member of an object, or null for anything else.
inline const Json::Value& member(const Json::Value& object, const char* key) { return safe::objectForKey(object, key); }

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

// The page's alerts: each card is laid out for the window as it lies when shown, so the page does not turn
// under it until it hides (a turn left it cut at the window's edge).
inline void showUnturned(QLAlertView& alert) {
  alert.show();
  alert.holdOrientationWhileShown();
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
