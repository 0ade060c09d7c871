/*
 * Turns loosely typed device values and stored settings into plain numbers, texts and flags, next
 * to small screen, toast and main-queue helpers. The parameters of a cat-eye are one JSON object
 * per device number in the user defaults; reads, writes and removals build the same key, and
 * writes and removals synchronize at once. The talk mode joins both halves: it loads that object
 * and reads one entry through the tolerant readers.
 */
#include "app/video/cateye/CatEyeCommon.h"

#include <algorithm>
#include <cstdlib>

#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/screen.h"

namespace cateye {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::string text(const std::string& key) { return NSLocalizedString(key); }

double shortSide() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}

// Scales a length with the screen: on a shorter side of 375 points, unit(96) is 375 * 96 / 720 =
// 50.
double unit(double n) { return shortSide() * n / 720; }

bool screenIs(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  // Both orders are compared, so the answer does not depend on the orientation of the mode.
  return (px.width == w && px.height == h) || (px.width == h && px.height == w);
}

bool smallScreen() { return screenIs(640, 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos; }

bool notchedScreen() { return screenIs(1125, 2436) || screenIs(1242, 2688) || screenIs(828, 1792); }

void toast(const std::string& key) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text(key)); }

void onMain(std::function<void()> work) { dispatch_async(dispatch_get_main_queue(), std::move(work)); }

long leadingInt(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Whole numbers beyond a long, and texts beyond it, read as no number (0), never as a cut or wrapped one.
long intOf(const Json::Value& v) {
  if (v.type() == Json::realValue) {
    const double d = safe::number(v).value_or(0);
    // Fractions are cut toward zero, so 3.7 reads as 3. Beyond two thousand million only whole
    // reals go on to the integer reader: 3e9 does, 3000000000.5 reads as 0.
    return d > 2e9 || d < -2e9 ? (v.isIntegral() ? safe::integer<long>(v).value_or(0) : 0) : long(d);
  }
  return safe::integer<long>(v).value_or(0);
}

std::string textOf(const Json::Value& v) { return safe::text(v).value_or(""); }

bool boolOf(const Json::Value& v) {
  if (v.isString()) {
    const std::string s = safe::text(v).value_or("");
    // Other texts fall through to the number reading below, so "1" is true and "0" is false.
    if (s == "YES" || s == "yes" || s == "true" || s == "TRUE") return true;
  }
  return intOf(v) != 0;
}

// The result refers into `dict` or to the shared null, so `dict` must outlive it; a temporary
// dictionary would leave it dangling.
const Json::Value& member(const Json::Value& dict, const char* key) {
  if (!dict.isObject()) return Json::Value::nullSingleton();
  const Json::Value* v = dict.find(key, key + std::char_traits<char>::length(key));
  return v ? *v : Json::Value::nullSingleton();
}

std::string cacheKey(const std::string& number) { return "DeviceParamInfo-1-" + number; }

Json::Value cachedParams(const std::string& number) {
  const Json::Value v = defaults().objectForKey(cacheKey(number));
  return v.isObject() ? v : Json::Value();
}

void storeParams(const std::string& number, const Json::Value& params) {
  defaults().setObject(params, cacheKey(number));
  defaults().synchronize();
}

void removeParams(const std::string& number) {
  defaults().removeObjectForKey(cacheKey(number));
  defaults().synchronize();
}

// Reads the whole object, changes one entry and stores it again, so the other entries survive.
Json::Value updateParam(const std::string& number, const std::string& key, const Json::Value& value) {
  Json::Value all = cachedParams(number);
  if (!all.isObject()) all = Json::Value(Json::objectValue);
  all[key] = value;
  storeParams(number, all);
  return all;
}

// Only the leading number counts: "1" and "1x" match, "10" and an empty text do not.
bool connectLibrary(const std::string& constyle) { return leadingInt(constyle) == 1; }

long talkMode(const std::string& number, const std::string& constyle) {
  const Json::Value cache = cachedParams(number);
  // A missing cache needs no check here, because member answers null for it and that reads as 0.
  if (connectLibrary(constyle)) return intOf(member(cache, "nChatMode"));
  if (cache.isObject()) return intOf(member(cache, "chatMode"));
  return 1;
}

long talkMode(const std::shared_ptr<DeviceInfoModel>& record) {
  if (!record) return 1;
  return talkMode(record->deviceGuid, record->constyle);
}

}  // namespace cateye
