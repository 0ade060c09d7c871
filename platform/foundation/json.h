// NSJSONSerialization: JSON text to and from Json::Value, with the phone's rules: the top level must be a
// dictionary or an array unless fragments are allowed, the text must be complete JSON with nothing after
// it, and output is UTF-8 without escaping non-ASCII characters.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum NSJSONReadingOptions : unsigned long {
  NSJSONReadingMutableContainers = 1 << 0,  // no meaning here: values are always mutable
  NSJSONReadingMutableLeaves = 1 << 1,
  NSJSONReadingAllowFragments = 1 << 2,
};
enum NSJSONWritingOptions : unsigned long {
  NSJSONWritingPrettyPrinted = 1 << 0,
  NSJSONWritingSortedKeys = 1 << 1,  // keys are always sorted here
};

class NSJSONSerialization {
 public:
  // The longest text read; a longer one is refused as no JSON (a caller that knows its text is smaller bounds it
  // before).
  static constexpr size_t kMaxJSONBytes = 16 << 20;
  // JSONObjectWithData:options:error: — nothing (nil) for text that is not valid JSON, nested more than 100 deep or
  // longer than kMaxJSONBytes; `error` tells why. Never throws.
  static std::optional<Json::Value> JSONObjectWithData(const std::vector<uint8_t>& data, unsigned long options = 0,
                                                       std::string* error = nullptr);
  static std::optional<Json::Value> JSONObjectWithData(const std::string& text, unsigned long options = 0,
                                                       std::string* error = nullptr);
  // dataWithJSONObject:options:error: — nothing when the object is not a dictionary or an array, or holds a
  // number that JSON cannot carry (NaN, infinity).
  static std::optional<std::vector<uint8_t>> dataWithJSONObject(const Json::Value& object, unsigned long options = 0,
                                                                std::string* error = nullptr);
  // The same as text.
  static std::optional<std::string> stringWithJSONObject(const Json::Value& object, unsigned long options = 0,
                                                         std::string* error = nullptr);
  // isValidJSONObject:
  static bool isValidJSONObject(const Json::Value& object);
};
