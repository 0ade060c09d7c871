// Background and foreground, termination, the screen in front, URLs handed in, the Wi-Fi log, and the
// network state kept from reachability reports.
#include <fstream>
#include <sstream>

#include "app/shell/tests/shell_fixture.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/sandbox.h"

using namespace shelltest;

namespace {

class LifecycleTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    launchLoggedIn(&AppDelegate::logininWithOutView);
  }
};

TEST_F(LifecycleTest, ShortBackgroundLogsInAgainWithoutReinit) {
  auto& app = UIApplication::sharedApplication();
  app.enterBackground();
  EXPECT_TRUE(has(log, "acc.exit"));
  EXPECT_TRUE(has(log, "sdk.disconnectAll"));
  EXPECT_EQ(app.backgroundTaskCount(), 1u);
  ASSERT_TRUE(delegate->backgroundView);
  EXPECT_EQ(delegate->window->subviews().back(), delegate->splashView);
  runForMs(5000);
  log.clear();
  app.enterForeground();
  runUntilIdle();
  EXPECT_TRUE(has(log, "acc.online alice pw tok"));
  EXPECT_TRUE(has(log, "dm.refresh 1"));
  EXPECT_FALSE(has(log, "sdk.reinit 1 0"));
  EXPECT_FALSE(delegate->backgroundView);
  EXPECT_FALSE(delegate->splashView->superview());
  EXPECT_EQ(app.backgroundTaskCount(), 0u);
  EXPECT_TRUE(delegate->DoLogin);
  EXPECT_TRUE(has(log, "post isBackground"));
}

TEST_F(LifecycleTest, ExpiredBackgroundReleasesAndReturnReinitialises) {
  auto& app = UIApplication::sharedApplication();
  app.enterBackground();
  runForMs(static_cast<int64_t>(app.backgroundTimeAllowed * 1000) + 1000);
  EXPECT_TRUE(has(log, "sdk.release"));
  EXPECT_TRUE(has(log, "home.stopTimer"));
  EXPECT_TRUE(delegate->freeSDK);
  net->ssid = "IPC-77";
  log.clear();
  app.enterForeground();
  runUntilIdle();
  EXPECT_TRUE(has(log, "sdk.reinit 1 999"));
  EXPECT_TRUE(has(log, "home.startLanTimer"));
  EXPECT_TRUE(has(log, "home.startBC"));
  // On a device's own Wi-Fi no login is tried, but the list is refreshed.
  EXPECT_FALSE(has(log, "acc.online alice pw tok"));
  EXPECT_TRUE(has(log, "dm.refresh 1"));
}

TEST_F(LifecycleTest, SplashAdvertAfterAMinuteOnlyWithoutApDevices) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("zh-Hans", "languages");
  auto& app = UIApplication::sharedApplication();
  app.enterBackground();
  runForMs(30000);
  app.enterForeground();
  EXPECT_FALSE(delegate->windowForAD);
  app.enterBackground();
  runForMs(61000);
  Json::Value ap;
  ap["ABC1"] = 1;
  d.setObject(ap, "ApDeviceDic");
  app.enterForeground();
  EXPECT_FALSE(delegate->windowForAD);
  d.removeObjectForKey("ApDeviceDic");
  app.enterBackground();
  runForMs(61000);
  app.enterForeground();
  ASSERT_TRUE(delegate->windowForAD);
  EXPECT_TRUE(delegate->SHOWADViewInApp);
  EXPECT_EQ(app.keyWindow(), delegate->windowForAD);
  // The splash's hand-over closes the advert window and gives the key back.
  delegate->logininWithOutView();
  EXPECT_FALSE(delegate->windowForAD);
  EXPECT_EQ(app.keyWindow(), delegate->window);
}

TEST_F(LifecycleTest, TerminationStopsEverything) {
  UIApplication::sharedApplication().terminate();
  for (const char* e : {"sdk.deinitCore", "acc.term", "home.stopTimer", "sdk.disconnectAll", "sdk.release"})
    EXPECT_TRUE(has(log, e)) << e;
}

// The account facade lives for the process and holds its delegates strongly: once terminated, the application gives
// up those roles, so it (and its window and pages) goes when the run lets go of it.
struct HoldingAccount : FakeAccount {
  using FakeAccount::FakeAccount;
  std::shared_ptr<QLKAccountDelegate> held;
  std::shared_ptr<QLKAccountInitDelegate> init;
  std::shared_ptr<QLKAccountloginDelegate> login;
  std::shared_ptr<QLKPushDelegate> push;
  std::shared_ptr<QLKAccountSaveDelegate> save;
  void setDelegate(std::shared_ptr<QLKAccountDelegate> d) override { held = d; }
  void setAccInitdelegate(std::shared_ptr<QLKAccountInitDelegate> d) override {
    FakeAccount::setAccInitdelegate(d);
    init = d;
  }
  void setAccLoginDelegate(std::shared_ptr<QLKAccountloginDelegate> d) override { login = d; }
  void setPushDelegate(std::shared_ptr<QLKPushDelegate> d) override { push = d; }
  void setQLKAccountSaveDelegate(std::shared_ptr<QLKAccountSaveDelegate> d) override { save = d; }
};

