// Reading the third service's replies for the gateway's pages: every value through a checked accessor, so a
// value of the wrong kind reads as absent and never ends the page.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>

namespace gateway {

// A text member ("" when absent or not a text; numbers are not texts here).
std::string textOf(const Json::Value& data, const char* key);
// A text member, absent when missing or not a text.
std::optional<std::string> optionalText(const Json::Value& data, const char* key);
// A member read as a flag: true, a non-zero number, or the texts "1", "true" and "YES".
bool flagOf(const Json::Value& data, const char* key);
// A member read as an integer: a number, or the leading decimal integer of a text; `fallback` otherwise.
long intOf(const Json::Value& data, const char* key, long fallback = 0);

}  // namespace gateway
