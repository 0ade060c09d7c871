// What the facade's files share for device and library JSON texts: their values are read through
// platform/foundation/safe_json.h; device numbers are compared upper-cased.
#pragma once

#include <json/json.h>

#include <cctype>
#include <string>

#include "platform/foundation/safe_json.h"

inline std::string qlkUpper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