class TerminationTest : public ShellTest {};

TEST_F(TerminationTest, TheTerminatedApplicationIsNotKeptByTheAccountFacade) {
  auto holding = std::make_shared<HoldingAccount>(log);
  account = holding;
  NSUserDefaults::standardUserDefaults().setBool(true, "everLaunched");
  loggedIn();
  launch();
  delegate->logininWithOutView();
  runUntilIdle();
  ASSERT_TRUE(holding->held && holding->init && holding->login && holding->save);
  std::weak_ptr<AppDelegate> weak = delegate;
  UIApplication::sharedApplication().terminate();
  NSNotificationCenter::defaultCenter().removeObserver(delegate);
  delegate.reset();
  UIApplication::sharedApplication().setDelegate(nullptr);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(holding->held || holding->init || holding->login || holding->push || holding->save);
}

TEST_F(LifecycleTest, OrientationsFollowTheScreenInFront) {
  struct Case {
    const char* screen;
    unsigned mask;
  } cases[] = {{"HVDoorbellViewController", 30},
               {"HVVideoViewController", 30},
               {"AVPlayerMedieViewController", 8},
               {"DEMOHomeViewController", 2}};
  auto& app = UIApplication::sharedApplication();
  for (const auto& c : cases) {
    auto tabs = mainTabs(delegate);
    ASSERT_TRUE(tabs);
    auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
    nav->setViewControllers({std::make_shared<ShellNamedScreen>(c.screen, Json::Value())}, false);
    EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(app, delegate->window), c.mask) << c.screen;
  }
  // An advert window at alert level is passed over for the main window.
  auto ad = std::make_shared<UIWindow>(delegate->window->bounds());
  ad->windowLevel = UIWindowLevelAlert;
  ad->setRootViewController(std::make_shared<ShellNamedScreen>("HVVideoViewController", Json::Value()));
  ad->makeKeyAndVisible();
  EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(app, ad), 2u);
}

TEST_F(LifecycleTest, OwnDeviceLinksAndPaymentReturns) {
  auto& app = UIApplication::sharedApplication();
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string link = delegate->settings().deviceLinkHost + "://";
  EXPECT_TRUE(app.handleOpenURL(link + "abc123"));
  EXPECT_EQ(delegate->jumpCloudNbrNumber.value_or(""), "ABC123");
  EXPECT_TRUE(has(log, "toast 用户中途取消"));
  // Only a well-formed device number is kept.
  for (const char* bad : {"abc012", "../x", "abcde1", "a99999999999"}) {
    delegate->applicationOpenURLSourceApplication(link + bad);
    EXPECT_FALSE(delegate->jumpCloudNbrNumber) << bad;
  }
  d.setBool(false, "UserLoginStatus");
  delegate->applicationOpenURLSourceApplication(link + "abc123");
  EXPECT_FALSE(delegate->jumpCloudNbrNumber);

  // Any URL back from the payment app clears the pending payment; becoming active then reports nothing.
  d.setBool(true, "needManagerAlipay");
  EXPECT_TRUE(app.handleOpenURL("pay://safepay/?r=1"));
  log.clear();
  delegate->applicationDidBecomeActive(app);
  EXPECT_FALSE(has(log, "post CloudStorageBuyERROR"));
  d.setBool(true, "needManagerAlipay");
  delegate->applicationDidBecomeActive(app);
  delegate->applicationDidBecomeActive(app);
  EXPECT_EQ(countOf(log, "post CloudStorageBuyERROR"), 1);
  EXPECT_TRUE(has(log, "toast Payment cancelled"));
}

