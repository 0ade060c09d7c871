// AppDelegate: the application's delegate, one per process. It brings the system up in a fixed order on the
// main thread, logs the stored account in and out, leaves and rejoins in the background, watches the
// network, routes remote pushes and account pushes to the call screens and alarm pop-ups, and installs the
// root screens.
//
// Threads: everything runs on the main thread except the account facade's callbacks (login result,
// logged-elsewhere, account push, connection events), which arrive on the session client's network thread
// and move their work to the main queue. The delegate's flags are therefore touched on the main thread only.
#pragma once

#include <json/json.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/ShellPorts.h"
#include "app/shell/ShellSettings.h"
#include "platform/foundation/date.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

class Reachability;
class NSURLSessionTask;

// Stand-in for a screen of the application that is not linked into this build (or a test's recording
// screen): it carries the class name and what the shell handed it.
class ShellNamedScreen : public UIViewController {
 public:
  ShellNamedScreen(std::string name, Json::Value params) : name(std::move(name)), params(std::move(params)) {}
  std::string name;
  Json::Value params;
};
// The page that shows live video under the shell's alarm pop-ups: told to stop its video when an alarm alert
// comes up over it and to continue once the alert is answered. Main thread only.
class AppDelegateVideoDelegate {
 public:
  virtual ~AppDelegateVideoDelegate() = default;
  virtual void appDelegateStopVideo() {}
  virtual void appDelegateContinueVideo() {}
};

// The class name of a screen: a named stand-in's name, else the class's own.
std::string shellScreenName(const std::shared_ptr<UIViewController>& vc);
// A screen of another feature by its class name, from the running application's UI port with its parameters
// and the values JSON cannot carry; a named stand-in when nothing registered the name or no application runs.
std::shared_ptr<UIViewController> shellScreen(const std::string& name, const Json::Value& params,
                                              const ShellUiPort::ScreenObjects& objects = {});

