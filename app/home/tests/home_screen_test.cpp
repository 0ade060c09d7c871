// The home screen: rows and their heights, opening a device, the refresh cycle, the delete paths, the version
// comparison and the gateway request frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "app/devices/HomeGatewayLogin.h"
#include "app/home/HomeScreens.h"
#include "app/home/tests/home_fixture.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/uikit/Base64Helper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class HomeScreenTest : public HomeTest {
 protected:
  void threeDevices() {
    Json::Value list(Json::arrayValue);
    list.append(device("AB1", "1", "2023-01-01 00:00:00"));
    list.append(device("AB2", "1", "2023-01-02 00:00:00", "1"));
    list.append(device("AB3", "0", "2023-01-03 00:00:00", "0", "1"));
    serveDevices(list);
  }
  std::shared_ptr<ShellNamedScreen> top() {
    return std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  }
};

TEST(HomeRows, HeightsOfTheTwoListModes) {
  EXPECT_DOUBLE_EQ(DEMOHomeViewController::rowHeight(true, 375), 70);
  EXPECT_NEAR(DEMOHomeViewController::rowHeight(false, 375), 203.5, 0.05);
  EXPECT_NEAR(DEMOHomeViewController::rowHeight(false, 320), 172.2, 0.05);
}

// Dotted versions compare part by part.
TEST(HomeVersions, CompareStrComparesMajorMinorPatchInTurn) {
  const struct {
    const char *a, *b;
    bool lower;
  } cases[] = {{"2.0.9", "2.1.0", true}, {"3.0.0", "2.9.9", false}, {"2.0.0", "1.5.0", false},
               {"1.2", "1.2.1", true},   {"1.2.3", "1.2.3", false}, {"", "0.0.1", true}};
  for (const auto& c : cases) EXPECT_EQ(DEMOHomeViewController::compareStr(c.a, c.b), c.lower) << c.a << " " << c.b;
}

TEST(HomeGateway, RequestFrameLayout) {
  const std::string text = DEMOHomeViewController::gatewayPushText("R1234567", {0x08, 0x20});
  const std::vector<uint8_t> expected = {8, 'R', '1', '2', '3', '4', '5', '6', '7', 2, 0, 18, 32, 0x08, 0x20};
  EXPECT_EQ(text, Base64Helper::base64EncodedStringFrom(expected));
}

TEST_F(HomeScreenTest, CardsAreOnlineFirstThenNewestAndTheSmallSettingGivesRows) {
  threeDevices();
  showHome();
  ASSERT_EQ(home->deviceSourceArray.size(), 3u);
  EXPECT_EQ(home->deviceSourceArray[0]->deviceGuid, "AB2");
  EXPECT_EQ(home->deviceSourceArray[1]->deviceGuid, "AB1");
  EXPECT_EQ(home->deviceSourceArray[2]->deviceGuid, "AB3");
  EXPECT_FALSE(home->isSmallDeviceList);
  EXPECT_TRUE(home->noDeviceBgView->isHidden());
  // The more button of each row carries its row.
  auto cell = std::dynamic_pointer_cast<HVDeviceListTableViewCell>(
      home->tableview->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(cell && cell->moreButton());
  EXPECT_EQ(cell->moreButton()->tag(), 1001);
  NSUserDefaults::standardUserDefaults().setObject("small", "DEMOHOME_controll_deviceList_bigOrSmall");
  home->reloadView();
  runUntilIdle();
  EXPECT_TRUE(home->isSmallDeviceList);
  EXPECT_DOUBLE_EQ(home->tableview->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height, 70);
}

TEST_F(HomeScreenTest, ACameraTapOpensTheLiveScreenWithItsNumber) {
  threeDevices();
  showHome();
  home->tableViewDidSelectRowAtIndexPath(*home->tableview, NSIndexPath::indexPathForRow(0, 0));
  runUntilIdle();
  auto screen = top();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->name, "HVVideoViewController");
  EXPECT_EQ(screen->params["deviceGuid"].asString(), "AB2");
  EXPECT_EQ(screen->params["deviceModel"]["deviceGuid"].asString(), "AB2");
  EXPECT_TRUE(screen->hidesBottomBarWhenPushed);
  auto& d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(d.stringForKey("guid"), "AB2");
  EXPECT_TRUE(d.boolForKey("CreatHVVideo"));
}

