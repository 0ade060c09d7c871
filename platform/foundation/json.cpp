#include "platform/foundation/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <memory>

#include "platform/foundation/safe_json.h"

namespace {

// The platform's reader takes no comments; this reader would skip them.
bool hasComment(const char* p, const char* end) {
  bool inString = false;
  for (; p < end; ++p) {
    if (inString) {
      if (*p == '\\')
        ++p;
      else if (*p == '"')
        inString = false;
    } else if (*p == '"') {
      inString = true;
    } else if (*p == '/') {
      return true;
    }
  }
  return false;
}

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
  Json::CharReaderBuilder b;
  Json::CharReaderBuilder::strictMode(&b.settings_);
  b["strictRoot"] = (options & NSJSONReadingAllowFragments) == 0;
  b["allowSpecialFloats"] = false;
  b["rejectDupKeys"] = false;  // a repeated key keeps its last value, as on the phone
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value v;
  std::string errors;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // A UTF-8 byte-order mark is accepted, as on the phone.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) begin += 3;
  if (hasComment(begin, end)) {
    if (error) *error = "comments are not JSON";
    return std::nullopt;
  }
  if (!reader->parse(begin, end, &v, &errors)) {
    if (error) *error = errors.empty() ? "not JSON" : errors;
    return std::nullopt;
  }
  if (error) error->clear();
  return v;
}

std::optional<Json::Value> NSJSONSerialization::JSONObjectWithData(const std::vector<uint8_t>& data,
                                                                   unsigned long options, std::string* error) {
  return JSONObjectWithData(std::string(data.begin(), data.end()), options, error);
}

bool NSJSONSerialization::isValidJSONObject(const Json::Value& object) {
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
