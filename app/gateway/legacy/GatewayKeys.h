// User-settings keys, notification names and web paths of the older gateway family's pages, spelled as the rest
// of the application spells them.
#pragma once

#include <string>

namespace gwlegacy {

// User settings.
inline constexpr const char* kThirdService = "ThirdService";
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kShowAlarm = "ShowAlarm";
inline constexpr const char* kDelGusterBack = "DelGusterBack";
inline constexpr const char* kSelectGroup = "selectGroup";
inline constexpr const char* kNotHiddenBackView = "NotHiddenBackView";
inline constexpr const char* kIsShowOpenLockTip = "isShowOpenLockTip";
inline constexpr const char* kLanguages = "languages";
// A sub-device's serial number and uid, under its IEEE address text.
inline std::string deviceInfoKey(const std::string& ieeeText) { return "DeviceInfo" + ieeeText; }

// Notifications.
inline constexpr const char* kRefreshTableView = "refreshTableView";
inline constexpr const char* kReloadMyDeviceList = "reloadMyDeviceList";
inline constexpr const char* kBackToRootView = "backToRootView";
inline constexpr const char* kBackWindow = "backWindow";

// The third web service.
inline constexpr const char* kGateWayBindPath = "/gateWay/gateWayBind";
inline constexpr const char* kDeviceBindPath = "/gateWay/deviceBind";
inline constexpr const char* kBinderDevicePath = "/gateWay/binderDevice";
inline constexpr const char* kReleaseBindPath = "/gateWay/releaseBind";
inline constexpr const char* kLcBindPath = "/gateWay/lcBind";
inline constexpr const char* kLcReleasePath = "/gateWay/lcRelease";
inline constexpr const char* kGetLockTimePath = "/gateWay/GetLockTime";
inline constexpr const char* kModifyLockSwitchPath = "/gateWay/modifyLockSwitch";
inline constexpr const char* kModifyLockTimePath = "/gateWay/modifyLockTime";
inline constexpr const char* kDeviceModifyPath = "/gateWay/deviceModify.do";

// Kind texts the gateway client gives sub-devices.
inline constexpr const char* kDoorLock = "门锁";
inline constexpr const char* kDoorContact = "门磁";

}  // namespace gwlegacy