// A page above the list that hid the bar and was left without giving it back (the playback page left while
// turned) leaves the list with its bar all the same.
TEST_F(HomeScreenTest, TheListShowsItsBarAgainWhenAPageAboveHidItAndLeft) {
  threeDevices();
  showHome();
  auto above = std::make_shared<UIViewController>();
  nav->pushViewController(above, false);
  runUntilIdle();
  nav->setNavigationBarHidden(true, false);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), home);
  EXPECT_FALSE(nav->isNavigationBarHidden());
}

// A record reached over its own access point while the phone is on another device's: the notice names the
// access point to join, and nothing opens.
TEST_F(HomeScreenTest, ADirectRecordOnTheWrongAccessPointShowsTheNetworkToJoin) {
  threeDevices();
  showHome();
  // The access-point list, as the phone on a device's own Wi-Fi shows it.
  auto direct = std::make_shared<DeviceInfoModel>();
  direct->deviceGuid = "AB9";
  direct->constyle = "1";
  direct->isDirect = true;
  direct->isNeedShowAp = true;
  home->APDeviceSourceArray = {direct};
  tv::NetworkSnapshot net;
  net.wifiSSID = "IPC-V-AB7";
  tv::NetworkInfo::pin(net);
  home->selectIndex = 0;
  home->openVideoViewcontroller(0);
  runUntilIdle();
  ASSERT_TRUE(home->alertAddAPDevice);
  EXPECT_EQ(home->alertAddAPDevice->tag(), 103);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  bool named = false;
  ASSERT_TRUE(home->alertAddAPDevice->customViewSide);
  for (const auto& v : tk::findAll<UILabel>(home->alertAddAPDevice->customViewSide))
    named = named || v->text().find("IPC-V-AB9") != std::string::npos;
  EXPECT_TRUE(named);
  home->alertAddAPDevice->hide();
}

// Reports 0.3 s apart redraw once, 0.5 s after the second. No session: the list comes from the manager alone,
// so no web reply reports in between.
TEST_F(HomeScreenTest, ABurstOfListReportsRedrawsOnce) {
  AccountSessionStore::setUserSession("");
  auto manager = HVDeviceManager::sharedInstance();
  for (const char* n : {"AB1", "AB2", "AB3"}) {
    auto r = std::make_shared<DeviceInfoModel>();
    r->deviceGuid = n;
    manager->noGroupDevInfoDict[n] = r;
  }
  home = DEMOHomeViewController::shareDEMOHomeVC();
  nav = DEMONavigationController::withRoot(home);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  runUntilIdle();
  ASSERT_EQ(home->tableview->numberOfRowsInSection(0), 3);
  // A fourth device appears in the manager; only a redraw shows it.
  auto extra = std::make_shared<DeviceInfoModel>();
  extra->deviceGuid = "AB4";
  manager->noGroupDevInfoDict["AB4"] = extra;
  home->devicesInfoRefresh({}, true);
  runForMs(300);
  home->devicesInfoRefresh({}, true);
  runForMs(450);
  EXPECT_EQ(home->deviceSourceArray.size(), 3u) << "redrawn before 0.5 s after the last report";
  runForMs(100);
  EXPECT_EQ(home->deviceSourceArray.size(), 4u);
  EXPECT_FALSE(home->isRefreshing);
}

// A pull while a redraw is pending only ends its animation later; a device report that comes in meanwhile
// cancels the pending redraws, but the pull's end must outlive it or the header keeps saying it loads.
TEST_F(HomeScreenTest, APullDuringARedrawStillEnds) {
  threeDevices();
  showHome();
  std::shared_ptr<PullRefreshHeader> header;
  for (const auto& v : home->tableview->subviews())
    if (auto h = std::dynamic_pointer_cast<PullRefreshHeader>(v)) header = h;
  ASSERT_TRUE(header);
  tk::TouchInjector touch(window());
  const CGPoint from = home->tableview->convertPointToView(CGPointMake(100, 40), nullptr);
  touch.down(from);
  for (int dy = 20; dy <= 200; dy += 20) touch.move(CGPointMake(from.x, from.y + dy));
  home->refreshTable();  // a device report: its redraw is pending
  ASSERT_TRUE(home->isRefreshing);
  touch.up(CGPointMake(from.x, from.y + 200));
  runForMs(100);
  ASSERT_TRUE(header->isRefreshing());
  home->refreshTable();  // another report during the pull
  runForMs(3000);
  EXPECT_FALSE(header->isRefreshing());
  EXPECT_TRUE(home->tableview->isUserInteractionEnabled());
}

