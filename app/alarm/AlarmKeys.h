// User settings and notification names of the alarm pages, spelled as the rest of the application reads them.
#pragma once

namespace alarms {

// Settings.
inline constexpr const char* kAlarmService = "alarmService";  // host of the alarm web service
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kHVAlarm = "HVAlarm";  // the alarm list is in front
inline constexpr const char* kIsRefresh = "isRefresh";
inline constexpr const char* kAlarmDict = "alarmDict";
inline constexpr const char* kRefreshDeviceGuid = "refreshDeviceGuid";
inline constexpr const char* kReadAlarmModel = "readAlarmModel";
inline constexpr const char* kShowAlarmViewForRead = "showAlarmViewForRead";
inline constexpr const char* kLanguages = "languages";

// Notifications.
inline constexpr const char* kRefreshList = "refreshList";
inline constexpr const char* kPlayVideo = "playvideo";
inline constexpr const char* kSetUserInteractionEnabled = "setUserInteractionEnabled";
inline constexpr const char* kClosePlayBack = "closePlayBack";
inline constexpr const char* kCloseAlarmView = "closeAlarmView";

// Alert tags of the list.
inline constexpr long kInfoAlertTag = 100;
inline constexpr long kPromptTag = 101;
inline constexpr long kNoVideoTag = 102;

}  // namespace alarms
