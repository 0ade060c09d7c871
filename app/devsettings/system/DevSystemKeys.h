// User-settings keys and notification names of the time, firmware and login pages.
#pragma once

namespace devsystem {

// The list position chosen in a time-zone list, and the notification that tells the time pages.
inline constexpr const char* kZone = "zone";
inline constexpr const char* kChangeZone = "changeZone";
inline constexpr const char* kHiddenTipView = "hiddenTipView";
inline constexpr const char* kNeedBackDirect = "needBackDirect";
inline constexpr const char* kNeedConnect = "needConnect";
inline constexpr const char* kConnectType = "connectType";
inline constexpr const char* kRefreshToLink = "refreshToLink";
inline constexpr const char* kRefreshTableView = "refreshTableView";
inline constexpr const char* kEndEditting = "endEditting";
inline constexpr const char* kOtherService = "otherService";
inline constexpr const char* kVersionPath = "/deviceManage/deviceVersionInfo.do";
inline constexpr const char* kUpdatePath = "/otherManage/getDeviceUpdate.do";
inline constexpr const char* kNicknamePath = "/deviceManage/deviceModifyNickname.do";

// How long a busy indicator waits for a device that never answers.
inline constexpr double kBusyLimitSeconds = 11;

}  // namespace devsystem
