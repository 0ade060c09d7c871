// The servers settings file as each feature reads its own section of it: one JSON object, missing when the
// path is empty or names nothing (the built-in values stay), an error naming the file when it is there but is
// no JSON object (nothing is applied then).
#pragma once

#include <json/value.h>

#include <string>

namespace tv::uikit {

// True with `root` the file's object, or null when there is no file; false with `error` ("<path>: not a JSON
// object") when the file cannot be read as one.
bool readSettingsFile(const std::string& path, Json::Value& root, std::string& error);

}  // namespace tv::uikit
