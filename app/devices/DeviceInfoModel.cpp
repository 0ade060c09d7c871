#include "app/devices/DeviceInfoModel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/foundation/safe_json.h"

namespace {

std::string toText(const Json::Value& v) {
  if (v.isString() || v.isBool() || v.isIntegral()) return safe::text(v).value_or("");
  if (v.isDouble()) {
    const double d = safe::number(v).value_or(0);
    const auto whole = safe::integer<int64_t>(v);
    if (whole && static_cast<double>(*whole) == d) return std::to_string(*whole);
    return std::to_string(d);
  }
  return "";
}

// Numbers, booleans and texts all give an integer; anything else leaves the field alone.
// A number beyond the field's range leaves it alone too.
template <class N = int64_t>
std::optional<N> toInt(const Json::Value& v) {
  return safe::integer<N>(v);
}

template <class T>
HVField optionalText(std::optional<std::string> T::*member) {
  return {[member](HVBaseModel& m, const Json::Value& v) {
            if (v.isNull() || v.isObject() || v.isArray()) return;
            static_cast<T&>(m).*member = toText(v);
          },
          [member](const HVBaseModel& m) {
            const auto& o = static_cast<const T&>(m).*member;
            return o ? Json::Value(*o) : Json::Value();
          }};
}

template <class T>
HVField text(std::string T::*member) {
  return {[member](HVBaseModel& m, const Json::Value& v) {
            if (v.isNull() || v.isObject() || v.isArray()) return;
            static_cast<T&>(m).*member = toText(v);
          },
          [member](const HVBaseModel& m) { return Json::Value(static_cast<const T&>(m).*member); }};
}

template <class T>
HVField flag(bool T::*member) {
  return {[member](HVBaseModel& m, const Json::Value& v) {
            if (v.isString()) {
              static_cast<T&>(m).*member = DeviceInfoModel::textIsTrue(safe::text(v).value_or(""));
            } else if (auto i = toInt(v)) {
              static_cast<T&>(m).*member = *i != 0;
            }
          },
          [member](const HVBaseModel& m) { return Json::Value(static_cast<const T&>(m).*member); }};
}

template <class T, class N>
HVField number(N T::*member) {
  return {[member](HVBaseModel& m, const Json::Value& v) {
            if (auto i = toInt<N>(v)) static_cast<T&>(m).*member = *i;
          },
          [member](const HVBaseModel& m) { return Json::Value(Json::Int64(static_cast<const T&>(m).*member)); }};
}

}  // namespace

const std::string& DeviceInfoModel::deviceUsername() {
  if (!deviceUsername_) deviceUsername_ = "";
  return *deviceUsername_;
}
const std::string& DeviceInfoModel::devicePassword() {
  if (!devicePassword_) devicePassword_ = "";
  return *devicePassword_;
}
const std::string& DeviceInfoModel::deviceName() {
  if (!deviceName_) deviceName_ = "";
  return *deviceName_;
}

std::string DeviceInfoModel::upperGuid() const {
  std::string u = deviceGuid;
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return u;
}

bool DeviceInfoModel::textIsTrue(const std::string& text) {
  if (text.empty()) return false;
  if (text == "YES" || text == "yes" || text == "true" || text == "TRUE" || text == "Y" || text == "y" || text == "T" ||
      text == "t")
    return true;
  return std::strtol(text.c_str(), nullptr, 10) != 0;
}

long DeviceInfoModel::textInt(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

bool DeviceInfoModel::isShared() const { return textInt(permission) == 1; }
bool DeviceInfoModel::isOnline() const { return textIsTrue(online); }
int DeviceInfoModel::constyleValue() const { return static_cast<int>(textInt(constyle)); }
bool DeviceInfoModel::hasCloudStorage() const { return textIsTrue(cloudStorage); }
bool DeviceInfoModel::hasSdcard() const { return textIsTrue(deviceSdcard); }

Json::Value DeviceInfoModel::dictionary() const {
  Json::Value out(Json::objectValue);
  for (const auto& [name, field] : fields()) {
    Json::Value v = field.get(*this);
    if (!v.isNull()) out[name] = v;
  }
  for (const char* k : {"deviceUsername", "devicePassword", "deviceName"})
    if (!safe::hasKey(out, k)) out[k] = "";
  return out;
}

const HVFieldTable& DeviceInfoModel::fields() const {
  using M = DeviceInfoModel;
  static const HVFieldTable table = [] {
    HVFieldTable t;
    t["deviceGuid"] = text(&M::deviceGuid);
    t["deviceType"] = text(&M::deviceType);
    t["deviceSdcard"] = text(&M::deviceSdcard);
    t["deviceVersion"] = text(&M::deviceVersion);
    t["deviceChannel"] = text(&M::deviceChannel);
    t["deviceAddTime"] = text(&M::deviceAddTime);
    t["permission"] = text(&M::permission);
    t["unreadAlarm"] = number(&M::unreadAlarm);
    t["online"] = text(&M::online);
    t["csSwitch"] = text(&M::csSwitch);
    t["cloudStorage"] = text(&M::cloudStorage);
    t["battery"] = text(&M::battery);
    t["dev_net"] = text(&M::dev_net);
    t["dev_netstr"] = text(&M::dev_netstr);
    t["constyle"] = text(&M::constyle);
    t["isDirect"] = flag(&M::isDirect);
    t["isNeedShowAp"] = flag(&M::isNeedShowAp);
    t["isCh"] = text(&M::isCh);
    t["alarmSwitch"] = optionalText(&M::alarmSwitch);
    t["all_switch"] = optionalText(&M::all_switch);
    t["timePoint"] = optionalText(&M::timePoint);
    t["groupId"] = text(&M::groupId);
    t["snid"] = optionalText(&M::snid);
    t["uid"] = optionalText(&M::uid);
    t["type"] = optionalText(&M::type);
    t["isFish"] = optionalText(&M::isFish);
    t["isAddMark"] = flag(&M::isAddMark);
    t["endpointId"] = number(&M::endpointId);
    t["IEEE_t"] = number(&M::IEEE_t);
    t["deviceUsername"] = optionalText(&M::deviceUsername_);
    t["devicePassword"] = optionalText(&M::devicePassword_);
    t["deviceName"] = optionalText(&M::deviceName_);
    return t;
  }();
  return table;
}