// A stroke up a full list starts the footer; a device report that comes in meanwhile cancels the pending end
// step, which must come all the same or the footer says "Loading more…" for good.
TEST_F(HomeScreenTest, AFooterStartedByAStrokeEndsThoughAReportComesMeanwhile) {
  threeDevices();
  showHome();
  std::shared_ptr<PullRefreshFooter> footer;
  for (const auto& v : home->tableview->subviews())
    if (auto f = std::dynamic_pointer_cast<PullRefreshFooter>(v)) footer = f;
  ASSERT_TRUE(footer);
  tk::TouchInjector touch(window());
  const CGPoint from = home->tableview->convertPointToView(CGPointMake(100, 500), nullptr);
  touch.down(from);
  for (int dy = 40; dy <= 480; dy += 40) touch.move(CGPointMake(from.x, from.y - dy));
  touch.up(CGPointMake(from.x, from.y - 480));
  ASSERT_TRUE(runUntil([&] { return footer->isRefreshing(); }, 3000));
  home->refreshTable();  // a device report
  runForMs(3000);
  EXPECT_FALSE(footer->isRefreshing());
  EXPECT_EQ(footer->stateLabel()->text(), "");
  EXPECT_TRUE(home->tableview->isUserInteractionEnabled());
}

// Until the list shown has answered, an empty list is loading: the spinner, not the empty-list page. Another
// group's list answering first does not end it; the ungrouped list's failure does.
TEST_F(HomeScreenTest, AnEmptyListShowsItLoadsUntilItsOwnListAnswersOrFails) {
  Json::Value groups(Json::arrayValue);
  Json::Value g(Json::objectValue);
  g["groupId"] = "g1";
  g["groupName"] = "Upstairs";
  groups.append(g);
  web.route("GET", "/group/allGroups", tk::webOk(hometest::json(groups)));
  Json::Value upstairs(Json::arrayValue);
  upstairs.append(device("AB7", "1", "2023-01-01 00:00:00"));
  web.route("GET", "/group/devicesOfGroup", tk::webOk(hometest::json(upstairs)));
  tk::HttpServer::Response held;
  held.stall = true;
  web.route("GET", "/group/defaultDevices", held);
  home = DEMOHomeViewController::shareDEMOHomeVC();
  nav = DEMONavigationController::withRoot(home);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  ASSERT_TRUE(runUntil([&] { return requestsTo("/group/devicesOfGroup") == 1; }));
  runForMs(2000);  // the group's answer and the redraw after it
  ASSERT_TRUE(home->deviceSourceArray.empty());
  EXPECT_FALSE(home->isListAnswered());
  EXPECT_TRUE(home->noDeviceBgView->isHidden());
  ASSERT_TRUE(home->activityIndicatorView);
  EXPECT_TRUE(home->activityIndicatorView->isAnimating());
  web.releaseStalled();  // the ungrouped list fails
  ASSERT_TRUE(runUntil([&] { return home->isListAnswered(); }));
  runUntilIdle();
  EXPECT_FALSE(home->noDeviceBgView->isHidden());
  EXPECT_FALSE(home->activityIndicatorView->isAnimating());
}

