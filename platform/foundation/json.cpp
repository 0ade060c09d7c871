/*
 * Turns JSON text into Json::Value and back, with failure coming back as an empty optional and,
 * when asked for, a message. Reading hands the text to safe::parse under a set of rules; writing
 * first checks the whole tree, then lets a stream writer print it. The byte-vector forms convert
 * and go through the text forms, so both share the same checks.
 */
#include "platform/foundation/json.h"

#include <json/writer.h>

#include <cmath>
#include <memory>

#include "platform/foundation/safe_json.h"

namespace {

// Walks the tree depth first and stops at the first number that is not finite: {"a": [1, NaN]}
// fails through the inner array. Strings, booleans, null and empty containers pass.
bool allFinite(const Json::Value& v) {
  if (v.isDouble()) return safe::number(v).has_value();  // nothing for NaN and infinities
  if (v.isArray() || v.isObject())
    for (const auto& child : v)
      if (!allFinite(child)) return false;
  return true;
}

}  // namespace

std::optional<Json::Value> NSJSONSerialization::JSONObjectWithData(const std::string& text, unsigned long options,
                                                                   std::string* error) {
  // The checked reader with the phone's rules: no comments, nothing after the value, a repeated key keeps its last
  // value, bytes that are no UTF-8 make the text no JSON.
  safe::ParseRules rules;
  rules.maxBytes = kMaxJSONBytes;
  rules.fragments = (options & NSJSONReadingAllowFragments) != 0;
  rules.refuseInvalidUtf8 = true;
  std::string why;
  auto v = safe::parse(text, rules, nullptr, &why);
  if (!v) {
    if (error) *error = why;
    return std::nullopt;
  }
  // Cleared on success, so a string reused from an earlier call does not keep its old message.
  if (error) error->clear();
  return v;
}

std::optional<Json::Value> NSJSONSerialization::JSONObjectWithData(const std::vector<uint8_t>& data,
                                                                   unsigned long options, std::string* error) {
  return JSONObjectWithData(std::string(data.begin(), data.end()), options, error);
}

bool NSJSONSerialization::isValidJSONObject(const Json::Value& object) {
  // The type test comes first, so a bare 5 is refused without a walk though it is finite.
  return (object.isObject() || object.isArray()) && allFinite(object);
}

std::optional<std::string> NSJSONSerialization::stringWithJSONObject(const Json::Value& object, unsigned long options,
                                                                     std::string* error) {
  if (!isValidJSONObject(object)) {
    if (error) *error = "the top level must be a dictionary or an array of finite values";
    return std::nullopt;
  }
  Json::StreamWriterBuilder b;
  b["indentation"] = (options & NSJSONWritingPrettyPrinted) ? "  " : "";
  b["emitUTF8"] = true;
  if (error) error->clear();
  return Json::writeString(b, object);
}

std::optional<std::vector<uint8_t>> NSJSONSerialization::dataWithJSONObject(const Json::Value& object,
                                                                            unsigned long options, std::string* error) {
  auto text = stringWithJSONObject(object, options, error);
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}
