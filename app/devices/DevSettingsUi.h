// Small helpers the settings pages of every device kind share: texts, toasts, reading device values and the
// devices' parameter cache.
#pragma once

#include <json/value.h>

#include <string>

namespace devsettings {

std::string L(const std::string& key);
void toast(const std::string& text);
void toastKey(const std::string& key);
// A value read as an integer the way the device texts carry it (number, numeric text, bool); `fallback` when
// it is missing or not a number.
long intValue(const Json::Value& v, long fallback);
bool boolValue(const Json::Value& v);
// A value as the device texts carry it: a text as it is, a whole number in decimal, true and false as "1" and "0";
// empty for anything else.
std::string textValue(const Json::Value& v);
// The member of an object, null for anything that is not one.
const Json::Value& member(const Json::Value& object, const char* key);
// The first element of an array member, null when there is none.
Json::Value firstOf(const Json::Value& object, const char* key);
// The parameter cache entry of a device: always channel 1, whatever channel a page works on.
inline std::string paramCacheKey(const std::string& number) { return "DeviceParamInfo-1-" + number; }
// The parameter cache of a device, an empty object when none is stored.
Json::Value cachedParams(const std::string& number);
void storeParams(const std::string& number, const Json::Value& params);

}  // namespace devsettings