// A list refused at the start (the stored session, before the login went through again) and asked again at once
// never shows the empty page in between: the refusal ends the loading state only if no answer follows soon.
TEST_F(HomeScreenTest, AListRefusedAndAskedAgainAtOnceNeverShowsTheEmptyPage) {
  threeDevices();
  auto calls = std::make_shared<std::atomic<int>>(0);
  Json::Value list(Json::arrayValue);
  list.append(device("AB1", "1", "2023-01-01 00:00:00"));
  web.route("GET", "/group/defaultDevices", [calls, list](const tk::HttpServer::Request&) {
    return ++*calls == 1 ? tk::webRaw(500, "text/plain", "down") : tk::webOk(hometest::json(list));
  });
  home = DEMOHomeViewController::shareDEMOHomeVC();
  nav = DEMONavigationController::withRoot(home);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  ASSERT_TRUE(runUntil([&] { return requestsTo("/group/defaultDevices") == 1; }));
  runForMs(300);  // the refusal has come
  EXPECT_TRUE(home->noDeviceBgView->isHidden());
  home->reloadMyDeviceList();  // asked again at once
  bool emptyShown = false;
  EXPECT_TRUE(runUntil([&] {
    emptyShown = emptyShown || !home->noDeviceBgView->isHidden();
    return !home->deviceSourceArray.empty();
  }));
  EXPECT_FALSE(emptyShown);
  EXPECT_FALSE(home->activityIndicatorView->isAnimating());
}

// An empty answer of the list shown is the empty page; a list with rows never shows the spinner.
TEST_F(HomeScreenTest, AnEmptyAnswerShowsTheEmptyPageAndRowsNoSpinner) {
  serveDevices(Json::Value(Json::arrayValue));
  home = DEMOHomeViewController::shareDEMOHomeVC();
  nav = DEMONavigationController::withRoot(home);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  EXPECT_TRUE(home->noDeviceBgView->isHidden());
  ASSERT_TRUE(runUntil([&] { return home->isListAnswered(); }));
  runUntilIdle();
  EXPECT_FALSE(home->noDeviceBgView->isHidden());
  EXPECT_FALSE(home->activityIndicatorView->isAnimating());
}

TEST_F(HomeScreenTest, TheFirstPullOnlyCountsLaterPullsReload) {
  threeDevices();
  showHome();
  const long lists = requestsTo("/group/defaultDevices");
  home->refreshStatus();
  runForMs(1000);
  EXPECT_EQ(requestsTo("/group/defaultDevices"), lists);
  home->refreshStatus();
  ASSERT_TRUE(runUntil([&] { return requestsTo("/group/defaultDevices") == lists + 1; }));
}

// Deleting asks the service by kind: a shared device is given back, an own device unbound.
TEST_F(HomeScreenTest, DeletingUsesTheShareReleaseOrTheUnbindService) {
  threeDevices();
  web.route("GET", "/deviceManage/deviceshareeRelease.do", tk::webOk("{}"));
  web.route("GET", "/deviceManage/devicereleaseBind.do", tk::webOk("{}"));
  NSUserDefaults::standardUserDefaults().setBool(true, "netCon");
  showHome();
  ASSERT_EQ(home->deviceSourceArray[2]->deviceGuid, "AB3");  // shared
  home->deleteIndex = NSIndexPath::indexPathForRow(2, 0);
  home->deleteDevice();
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceshareeRelease.do") == 1; }));
  home->deleteIndex = NSIndexPath::indexPathForRow(0, 0);
  home->deleteDevice();
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/devicereleaseBind.do") == 1; }));
  runForMs(1000);
  for (const auto& r : web.requests()) {
    if (r.path.find("release") != std::string::npos) {
      EXPECT_NE(r.query.find("deviceGuid="), std::string::npos);
    }
  }
  EXPECT_EQ(HVDeviceManager::sharedInstance()->devDict.count("AB3"), 0u);
  EXPECT_EQ(HVDeviceManager::sharedInstance()->devDict.count("AB2"), 0u);
}

// The row action and the tap act on the record the row shows, also while the access-point list is shown.
TEST_F(HomeScreenTest, ActionsActOnTheShownRecord) {
  threeDevices();
  showHome();
  auto ap = std::make_shared<DeviceInfoModel>();
  ap->deviceGuid = "AP1";
  ap->isNeedShowAp = true;
  home->APDeviceSourceArray = {ap};
  home->tableview->reloadData();
  home->tableViewDidSelectRowAtIndexPath(*home->tableview, NSIndexPath::indexPathForRow(0, 0));
  runUntilIdle();
  auto screen = top();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->params["deviceGuid"].asString(), "AP1");
}

