#include "app/devices/DeviceRecordParams.h"

#include "app/devices/HVDeviceManager.h"
#include "platform/foundation/safe_json.h"

std::shared_ptr<DeviceInfoModel> devSettingsRecord(const Json::Value& params) {
  if (!params.isObject()) return nullptr;
  auto textMember = [](const Json::Value& d, const char* key) {
    return safe::objectForKey(d, key).isString() ? safe::text(d, key).value_or("") : "";
  };
  std::string number = textMember(params, "deviceGuid");
  const Json::Value& dict = safe::objectForKey(params, "deviceModel");
  if (number.empty()) number = textMember(dict, "deviceGuid");
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number);
  if (it != devices.end() && it->second) return it->second;
  if (!dict.isObject()) return nullptr;
  auto record = std::make_shared<DeviceInfoModel>();
  record->setValuesForKeysWithDictionary(dict);
  return record;
}
