// User settings, notification names and web paths of the stand-alone gateway's pages, spelled as the rest of the
// application spells them.
#pragma once

namespace gateway {

// User settings.
inline constexpr const char* kThirdService = "ThirdService";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kShowAlarm = "ShowAlarm";
inline constexpr const char* kDelGusterBack = "DelGusterBack";
inline constexpr const char* kNotHiddenBackView = "NotHiddenBackView";
inline constexpr const char* kSelectGroup = "selectGroup";
inline constexpr const char* kIsShowOpenLockTip = "isShowOpenLockTip";
inline constexpr const char* kHVNewWindSystem = "HVNewWindSystem";
// Whether the web services are reached over HTTPS; only an explicit NO lets a request that carries a
// device password go in the clear (the simulated world on loopback).
inline constexpr const char* kWebServiceHTTPS = "webServiceHTTPS";

// Notifications.
inline constexpr const char* kBackToRootView = "backToRootView";
inline constexpr const char* kBackWindow = "backWindow";
inline constexpr const char* kRefreshTableView = "refreshTableView";
inline constexpr const char* kReloadMyDeviceList = "reloadMyDeviceList";

// Web paths of the third service (gateway, lock and fresh-air) and the device service (firmware).
inline constexpr const char* kBinderDevicePath = "/gateWay/binderDevice";
inline constexpr const char* kReleaseBindPath = "/gateWay/releaseBind";
inline constexpr const char* kDeviceBindPath = "/gateWay/deviceBind";
inline constexpr const char* kLcBindPath = "/gateWay/lcBind";
inline constexpr const char* kLcReleasePath = "/gateWay/lcRelease";
inline constexpr const char* kGetLockTimePath = "/gateWay/GetLockTime";
inline constexpr const char* kModifyLockSwitchPath = "/gateWay/modifyLockSwitch";
inline constexpr const char* kModifyLockTimePath = "/gateWay/modifyLockTime";
inline constexpr const char* kNwControlPath = "/device/nwControl";
inline constexpr const char* kNwStatusPath = "/device/nwStatus";
inline constexpr const char* kGwUpdatePath = "/otherManage/getGwUpdate.do";

}  // namespace gateway