class AppDelegate : public UIApplicationDelegate,
                    public std::enable_shared_from_this<AppDelegate>,
                    public QLKAccountDelegate,
                    public QLKAccountInitDelegate,
                    public QLKAccountloginDelegate,
                    public QLKPushDelegate,
                    public QLKAccountSaveDelegate {
 public:
  AppDelegate(std::shared_ptr<ShellAccountPort> account, std::shared_ptr<ShellDeviceSdkPort> sdk,
              std::shared_ptr<ShellUiPort> ui, std::shared_ptr<ShellNetPort> net, ShellSettings settings = {});
  // With the real account facade and empty stand-ins for what is not linked.
  AppDelegate();
  ~AppDelegate() override;

  // The delegate of the running application (nil before the launch).
  static std::shared_ptr<AppDelegate> shared();
  // Makes `delegate` the shared one without a launch (screen tests that need the application's fields).
  static void setShared(const std::shared_ptr<AppDelegate>& delegate);

  // --- Platform lifecycle -------------------------------------------------------------------------------------
  bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const Json::Value& launchOptions) override;
  void applicationWillResignActive(UIApplication&) override {}
  void applicationDidEnterBackground(UIApplication& app) override;
  void applicationWillEnterForeground(UIApplication& app) override;
  void applicationDidBecomeActive(UIApplication& app) override;
  void applicationWillTerminate(UIApplication& app) override;
  bool applicationOpenURLOptions(UIApplication& app, const std::string& url, const Json::Value& options) override;
  // The older open-URL form (no toast).
  bool applicationOpenURLSourceApplication(const std::string& url);
  void applicationDidReceiveRemoteNotification(UIApplication& app, const Json::Value& userInfo) override;
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& app,
                                                                   const std::vector<uint8_t>& token) override;
  // Before system 13 the token arrives as its description text ("<aabbccdd ...>").
  void didRegisterWithDeviceTokenDescription(const std::string& description);
  unsigned applicationSupportedInterfaceOrientationsForWindow(UIApplication& app,
                                                              const std::shared_ptr<UIWindow>& window) override;
  // Background fetch answers at once with "new data" (0).
  void applicationPerformFetch(const std::function<void(long)>& completion) { completion(0); }

  // --- Start-up -----------------------------------------------------------------------------------------------
  void getPhoneLanguage();
  void firstLaunch();
  void initAccountSDK();
  void downLoadDNS();
  void initNimbrelSdk();
  void setNotice();
  void gotoRootVC();
  void gotoMainViewController();
  // The main screen's tab bar (the side menu's content), nil before the main screen is installed.
  std::shared_ptr<UITabBarController> mainTabBar() const;
  void root();
  void getUrl();
  void reLoadDNS();
  void setPath();
  void setSplaViewImage();
  // The cover picture for a screen mode (empty name: none) and whether it fills instead of fitting.
  struct Cover {
    std::string image;
    bool scaleToFill = false;
  };
  static Cover splashImageFor(double pixelWidth, double pixelHeight, bool hasMode = true);
  static std::string snapshotImageFor(const std::string& model, double pixelWidth, double pixelHeight,
                                      bool hasMode = true);
  // The 64-character push token text of a 32-byte device token; nullopt for any other size.
  static std::optional<std::string> tokenText(const std::vector<uint8_t>& token);

  // --- Login --------------------------------------------------------------------------------------------------
  void logininWithOutView();
  void gotoLoginView();
  void autoLogin();
  void loginCallBackWithStatus(int status) override;  // network thread
  void quit();
  void loginOnOtherDevice() override;  // network thread
  void doElseLogin();
  void reloginUser(bool relogin);
  void getUserInfo();
  void loadVerificationCodeTimerWithSeconds(const std::string& seconds, const std::string& userName, bool isRegister);
  void releaseVerificationCodeTimer();
  void accountInitSDKCallBack(int result) override;

  // --- Background ---------------------------------------------------------------------------------------------
  std::shared_ptr<UIView> createSnapShotView();
  void beginTask();
  void endBack();
  void reInitNBRSDK();
  std::shared_ptr<UIViewController> getCurrentViewController();
  void writefile(const std::string& text);

  // --- Pushes -------------------------------------------------------------------------------------------------
  void isGotoSmartVCWithDict(const Json::Value& payload, bool showAD);
  void setLaunchedByNotificationWithUserInfo(const Json::Value& payload);
  void serverPushCallBack(int type, const std::vector<uint8_t>& data) override;  // network thread
  void QLKAccountSaveStatus(int event) override;                                 // network thread
  void setPush();
  void resignNotificationTypes();
  void setSetting();
  void playSound();
  void QLKAlarmSmartCallBack(const Json::Value& dict);
  void QLKK7CallBack(const Json::Value& dict);
  void QLKBellAlarmCallBack(const Json::Value& dict);
  void doorPushBellAlarmCallBack(const Json::Value& dict);
  // The age of an alarm time as "%f" seconds (unparsable text: since 1970).
  static std::string intervalSinceNow(const std::string& atime);
  static int compareOneDay(const NSDate& one, const NSDate& another);
  static Json::Value callDict(const Json::Value& payload);
  void openAdvertWindow();
  // The splash advert again over the running application (limited: only 60 s after going to the background).
  void showADView(bool limited);
  // Opens the page a message push named, on the main screen.
  void gotoAdvertViewController();

  // --- Switches and adverts ----------------------------------------------------------------------------------
  void getAllSwitch();
  void applySwitchList(const Json::Value& data);
  void getADUrl();
  void getAdViewUrl();
  void getListADUrl();
  void getWeb();
  void getStartADUrl();
  void getBoolShowBannerAd();
  // Sorts advert entries by ascending integer `adNo`; equal numbers keep their order.
  static Json::Value reorderList(Json::Value list);
  void updateLocalImagesWithArray(const Json::Value& list);
  bool openHiSiConnect = false;
  // The start advert over the device list.
  void showStartAdView();
  void hiddenAdView(bool hidden);
  void closeStartAD();
  void clickStartAd();
  std::shared_ptr<UIView> StartAdView;
  bool showADAlert = false;

  // --- Alarm pop-ups ------------------------------------------------------------------------------------------
  // The page told to stop and continue its video around the alarm alerts; a page that goes is forgotten.
  void setAppDelegateVideoDelegate(std::weak_ptr<AppDelegateVideoDelegate> delegate) {
    videoDelegate_ = std::move(delegate);
  }
  std::shared_ptr<AppDelegateVideoDelegate> appDelegateVideoDelegate() const { return videoDelegate_.lock(); }
  void dealWithCurrentAlarm(const std::vector<uint8_t>& data, int type);  // any thread
  void showAlarmView(const Json::Value& record);
  void setPlayStatus();
  void showAlarmVideoViewAlertWithTime(const std::string& time, const std::string& path);
  void readAlarmView();
  void alertWithoutSd();
  void closeAlarmView();
  void openVideo(bool open);
  void QLKReadAlarm(bool read);
  // The tip view's video entry of a chat-app alarm (the flag is not used) and its advert entry (the index
  // is not used).
  void QLKReadWeChatAlarm(bool read);
  void QLKADAlarmCallBack(const Json::Value& advert, int index);
  void QLKAlarmAlarmCallBack(const Json::Value& record);
  // The read-alarm pop-up's picture panel: the picture, and a spinner over it while the picture loads.
  void creatAlarmVideoView();
  std::shared_ptr<UIView> alarmBgView;
  std::shared_ptr<UIImageView> alarmVideoView;
  std::shared_ptr<UIActivityIndicatorView> activity;

  // --- Reachability -------------------------------------------------------------------------------------------
  void startReachabilityMonitoring();
  // The monitor's reports, on the main thread (the monitor's own blocks hop here).
  void reachableReport(bool viaWiFi, bool viaWWAN);
  void unreachableReport();
  void reachabilityChanged(long status);  // NetworkStatus
  void clearHelpLocalCache();

  // --- Alert answers and shared overlays ----------------------------------------------------------------------
  void alertViewClickedButtonAtIndex(long tag, long index);
  // The database lost the key of the stored device passwords (any thread): the devices of the logged-in user
  // whose password is gone, gateways among them, are asked for it again, one password alert (tag 200) at a time.
  void devicePasswordsUnavailable();
  void showNextPasswordPrompt();
  // Main thread: the devices still to ask, the one shown first.
  std::vector<HVDatabaseHelper::UnreadablePassword> passwordPrompts;
  void initWaitView();
  void showWait();
  void hiddenWait();
  void creattipView();
  void hiddenTipView();
  void hiddenAlarmTip();
  void updateTip();
  void showVideoTip();
  void removeTipView();
  // What the pages under a call screen put on the window goes before the call screen comes (see the definition).
  void clearWindowForCall();
  bool callScreenInFront();
  std::shared_ptr<UIView> loadView;
  std::shared_ptr<UIView> tipView;
  std::shared_ptr<UIView> alarmTipView;
  // The logged-in-elsewhere notice (the account screens' tip view) while it is up.
  std::shared_ptr<UIView> loginTip;
  std::shared_ptr<UIImageView> PhotoTipView;
  std::string photoTipImageName;

  // --- State (main thread) ------------------------------------------------------------------------------------
  std::shared_ptr<UIImageView> splashView;
  std::shared_ptr<UIView> backgroundView;
  std::shared_ptr<UIViewController> sideMenuViewController;
  std::shared_ptr<UIWindow> windowForAD;
  std::vector<std::string> alarmGuidArray;
  bool freeSDK = false;
  bool getADStart = false;
  bool isChanged = false;
  std::string hostStr;
  bool needAutoLogin = false;
  bool loginWithChangeNet = false;
  bool loginInApp = false;
  bool DoLogin = false;
  bool needRegetCatRing = false;
  Json::Value pushDict;
  bool isLaunchedByNotification = false;
  std::string launchOptionsUserInfoUrl;
  bool SHOWADViewInApp = false;
  bool alreadyPop = false;
  std::optional<std::string> jumpCloudNbrNumber;
  bool webReachability = false;
  int currentNetStatus = 0;
  bool isPlay = false;
  // The alarm list in front: a pushed alarm joins a list only while it is this one.
  std::weak_ptr<UIViewController> xVc;
  std::string access_token;
  std::shared_ptr<NSTimer> verificationCodeTimer;
  int verificationCodeSeconds = 0;
  UIBackgroundTaskIdentifier backIden = UIBackgroundTaskInvalid;
  ShellAlert logoutAlert;
  ShellAlert alarmAlert;
  std::shared_ptr<Reachability> reachability;
  // The counters of the account re-initialisation by the change handler and by the access-point check.
  int changeInitCount = 0;
  int apInitCount = 0;

  // The names of the pictures the covers were given (a picture file may be missing).
  std::string splashImageName;
  std::string snapshotImageName;
  std::string alarmPictureName;

  ShellSettings& settings() { return settings_; }
  std::string wifiName() const { return net_->wifiName(); }
  ShellUiPort& ui() { return *ui_; }

 private:
  bool onApWifi() const;
  void initStorefront();
  // The advertising SDKs, started with their ids (an empty id leaves that SDK out).
  void startOutsideSdks();
  void handleURL(const std::string& url, bool toast);
  void showAdvertWindow(const Json::Value& params);
  std::string storedPassword() const;
  void accountLogin();
  // The ring-off check runs in three forms: a push while running, a launch push, a push held until login.
  enum class RingOffForm { Running, Launch, Replay };
  void routeRing(const Json::Value& payload, void (AppDelegate::*entry)(const Json::Value&), double delay,
                 bool setShowAD, bool showAD = false);
  void ringOffCheck(const Json::Value& payload, RingOffForm form, bool showAD);
  void handleServerPush(int type, const std::vector<uint8_t>& data);
  void openCallScreen(const std::string& screen, const Json::Value& params, bool storeGuid);
  void openRingScreen(const std::string& screen, const Json::Value& dict);
  void pushOnSelectedTab(const std::shared_ptr<UIViewController>& vc, bool animated);
  // The stored alarm `model`'s recording on the alarm video page over the selected tab, or a toast when `device`
  // (the record of `dguid`) has no card; `saveFirst` writes the settings before the push.
  void pushAlarmVideo(const Json::Value& model, const std::string& dguid, const Json::Value& device, bool saveFirst);
  std::shared_ptr<UIViewController> screen(const std::string& name, const Json::Value& params = Json::Value());
  void setRoot(const std::shared_ptr<UIViewController>& vc);
  void holdForGestureLock(const Json::Value& payload);
  void showUnlockPage();
  void replayHeldPush();
  void backgroundRelogin(bool testGestureLock);
  void accountReinit(int& counter);
  void postName(const std::string& name);
  void sync();

  std::shared_ptr<ShellAccountPort> account_;
  std::shared_ptr<ShellDeviceSdkPort> sdk_;
  std::shared_ptr<ShellUiPort> ui_;
  std::shared_ptr<ShellNetPort> net_;
  ShellSettings settings_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::weak_ptr<AppDelegateVideoDelegate> videoDelegate_;  // main thread
};