TEST_F(HomeScreenTest, TheStandAloneGatewayLoginSendsItsFrameAsPushType5) {
  Json::Value list(Json::arrayValue);
  list.append(device("R1234567", "1", "2023-01-01 00:00:00"));
  serveDevices(list);
  showHome();
  home->tableViewDidSelectRowAtIndexPath(*home->tableview, NSIndexPath::indexPathForRow(0, 0));
  runUntilIdle();
  ASSERT_EQ(sdk->pushes.size(), 1u);
  EXPECT_TRUE(sdk->has("push 5"));
  EXPECT_EQ(sdk->pushes[0], DEMOHomeViewController::gatewayPushText("R1234567", {0x08, 0x20}));
  // A reply too short to carry a command is ignored; the information reply (command 33) opens the gateway's
  // device list with its version.
  auto gateway = sdk->gateway.lock();
  ASSERT_TRUE(gateway);
  gateway->getDeviceListPushCallBack(7, {8, 'R', 18});
  runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  const std::string version = "'V1.2.3'\n";
  // Made at its size at once: GCC 12 takes the growth of a vector made from a brace list for an out-of-bounds copy.
  std::vector<uint8_t> reply(6 + version.size());
  const uint8_t head[] = {8, 'R', 18, 33, 0x0A, uint8_t(version.size())};
  std::copy(std::begin(head), std::end(head), reply.begin());
  std::copy(version.begin(), version.end(), reply.begin() + 6);
  gateway->getDeviceListPushCallBack(7, reply);
  runUntilIdle();
  auto screen = top();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->name, "HVOneSelfGatewayListViewController");
  EXPECT_EQ(screen->params["versionString"].asString(), "1.2.3");
}

// An older-family gateway's login that reports a failure at once.
class FailingGatewayLogin : public HomeGatewayLogin {
 public:
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>&, std::function<void(int)> done) override {
    if (done) done(0);
  }
};

// No answer from a stand-alone gateway, or a failed login of an older one (which only ends its HUD): ten seconds
// after the tap the wait ends with the time-out toast, and no gateway page opens.
TEST_F(HomeScreenTest, AGatewayThatDoesNotAnswerTimesOutAfterTenSeconds) {
  Json::Value list(Json::arrayValue);
  list.append(device("R1234567", "1", "2023-01-01 00:00:00"));
  Json::Value older = device("G7654321", "1", "2023-01-01 00:00:00");
  older["deviceType"] = "gateWay";
  list.append(older);
  serveDevices(list);
  HomeGatewayLogin::install(std::make_shared<FailingGatewayLogin>());
  struct Restore {
    ~Restore() { HomeGatewayLogin::install(nullptr); }
  } restore;
  showHome();
  auto toasts = [&] {
    int n = 0;
    for (const auto& h : tk::findAll<ProgressHUDView>(window()))
      n += h->detailsLabel() && h->detailsLabel()->text() == NSLocalizedString("login_gateWay_timeout");
    return n;
  };
  for (const std::string number : {"R1234567", "G7654321"}) {
    long row = 0;
    while (home->recordAt(row) && home->recordAt(row)->deviceGuid != number) ++row;
    ASSERT_TRUE(home->recordAt(row)) << number;
    ASSERT_TRUE(runUntil([&] { return toasts() == 0; }));
    home->tableViewDidSelectRowAtIndexPath(*home->tableview, NSIndexPath::indexPathForRow(row, 0));
    runForMs(9900);
    EXPECT_EQ(toasts(), 0) << number;
    runForMs(200);
    EXPECT_EQ(toasts(), 1) << number;
    EXPECT_EQ(nav->viewControllers().size(), 1u) << number;
  }
}

