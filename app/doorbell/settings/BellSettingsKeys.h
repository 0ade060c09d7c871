// User settings, notification names, web paths and operation codes of the door-bell settings pages, spelled as
// the rest of the application spells them.
#pragma once

#include <string>

namespace bellset {

// Settings.
inline constexpr const char* kBellIsConnect = "bellIsConnect";  // the root's connection to the bell is up
inline constexpr const char* kThirdService = "ThirdService";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kHVSetting = "HVSetting";
inline constexpr const char* kShowAlarm = "ShowAlarm";
inline constexpr const char* kDelGusterBack = "DelGusterBack";
inline constexpr const char* kLogDebug = "logDebug";
inline constexpr const char* kBellAlarmDict = "BellalarmDict";
inline constexpr const char* kBellRefreshGuid = "BellrefreshDeviceGuid";
inline constexpr const char* kAlarmDict = "alarmDict";
inline constexpr const char* kRefreshGuid = "refreshDeviceGuid";
inline constexpr const char* kBellBodyAlarm = "bellBodyAlarm";  // the first-use tip of the moving-person alarm
inline constexpr const char* kBellDoorKnock = "bellDoorKnock";  // the first-use tip of the knock notice
inline constexpr const char* kZone = "zone";                    // the row the time-zone list chose

// Notifications.
inline constexpr const char* kRefreshList = "refreshList";
inline constexpr const char* kChangeZone = "changeZone";
inline constexpr const char* kReloadMyDeviceList = "reloadMyDeviceList";

// Web paths.
inline constexpr const char* kConfigPath = "/ThirdService/doorbell/config4APP";
inline constexpr const char* kModifyConfigPath = "/doorbell/modifyConfig";
inline constexpr const char* kDeviceModifyPath = "/deviceManage/deviceModify.do";

// Device operations (the facade's numbered codes).
enum BellOperation : int {
  kReadAll = 1001,
  kBellLight = 1006,
  kScreenTime = 1007,
  kPirEnable = 1009,
  kRestart = 1012,
  kFactoryReset = 1013,
  kTimeZone = 1037,
  kTimeFormat = 1038,
  kClassicDisplayRead = 1040,
  kRingWithScreen = 1041,
  kLanguage = 1042,
  kReadAddress = 1043,
  kAccountChange = 1055,
  kWdr = 1067,
  kBellRing = 1084,
  kBellVolume = 1085,
  kDayNight = 1086,
  kLingerAlarm = 1087,
  kPirTime = 1088,
  kKnockNotice = 1089,
  kSmdEnable = 1090,
  kPirInterval = 1091,
  kRecTime = 1092,
  kTamperAlarm = 1093,
  kReadBattery = 1094,
  kReadQuality = 1095,
  kReadGateway = 1096,
  kReadResolution = 1097,
  kAutoUpdate = 1099,
  kPowerSaving = 1102,
};

// Door bells always keep their parameters under local channel 1.
inline std::string paramCacheKey(const std::string& number) { return "DeviceParamInfo-1-" + number; }
inline std::string bellDeviceInfoKey(const std::string& number) { return "bellDeviceInfo-" + number; }

}  // namespace bellset
