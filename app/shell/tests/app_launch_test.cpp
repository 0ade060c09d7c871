// The launch in its order, root screens, language, launch pushes, tokens and covers; the login flow.
#include <filesystem>
#include <fstream>

#include "BizAccSDK/Account.h"
#include "BizAccSDK/BizAccCore.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/tests/shell_fixture.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/screen.h"
#include "testkit/account/fake_account_server.h"

using namespace shelltest;

namespace {

class LaunchTest : public ShellTest {};

TEST_F(LaunchTest, StepsRunInTheirOrder) {
  loggedIn();
  launch();
  // Push delegate, account library start with its download, device libraries, general delegate, relay name.
  const Log expected = {"acc.setPush",
                        "acc.setInit",
                        "acc.download",
                        "acc.init 1",
                        "sdk.album PELLIX_Videos",
                        "sdk.album PELLIX_Photos",
                        "sdk.init 1 0",
                        "sdk.resetUser alice",
                        "acc.setDelegate",
                        "sdk.vtlUser alice"};
  long last = -1;
  for (const auto& e : expected) {
    const long at = indexOf(log, e);
    ASSERT_GE(at, 0) << e;
    EXPECT_GT(at, last) << e;
    last = at;
  }
  EXPECT_TRUE(std::filesystem::is_directory(sdk->lastDir));
  EXPECT_EQ(sdk->lastDir, tv::sandbox::documents() + "/NimbrelLOG");
  auto& d = NSUserDefaults::standardUserDefaults();
  EXPECT_TRUE(d.boolForKey("showAD"));
  EXPECT_TRUE(d.boolForKey("isHomeViewController"));
  EXPECT_TRUE(d.boolForKey("KAccountInitSuccess"));
  EXPECT_TRUE(UIApplication::sharedApplication().isRegisteredForRemoteNotifications());
  // A successful start with a stored login prepares the shell's own login.
  EXPECT_TRUE(delegate->DoLogin);
  EXPECT_TRUE(has(log, "acc.setLogin"));
  EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), delegate->window);
}

TEST_F(LaunchTest, FailedAccountStartPreparesNoLogin) {
  loggedIn();
  account->initResult = -1;
  launch();
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("KAccountInitSuccess"));
  EXPECT_FALSE(delegate->DoLogin);
}

TEST_F(LaunchTest, FirstLaunchShowsTheGuideAndTheNextTheSplash) {
  auto first = launch();
  EXPECT_EQ(rootName(first), "nav:HVFirsLaunchViewController");
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isInChina"));
  NSNotificationCenter::defaultCenter().removeObserver(first);
  auto second = launch();
  EXPECT_EQ(rootName(second), "HVDefaultViewController");
  auto splash = std::dynamic_pointer_cast<ShellNamedScreen>(second->window->rootViewController());
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->params["needCheckNet"].asBool());
}

// A settings file found damaged at a restart is set aside with what the restart needs kept: the login and the
// account's id (its picture and video folders), the first-start and China flags (China mode is written by a first
// start alone), the language, the service hosts and the gesture lock; a cache is not kept. The next launch is no
// first start and prepares the stored login.
TEST_F(LaunchTest, ADamagedSettingsFileKeepsWhatARestartNeeds) {
  loggedIn();
  launch();
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::pair<const char*, Json::Value> needed[] = {{"user", "alice"},
                                                        {"UserLoginStatus", true},
                                                        {"UserToken", "tok"},
                                                        {"loginUser", "alice"},
                                                        {"userId", "1001"},
                                                        {"everLaunched", true},
                                                        {"isInChina", true},
                                                        {"languages", "zh-Hant"},
                                                        {"deviceService", "dev.example:8080"},
                                                        {"accountService", "acc.example"},
                                                        {"alarmService", "alarm.example"},
                                                        {"otherService", "other.example"},
                                                        {"ThirdService", "third.example"},
                                                        {"csPlay", "play.example"},
                                                        {"kNeedPassword", true},
                                                        {"kShowTrack", true}};
  for (const auto& [key, value] : needed) d.setObject(value, key);
  d.setObject("cached", "kSearchLanDict");
  ASSERT_TRUE(d.synchronize());
  foundation().restart();
  std::ofstream(tv::sandbox::preferences() + "/user-defaults.json", std::ios::binary | std::ios::trunc)
      << "{\"user\":\"alice\",\"UserLog";
  testing::internal::CaptureStderr();
  for (const auto& [key, value] : needed) EXPECT_EQ(d.objectForKey(key), value) << key;
  EXPECT_TRUE(d.objectForKey("kSearchLanDict").isNull());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("damaged settings file moved to"), std::string::npos) << log;
  auto again = launch();
  EXPECT_EQ(rootName(again), "HVDefaultViewController") << "not a first start";
  EXPECT_TRUE(again->DoLogin) << "the stored login is prepared";
  EXPECT_TRUE(d.boolForKey("isInChina"));
}

