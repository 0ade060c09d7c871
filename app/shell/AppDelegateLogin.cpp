// AppDelegate: the splash hand-over, automatic login and its result, logout, logged in elsewhere, the user
// information and the verification-code countdown.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/ShellInternal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/screen.h"

using namespace shell;

namespace {
Json::Value userProperty() {
  Json::Value p;
  p["UserName"] = defaults().stringForKey("user");
  return p;
}
}  // namespace

void AppDelegate::logininWithOutView() {
  needAutoLogin = true;
  loginWithChangeNet = true;
  if (alreadyPop) return;
  alreadyPop = true;
  auto& d = defaults();
  if (SHOWADViewInApp) {
    if (windowForAD) windowForAD->setHidden(true);
    windowForAD.reset();
    SHOWADViewInApp = false;
    if (window) window->makeKeyAndVisible();
    return;
  }
  if (!d.boolForKey("UserLoginStatus")) {
    gotoLoginView();
    return;
  }
  if (!ui_->gestureLockOn()) {
    autoLogin();
    gotoMainViewController();
    ui_->setShowADType(1);
    if (isLaunchedByNotification) mainAfter(alive_, 1, [this] { gotoAdvertViewController(); });
    return;
  }
  showUnlockPage();
}

void AppDelegate::showUnlockPage() {
  // A correct gesture posts "root" (or installs the main screen itself) and "autoLogin".
  NSNotificationCenter::defaultCenter().addObserver(shared_from_this(), &AppDelegate::root, "root");
  Json::Value params;
  params["caseMode"] = 1;
  params["isFormer"] = true;
  ui_->setGestureLockOn(true);
  setRoot(screen("GestureViewController", params));
}

void AppDelegate::gotoLoginView() { setRoot(DEMONavigationController::withRoot(screen("HVLoginViewController"))); }

void AppDelegate::autoLogin() {
  if (onApWifi()) return;
  account_->setAccLoginDelegate(shared_from_this());
  loginInApp = true;
  account_->setQLKAccountSaveDelegate(shared_from_this());
  accountLogin();
  ui_->track("AutoLogin", userProperty());
}

void AppDelegate::loginCallBackWithStatus(int status) {
  // The whole result runs on the main queue, in the order of its steps, so that the flags it tests are only
  // ever touched on the main thread.
  mainAsync(alive_, [this, status] {
    if (!DoLogin) return;
    DoLogin = false;
    auto& d = defaults();
    if (status != 0) {
      if (loginInApp && status == 9) {
        ui_->toast(NSLocalizedString("pwd_wrong_backToLogin"));
        mainAfter(alive_, 2, [this] { quit(); });
      } else {
        postName("showErrorTip");
      }
      return;
    }
    getUserInfo();
    getStartADUrl();
    getBoolShowBannerAd();
    if (d.boolForKey("logDebug")) ui_->toast(NSLocalizedString("登录成功"));
    if (!launchOptionsUserInfoUrl.empty())
      mainAfter(alive_, 1, [this] {
        ui_->dismissHUD();
        gotoAdvertViewController();
      });
    replayHeldPush();
    postName("hiddenErrorTip");
    ui_->track("AutoLoginSuccess", userProperty());
  });
}

void AppDelegate::replayHeldPush() {
  if (!needRegetCatRing) return;
  auto& d = defaults();
  if (d.boolForKey("logDebug")) ui_->toast("登录后" + pushDict.toStyledString());
  if (pushDict.isObject() && !pushDict.empty()) {
    const Json::Value held = pushDict;
    pushDict = Json::Value();
    const long type = safe::integer<long>(held, "atype").value_or(0);
    const long age =
        static_cast<long>(std::strtod(intervalSinceNow(safe::text(held, "atime").value_or("")).c_str(), nullptr));
    if (type == 14 && age <= 44) {
      routeRing(held, &AppDelegate::QLKAlarmSmartCallBack, settings_.ringRouteDelay, true, false);
    } else if (type == 20 && age <= 59) {
      ui_->setShowADType(1);
      ringOffCheck(held, RingOffForm::Replay, false);
    } else if (startsWith(std::to_string(type), "31") && age <= 29) {
      routeRing(held, &AppDelegate::QLKBellAlarmCallBack, settings_.ringRouteDelay, true, false);
    } else if (d.boolForKey("logDebug")) {
      ui_->toast(NSLocalizedString("直接进入"));
    }
  }
  needRegetCatRing = false;
}

void AppDelegate::quit() {
  if (account_->BizAccExit() != 0) {
    ui_->toast(NSLocalizedString("cancelFaild"));
    return;
  }
  auto& d = defaults();
  ui_->deviceManagerReset();
  d.setBool(false, "UserLoginStatus");
  d.setObject(d.stringForKey("user"), "loginUser");
  sync();
  postName("clear");
  auto nav = std::make_shared<UINavigationController>();
  nav->setViewControllers({screen("HVLoginViewController")}, false);
  setRoot(nav);
  postName("setUser");
}

