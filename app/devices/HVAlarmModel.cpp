#include "app/devices/HVAlarmModel.h"

#include <cstdlib>

#include "platform/foundation/safe_json.h"

std::shared_ptr<HVAlarmModel> HVAlarmModel::fromDictionary(const Json::Value& dictionary) {
  auto m = std::make_shared<HVAlarmModel>();
  m->setValuesForKeysWithDictionary(dictionary);
  return m;
}

const HVFieldTable& HVAlarmModel::fields() const {
  static const HVFieldTable table = [] {
    HVFieldTable t;
    using M = HVAlarmModel;
    for (auto [name, member] : std::initializer_list<std::pair<const char*, std::string M::*>>{
             {"aguid", &M::aguid},
             {"amsg", &M::amsg},
             {"dguid", &M::dguid},
             {"apic", &M::apic},
             {"amt", &M::amt},
             {"avd", &M::avd},
             {"atype", &M::atype},
             {"dcn", &M::dcn},
             {"atss", &M::atss},
             {"dname", &M::dname},
             {"alarmPic", &M::alarmPic},
             {"other", &M::other},
             {"days", &M::days},
             {"dltime", &M::dltime},
             {"strcshost", &M::strcshost},
             {"strcsid", &M::strcsid},
             {"strcskey", &M::strcskey},
             {"strsspace", &M::strsspace},
             {"strsbucket", &M::strsbucket},
             {"cloudSavePicUrl", &M::cloudSavePicUrl},
             {"cloudSaveVideoUrl", &M::cloudSaveVideoUrl},
             {"strAlarmLocalVideoUrl", &M::strAlarmLocalVideoUrl},
             {"strAlarmLocalPicURL", &M::strAlarmLocalPicURL}})
      t[name] = textField<M>(member);
    // The read state is a number; a reply may send it as text.
    t["isread"] = {[](HVBaseModel& m, const Json::Value& v) {
                     auto& r = static_cast<M&>(m);
                     if (auto n = safe::integer<long>(v)) {
                       r.isread = *n;
                     } else if (v.isNumeric()) {
                       r.isread = 1;  // a number beyond a long: not 0, so read
                     }
                   },
                   [](const HVBaseModel& m) { return Json::Value(Json::Int64(static_cast<const M&>(m).isread)); }};
    return t;
  }();
  return table;
}

long HVAlarmModel::atypeValue() const {
  const char* s = atype.c_str();
  while (*s == ' ') ++s;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  return end == s ? 0 : v;
}

bool HVAlarmModel::isCloudAlarm() const {
  long a = atypeValue();
  return (a >= 100 && a <= 199) || (a >= 300 && a <= 399);
}

std::string HVAlarmModel::dateOf(const std::string& atss) {
  auto blank = atss.find(' ');
  return blank == std::string::npos ? atss : atss.substr(0, blank);
}

std::string HVAlarmModel::dateText() const { return dateOf(atss); }

std::string HVAlarmModel::clockText() const {
  auto blank = atss.find(' ');
  if (blank == std::string::npos) return "";
  auto rest = atss.substr(blank + 1);
  auto next = rest.find(' ');
  return next == std::string::npos ? rest : rest.substr(0, next);
}
