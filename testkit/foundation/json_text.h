// JSON as the fake services in the screen tests write and read it: compact text out, and any text in (a value
// that does not parse reads as null).
#pragma once

#include <json/value.h>
#include <json/writer.h>

#include <string>

#include "platform/foundation/safe_json.h"

namespace tk {

inline std::string compactJsonText(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

inline Json::Value parsedJsonText(const std::string& text) { return safe::parse(text).value_or(Json::Value()); }

}  // namespace tk
