// Registers the device settings pages with the shell's UI port by class name.
#pragma once

#include <json/value.h>

#include <memory>

class ShellUiPortImpl;
class DeviceInfoModel;

void registerDevSettingsScreens(ShellUiPortImpl& ui);

// The device record a page is opened for: the device list's own record of "deviceGuid" (so that what a page
// writes into it is seen by the list), else one made from the "deviceModel" dictionary; nil when neither is
// given.
std::shared_ptr<DeviceInfoModel> devSettingsRecord(const Json::Value& params);
