// What every cat-eye screen and bar shares: the settings store, texts and colours, the screen checks the layouts
// use, tolerant readers of reply values, the parameter cache of a cat-eye and its talk mode.
//
// Threads: the cache and the readers may be used from any thread; the rest belongs to the main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "app/uikit/QLKRGBHelper.h"

class DeviceInfoModel;
class NSUserDefaults;
class UIColor;

namespace cateye {

NSUserDefaults& defaults();
// The English (current language's) text of a key.
std::string text(const std::string& key);
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
// The shorter side of the screen and a design unit of it (n / 720 of the shorter side).
double shortSide();
double unit(double n);
// The screen's pixel mode is w x h.
bool screenIs(double w, double h);
// A 640 x 960 screen or an iPad: the layouts use their smaller margins there.
bool smallScreen();
// The notched phones (1125 x 2436, 1242 x 2688, 828 x 1792): the bars keep 88 points for the home area.
bool notchedScreen();
// A toast of the key's text on the key window (any thread).
void toast(const std::string& key);
void onMain(std::function<void()> work);

// Reply values as the devices send them: numbers, texts of numbers or booleans; anything else reads as 0 / "".
long intOf(const Json::Value& v);
std::string textOf(const Json::Value& v);
bool boolOf(const Json::Value& v);
// A value of the dictionary, or null when `dict` is not one.
const Json::Value& member(const Json::Value& dict, const char* key);
// The leading decimal integer of a text (0 when there is none).
long leadingInt(const std::string& text);

// The parameter cache of a cat-eye, kept under local channel 1 whatever channel shows it.
std::string cacheKey(const std::string& number);
// The cached dictionary, or null when there is none.
Json::Value cachedParams(const std::string& number);
void storeParams(const std::string& number, const Json::Value& params);
void removeParams(const std::string& number);
// Writes one entry into the cached dictionary (made when missing) and returns the whole dictionary.
Json::Value updateParam(const std::string& number, const std::string& key, const Json::Value& value);

// The talk mode of a cat-eye: 1 hold to talk, 2 tap to open and close, any other value both. Connect-library
// devices read "nChatMode" (0 when the cache or the entry is missing); classic ones "chatMode" (0 when the
// entry is missing, 1 when there is no cache at all).
long talkMode(const std::string& number, const std::string& constyle);
long talkMode(const std::shared_ptr<DeviceInfoModel>& record);
// The device record's connection style reads as the integer 1 (a device of the device connect library).
bool connectLibrary(const std::string& constyle);

}  // namespace cateye
