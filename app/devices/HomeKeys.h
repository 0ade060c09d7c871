// The user-settings keys and notification names the home screen, its pop-up and the device manager share,
// spelled as the other screens and the shell spell them.
#pragma once

#include <string>

namespace home {

// The account's session id (sent as `sid`), kept in the secure store by the account session client.
std::string sessionId();

// User settings.
inline constexpr const char* kSelectGroup = "selectGroup";
inline constexpr const char* kListSize = "DEMOHOME_controll_deviceList_bigOrSmall";
inline constexpr const char* kSearchLanDict = "kSearchLanDict";
inline constexpr const char* kApDeviceDic = "ApDeviceDic";
inline constexpr const char* kApWifiDeviceDic = "ApWifiDeviceDic";
inline constexpr const char* kUser = "user";
inline constexpr const char* kThirdService = "ThirdService";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kLogDebug = "logDebug";
inline constexpr const char* kPermission = "permission";
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kIsDirect = "isDirect";
// Secure-store service of the device logins the device service has not confirmed yet (by device number).
inline constexpr const char* kPendingDeviceModify = "pendingDeviceModify";
inline constexpr const char* kGuid = "guid";
inline constexpr const char* kCreatHVVideo = "CreatHVVideo";
inline constexpr const char* kRefreshToLink = "refreshToLink";
inline constexpr const char* kShowSetHelp = "showSetHelp";
inline constexpr const char* kIsRefresh = "isRefresh";
inline constexpr const char* kIsDemoHomeController = "isDemoHomeController";
inline constexpr const char* kGotoSettingFromLanch = "gotoSettingFromLanch";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kIsInChina = "isInChina";
inline constexpr const char* kUserLoginStatus = "UserLoginStatus";
inline constexpr const char* kStreamId = "streamId";
inline constexpr const char* kPellix = "pellix";
inline constexpr const char* kUpdateDeviceVersion = "updateDeviceVersion";
inline constexpr const char* kSaveBackView = "SAVEBACKVIEW";
inline constexpr const char* kIsAPLink = "isAPLink";
inline constexpr const char* kShowAlarm = "ShowAlarm";
inline constexpr const char* kHVLand = "HVLand";
inline constexpr const char* kNeedBack = "needBack";
// "DeviceParamInfo-%d-%@" with local channel 1.
inline constexpr const char* kDeviceParamInfoPrefix = "DeviceParamInfo-1-";
inline constexpr const char* kShowUpdateTipAlarmSettingPrefix = "showUpdateTipAlarmSetting-";

// Notifications.
inline constexpr const char* kReloadMyDeviceList = "reloadMyDeviceList";
inline constexpr const char* kRefreshDeviceList = "refreshDeviceList";
inline constexpr const char* kRefreshTableView = "refreshTableView";
inline constexpr const char* kRefreshNum = "refreshNum";
inline constexpr const char* kClear = "clear";
inline constexpr const char* kGetUrl = "getUrl";
inline constexpr const char* kCatCallback = "catcallback";
inline constexpr const char* kHiddenNoNet = "hiddenNoNet";
inline constexpr const char* kShowNoNet = "showNoNet";
inline constexpr const char* kShowErrorTip = "showErrorTip";
inline constexpr const char* kHiddenErrorTip = "hiddenErrorTip";

// The device broadcast listener's ports, and the cat-eye's answer to a wake-up.
inline constexpr int kBroadcastLocalPort = 9700;
inline constexpr int kBroadcastDevicePort = 9108;
inline constexpr int kCatWakeUpType = 140;
// The LAN searches run at once and then this often.
inline constexpr double kLanSearchSeconds = 180;

}  // namespace home
