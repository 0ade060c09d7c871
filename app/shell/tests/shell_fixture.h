// Recording stand-ins for what the application delegate reaches (account facade, device SDK facade, screens
// and UI kit, network facts) and a fixture that launches the delegate on the virtual main loop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/tests/fresh_state.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/core/call_log.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/uikit_fixture.h"

namespace shelltest {

using tk::countOf;
using tk::has;
using tk::indexOf;
using tk::Log;

// Lets a test run the real AppDelegate while fakes behind its ports append the calls they get to
// one shared log. ShellTest owns that log and the four fakes, hands them to the delegate it makes,
// and adds posted notification names to the same log, so a test can check the order of calls
// across ports. Answers are steered by setting plain fields, such as onlineResult or typed, before
// the call that reads them. A test calls one of the launch helpers, which build the delegate,
// launch the application and run the loop until idle, and then reads the log or the recorded
// fields.
struct FakeAccount : ShellAccountPort {
  explicit FakeAccount(Log& log) : log(log) {}
  Log& log;
  int initResult = 0;
  int onlineResult = 0;
  int exitResult = 0;
  int status = 1;
  // Weak, so the fake does not keep the delegate alive; once the delegate is gone, lock() gives
  // null and no callback is made.
  std::weak_ptr<QLKAccountInitDelegate> initDelegate;
  void setAccInitdelegate(std::shared_ptr<QLKAccountInitDelegate> d) override {
    initDelegate = d;
    log.push_back("acc.setInit");
  }
  // This setter and the three below drop their argument, so the fake can answer only through the
  // init delegate.
  void setAccLoginDelegate(std::shared_ptr<QLKAccountloginDelegate>) override { log.push_back("acc.setLogin"); }
  void setDelegate(std::shared_ptr<QLKAccountDelegate>) override { log.push_back("acc.setDelegate"); }
  void setPushDelegate(std::shared_ptr<QLKPushDelegate>) override { log.push_back("acc.setPush"); }
  void setQLKAccountSaveDelegate(std::shared_ptr<QLKAccountSaveDelegate>) override { log.push_back("acc.setSave"); }
  void downLoadDNSConfig() override { log.push_back("acc.download"); }
  // The callback runs inside this call, so "acc.init <appid>" stands in the log before anything
  // the callback itself causes. initResult must be set before the launch, and with no init
  // delegate set the call only logs.
  void BizAccInitWithappid(int appid) override {
    log.push_back("acc.init " + std::to_string(appid));
    if (auto d = initDelegate.lock()) d->accountInitSDKCallBack(initResult);
  }
  // Arguments "alice", "pw" and "tok" give the entry "acc.online alice pw tok". An empty argument
  // still leaves its separating space, which an expected entry has to contain.
  int BizAccOnline(const std::string& u, const std::string& p, const std::string& t) override {
    log.push_back("acc.online " + u + " " + p + " " + t);
    return onlineResult;
  }
  int BizAccExit() override {
    log.push_back("acc.exit");
    return exitResult;
  }
  int BizAccTerm() override {
    log.push_back("acc.term");
    return 0;
  }
  int TriggerReconnect() override {
    log.push_back("acc.reconnect");
    return 0;
  }
  int loginStatus() const override { return status; }
  // Later loginStatus() calls return this value. A test that assigns status directly gets the same
  // answer without a log entry.
  void setLoginStatus(int s) override {
    status = s;
    log.push_back("acc.status " + std::to_string(s));
  }
};

struct FakeSdk : ShellDeviceSdkPort {
  explicit FakeSdk(Log& log) : log(log) {}
  Log& log;
  void creatPhotoAlbum(const std::string& n) override { log.push_back("sdk.album " + n); }
  // The flag prints as 0 or 1, so helper true with oem 3 gives "sdk.init 1 3". The directory goes
  // to lastDir instead, and an expected entry needs no path.
  void initNimbrelSdk(const std::string& dir, bool helper, int oem) override {
    log.push_back("sdk.init " + std::to_string(helper) + " " + std::to_string(oem));
    lastDir = dir;
  }
  // The directory is dropped here: lastDir keeps the one from the last initNimbrelSdk call.
  void reInitNimbrelSdk(const std::string&, bool helper, int oem) override {
    log.push_back("sdk.reinit " + std::to_string(helper) + " " + std::to_string(oem));
  }
  void ReleaseNimbrelSdk() override { log.push_back("sdk.release"); }
  void disconnectAll() override { log.push_back("sdk.disconnectAll"); }
  void clearHelpCache() override { log.push_back("sdk.clearHelpCache"); }
  void deviceMediaResetUsername(const std::string& u) override { log.push_back("sdk.resetUser " + u); }
  void VTLSetAllMessegeUserName(const std::string& u) override { log.push_back("sdk.vtlUser " + u); }
  void deinitCore() override { log.push_back("sdk.deinitCore"); }
  std::string lastDir;
};

struct FakeUi : ShellUiPort {
  explicit FakeUi(Log& log) : log(log) {}
  Log& log;
  bool lockOn = false;
  Json::Value devices = Json::Value(Json::objectValue);
  std::vector<ShellAlert> alerts;
  std::vector<long> delegated;
  void pageView(const std::string& page, bool begin) override { log.push_back((begin ? "page+ " : "page- ") + page); }
  // The splash and the guide stay stand-ins here (their own tests run the real ones).
  std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params) override {
    // These two names give a screen that rootName and topName can report by name; any other name
    // gives nullptr.
    if (name == "HVDefaultViewController" || name == "HVFirsLaunchViewController")
      return std::make_shared<ShellNamedScreen>(name, params);
    return nullptr;
  }
  void toast(const std::string& t) override { log.push_back("toast " + t); }
  void dismissHUD() override { log.push_back("hud.dismiss"); }
  void showSuccessHUD(const std::string& t) override { log.push_back("hud.success " + t); }
  // The log holds only the tag; a test that checks the alert's content reads it from alerts.
  void showAlert(const ShellAlert& a) override {
    alerts.push_back(a);
    log.push_back("alert " + std::to_string(a.tag));
  }
  void setAlertDelegate(long tag) override { delegated.push_back(tag); }
  std::vector<long> hidden;
  void hideAlert(long tag) override { hidden.push_back(tag); }
  // What the user typed into a login-entry alert.
  std::pair<std::string, std::string> typed;
  std::pair<std::string, std::string> alertLogin(long) const override { return typed; }
  // Stays true for the rest of the test once an alert with this tag was shown, because hideAlert
  // only records the tag in hidden and leaves alerts as it is.
  bool isAlertShowing(long tag) const override {
    return std::any_of(alerts.begin(), alerts.end(), [tag](const ShellAlert& a) { return a.tag == tag; });
  }
  // Logs the file name alone: "/a/b/ring.wav" gives "sound ring.wav". Without a slash, rfind
  // returns npos, npos + 1 wraps to 0 and the whole string is kept.
  void playSoundFile(const std::string& p) override { log.push_back("sound " + p.substr(p.rfind('/') + 1)); }
  void vibrate() override { log.push_back("vibrate"); }
  void homeStopTimer() override { log.push_back("home.stopTimer"); }
  void homeStopBCBroadcast() override { log.push_back("home.stopBC"); }
  void homeStartLanSearchDeviceTimer() override { log.push_back("home.startLanTimer"); }
  void homeStartBCBroadcast() override { log.push_back("home.startBC"); }
  void homeHiddenErrorTip() override { log.push_back("home.hiddenErrorTip"); }
  void homeStartLANSerchAllDevice() override { log.push_back("home.lanSearch"); }
  void homeJumpCloud(const std::string& n) override { log.push_back("home.jumpCloud " + n); }
  void homeDealloc() override { log.push_back("home.dealloc"); }
  void homeRefreshHeadView() override { log.push_back("home.refreshHeadView"); }
  void deviceManagerReset() override { log.push_back("dm.reset"); }
  void deviceManagerRefreshInfo(bool f) override { log.push_back("dm.refresh " + std::to_string(f)); }
  void deviceManagerRefreshDeviceOnline(const std::string& d, const std::string& g) override {
    log.push_back("dm.online " + d + " " + g);
  }
  // A key that the test did not put into devices gives a null Json::Value.
  Json::Value deviceRecord(const std::string& g) const override { return devices.get(g, Json::Value()); }
  // The gesture lock is plain state without log entries; a test sets lockOn beforehand or reads it
  // afterwards.
  bool gestureLockOn() const override { return lockOn; }
  void setGestureLockOn(bool on) override { lockOn = on; }
  void setShowADType(int t) override { log.push_back("adType " + std::to_string(t)); }
  void track(const std::string& e, const Json::Value&) override { log.push_back("track " + e); }
};

