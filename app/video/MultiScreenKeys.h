// User-settings keys and notification names the tiles, the multi-screen manager and the video controls share
// with the home list and the live page, spelled as those screens spell them.
#pragma once

#include <string>

namespace multiscreen {

// Settings.
inline constexpr const char* kSearchLanDict = "kSearchLanDict";  // device number -> {"dvip", "dvport"}
inline constexpr const char* kShowDismiss = "SHOWDISMISS";
inline constexpr const char* kStartTime = "startTime";
inline constexpr const char* kLogDebug = "logDebug";
inline constexpr const char* kIsDirect = "isDirect";
inline constexpr const char* kHVLand = "HVLand";
inline constexpr const char* kPlayBackLand = "HVPlayBackLand";
inline constexpr const char* kThirdService = "ThirdService";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kYtSpeedFormat = "%s_ytSpeed";  // device number first
inline constexpr const char* kChangeStreamWithRecordVideo = "changeStreamWithRecordVideo";

// Notifications.
inline constexpr const char* kCatCallback = "catcallback";
inline constexpr const char* kSendCustermViewToBack = "sendCustermViewToBack";
inline constexpr const char* kBellPopOneViewController = "bellPopOneViewController";

// Where a device answers on its own access point: a setting the application passes down at start (the servers
// file's hotspot address and classic port), 10.10.0.1 and 9101 unless set. The other libraries' ports on the
// access point, and the cat-eye's LAN wake-up, are fixed.
inline constexpr const char* kAccessPointAddress = "10.10.0.1";
struct AccessPoint {
  std::string host = kAccessPointAddress;
  std::string classicPort = "9101";
};
AccessPoint accessPoint();
void setAccessPoint(const AccessPoint& where);
inline constexpr const char* kAccessPointRelayPort = "18320";
inline constexpr const char* kClassicDevicePort = "9101";
inline constexpr int kCatWakeUpPort = 9100;
inline constexpr int kCatWakeUpLength = 56;
inline constexpr unsigned char kCatWakeUpType = 140;

}  // namespace multiscreen