TEST_F(LaunchTest, LanguageIsStoredOnlyForTheThreeKnownOnes) {
  struct Case {
    const char* preferred;
    const char* stored;
  } cases[] = {{"zh-Hans-CN", "zh-Hans"}, {"zh-Hant-TW", "zh-Hant"}, {"en-GB", "en"}, {"fr-FR", "before"}};
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults().setObject("before", "languages");
    net->language = c.preferred;
    make()->getPhoneLanguage();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("languages"), c.stored) << c.preferred;
  }
}

TEST_F(LaunchTest, DeviceOwnWifiStartsTheLibrariesWithOemId999) {
  net->ssid = "IPC-1234";
  launch();
  EXPECT_TRUE(has(log, "sdk.init 1 999"));
  NSUserDefaults::standardUserDefaults().setObject("x", "DeviceState");
  make()->initNimbrelSdk();
  EXPECT_TRUE(has(log, "sdk.init 0 999"));
}

TEST_F(LaunchTest, LaunchPushRoutesOnlyFreshRings) {
  struct Case {
    long atype;
    double age;
    bool routed;
    const char* screen;
  } cases[] = {{14, 44, true, "HVSmartViewController"},
               {14, 45, false, ""},
               {3101, 29, true, "HVBellPushAlarmViewController"},
               {3101, 30, false, ""},
               {15, 1, false, ""}};
  for (const auto& c : cases) {
    log.clear();
    NSUserDefaults::standardUserDefaults().setBool(true, "everLaunched");
    NSUserDefaults::standardUserDefaults().setBool(false, "HVSmart");
    loggedIn();
    Json::Value options;
    options[UIApplicationLaunchOptionsRemoteNotificationKey] = push(c.atype, c.age);
    auto d = launch(options);
    runForMs(2100);
    if (c.routed) {
      EXPECT_EQ(topName(d), c.screen) << c.atype << " " << c.age;
      EXPECT_TRUE(has(log, "acc.online alice pw tok"));
    } else {
      EXPECT_EQ(rootName(d), "HVDefaultViewController") << c.atype << " " << c.age;
    }
    NSNotificationCenter::defaultCenter().removeObserver(d);
  }
}

TEST_F(LaunchTest, LaunchPushWithGestureLockHoldsThePush) {
  loggedIn();
  ui->lockOn = true;
  NSUserDefaults::standardUserDefaults().setBool(true, "everLaunched");
  Json::Value options;
  options[UIApplicationLaunchOptionsRemoteNotificationKey] = push(14, 3);
  auto d = launch(options);
  EXPECT_EQ(rootName(d), "GestureViewController");
  EXPECT_TRUE(d->needRegetCatRing);
  EXPECT_EQ(d->pushDict["atype"].asInt(), 14);
  EXPECT_FALSE(has(log, "acc.online alice pw tok"));
}

TEST_F(LaunchTest, DeviceTokenText) {
  std::vector<uint8_t> token(32);
  for (size_t i = 0; i < 32; ++i) token[i] = static_cast<uint8_t>(i * 7 + 1);
  const auto text = AppDelegate::tokenText(token);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 64u);
  EXPECT_EQ(text->substr(0, 8), "01080f16");
  EXPECT_FALSE(AppDelegate::tokenText(std::vector<uint8_t>(31)));

  auto d = make();
  d->applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication::sharedApplication(), token);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("UserToken"), *text);
  // The older description form gives the same text; a token of another size keeps the stored one.
  std::string description = "<";
  for (size_t w = 0; w < 8; ++w) description += text->substr(w * 8, 8) + (w < 7 ? " " : ">");
  NSUserDefaults::standardUserDefaults().setObject("old", "UserToken");
  d->didRegisterWithDeviceTokenDescription(description);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("UserToken"), *text);
  d->applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication::sharedApplication(), {1, 2});
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("UserToken"), *text);
}

