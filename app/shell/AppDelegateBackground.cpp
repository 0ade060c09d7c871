// AppDelegate: background, foreground, termination, the screen in front, orientations, URLs handed in, the
// Wi-Fi log and the splash-advert windows.
#include <fstream>

#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/ShellInternal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/side_menu.h"

using namespace shell;

void AppDelegate::applicationDidEnterBackground(UIApplication&) {
  auto& d = defaults();
  // The system takes its app switcher picture after this method returns, so the cover has to be on
  // the window by then to hide the page.
  backgroundView = createSnapShotView();
  if (window) window->addSubview(backgroundView);
  account_->BizAccExit();
  if (onApWifi()) account_->TriggerReconnect();
  hiddenTipView();
  hiddenAlarmTip();
  d.setBool(true, "showAD");
  // Seconds since 1970; showADView compares them with the time of return.
  d.setDouble(NSDate().timeIntervalSince1970(), "BackgroundDate");
  // Going to the background ends the "launched by notification" state, so gotoAdvertViewController
  // does not open that notification's page afterwards.
  isLaunchedByNotification = false;
  launchOptionsUserInfoUrl.clear();
  sdk_->disconnectAll();
  if (!d.boolForKey("NotHiddenBackView")) ui_->disappearBackView();
  beginTask();
  // Drops the stored state of each listed bell. The key is spelled "bellLineStaus_", and code that
  // reads or writes the state must use the same spelling.
  for (const auto& b : d.arrayForKey("bellGuidArray"))
    d.removeObjectForKey("bellLineStaus_" + safe::text(b).value_or(""));
  if (window && splashView) {
    // A splash that is still held goes above the cover added earlier. It is added only if it is
    // not on this window yet, and brought to the front in either case.
    if (splashView->superview() != window) window->addSubview(splashView);
    window->bringSubviewToFront(splashView);
  }
}

