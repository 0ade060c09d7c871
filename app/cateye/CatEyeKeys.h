// User settings, notification names and web paths of the cat-eye screens, spelled as the rest of the
// application reads them.
#pragma once

namespace cateye {

// Settings.
inline constexpr const char* kHVSmart = "HVSmart";      // the ring screen is in front
inline constexpr const char* kHVSetting = "HVSetting";  // a device settings page is in front
inline constexpr const char* kShowAD = "showAD";        // the splash advertisement was shown
inline constexpr const char* kErrorCode = "errorCode";  // last classic connect result
inline constexpr const char* kStatus = "status";        // "0" after a classic connect failure
inline constexpr const char* kErrorInfo = "errorInfo";  // English text of that failure
inline constexpr const char* kLogDebug = "logDebug";    // debug toasts on
inline constexpr const char* kUserId = "userId";        // the album's user folder
inline constexpr const char* kUser = "user";            // the signed-in user's name
inline constexpr const char* kGuid = "guid";            // the device being operated
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kIsDoubleTalk = "isDoubleTalk";
inline constexpr const char* kIsLongPressedStartTalk = "isLongPressedStartTalk";
inline constexpr const char* kChangeStreamWithRecordVideo = "changeStreamWithRecordVideo";
inline constexpr const char* kDelGusterBack = "DelGusterBack";  // the back swipe is off
inline constexpr const char* kLinkShowAlert = "Setting_cat_sensor_alarm_link_show_alert";
inline constexpr const char* kNeedBack = "needBack";            // the device's screens must be left
inline constexpr const char* kRefreshToLink = "refreshToLink";  // the list reconnects after an upgrade

// Service hosts.
inline constexpr const char* kThirdService = "ThirdService";
inline constexpr const char* kAlarmService = "alarmService";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kOtherService = "otherService";

// Notifications.
inline constexpr const char* kCloseSmart = "closeSmart";
inline constexpr const char* kReloadMyDeviceList = "reloadMyDeviceList";

// Web paths.
inline constexpr const char* kReadMarkPath = "/alarmManage/alarmUpdateReadstatus.do";
inline constexpr const char* kBinderDevicePath = "/gateWay/binderDevice";
inline constexpr const char* kGcBinderPath = "/gateWay/gcBinder";
inline constexpr const char* kGcBindPath = "/gateWay/gcBind";
inline constexpr const char* kGcReleasePath = "/gateWay/gcRelease";
inline constexpr const char* kVersionInfoPath = "/deviceManage/deviceVersionInfo.do";
inline constexpr const char* kDeviceModifyPath = "/deviceManage/deviceModify.do";
inline constexpr const char* kDeviceUpdatePath = "/otherManage/getDeviceUpdate.do";

// The local channel the cat-eye pages key the parameter cache with, whatever channel shows the device.
inline constexpr int kCacheChannel = 1;

}  // namespace cateye
