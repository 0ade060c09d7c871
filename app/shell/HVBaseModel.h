// HVBaseModel: base of the models filled from web-service reply dictionaries by key. Each model class
// lists its fields once in a table (name -> how to set and read it); keys without a field are skipped.
#pragma once
#include <json/value.h>

#include <functional>
#include <map>
#include <string>

#include "platform/foundation/safe_json.h"

class HVBaseModel;

struct HVField {
  std::function<void(HVBaseModel&, const Json::Value&)> set;
  std::function<Json::Value(const HVBaseModel&)> get;
};
using HVFieldTable = std::map<std::string, HVField>;

class HVBaseModel {
 public:
  virtual ~HVBaseModel() = default;
  // setValue:forKey: — a key the model does not declare goes to setValueForUndefinedKey.
  void setValue(const Json::Value& value, const std::string& key);
  Json::Value valueForKey(const std::string& key) const;
  // setValuesForKeysWithDictionary:
  void setValuesForKeysWithDictionary(const Json::Value& dictionary);
  virtual void setValueForUndefinedKey(const Json::Value&, const std::string&) {}
  virtual Json::Value valueForUndefinedKey(const std::string&) const { return Json::Value(); }

  // A text field: numbers and booleans from the reply become their text, null leaves the field as it is.
  template <class M>
  static HVField textField(std::string M::*member) {
    return {[member](HVBaseModel& m, const Json::Value& v) {
              if (v.isNull()) return;
              static_cast<M&>(m).*member = toText(v);
            },
            [member](const HVBaseModel& m) { return Json::Value(static_cast<const M&>(m).*member); }};
  }
  // A field that keeps the JSON value as it came.
  template <class M>
  static HVField valueField(Json::Value M::*member) {
    return {[member](HVBaseModel& m, const Json::Value& v) { static_cast<M&>(m).*member = v; },
            [member](const HVBaseModel& m) { return static_cast<const M&>(m).*member; }};
  }

 protected:
  // The fields of the concrete class; none here.
  virtual const HVFieldTable& fields() const;
  static std::string toText(const Json::Value& v);
};
