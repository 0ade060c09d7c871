// The device record a page opened by class name works on, from the parameters it was opened with.
#pragma once

#include <json/value.h>

#include <memory>

class DeviceInfoModel;

// The device list's own record of "deviceGuid" (so that what a page writes into it is seen by the list), else
// one made from the "deviceModel" dictionary; nil when neither is given.
std::shared_ptr<DeviceInfoModel> devSettingsRecord(const Json::Value& params);
