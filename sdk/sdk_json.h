// Reading values of device and library JSON texts: a member as an integer whatever JSON type the peer
// used (missing or unreadable members read as 0), and upper-casing of device numbers.
#pragma once

#include <json/json.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

inline int qlkIntOf(const Json::Value& d, const char* key) {
  if (!d.isObject()) return 0;
  const Json::Value& v = d[key];
  if (v.isInt64()) return int(v.asInt64());
  if (v.isUInt64()) return int(uint32_t(v.asUInt64()));
  if (v.isDouble()) {
    // Out of range (or not a number) reads as 0: converting it would be undefined.
    const double x = v.asDouble();
    return x > -2147483649.0 && x < 2147483648.0 ? int(x) : 0;
  }
  if (v.isString()) return std::atoi(v.asCString());
  if (v.isBool()) return v.asBool() ? 1 : 0;
  return 0;
}

inline std::string qlkTextOf(const Json::Value& d, const char* key) {
  if (!d.isObject()) return {};
  const Json::Value& v = d[key];
  return v.isString() ? v.asString() : std::string();
}

inline std::string qlkUpper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
