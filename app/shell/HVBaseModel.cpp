/*
 * Moves values between reply dictionaries and model fields: each key is looked up in the table the
 * concrete class returns from fields(), and a key without an entry goes to the undefined-key
 * hooks.
 */
#include "app/shell/HVBaseModel.h"

#include <json/writer.h>

#include "platform/foundation/safe_json.h"

const HVFieldTable& HVBaseModel::fields() const {
  static const HVFieldTable none;
  return none;
}

std::string HVBaseModel::toText(const Json::Value& v) {
  // Doubles with a fraction, such as 0.5, go straight to the JSON writer; a value safe::text gives
  // no text for ends as JSON without line breaks or indentation.
  if (v.isDouble() && !v.isIntegral()) {
    Json::StreamWriterBuilder b;
    return Json::writeString(b, v);
  }
  if (auto text = safe::text(v)) return *text;
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

void HVBaseModel::setValue(const Json::Value& value, const std::string& key) {
  auto it = fields().find(key);
  if (it == fields().end()) {
    setValueForUndefinedKey(value, key);
    return;
  }
  it->second.set(*this, value);
}

Json::Value HVBaseModel::valueForKey(const std::string& key) const {
  auto it = fields().find(key);
  return it == fields().end() ? valueForUndefinedKey(key) : it->second.get(*this);
}

void HVBaseModel::setValuesForKeysWithDictionary(const Json::Value& dictionary) {
  if (!dictionary.isObject()) return;
  for (const auto& key : safe::keys(dictionary)) setValue(safe::objectForKey(dictionary, key), key);
}