// The home page shows before the stored login has answered: its first list request has no session and is not
// sent. The login's success asks for the list that has not come, once.
TEST_F(HomeScreenTest, AListAskedForBeforeTheLoginAnsweredIsAskedForOnceSignedIn) {
  threeDevices();
  AccountSessionStore::setUserSession("");
  home = DEMOHomeViewController::shareDEMOHomeVC();
  nav = DEMONavigationController::withRoot(home);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  runForMs(1500);
  EXPECT_EQ(requestsTo("/group/defaultDevices"), 0);
  EXPECT_TRUE(home->deviceSourceArray.empty());
  AccountSessionStore::setUserSession("sid-1");
  NSNotificationCenter::defaultCenter().postNotificationName("hiddenErrorTip");  // as the shell on login
  ASSERT_TRUE(runUntil([&] { return home->deviceSourceArray.size() == 3; }));
  EXPECT_EQ(requestsTo("/group/defaultDevices"), 1);
  // Signed in again with the list there: nothing more is asked.
  NSNotificationCenter::defaultCenter().postNotificationName("hiddenErrorTip");
  runForMs(1500);
  EXPECT_EQ(requestsTo("/group/defaultDevices"), 1);
}

// On a first launch the home page can ask for its list before the service addresses are known: its group and
// device requests have no host and go nowhere. Once the addresses arrive ("getUrl") the groups, each group's
// devices and the ungrouped devices are asked for again and shown; a later parse with the list there asks
// nothing more. The addresses arrive after the failed requests have reported, or before (in the same turn of the
// main loop as the page's load). Each order signs in as its own user, so the stored groups of the one before
// are not loaded.
TEST_F(HomeScreenTest, AListAskedForBeforeTheServiceAddressesIsAskedForOnceTheyArrive) {
  Json::Value ungrouped(Json::arrayValue);
  ungrouped.append(device("AB1", "1", "2023-01-01 00:00:00"));
  serveDevices(ungrouped);
  Json::Value groups(Json::arrayValue);
  groups.append(Json::Value(Json::objectValue));
  groups[0]["groupId"] = "g1";
  groups[0]["groupName"] = "Garden";
  groups[0]["sendSwitch"] = "1";
  web.route("GET", "/group/allGroups", tk::webOk(hometest::json(groups)));
  Json::Value inGarden(Json::arrayValue);
  inGarden.append(device("AB2", "1", "2023-01-02 00:00:00"));
  web.route("GET", "/group/devicesOfGroup", tk::webOk(hometest::json(inGarden)));
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::vector<const char*> hosts = {"ThirdService", "deviceService", "otherService", "alarmService",
                                          "accountService"};
  const std::string host = d.stringForKey("ThirdService");
  for (const bool settleFirst : {true, false}) {
    SCOPED_TRACE(settleFirst ? "addresses after the failures" : "addresses before the failures");
    const std::string user = settleFirst ? "demo" : "demo2";
    d.setObject(user, "user");
    for (const char* k : hosts) d.removeObjectForKey(k);
    const long groupsBefore = requestsTo("/group/allGroups");
    const long inGroupBefore = requestsTo("/group/devicesOfGroup");
    const long ungroupedBefore = requestsTo("/group/defaultDevices");
    home = DEMOHomeViewController::shareDEMOHomeVC();
    nav = DEMONavigationController::withRoot(home);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    auto m = HVDeviceManager::sharedInstance();
    if (settleFirst) {
      runForMs(1500);
      EXPECT_EQ(requestsTo("/group/allGroups"), groupsBefore);
      EXPECT_TRUE(m->GroupDeviceArr.empty());
      EXPECT_TRUE(home->deviceSourceArray.empty());
    }

    for (const char* k : hosts) d.setObject(host, k);
    NSNotificationCenter::defaultCenter().postNotificationName("getUrl");  // as the address parse ends
    ASSERT_TRUE(
        runUntil([&] { return m->groupDevInfoDict["g1"].count("AB2") && home->deviceSourceArray.size() == 1; }));
    ASSERT_EQ(m->GroupDeviceArr.size(), 1u);
    EXPECT_EQ(safe::text(m->GroupDeviceArr[0], "groupName"), std::optional<std::string>("Garden"));
    EXPECT_EQ(HVDatabaseHelper::sqliteEngine().queryRecordsFromDeviceGroupDataInfoUser(user).size(), 1u);
    EXPECT_EQ(home->deviceSourceArray[0]->deviceGuid, "AB1");
    EXPECT_GT(requestsTo("/group/allGroups"), groupsBefore);
    EXPECT_EQ(requestsTo("/group/devicesOfGroup"), inGroupBefore + 1);
    EXPECT_EQ(requestsTo("/group/defaultDevices"), ungroupedBefore + 1);

    NSNotificationCenter::defaultCenter().postNotificationName("getUrl");
    runForMs(1500);
    EXPECT_EQ(requestsTo("/group/devicesOfGroup"), inGroupBefore + 1);
    EXPECT_EQ(requestsTo("/group/defaultDevices"), ungroupedBefore + 1);
    DEMOHomeViewController::DEMOHomeVCDealloc();
    runUntilIdle();
  }
}

