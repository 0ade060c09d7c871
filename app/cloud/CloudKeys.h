// User settings, notification names and service paths of the cloud-storage screens, spelled as the rest of the
// application reads them.
#pragma once

namespace cloud {

// Settings the shell owns (read here).
inline constexpr const char* kUser = "user";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kAccountService = "accountService";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kAlarmService = "alarmService";
inline constexpr const char* kOtherService = "otherService";
inline constexpr const char* kThirdService = "ThirdService";
inline constexpr const char* kCsPlay = "csPlay";
inline constexpr const char* kMall = "mall";
inline constexpr const char* kAdIdRewardVideo = "ad_id_reward_video";

// Settings these screens write.
inline constexpr const char* kShowAlarm = "ShowAlarm";
inline constexpr const char* kBoolShowBannerAd = "BoolShowBannerAd";
inline constexpr const char* kShowUpdateTipPrefix = "showUpdateTipAlarmSetting-";
inline constexpr const char* kShowUpdateTipAlarmSetting = "showUpdateTipAlarmSetting";
inline constexpr const char* kDisconnectNoBack = "disconnectNoBack";
inline constexpr const char* kAllreadysShowMissionTip = "allreadysShowMissionTip";
inline constexpr const char* kShowCloudStorageSwich = "showCloudStorageSwich";
inline constexpr const char* kShowCloudStorageInfo = "showCloudStorageInfo";
inline constexpr const char* kIsHomeViewController = "isHomeViewController";
inline constexpr const char* kGuid = "guid";

// Notifications.
inline constexpr const char* kRefreshTableView = "refreshTableView";
inline constexpr const char* kReloadMyDeviceList = "reloadMyDeviceList";
inline constexpr const char* kBackToRootView = "backToRootView";

// Cloud-storage service paths.
inline constexpr const char* kSwitchPath = "/csManage/csManage/csSwitch.do";
inline constexpr const char* kSwitchStatusPath = "/csManage/csManage/csSwitchStatus.do";
inline constexpr const char* kDetailPath = "/csManage/csDetail.do";
inline constexpr const char* kBuyUrlPath = "/csManage/csBuyUrl.do";
inline constexpr const char* kVideoCardPath = "/csManage/csVideoCard.do";
inline constexpr const char* kVideoCardUsePath = "/csManage/csVideoCardUse.do";
inline constexpr const char* kVideoCardListPath = "/csManage/csVideoCardList.do";
inline constexpr const char* kDaysFreePath = "/csManage/csDaysFree.do";
inline constexpr const char* kMyOwnHttpsPath = "/csManage/csMyOwnHttps.do";
// The storefront gateway of the application server.
inline constexpr const char* kStoreLoginPath = "/youzan/login";
inline constexpr const char* kStoreLogoutPath = "/youzan/logout";

// Pages opened by class name.
inline constexpr const char* kWebPage = "HVWebViewController";
inline constexpr const char* kCenterPage = "HVCloudCenterViewController";
inline constexpr const char* kOfferPage = "HVCloudOpenViewController";
inline constexpr const char* kLivePage = "HVVideoViewController";

}  // namespace cloud