// Keeps no log. The fields are read at the moment of each call, so a test can change the Wi-Fi
// name or the language midway and the next query sees it.
struct FakeNet : ShellNetPort {
  std::string ssid = "home";
  std::string ip = "192.0.2.10";
  std::string language = "en-US";
  std::string wifiName() const override { return ssid; }
  std::string ipAddress() const override { return ip; }
  std::string preferredLanguage() const override { return language; }
};

class ShellTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so TearDown
    // must cope with a delegate that was never made.
    ASSERT_TRUE(shelltest::freshRequestsAndDatabase());
    // Web services on a closed loopback port: requests fail at once.
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:9", "accountService");
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:9", "deviceService");
    notes_ = NSNotificationCenter::defaultCenter().addObserverForName("", NotificationObject(),
                                                                      [this](const NSNotification& n) {
                                                                        // Searching from position 0 backwards can match only
                                                                        // at the start, so this is a prefix test: "UIFoo" is
                                                                        // left out, while "isBackground" is logged as "post
                                                                        // isBackground".
                                                                        if (n.name.rfind("UI", 0) != 0)
                                                                          log.push_back("post " + n.name);
                                                                      });
  }
  void TearDown() override {
    // Null when the test never made a delegate.
    if (delegate) NSNotificationCenter::defaultCenter().removeObserver(delegate);
    HVDatabaseHelper::sqliteEngine().closeDB();
  }

  // A delegate over the stand-ins (reachability reports come from the test), or over the ports given.
  std::shared_ptr<AppDelegate> make(ShellSettings s = {}, std::shared_ptr<ShellDeviceSdkPort> sdkPort = nullptr,
                                    std::shared_ptr<ShellUiPort> uiPort = nullptr) {
    // Overrides the caller's value as well, so launchWith cannot switch monitoring on.
    s.monitorReachability = false;
    // Account and network facts come from the fakes in every case. When a test passes its own
    // device or UI port, the matching fake gets no calls from the delegate and its entries are
    // missing from the log.
    delegate = std::make_shared<AppDelegate>(account, sdkPort ? sdkPort : sdk, uiPort ? uiPort : ui, net, s);
    UIApplication::sharedApplication().setDelegate(delegate);
    return delegate;
  }
  std::shared_ptr<AppDelegate> launchWith(ShellSettings s, std::shared_ptr<ShellDeviceSdkPort> sdkPort = nullptr,
                                          std::shared_ptr<ShellUiPort> uiPort = nullptr) {
    make(std::move(s), std::move(sdkPort), std::move(uiPort));
    UIApplication::sharedApplication().launch(Json::Value());
    // Runs the work the launch has queued, so the caller sees the settled state. The launch's own
    // entries stay in the log.
    runUntilIdle();
    return delegate;
  }
  std::shared_ptr<AppDelegate> launch(const Json::Value& options = Json::Value()) {
    make();
    UIApplication::sharedApplication().launch(options);
    runUntilIdle();
    return delegate;
  }
  // Launched again with a stored login (not the first launch), then `next` (the hand-over or the main screen).
  void launchLoggedIn(void (AppDelegate::*next)()) {
    // This flag and the login have to be stored before launch(), or the delegate would start as on
    // a first launch without a user.
    NSUserDefaults::standardUserDefaults().setBool(true, "everLaunched");
    loggedIn();
    launch();
    ((*delegate).*next)();
    runUntilIdle();
    // Leaves only what the test itself causes from here on. The fake UI's alerts, hidden and
    // delegated lists are not emptied.
    log.clear();
  }
  // Points the web-service host stored under `key` at a loopback server.
  static void pointServiceAt(const tk::HttpServer& server, const std::string& key) {
    std::string host = server.url("").substr(7);
    if (!host.empty() && host.back() == '/') host.pop_back();
    NSUserDefaults::standardUserDefaults().setObject(host, key);
  }
  // A stored login.
  void loggedIn(const std::string& user = "alice") {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setBool(true, "UserLoginStatus");
    d.setObject(user, "user");
    d.setObject("tok", "UserToken");
    // The password is kept under the user name, apart from the defaults, so it must be stored for
    // the same user as above.
    ShellCredentials::setPassword(user, "pw");
  }
  // Names the bottom screen of a navigation controller, with "nav:" in front, whereas topName
  // names the uppermost one. A missing window or an empty stack passes null on to shellScreenName.
  static std::string rootName(const std::shared_ptr<AppDelegate>& d) {
    auto root = d->window ? d->window->rootViewController() : nullptr;
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(root))
      return "nav:" + shellScreenName(nav->viewControllers().empty() ? nullptr : nav->viewControllers().front());
    return shellScreenName(root);
  }
  // The main screen's tab bar (inside the side menu), nil before the main screen is installed.
  static std::shared_ptr<UITabBarController> mainTabs(const std::shared_ptr<AppDelegate>& d) {
    auto root = d->window ? d->window->rootViewController() : nullptr;
    // The test for a non-null root matters: before the main screen exists both pointers can be
    // null and would compare equal.
    return root && root == d->sideMenuViewController ? d->mainTabBar() : nullptr;
  }
  // The screen on top of the main screen's selected tab.
  static std::string topName(const std::shared_ptr<AppDelegate>& d) {
    auto root = d->window ? d->window->rootViewController() : nullptr;
    // Tabs come first because the main screen's root is the side menu, not a navigation
    // controller. If the selected tab holds no navigation controller, the checks on the root below
    // decide.
    if (auto tabs = mainTabs(d))
      if (auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController()))
        return shellScreenName(nav->topViewController());
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(root))
      return shellScreenName(nav->topViewController());
    return shellScreenName(root);
  }
  // An alarm time `age` seconds ago, in the phone's time zone.
  static std::string timeAgo(double age) {
    // A positive age lies in the past and a negative one in the future. The pattern has whole
    // seconds only, so a test near an age limit needs a margin of a second.
    NSDateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    return f.stringFromDate(NSDate().dateByAddingTimeInterval(-age));
  }
  // The type is a Json::Value so that a test can send it as a number or as a string. Every push
  // carries the same aguid, so pushes differ only by type, time and nbr.
  static Json::Value push(const Json::Value& atype, double age, const std::string& nbr = "ABC123") {
    Json::Value p;
    p["atype"] = atype;
    p["atime"] = timeAgo(age);
    p["nbr"] = nbr;
    p["aguid"] = "g1";
    return p;
  }

  // Must stay above the fakes: they take a reference to it in their initializers, and members are
  // destroyed in reverse order, so it also outlives the fixture's hold on them.
  Log log;
  std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>(log);
  std::shared_ptr<FakeSdk> sdk = std::make_shared<FakeSdk>(log);
  std::shared_ptr<FakeUi> ui = std::make_shared<FakeUi>(log);
  std::shared_ptr<FakeNet> net = std::make_shared<FakeNet>();
  std::shared_ptr<AppDelegate> delegate;

 private:
  std::shared_ptr<NSNotificationObserver> notes_;
};

}  // namespace shelltest
