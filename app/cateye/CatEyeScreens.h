// Registers the cat-eye screens with the shell's UI port by class name.
#pragma once

#include <json/value.h>

#include <memory>

class DeviceInfoModel;
class ShellUiPortImpl;

void registerCatEyeScreens(ShellUiPortImpl& ui);

namespace cateye {
// The device record an opener hands over: the device list's own record of that number when there is one
// (so changes show everywhere), else one made from the "deviceModel" dictionary; null without either.
std::shared_ptr<DeviceInfoModel> recordFromParams(const Json::Value& params);
int intParam(const Json::Value& params, const char* key, int fallback);
}  // namespace cateye
