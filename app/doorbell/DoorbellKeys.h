// User settings and notification names of the door-bell alarm screen, spelled as the rest of the application
// reads them.
#pragma once

namespace bell {

// Settings.
inline constexpr const char* kAlarmService = "alarmService";    // host of the alarm web service
inline constexpr const char* kDeviceService = "deviceService";  // host of the device web service
inline constexpr const char* kCsPlay = "csPlay";                // host of the cloud playback service
inline constexpr const char* kNetCon = "netCon";                // the phone has a network
inline constexpr const char* kHVSmart = "HVSmart";              // this screen is in front
inline constexpr const char* kDelGusterBack = "DelGusterBack";  // the back swipe is off
inline constexpr const char* kShowAlarm = "ShowAlarm";          // alarm pop-ups held back
inline constexpr const char* kBellDirection = "bellDirection";  // the screen is turned
inline constexpr const char* kBellAlarmDict = "BellalarmDict";  // the stored door-bell push
inline constexpr const char* kBellRefreshGuid = "BellrefreshDeviceGuid";
inline constexpr const char* kAlarmDict = "alarmDict";  // the stored push
inline constexpr const char* kRefreshGuid = "refreshDeviceGuid";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kUserId = "userId";

// Notifications.
inline constexpr const char* kRefreshList = "refreshList";
inline constexpr const char* kShowNoNet = "showNoNet";
inline constexpr const char* kHiddenNoNet = "hiddenNoNet";

// Folders.
inline constexpr const char* kPictureCache = "DoorBellCloudAlarmImage";
inline constexpr const char* kCloudVideoFolder = "NimbrelLifeVideo";
inline constexpr const char* kDownloadFolder = "PELLIX_Download_Photos";
inline constexpr const char* kShareFolder = "PELLIX_Share_Photos";

// Alert tags.
inline constexpr long kDeleteAlertTag = 1000;
inline constexpr long kBatteryAlertTag = 800;

// Clip states of the video view.
inline constexpr int kClipIdle = 4;
inline constexpr int kClipLoading = 1;
inline constexpr int kClipPlaying = 3;

}  // namespace bell
