/*
 * One table of named text fields drives both directions here: the base class's key-value filling
 * on the way in and dictionary() on the way out.
 */
#include "app/alarm/HVADAlarmModel.h"

std::shared_ptr<HVADAlarmModel> HVADAlarmModel::fromDictionary(const Json::Value& dictionary) {
  auto m = std::make_shared<HVADAlarmModel>();
  // Null or any other non-object leaves all fields empty; the caller still gets a model, never a
  // null pointer.
  if (dictionary.isObject()) m->setValuesForKeysWithDictionary(dictionary);
  return m;
}

const HVFieldTable& HVADAlarmModel::fields() const {
  // Built once and shared by all instances, so entries hold member pointers and need an object
  // passed in, as dictionary() does with *this.
  static const HVFieldTable table = [] {
    HVFieldTable t;
    using M = HVADAlarmModel;
    // A new text member has to be listed here too, or dictionary() leaves it out.
    for (auto [name, member] :
         std::initializer_list<std::pair<const char*, std::string M::*>>{{"title", &M::title},
                                                                         {"title_noti", &M::title_noti},
                                                                         {"content", &M::content},
                                                                         {"content_noti", &M::content_noti},
                                                                         {"btn", &M::btn},
                                                                         {"url", &M::url},
                                                                         {"time", &M::time},
                                                                         {"type", &M::type},
                                                                         {"login", &M::login}})
      t[name] = textField<M>(member);
    return t;
  }();
  return table;
}

Json::Value HVADAlarmModel::dictionary() const {
  Json::Value d(Json::objectValue);
  for (const auto& [name, field] : fields()) d[name] = field.get(*this);
  return d;
}