std::shared_ptr<UIView> AppDelegate::createSnapShotView() {
  const CGRect bounds = UIScreen::mainScreen().bounds();
  auto cover = std::make_shared<UIView>(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
  cover->setBackgroundColor(UIColor::blackColor());
  // The picture is always laid out upright, with the shorter side as its width, and then centred.
  // On an 812 x 375 landscape screen it measures 375 x 812 around the point 406, 187.5, and the
  // black cover fills the rest.
  const double w = std::min(bounds.size.width, bounds.size.height);
  const double h = std::max(bounds.size.width, bounds.size.height);
  auto image = std::make_shared<UIImageView>(CGRectMake(0, 0, w, h));
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  snapshotImageName = snapshotImageFor(UIDevice::currentDevice().model(), px.width, px.height);
  // Without a picture for this screen the cover stays plain black, which still hides the page.
  if (!snapshotImageName.empty()) image->setImage(UIImage::imageNamed(snapshotImageName));
  image->setCenter(CGPointMake(bounds.size.width / 2, bounds.size.height / 2));
  cover->addSubview(image);
  return cover;
}

// Picks the launch picture by exact portrait pixel size. The iPad test comes first and needs no
// size; 1125 x 2001 shares the picture of 1242 x 2208, and a size not listed, such as 828 x 1792,
// gives an empty name.
std::string AppDelegate::snapshotImageFor(const std::string& model, double w, double h, bool hasMode) {
  if (model.find("iPad") != std::string::npos) return "Default_640x960";
  if (!hasMode) return "";
  auto is = [&](double a, double b) { return w == a && h == b; };
  if (is(640, 960)) return "Default_640x960";
  if (is(640, 1136)) return "Default_640x1136";
  if (is(750, 1334)) return "Default_750x1334";
  if (is(1125, 2001) || is(1242, 2208)) return "Default_1242x2208";
  if (is(1125, 2436)) return "Default_1125x2436";
  return "";
}

void AppDelegate::beginTask() {
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  // The handler runs only if the system's background time runs out before endBack is called. It
  // stops the home page's work and releases the SDK while the process can still do so.
  backIden = UIApplication::sharedApplication().beginBackgroundTaskWithExpirationHandler([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto& d = defaults();
    if (d.boolForKey("UserLoginStatus")) {
      self->ui_->homeStopTimer();
      self->ui_->homeStopBCBroadcast();
    }
    self->sdk_->ReleaseNimbrelSdk();
    d.removeObjectForKey("kSearchLanDict");
    d.synchronize();
    self->ui_->disappearBackView();
    // Tells applicationWillEnterForeground that the SDK was released and has to be set up again.
    self->freeSDK = true;
    // The system ends an app whose expiration handler returns without ending its task, so this
    // call must stay on the path.
    self->endBack();
  });
}

void AppDelegate::endBack() {
  UIApplication::sharedApplication().endBackgroundTask(backIden);
  // The identifier is cleared so that a finished task is not ended a second time: after an expiry,
  // the return to the foreground calls endBack again.
  backIden = UIBackgroundTaskInvalid;
}

void AppDelegate::applicationWillEnterForeground(UIApplication&) {
  auto& d = defaults();
  // Ended first, so that the expiration handler cannot release the SDK while the app is coming
  // back.
  endBack();
  if (backgroundView) {
    backgroundView->removeFromSuperview();
    backgroundView.reset();
  }
  const Json::Value ap = d.dictionaryForKey("ApDeviceDic");
  // The advert is left out while "ApDeviceDic" holds an entry. The argument true applies the limit
  // of 60 seconds in the background.
  if (!ap.isObject() || ap.empty()) showADView(true);
  sync();
  hiddenTipView();
  hiddenAlarmTip();
  const bool loggedIn = d.boolForKey("UserLoginStatus");
  if (loggedIn && needAutoLogin) {
    if (!onApWifi()) {
      // The delegates are set before the login starts, so that its result finds its receivers. On
      // a device's own Wi-Fi the login is skipped, but the device list below is still refreshed.
      account_->setQLKAccountSaveDelegate(shared_from_this());
      DoLogin = true;
      account_->setAccLoginDelegate(shared_from_this());
      accountLogin();
    }
    ui_->deviceManagerRefreshInfo(true);
  }
  // Needed only when the background time ran out. A shorter stay leaves the SDK and the home
  // page's timers running, and they are not started again.
  if (freeSDK) {
    reInitNBRSDK();
    if (loggedIn) {
      ui_->homeStartLanSearchDeviceTimer();
      ui_->homeStartBCBroadcast();
    }
  }
  postName("isBackground");
  // The splash is only taken off the window. The member keeps it, so applicationDidEnterBackground
  // can put it back.
  if (window && splashView && splashView->superview() == window) splashView->removeFromSuperview();
}

void AppDelegate::applicationDidBecomeActive(UIApplication&) {
  auto& d = defaults();
  // iOS hands in a URL before it makes the app active, and handleURL clears this flag. If it is
  // still set here, the user came back without a link, and the purchase is reported as cancelled.
  if (!d.boolForKey("needManagerAlipay")) return;
  d.setBool(false, "needManagerAlipay");
  postName("CloudStorageBuyERROR");
  ui_->toast(NSLocalizedString("cloud_buy_user_cancel"));
}

void AppDelegate::applicationWillTerminate(UIApplication&) {
  sdk_->deinitCore();
  if (reachability) reachability->stopNotifier();
  account_->BizAccTerm();
  // The account facade lives for the process and holds its delegates strongly: its hold on this delegate (and
  // through it the window and every page still shown) is given up here, or the application would outlive `main`'s
  // end of the process's long-lived parts (a web page's engine cannot end while its view is alive).
  account_->setDelegate(nullptr);
  account_->setAccInitdelegate(nullptr);
  account_->setAccLoginDelegate(nullptr);
  account_->setPushDelegate(nullptr);
  account_->setQLKAccountSaveDelegate(nullptr);
  // The same condition as in the expiration handler: the home page's timer and broadcast are
  // stopped only for a logged-in user.
  if (defaults().boolForKey("UserLoginStatus")) {
    ui_->homeStopTimer();
    ui_->homeStopBCBroadcast();
  }
  sdk_->disconnectAll();
  sdk_->ReleaseNimbrelSdk();
  sync();
}

std::shared_ptr<UIViewController> AppDelegate::getCurrentViewController() {
  auto& app = UIApplication::sharedApplication();
  auto win = app.keyWindow();
  // An advert window from showAdvertWindow is the key window at alert level. The search then takes
  // the first normal window that has content; if there is none, the key window is used after all.
  if (win && win->windowLevel != UIWindowLevelNormal) {
    for (const auto& w : app.windows())
      if (w->windowLevel == UIWindowLevelNormal && !w->subviews().empty()) {
        win = w;
        break;
      }
  }
  if (!win || win->subviews().empty()) return nullptr;
  // The next responder of a controller's own view is that controller, so the bottom view of the
  // window leads to the screen. If it belongs to no controller, the window's root is used.
  std::shared_ptr<UIViewController> vc =
      std::dynamic_pointer_cast<UIViewController>(win->subviews().front()->nextResponder());
  if (!vc) vc = win->rootViewController();
  // The main screen: the visible screen of the selected tab's navigation.
  if (auto menu = std::dynamic_pointer_cast<SideMenuViewController>(vc)) {
    if (auto tab = std::dynamic_pointer_cast<UITabBarController>(menu->contentViewController())) {
      auto nav = std::dynamic_pointer_cast<UINavigationController>(tab->selectedViewController());
      // The result is null when the selected tab has no navigation controller, as it is above for
      // a window without content, so callers must expect null.
      return nav ? nav->visibleViewController() : nullptr;
    }
    return vc;
  }
  if (auto nav = std::dynamic_pointer_cast<UINavigationController>(vc)) return nav->visibleViewController();
  if (auto tab = std::dynamic_pointer_cast<UITabBarController>(vc)) return tab->selectedViewController();
  return vc;
}

unsigned AppDelegate::applicationSupportedInterfaceOrientationsForWindow(UIApplication&,
                                                                         const std::shared_ptr<UIWindow>&) {
  const std::string name = shellScreenName(getCurrentViewController());
  // The numbers are UIKit orientation masks: 2 is portrait, 4 upside down, 8 landscape right and
  // 16 landscape left. This player is therefore fixed to one landscape side, the video screens
  // below get 30, the sum of all four, and other screens stay in portrait.
  if (name == "AVPlayerMedieViewController") return 8;
  for (const char* s :
       {"HVVideoViewController", "HVIPCPlayBackViewController", "HVPlayBackViewController", "HVAlarmVideoController",
        "QLKHLSPlayerViewController", "HVDoorbellViewController", "HVBellPushAlarmViewController"})
    if (name == s) return 30;
  return 2;
}

bool AppDelegate::applicationOpenURLOptions(UIApplication&, const std::string& url, const Json::Value&) {
  // The two URL entry points differ only in whether handleURL may show its toast; both report the
  // URL as handled whatever it contains.
  handleURL(url, true);
  return true;
}

bool AppDelegate::applicationOpenURLSourceApplication(const std::string& url) {
  handleURL(url, false);
  return true;
}

void AppDelegate::handleURL(const std::string& url, bool toast) {
  auto& d = defaults();
  // Cleared for every URL, even one ignored below, so that applicationDidBecomeActive does not
  // report a cancelled purchase as well.
  d.setBool(false, "needManagerAlipay");
  const size_t scheme = url.find("://");
  std::string host;
  if (scheme != std::string::npos) {
    host = url.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#:"));
  }
  // Payment results go to the payment SDK, which this build does not carry; they change nothing here.
  if (host == "safepay") return;
  const std::string prefix = settings_.deviceLinkHost + "://";
  if (!startsWith(url, prefix)) return;
  if (toast) ui_->toast("用户中途取消");
  // A link counts only for a logged-in user. Otherwise a number left by an earlier link is dropped
  // too, so it cannot take effect after a later login.
  if (!d.boolForKey("UserLoginStatus")) {
    jumpCloudNbrNumber.reset();
    return;
  }
  std::string number = url.substr(prefix.size());
  // The letters are raised before the check, so a link in small letters is accepted. The cast to
  // unsigned char is needed because std::toupper is undefined for negative values.
  for (char& c : number) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!isDeviceNumber(number)) {
    // A link names a device only by a well-formed device number.
    jumpCloudNbrNumber.reset();
    return;
  }
  jumpCloudNbrNumber = number;
}

