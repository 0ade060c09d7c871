/*
 * Gives the detection, alarm-sound and accessory pages one way to size themselves, show texts and
 * toasts, and read loosely typed JSON. The JSON readers build on one another: recordFromParams and
 * intParam fetch through member, which yields a null value instead of failing, and textOf or intOf
 * then turn that null into "" or 0. A page can thus be opened with missing or odd parameters
 * without a check at each step.
 */
#include "app/alarm/zones/ZonesCommon.h"

#include <algorithm>
#include <cstdlib>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVDeviceManager.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace zones {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

double S() {
  const CGRect b = UIScreen::mainScreen().bounds();
  // Taking the shorter side keeps every size the same in portrait and landscape.
  return std::min(b.size.width, b.size.height);
}

// On a screen 375 points wide, u(96) is 375 * 96 / 720 = 50 points.
double u(double k) { return S() * k / 720; }

bool notched() {
  const CGSize p = UIScreen::mainScreen().currentMode().size;
  auto is = [&](double w, double h) { return p.width == w && p.height == h; };
  return is(1125, 2436) || is(828, 1792) || is(1242, 2688);
}

double barsHeight() { return notched() ? 88 : 64; }

std::string text(const std::string& key) { return NSLocalizedString(key); }

std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIColor>& color) {
  UIGraphicsBeginImageContext(CGSizeMake(1, 1));
  CGContextRef c = UIGraphicsGetCurrentContext();
  // Without a context or a colour nothing is painted, but the begin and end calls below stay
  // paired.
  if (c && color) {
    CGContextSetFillColorWithColor(c, color);
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

void toast(const std::string& key) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text(key)); }

const Json::Value& member(const Json::Value& object, const char* key) {
  if (!object.isObject()) return Json::Value::nullSingleton();
  // The key is passed as a begin and end pointer; find neither inserts a missing key nor throws.
  const Json::Value* v = object.find(key, key + std::char_traits<char>::length(key));
  return v ? *v : Json::Value::nullSingleton();
}

long intOf(const Json::Value& v) { return safe::integer<int>(v).value_or(0); }

std::string textOf(const Json::Value& v) {
  if (v.isBool()) return "";
  // A fraction is shown as its whole part, as the device pages always showed it.
  if (v.type() == Json::realValue) {
    const auto whole = safe::integer<int>(v);
    // 3.7 becomes "3"; a number that does not fit an int becomes "".
    return whole ? std::to_string(*whole) : "";
  }
  return safe::text(v).value_or("");
}

std::shared_ptr<DeviceInfoModel> recordFromParams(const Json::Value& params) {
  if (!params.isObject()) return nullptr;
  const Json::Value& dict = member(params, "deviceModel");
  std::string number = textOf(member(params, "deviceGuid"));
  if (number.empty()) number = textOf(member(dict, "deviceGuid"));
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  // The manager's own record wins, so the page shares it with other holders; an empty entry falls
  // through to the dictionary.
  if (auto it = devices.find(number); it != devices.end() && it->second) return it->second;
  if (!dict.isObject()) return nullptr;
  auto record = std::make_shared<DeviceInfoModel>();
  record->setValuesForKeysWithDictionary(dict);
  return record;
}

int intParam(const Json::Value& params, const char* key, int fallback) {
  const Json::Value& v = member(params, key);
  // The fallback serves only an absent or null value; one that is present but unreadable gives 0.
  return v.isNull() ? fallback : static_cast<int>(intOf(v));
}

}  // namespace zones
