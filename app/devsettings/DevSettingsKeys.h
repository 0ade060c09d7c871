// User-settings keys and notification names of the device settings pages, spelled as the rest of the
// application spells them.
#pragma once

#include <string>

#include "app/devices/DevSettingsUi.h"

namespace devsettings {

inline constexpr const char* kHVSetting = "HVSetting";
inline constexpr const char* kDelGusterBack = "DelGusterBack";
inline constexpr const char* kIsDirect = "isDirect";
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kGuid = "guid";
inline constexpr const char* kNeedBack = "needBack";
inline constexpr const char* kIPCTurnOperation = "IPCTurnOperation";
inline constexpr const char* kShowUpdateTipSetting = "showUpdateTipSetting";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kApDeviceDic = "ApDeviceDic";
inline constexpr const char* kDirectPwd = "DirectPwd";
inline constexpr const char* kReloadMyDeviceList = "reloadMyDeviceList";
inline constexpr const char* kDeviceModifyPath = "/deviceManage/deviceModify.do";

inline std::string secondDeviceInfoKey(const std::string& number) { return "SecondDeviceInfo_" + number; }

}  // namespace devsettings