void AppDelegate::loginOnOtherDevice() {
  if (tv::RunLoop::main().isMainThread()) {
    doElseLogin();
    return;
  }
  // The network thread waits until the alert is up, but never for ever.
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto flag = std::make_shared<bool>(false);
  mainAsync(alive_, [this, done, flag] {
    doElseLogin();
    std::lock_guard<std::mutex> lock(done->first);
    *flag = true;
    done->second.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->first);
  done->second.wait_for(lock, std::chrono::seconds(5), [&] { return *flag; });
}

void AppDelegate::doElseLogin() {
  account_->BizAccExit();
  postName("QLAlertViewHideNotification");
  postName("endEditting");
  auto& device = UIDevice::currentDevice();
  if (device.isGeneratingDeviceOrientationNotifications()) device.endGeneratingDeviceOrientationNotifications();
  ShellAlert a;
  a.tag = 105;
  a.title = NSLocalizedString("Login_otherSpace");
  a.message = "15" + NSLocalizedString(" ");
  a.cancelTitle = NSLocalizedString("Login_out");
  a.otherTitle = NSLocalizedString("savelogin");
  a.logoutMode = true;
  a.countdownSeconds = 15;
  logoutAlert = a;
  ui_->showAlert(a);
}

void AppDelegate::reloginUser(bool relogin) {
  auto& d = defaults();
  auto& device = UIDevice::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) device.beginGeneratingDeviceOrientationNotifications();
  if (loginTip) loginTip->removeFromSuperview();
  if (!settings_.storefrontClientId.empty() && !settings_.storefrontClientSecret.empty()) {
    // As the token call: HTTPS, the secret in the body only.
    const std::string url = "https://" + settings_.ownPageHost + "/tavrin/logout";
    Json::Value params;
    params["client_id"] = settings_.storefrontClientId;
    params["client_secret"] = settings_.storefrontClientSecret;
    params["open_user_id"] =
        HVDatabaseHelper::sqliteEngine().queryRecords("userId", d.stringForKey("user")).value_or("");
    HVAFNetWorkingHelp::sharedAFNetWorking().postFormWithUrl(
        url, url, params, [](const Json::Value&) {}, [](const HVNetError&) {});
  }
  ui_->storefrontLogout();
  if (relogin) {
    account_->setAccLoginDelegate(shared_from_this());
    account_->setQLKAccountSaveDelegate(shared_from_this());
    // DoLogin stays as it is: the result of this login belongs to the login screen.
    const int r = account_->BizAccOnline(d.stringForKey("user"), storedPassword(), d.stringForKey("UserToken"));
    ui_->track("AutoLogin", userProperty());
    loginInApp = true;
    if (r == 0) getUserInfo();
    return;
  }
  d.setBool(true, "closePlayBackCurrent");
  sync();
  postName("backWindow");
  postName("closePlayBack");
  postName("backToRootView");
  UIApplication::sharedApplication().statusBarHidden = false;
  postName("closePlayBackDownload");
  if (d.boolForKey("HVSmart")) postName("closeSmart");
  setPlayStatus();
  quit();
  ui_->homeDealloc();
  d.setBool(false, "ShowAlarm");
}

void AppDelegate::getUserInfo() {
  Json::Value params;
  params["sid"] = AccountSessionStore::userSession();
  const std::string path = "/accountManage/accountrequireInfo.do";
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("accountService", path), path, params,
      [weak](const Json::Value& data) {
        auto self = weak.lock();
        if (!self || !data.isObject()) return;
        auto& d = defaults();
        const std::string user = d.stringForKey("user");
        auto& db = HVDatabaseHelper::sqliteEngine();
        for (const char* key : {"mail", "nickName", "phone", "push", "userId"}) {
          const Json::Value& v = data[key];
          if (v.isNull()) continue;
          std::string text = safe::text(v).value_or("");
          if (std::string(key) == "push") text.assign(1, safe::integer<long>(v).value_or(0) == 0 ? '1' : '0');
          db.setUserInfo(user, key, text);
          if (std::string(key) == "userId") {
            d.setObject(text, "userId");
            d.synchronize();
          }
        }
        self->setPath();
        self->setSetting();
        NSNotificationCenter::defaultCenter().postNotificationName("reloadData");
      },
      [](const HVNetError&) {});
}

void AppDelegate::loadVerificationCodeTimerWithSeconds(const std::string& seconds, const std::string& userName,
                                                       bool isRegister) {
  verificationCodeSeconds = static_cast<int>(std::strtol(seconds.c_str(), nullptr, 10));
  releaseVerificationCodeTimer();
  const std::string key =
      std::string(isRegister ? "verificationCode_seconds_register" : "verificationCode_seconds_findPassword") + "_" +
      userName;
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  verificationCodeTimer =
      NSTimer::scheduledTimerWithTimeInterval(1, true, [weak, key](const std::shared_ptr<NSTimer>& timer) {
        auto self = weak.lock();
        if (!self) {
          timer->invalidate();
          return;
        }
        --self->verificationCodeSeconds;
        defaults().setObject(std::to_string(self->verificationCodeSeconds), key);
        defaults().synchronize();
        if (self->verificationCodeSeconds <= 0) self->releaseVerificationCodeTimer();
      });
  verificationCodeTimer->setFireDate(NSDate::distantPast());
}

void AppDelegate::releaseVerificationCodeTimer() {
  if (!verificationCodeTimer) return;
  verificationCodeTimer->setFireDate(NSDate::distantFuture());
  verificationCodeTimer->invalidate();
  verificationCodeTimer.reset();
}
