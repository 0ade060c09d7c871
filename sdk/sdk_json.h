// Reading values of device and library JSON texts: a member as an integer whatever JSON type the peer
// used (missing or unreadable members read as 0), and upper-casing of device numbers.
#pragma once

#include <json/json.h>

#include <cctype>
#include <cstdlib>
#include <string>

inline int qlkIntOf(const Json::Value& d, const char* key) {
  if (!d.isObject()) return 0;
  const Json::Value& v = d[key];
  if (v.isIntegral()) return int(v.asInt64());
  if (v.isDouble()) return int(v.asDouble());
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
