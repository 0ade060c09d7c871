#include "app/devices/DeviceRecordParams.h"

#include "app/devices/HVDeviceManager.h"

std::shared_ptr<DeviceInfoModel> devSettingsRecord(const Json::Value& params) {
  if (!params.isObject()) return nullptr;
  std::string number = params["deviceGuid"].isString() ? params["deviceGuid"].asString() : "";
  const Json::Value& dict = params["deviceModel"];
  if (number.empty() && dict.isObject() && dict["deviceGuid"].isString()) number = dict["deviceGuid"].asString();
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number);
  if (it != devices.end() && it->second) return it->second;
  if (!dict.isObject()) return nullptr;
  auto record = std::make_shared<DeviceInfoModel>();
  record->setValuesForKeysWithDictionary(dict);
  return record;
}