void AppDelegate::writefile(const std::string& text) {
  const std::string path = tv::sandbox::documents() + "/wifiConnectTime.text";
  if (!NSFileManager::defaultManager().fileExistsAtPath(path)) {
    // The temporary stream closes at the end of this statement, so the heading is in the file
    // before it is opened again for appending.
    std::ofstream(path, std::ios::binary) << "wifiConnectTime";
  }
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  // Append mode keeps the earlier entries; each call adds a line with the time and then the text.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << "\n" << f.stringFromDate(NSDate()) << "\n" << text;
}

// --- Splash advert windows -------------------------------------------------------------------------------------

void AppDelegate::openAdvertWindow() {
  Json::Value params;
  params["loginOperation"] = false;
  params["needCheckNet"] = true;
  showAdvertWindow(params);
}

void AppDelegate::showAdvertWindow(const Json::Value& params) {
  auto w = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
  w->windowLevel = UIWindowLevelAlert;
  w->setRootViewController(screen("HVDefaultViewController", params));
  // The member keeps the window alive; held only by the local pointer, it could vanish when this
  // method returns.
  windowForAD = w;
  SHOWADViewInApp = true;
  alreadyPop = false;
  w->makeKeyAndVisible();
}

void AppDelegate::showADView(bool limited) {
  auto& d = defaults();
  if (limited) {
    const Json::Value since = d.objectForKey("BackgroundDate");
    // After 45 seconds in the background no advert is shown; after 75 the limit lets it through.
    // If no numeric time is stored, the limit does not apply.
    if (since.isNumeric() && NSDate().timeIntervalSince1970() - safe::number(since).value_or(0) < 60) return;
  }
  if (d.stringForKey("languages") != "zh-Hans") return;
  Json::Value params;
  params["loginOperation"] = false;
  params["needCheckNet"] = false;
  showAdvertWindow(params);
}