TEST_F(LaunchTest, CoverPictures) {
  struct Case {
    double w, h;
    const char* splash;
    bool fill;
    const char* snapshot;
  } cases[] = {{640, 1136, "6401136", false, "Default_640x1136"},
               {750, 1334, "7501334", false, "Default_750x1334"},
               {1125, 2001, "12422208", false, "Default_1242x2208"},
               {1242, 2208, "12422208", false, "Default_1242x2208"},
               {828, 1792, "8281792", false, ""},
               {1125, 2436, "11252436", false, "Default_1125x2436"},
               {1242, 2688, "12422688", false, ""},
               {640, 960, "640960", false, "Default_640x960"},
               {1170, 2532, "12422688", true, ""}};
  for (const auto& c : cases) {
    const auto s = AppDelegate::splashImageFor(c.w, c.h);
    EXPECT_EQ(s.image, c.splash) << c.w << "x" << c.h;
    EXPECT_EQ(s.scaleToFill, c.fill) << c.w << "x" << c.h;
    EXPECT_EQ(AppDelegate::snapshotImageFor("iPhone", c.w, c.h), c.snapshot) << c.w << "x" << c.h;
  }
  EXPECT_TRUE(AppDelegate::splashImageFor(640, 1136, false).scaleToFill);
  EXPECT_EQ(AppDelegate::snapshotImageFor("iPad", 1, 1), "Default_640x960");
}

TEST_F(LaunchTest, HeadImagePathReplacesDots) {
  loggedIn("first.last");
  launch();
  HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable("first.last");
  delegate->setPath();
  const auto path = HVDatabaseHelper::sqliteEngine().queryRecords("headImagePath", "first.last");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, tv::sandbox::documents() + "/ImageFile/first-last.png");
}

TEST_F(LaunchTest, MainScreenOpensADeviceCloudPageOnce) {
  launch();
  delegate->jumpCloudNbrNumber = "";
  delegate->gotoMainViewController();
  EXPECT_FALSE(has(log, "home.jumpCloud "));
  EXPECT_TRUE(delegate->jumpCloudNbrNumber.has_value());
  delegate->jumpCloudNbrNumber = "ABC12";
  delegate->gotoMainViewController();
  delegate->gotoMainViewController();
  EXPECT_EQ(countOf(log, "home.jumpCloud ABC12"), 1);
}

// --- Login ---------------------------------------------------------------------------------------------------

class LoginTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    NSUserDefaults::standardUserDefaults().setBool(true, "everLaunched");
  }
};

TEST_F(LoginTest, HandOverRunsOnceAndLogsIn) {
  loggedIn();
  launch();
  delegate->logininWithOutView();
  auto root = delegate->window->rootViewController();
  EXPECT_EQ(countOf(log, "acc.online alice pw tok"), 1);
  EXPECT_TRUE(has(log, "adType 1"));
  delegate->logininWithOutView();
  EXPECT_EQ(delegate->window->rootViewController(), root);
  EXPECT_EQ(countOf(log, "acc.online alice pw tok"), 1);
  EXPECT_TRUE(delegate->needAutoLogin);
  EXPECT_TRUE(delegate->loginWithChangeNet);
}

TEST_F(LoginTest, HandOverWithoutLoginOrWithGestureLock) {
  launch();
  delegate->logininWithOutView();
  EXPECT_EQ(rootName(delegate), "nav:HVLoginViewController");

  loggedIn();
  ui->lockOn = true;
  log.clear();
  delegate->alreadyPop = false;
  delegate->logininWithOutView();
  EXPECT_EQ(rootName(delegate), "GestureViewController");
  EXPECT_FALSE(has(log, "acc.online alice pw tok"));
  // A correct gesture posts "autoLogin": the shell logs in.
  NSNotificationCenter::defaultCenter().postNotificationName("autoLogin");
  EXPECT_TRUE(has(log, "acc.online alice pw tok"));
}

TEST_F(LoginTest, AutoLoginSkipsDeviceOwnWifi) {
  loggedIn();
  launch();
  net->ssid = "IPC-9";
  delegate->autoLogin();
  EXPECT_FALSE(has(log, "acc.online alice pw tok"));
}