TEST_F(LifecycleTest, WifiLogStartsWithItsTitleLine) {
  delegate->writefile("home");
  delegate->writefile("IPC-1");
  std::ifstream in(tv::sandbox::documents() + "/wifiConnectTime.text");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  EXPECT_EQ(text.substr(0, text.find('\n')), "wifiConnectTime");
  EXPECT_NE(text.find("\n2026-01-01 08:00:00\nhome\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 6), "\nIPC-1");
}

// --- Network state -------------------------------------------------------------------------------------------

class NetStateTest : public LifecycleTest {
 protected:
  long lastOf(const std::vector<std::string>& names) {
    long best = -1;
    for (const auto& n : names) {
      for (long i = static_cast<long>(log.size()) - 1; i >= 0; --i)
        if (log[i] == "post " + n) {
          best = std::max(best, i);
          break;
        }
    }
    return best;
  }
  std::string lastNetNote() {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (*it == "post showNoNet" || *it == "post hiddenNoNet") return it->substr(5);
    return "";
  }
};

TEST_F(NetStateTest, JoiningADeviceAccessPoint) {
  net->ssid = "IPC-1234";
  delegate->reachabilityChanged(ReachableViaWiFi);
  runUntilIdle();
  auto& d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(delegate->currentNetStatus, 2);
  EXPECT_FALSE(delegate->webReachability);
  EXPECT_FALSE(d.boolForKey("netCon"));
  EXPECT_TRUE(d.boolForKey("isDirect"));
  EXPECT_TRUE(has(log, "post hiddenNoNet"));
  EXPECT_EQ(lastNetNote(), "showNoNet");

  // The first report on such a network says the same.
  auto fresh = make();
  log.clear();
  fresh->reachableReport(true, false);
  EXPECT_EQ(fresh->currentNetStatus, 2);
  EXPECT_EQ(lastNetNote(), "showNoNet");
  EXPECT_TRUE(fresh->isChanged);
}

TEST_F(NetStateTest, MobileToTheSameHomeWifiKeepsTheHelperCache) {
  delegate->reachableReport(false, true);
  delegate->reachableReport(true, false);  // a second first report does nothing
  EXPECT_EQ(delegate->currentNetStatus, 1);
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject(net->ip, "mobileIp");
  d.setObject(net->ssid, "mobileWiFiName");
  log.clear();
  delegate->reachabilityChanged(ReachableViaWiFi);
  runUntilIdle();
  EXPECT_TRUE(has(log, "post wifiChanged"));
  EXPECT_EQ(lastNetNote(), "hiddenNoNet");
  EXPECT_EQ(delegate->currentNetStatus, 0);
  EXPECT_FALSE(has(log, "sdk.clearHelpCache"));
  // Once the address differs, every Wi-Fi change clears the cache and searches the LAN again.
  net->ip = "192.0.2.99";
  for (int i = 0; i < 2; ++i) {
    log.clear();
    delegate->reachabilityChanged(ReachableViaWiFi);
    EXPECT_TRUE(has(log, "sdk.clearHelpCache"));
    EXPECT_TRUE(has(log, "home.lanSearch"));
  }
}

TEST_F(NetStateTest, RepeatedReportsAndProbeHosts) {
  delegate->reachabilityChanged(ReachableViaWWAN);
  runUntilIdle();
  EXPECT_EQ(delegate->currentNetStatus, 1);
  log.clear();
  delegate->reachabilityChanged(ReachableViaWWAN);
  runUntilIdle();
  EXPECT_TRUE(log.empty());

  auto fresh = make();
  fresh->hostStr = fresh->settings().publicProbeHost;
  log.clear();
  fresh->unreachableReport();
  EXPECT_EQ(fresh->hostStr, fresh->settings().makerProbeHost);
  EXPECT_TRUE(log.empty());
  fresh->unreachableReport();
  EXPECT_EQ(fresh->hostStr, fresh->settings().publicProbeHost);
  EXPECT_EQ(lastNetNote(), "showNoNet");
  EXPECT_EQ(fresh->currentNetStatus, 2);

  delegate->reachabilityChanged(NotReachable);
  EXPECT_EQ(delegate->currentNetStatus, 2);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("netCon"));
}

TEST_F(NetStateTest, AccountLibraryIsStartedAgainOnTheSecondFinding) {
  account->initResult = -1;
  delegate->initAccountSDK();
  log.clear();
  delegate->reachabilityChanged(ReachableViaWWAN);
  runUntilIdle();
  EXPECT_FALSE(has(log, "acc.init 1"));
  delegate->reachabilityChanged(NotReachable);
  delegate->reachabilityChanged(ReachableViaWWAN);
  runUntilIdle();
  EXPECT_TRUE(has(log, "acc.init 1"));
}

TEST_F(NetStateTest, ReloginOnChangeRespectsTheGestureLockOnWifiOnly) {
  account->status = 0;
  ui->lockOn = true;
  delegate->reachabilityChanged(ReachableViaWiFi);
  runUntilIdle();
  EXPECT_FALSE(has(log, "acc.reconnect"));
  delegate->reachabilityChanged(ReachableViaWWAN);
  runUntilIdle();
  EXPECT_TRUE(has(log, "acc.reconnect"));
  EXPECT_TRUE(has(log, "acc.online alice pw tok"));
  EXPECT_TRUE(delegate->DoLogin);
}

TEST_F(NetStateTest, PlatformMonitorFeedsTheReports) {
  // The real monitor over a pinned network: its first report reaches the delegate on the main loop.
  tv::NetworkSnapshot snap;
  tv::NetworkInterface wlan;
  wlan.name = "wlan0";
  wlan.up = true;
  wlan.running = true;
  wlan.wireless = true;
  wlan.ipv4.push_back({"192.0.2.10", "255.255.255.0", ""});
  snap.interfaces.push_back(wlan);
  snap.gateway = "192.0.2.1";
  snap.gatewayInterface = "wlan0";
  snap.wifiSSID = "home";
  tv::NetworkInfo::pin(snap);
  ShellSettings s;
  auto d = std::make_shared<AppDelegate>(account, sdk, ui, net, s);
  d->hostStr = s.publicProbeHost;
  d->startReachabilityMonitoring();
  EXPECT_TRUE(foundation().runUntil([&] { return d->isChanged; }));
  EXPECT_EQ(d->currentNetStatus, 0);
  EXPECT_TRUE(d->webReachability);
  d->reachability->stopNotifier();
  tv::NetworkInfo::unpin();
}

}  // namespace