void AppDelegate::gotoAdvertViewController() {
  if (!isLaunchedByNotification) return;
  // The page needs the main screen to be installed as the root. Until then the call does nothing
  // and leaves the notification's address in place for a later one.
  if (!sideMenuViewController || !window || window->rootViewController() != sideMenuViewController) return;
  Json::Value params;
  params["indexUrl"] = launchOptionsUserInfoUrl;
  params["link"] = launchOptionsUserInfoUrl;
  auto page = screen("HVWebViewController", params);
  page->hidesBottomBarWhenPushed = true;
  pushOnSelectedTab(page, true);
}

void AppDelegate::pushOnSelectedTab(const std::shared_ptr<UIViewController>& vc, bool animated) {
  auto root = window ? window->rootViewController() : nullptr;
  std::shared_ptr<UITabBarController> tab = std::dynamic_pointer_cast<UITabBarController>(root);
  std::shared_ptr<UINavigationController> nav;
  if (auto menu = std::dynamic_pointer_cast<SideMenuViewController>(root)) {
    // An open side menu is closed first, so that it does not cover the pushed page.
    menu->hideMenuViewController();
    tab = std::dynamic_pointer_cast<UITabBarController>(menu->contentViewController());
    // The group pages stand in for the tabs as the menu's content: the screen goes on their stack, so that it
    // leaves back to the page it came over instead of replacing the whole main screen.
    if (!tab) nav = std::dynamic_pointer_cast<UINavigationController>(menu->contentViewController());
  }
  if (tab) nav = std::dynamic_pointer_cast<UINavigationController>(tab->selectedViewController());
  // Reached with no stack found so far, for example when the window's root is itself a navigation
  // controller.
  if (!nav) nav = std::dynamic_pointer_cast<UINavigationController>(root);
  // Must be set before the push, since UIKit reads it while pushing.
  vc->hidesBottomBarWhenPushed = true;
  if (auto demo = std::dynamic_pointer_cast<DEMONavigationController>(nav)) {
    demo->pushViewController(vc, animated);
    return;
  }
  if (nav) {
    nav->pushViewController(vc, animated);
    return;
  }
  // No navigation to push on (the main screen is not installed): the screen becomes the root.
  auto fresh = std::make_shared<UINavigationController>();
  fresh->setViewControllers({vc}, false);
  setRoot(fresh);
}