TEST_F(LoginTest, ResultsOfShellLogins) {
  loggedIn();
  launch();
  // Wrong password of the shell's own login: toast, then logout two seconds later.
  delegate->autoLogin();
  delegate->DoLogin = true;
  delegate->loginCallBackWithStatus(9);
  runUntilIdle();
  EXPECT_TRUE(has(log, "toast Wrong password. Please log in again."));
  EXPECT_FALSE(has(log, "acc.exit"));
  runForMs(2000);
  EXPECT_TRUE(has(log, "acc.exit"));
  EXPECT_EQ(rootName(delegate), "nav:HVLoginViewController");
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("UserLoginStatus"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("loginUser"), "alice");

  // Without a shell login in this process, status 9 is an ordinary error; without DoLogin nothing happens.
  auto other = make();
  other->DoLogin = true;
  log.clear();
  other->loginCallBackWithStatus(9);
  runUntilIdle();
  EXPECT_TRUE(has(log, "post showErrorTip"));
  log.clear();
  other->loginCallBackWithStatus(3);
  runUntilIdle();
  EXPECT_TRUE(log.empty());
}

TEST_F(LoginTest, HeldRingIsReplayedAfterLoginWithinItsWindow) {
  struct Case {
    double age;
    bool opened;
  } cases[] = {{44, true}, {45, false}};
  for (const auto& c : cases) {
    loggedIn();
    NSUserDefaults::standardUserDefaults().setBool(false, "HVSmart");
    auto d = launch();
    d->gotoMainViewController();
    d->pushDict = push(14, c.age);
    d->needRegetCatRing = true;
    d->DoLogin = true;
    log.clear();
    d->loginCallBackWithStatus(0);
    runUntilIdle();
    EXPECT_FALSE(d->needRegetCatRing);
    EXPECT_TRUE(d->pushDict.isNull());
    EXPECT_TRUE(has(log, "post hiddenErrorTip"));
    EXPECT_TRUE(has(log, "track AutoLoginSuccess"));
    EXPECT_EQ(topName(d), "DEMOHomeViewController");
    runForMs(2000);
    EXPECT_EQ(topName(d), c.opened ? "HVSmartViewController" : "DEMOHomeViewController") << c.age;
    NSNotificationCenter::defaultCenter().removeObserver(d);
  }
}

TEST_F(LoginTest, LaunchPushPageOpensAfterHandOverAndAfterLoginResult) {
  loggedIn();
  launch();
  delegate->isLaunchedByNotification = true;
  delegate->launchOptionsUserInfoUrl = "http://127.0.0.1:9/news";
  delegate->logininWithOutView();
  EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
  runForMs(1000);
  EXPECT_EQ(topName(delegate), "HVWebViewController");

  // The login result opens it too, one second after the success, with the busy spinner gone.
  auto d = launch();
  d->gotoMainViewController();
  d->isLaunchedByNotification = true;
  d->launchOptionsUserInfoUrl = "http://127.0.0.1:9/news";
  d->DoLogin = true;
  log.clear();
  d->loginCallBackWithStatus(0);
  runUntilIdle();
  EXPECT_EQ(topName(d), "DEMOHomeViewController");
  runForMs(1000);
  EXPECT_TRUE(has(log, "hud.dismiss"));
  EXPECT_EQ(topName(d), "HVWebViewController");
  NSNotificationCenter::defaultCenter().removeObserver(d);
}

// The account client tells of a login elsewhere on its own network thread: the alert still goes up on the
// main thread, and that thread's wait for it ends.
TEST_F(LoginTest, LoggedElsewhereArrivesOnTheAccountClientsNetworkThread) {
  tk::FakeAccountServer server("127.0.0.2");
  ASSERT_TRUE(server.ok());
  tv::sandbox::prepare();
  std::ofstream(tv::sandbox::documents() + "/accountServiceConfig.md")
      << "<root><retcode>0</retcode><domainlist><domain name=\"" << BizAccAccessHostName() << "\" port=\""
      << server.port() << "\" timeout=\"5\"><ip>127.0.0.2</ip></domain></domainlist></root>";
  auto& acc = Account::sharedAccountHelper();
  acc.resetForTesting();
  acc.BizAccInitWithappid(1);
  if (acc.configDownSuccess() == -5) GTEST_SKIP() << "an earlier test of this process started the client";
  struct End {
    ~End() {
      Account::sharedAccountHelper().setDelegate(nullptr);
      Account::sharedAccountHelper().BizAccTerm();
    }
  } end;
  loggedIn();
  launch();
  // Hands the call on to the delegate, noting the thread it came on and that it returned.
  struct Relay : QLKAccountDelegate {
    std::shared_ptr<AppDelegate> app;
    std::atomic<bool> offMain{false}, returned{false};
    void loginOnOtherDevice() override {
      offMain = !tv::RunLoop::main().isMainThread();
      app->loginOnOtherDevice();
      returned = true;
    }
  };
  auto relay = std::make_shared<Relay>();
  relay->app = delegate;
  acc.setDelegate(relay);
  ASSERT_EQ(acc.BizAccOnline("alice", "pw", ""), 0);
  ASSERT_TRUE(foundation().runUntil([&] { return acc.loginStatus() == 1; }));
  ASSERT_TRUE(server.sendRemoteLogin(1, "other phone", 0));
  ASSERT_TRUE(foundation().runUntil([&] { return ui->isAlertShowing(105); })) << "no alert for the login elsewhere";
  EXPECT_TRUE(relay->offMain.load());
  EXPECT_TRUE(has(log, "acc.exit"));
  EXPECT_TRUE(has(log, "post QLAlertViewHideNotification"));
  // The network thread's wait for the alert ends once it is up.
  EXPECT_TRUE(foundation().runUntil([&] { return relay->returned.load(); }));
}

