// User-settings keys and notification names of the live video screen, spelled as the other screens read them.
#pragma once

namespace live {
// Settings.
inline constexpr const char* kSwitchType = "switchType";
inline constexpr const char* kErrorCode = "errorCode";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kSucTime = "sucTime";
inline constexpr const char* kErrorInfo = "errorInfo";
inline constexpr const char* kSecondCurrentStream = "secondCurrentStream";
inline constexpr const char* kApDeviceDic = "ApDeviceDic";
inline constexpr const char* kJustUserInLandVC = "justUserInLandVC";
inline constexpr const char* kNeedBack = "needBack";
inline constexpr const char* kHVLand = "HVLand";
inline constexpr const char* kIsDirect = "isDirect";
inline constexpr const char* kRefreshToLink = "refreshToLink";
inline constexpr const char* kDisconnectNoBack = "disconnectNoBack";
inline constexpr const char* kNeedBackToSelf = "needBackToSelf";
inline constexpr const char* kLogDebug = "logDebug";
inline constexpr const char* kNeedBackDirect = "needBackDirect";
inline constexpr const char* kIsTalkSelected = "isTalkSelected";
inline constexpr const char* kCreatHVVideo = "CreatHVVideo";
inline constexpr const char* kShowHold = "showHold";
inline constexpr const char* kOpenAudio = "openAudio";
inline constexpr const char* kDelGusterBack = "DelGusterBack";
inline constexpr const char* kCurrentScale = "currentScale";
inline constexpr const char* kDirectDeviceGuid = "DirectDeviceGuid";
inline constexpr const char* kBoolShowBannerAd = "BoolShowBannerAd";
inline constexpr const char* kDeviceParamInfo = "DeviceParamInfo";
inline constexpr const char* kConStyleDeviceInfo = "conStyleDeviceInfo";
inline constexpr const char* kShowDismiss = "SHOWDISMISS";
// Notifications.
inline constexpr const char* kRefreshDeviceList = "refreshDeviceList";
inline constexpr const char* kBackToRootView = "backToRootView";
inline constexpr const char* kBackToRoot = "backToRoot";
inline constexpr const char* kCloseAlarmView = "closeAlarmView";
inline constexpr const char* kChangeTalkButtonStatus = "changeTalkButtonStatus";
}  // namespace live