// The fresh-air status HUD lets taps through: taps while the status request is out ask nothing more and open
// nothing more; once it has answered (or failed) the row asks again.
TEST_F(HomeScreenTest, AFreshAirRowAsksForItsStatusOnceAtATimeAndOpensOnePage) {
  Json::Value list(Json::arrayValue);
  Json::Value unit = device("N1000001", "1", "2023-01-01 00:00:00");
  unit["deviceType"] = "nw";
  list.append(unit);
  serveDevices(list);
  auto fail = std::make_shared<std::atomic<bool>>(false);
  web.route("GET", "/device/nwStatus", [fail](const tk::HttpServer::Request&) {
    auto reply = *fail ? tk::webError("7", "down") : tk::webOk(R"({"power":1})");
    reply.delayMs = 300;
    return reply;
  });
  showHome();
  ASSERT_TRUE(home->recordAt(0));
  auto tap = [&] { home->tableViewDidSelectRowAtIndexPath(*home->tableview, NSIndexPath::indexPathForRow(0, 0)); };
  *fail = true;
  tap();
  tap();
  ASSERT_TRUE(runUntil([&] { return toastShown("down"); }));
  EXPECT_EQ(requestsTo("/device/nwStatus"), 1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  *fail = false;
  tap();
  tap();
  runForMs(100);
  tap();
  ASSERT_TRUE(runUntil([&] { return nav->viewControllers().size() > 1; }));
  runForMs(1000);
  EXPECT_EQ(requestsTo("/device/nwStatus"), 2);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  ASSERT_TRUE(top());
  EXPECT_EQ(top()->name, "HVNWSystemInfoViewController");
}

TEST(HomeGateway, VersionTextOfAReplyPayload) {
  const struct {
    std::vector<uint8_t> payload;
    const char* version;
  } cases[] = {{{0x0A, 3, '1', '.', '2'}, "1.2"},
               {{0x08, 0x01, 0x12, 5, '\'', 'V', '2', '\'', '\n'}, "2"},
               {{0x0A, 9, '1'}, ""},  // length past the end
               {{}, ""}};
  for (const auto& c : cases) EXPECT_EQ(DEMOHomeViewController::gatewayVersion(c.payload), c.version);
}

// A long press on an own device's row asks for a new name; the service gets it first, then the record.
TEST_F(HomeScreenTest, ALongPressRenamesAnOwnDevice) {
  threeDevices();
  web.route("GET", "/deviceManage/deviceModifyNickname.do", tk::webOk("{}"));
  NSUserDefaults::standardUserDefaults().setBool(true, "netCon");
  showHome();
  tk::TouchInjector touch(window());
  const CGRect row = home->tableview->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
  touch.longPress(home->tableview->convertPointToView(CGPointMake(row.origin.x + 100, row.origin.y + 100), nullptr),
                  1.2);
  runUntilIdle();
  ASSERT_TRUE(home->editAlert);
  EXPECT_EQ(home->editAlert->tag(), 105);
  EXPECT_EQ(home->longPressCellPath.row, 1);
  const long lists = requestsTo("/group/defaultDevices");
  home->alertViewClickedButtonAtIndex(*home->editAlert, 1, "Porch", 0, "", 0);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceModifyNickname.do") == 1; }));
  // Renamed on the service: the list is asked for again.
  ASSERT_TRUE(runUntil([&] { return requestsTo("/group/defaultDevices") == lists + 1; }));
  for (const auto& r : web.requests()) {
    if (r.path == "/deviceManage/deviceModifyNickname.do") {
      EXPECT_NE(r.query.find("deviceName=Porch"), std::string::npos) << r.query;
      EXPECT_NE(r.query.find("deviceGuid=AB1"), std::string::npos) << r.query;
    }
  }
  // A shared device is not offered the rename.
  home->editAlert.reset();
  home->deviceCellLeftSwipeAtCellIndex(NSIndexPath::indexPathForRow(2, 0));
  EXPECT_FALSE(home->editAlert);
}

// Losing the network shows the error bar over the table and moves the table under it; regaining it hides it.
TEST_F(HomeScreenTest, TheNetworkErrorBarComesAndGoesWithTheNetwork) {
  threeDevices();
  showHome();
  const double top = home->tableview->frame().origin.y;
  NSNotificationCenter::defaultCenter().postNotificationName("showNoNet");
  EXPECT_FALSE(home->errorTipViewNew->isHidden());
  EXPECT_EQ(home->errorTipLable->text(), NSLocalizedString("demo_home_net_error_tip_info"));
  EXPECT_DOUBLE_EQ(home->tableview->frame().origin.y, top + 35);
  NSNotificationCenter::defaultCenter().postNotificationName("hiddenNoNet");
  EXPECT_TRUE(home->errorTipViewNew->isHidden());
  EXPECT_DOUBLE_EQ(home->tableview->frame().origin.y, top);
}

// Door bells: a push marks one online or offline; on activation all of them are asked for.
TEST_F(HomeScreenTest, DoorBellOnlineStateFromPushesAndOnActivation) {
  Json::Value list(Json::arrayValue);
  list.append(device("M100", "0", "2023-01-01 00:00:00"));
  list.append(device("m200", "1", "2023-01-02 00:00:00"));
  list.append(device("AB1", "1", "2023-01-03 00:00:00"));
  serveDevices(list);
  showHome();
  auto m = HVDeviceManager::sharedInstance();
  ASSERT_EQ(m->devDict["M100"]->online, "0");
  auto& d = NSUserDefaults::standardUserDefaults();
  Json::Value push(Json::objectValue);
  push["other"] = "BellOnline";
  d.setObject(push, "BellalarmDict");
  d.setObject("M100", "BellrefreshDeviceGuid");
  NSNotificationCenter::defaultCenter().postNotificationName("bellLionStatusNotification");
  runUntilIdle();
  EXPECT_EQ(m->devDict["M100"]->online, "1");

  Json::Value online(Json::arrayValue);
  Json::Value e(Json::objectValue);
  e["deviceGuid"] = " m200 ";
  e["online"] = false;
  online.append(e);
  web.route("GET", "/deviceManage/deviceOnlineList.do", tk::webOk(hometest::json(online)));
  const long before = requestsTo("/deviceManage/deviceOnlineList.do");
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
  ASSERT_TRUE(runUntil([&] { return m->devDict["m200"]->online == "0"; }));
  EXPECT_EQ(requestsTo("/deviceManage/deviceOnlineList.do"), before + 1);
  bool asked = false;
  for (const auto& r : web.requests())
    asked = asked || (r.path == "/deviceManage/deviceOnlineList.do" && r.query.find("AB1") == std::string::npos &&
                      r.query.find("M100") != std::string::npos);
  EXPECT_TRUE(asked) << "the query names the door bells only";
}

// The application delegate reaches the home screen and the device manager through the shell's UI port.
TEST_F(HomeScreenTest, TheShellReachesTheHomeScreenThroughItsPort) {
  threeDevices();
  showHome();
  ShellUiPortImpl ui;
  registerHomeScreens(ui);
  EXPECT_EQ(ui.makeScreen("DEMOHomeViewController", Json::Value()), home);
  EXPECT_EQ(ui.deviceRecord("AB1")["deviceGuid"].asString(), "AB1");
  EXPECT_TRUE(ui.deviceRecord("ZZ9").isNull());
  ui.homeStopTimer();
  EXPECT_FALSE(home->lanSerchtimer);
  ui.homeDealloc();
  EXPECT_FALSE(DEMOHomeViewController::existing());
  EXPECT_NE(DEMOHomeViewController::shareDEMOHomeVC(), home) << "a new login gets a new screen";
}

}  // namespace