TEST_F(LoginTest, LoggedElsewhereAlertAndItsAnswers) {
  loggedIn();
  launch();
  auto& device = UIDevice::currentDevice();
  ASSERT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  delegate->loginTip = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  delegate->window->addSubview(delegate->loginTip);
  delegate->loginOnOtherDevice();
  // The phone's turns do not rotate the screens under the alert.
  EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
  ASSERT_EQ(ui->alerts.size(), 1u);
  const ShellAlert& a = ui->alerts.back();
  EXPECT_EQ(a.tag, 105);
  EXPECT_TRUE(a.logoutMode);
  EXPECT_EQ(a.countdownSeconds, 15);
  EXPECT_EQ(a.message.substr(0, 2), "15");
  EXPECT_EQ(a.otherTitle, "Stay logged in");
  EXPECT_TRUE(has(log, "post QLAlertViewHideNotification"));

  // Keep the login: log in again.
  log.clear();
  delegate->DoLogin = false;  // the launch's login result has come
  delegate->alertViewClickedButtonAtIndex(105, 1);
  EXPECT_TRUE(has(log, "acc.online alice pw tok"));
  EXPECT_TRUE(delegate->loginInApp);
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  EXPECT_EQ(delegate->loginTip->superview(), nullptr);
  // The result of this login is the login screen's: the shell does not act on it.
  EXPECT_FALSE(delegate->DoLogin);
  log.clear();
  delegate->loginCallBackWithStatus(3);
  runUntilIdle();
  EXPECT_FALSE(has(log, "post showErrorTip"));

  // Log out (also the end of the countdown), with a call screen up.
  log.clear();
  NSUserDefaults::standardUserDefaults().setBool(true, "HVSmart");
  delegate->alertViewClickedButtonAtIndex(105, 0);
  EXPECT_LT(indexOf(log, "post closeSmart"), indexOf(log, "acc.exit"));
  EXPECT_TRUE(has(log, "post backToRootView"));
  EXPECT_TRUE(has(log, "home.dealloc"));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVSmart"));
  EXPECT_EQ(rootName(delegate), "nav:HVLoginViewController");
}

TEST_F(LoginTest, FailedLogoutChangesNothing) {
  loggedIn();
  launch();
  account->exitResult = -1;
  delegate->quit();
  EXPECT_TRUE(has(log, "toast Could not log out. Please try again."));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("UserLoginStatus"));
  EXPECT_FALSE(has(log, "dm.reset"));
}

TEST_F(LoginTest, VerificationCodeCountdown) {
  auto d = make();
  auto& defaults = NSUserDefaults::standardUserDefaults();
  const std::string key = "verificationCode_seconds_register_bob";
  d->loadVerificationCodeTimerWithSeconds("60", "bob", true);
  runUntilIdle();
  EXPECT_EQ(defaults.stringForKey(key), "59");
  runForMs(1000);
  EXPECT_EQ(defaults.stringForKey(key), "58");
  struct Case {
    const char* given;
    const char* last;
  } ends[] = {{"1", "0"}, {"0", "-1"}};
  for (const auto& c : ends) {
    d->loadVerificationCodeTimerWithSeconds(c.given, "bob", false);
    runForMs(5000);
    EXPECT_EQ(defaults.stringForKey("verificationCode_seconds_findPassword_bob"), c.last);
    EXPECT_FALSE(d->verificationCodeTimer);
  }
}

}  // namespace
