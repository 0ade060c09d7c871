// The settings root on the virtual clock: the record filled in place, the connection of an on-line bell and the
// "bellIsConnect" flag through its results, the parameter read, the pushes that wake the bell, the background
// and the four rows that open the pages with the same record.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/doorbell/settings/BellSetTableViewController.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/HVBellSettingViewController.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace bellsettest {
namespace {

// The screen beneath the settings, as the door-bell screen is: it hears of every push.
class Opener : public UIViewController, public BellReloadAlarmDoorListDelegate {
 public:
  std::vector<Json::Value> pushes;
  void reloadDoorBellAlarmListDic(const Json::Value& push) override { pushes.push_back(push); }
};

class RootPage : public BellSettingsTest {
 protected:
  std::shared_ptr<HVBellSettingViewController> open(bool online) {
    opener = std::make_shared<Opener>();
    nav->pushViewController(opener, false);
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = kBell;
    p["isLion"] = online;
    p["selectLocalChannel"] = 1;
    root = HVBellSettingViewController::make(p);
    show(root);
    return root;
  }
  bool connectedFlag() { return NSUserDefaults::standardUserDefaults().boolForKey(bellset::kBellIsConnect); }
  void result(int r) {
    root->ConnectMessageCallBackMath("", 1, r);
    runUntilIdle();
  }
  void push(const std::string& number, long atype, const std::string& other = "") {
    Json::Value a(Json::objectValue);
    a["dguid"] = number;
    a["atype"] = Json::Int64(atype);
    if (!other.empty()) a["other"] = other;
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject(a, "BellalarmDict");
    d.setObject(number, "BellrefreshDeviceGuid");
    NSNotificationCenter::defaultCenter().postNotificationName("refreshList");
    runUntilIdle();
  }
  // The tile connects from a pool thread.
  bool connects(int n) {
    runForMs(50);
    return runUntil([&] { return port->connects.load() >= n; }) && port->connects.load() == n;
  }
  bool recordArrived() {
    return runUntil([&] { return root->configMuDic->loaded; });
  }
  std::shared_ptr<Opener> opener;
  std::shared_ptr<HVBellSettingViewController> root;
};

TEST_F(RootPage, AnOnLineBellConnectsAtOnceAndAnEarlyPageSeesTheRecordWhenItArrives) {
  setConnected(true);  // left by an earlier settings root
  configDelayMs = 300;
  open(true);
  EXPECT_FALSE(connectedFlag());
  EXPECT_TRUE(connects(1));
  // Both roles are taken before the tile connects, so no early result is lost.
  const auto calls = facade->calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "wh set");
  EXPECT_EQ(calls[1], "td set");
  EXPECT_TRUE(hudShowing("device_connecting"));
  result(1);
  EXPECT_TRUE(connectedFlag());
  EXPECT_TRUE(hudGone());
  // A page opened before the record came holds the root's own object.
  root->tableViewDidSelectRowAtIndexPath(*root->tableView, NSIndexPath{0, 0});
  runUntilIdle();
  auto page = std::dynamic_pointer_cast<BellSetTableViewController>(nav->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->paramMuDic, root->configMuDic);
  EXPECT_EQ(page->arrayList()[0]->detailText, NSLocalizedString("bell_silence"));
  ASSERT_TRUE(recordArrived());
  EXPECT_EQ(page->arrayList()[0]->detailText, NSLocalizedString("bell_ding"));
  const Json::Value q = root->configMuDic->values;
  EXPECT_EQ(q["nLedPattern"].asInt(), 3);
  const auto asked = web.requests();
  bool sent = false;
  for (const auto& r : asked)
    if (r.path == bellset::kConfigPath) {
      sent = true;
      const Query p = queryOf(r.query);
      EXPECT_EQ(p.at("sid"), "sid-1");
      EXPECT_EQ(p.at("deviceGuid"), kBell);
      EXPECT_EQ(p.at("deviceType"), "LX4");  // the record has none
    }
  EXPECT_TRUE(sent);
}

TEST_F(RootPage, AnOffLineBellIsNotConnectedAndThePanelGoesWithTheRecord) {
  open(false);
  EXPECT_TRUE(connects(0));
  ASSERT_TRUE(recordArrived());
  EXPECT_TRUE(hudGone());
  EXPECT_FALSE(connectedFlag());
}

TEST_F(RootPage, EveryFailedResultClearsTheFlagAndClosesTheChannel) {
  struct Case {
    int result;
    const char* toast;
  };
  const Case cases[] = {{9, "VTLconnectErr23"}, {11, "connectErr30"}, {13, "device_online_false"},
                        {15, "connectErr29"},   {6, nullptr},         {14, nullptr}};
  open(true);
  ASSERT_TRUE(recordArrived());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    result(1);
    ASSERT_TRUE(connectedFlag());
    facade->clear();
    result(c.result);
    EXPECT_FALSE(connectedFlag());
    ASSERT_TRUE(waitForCalls("disconnect 1", 1));
    if (c.toast) {
      EXPECT_TRUE(shows(c.toast));
    }
    if (c.result == 6) {
      EXPECT_EQ(facade->calls("wh").back(), "wh none");
    }
    EXPECT_EQ(nav->topViewController(), root);
    runForMs(4000);
  }
}

TEST_F(RootPage, TheEndOfTheConnectionClosesThePageOnlyAfterTheBellEndedItOrTheUserLeft) {
  open(true);
  ASSERT_TRUE(recordArrived());
  result(2);
  EXPECT_EQ(nav->topViewController(), root);
  result(12);
  EXPECT_TRUE(shows("HVNetError205"));
  result(2);
  EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(RootPage, TheParametersAreReadWhenTheChannelIsReadyAndKeptWhateverTheResult) {
  open(true);
  ASSERT_TRUE(recordArrived());
  root->sendStreamInfoChannel(1);
  EXPECT_EQ(facade->calls("frames"), std::vector<std::string>{"frames 1"});
  facade->clear();
  root->RequestTextChatCallback(1, 3, false);
  ASSERT_TRUE(waitForCalls("send", 1));
  EXPECT_EQ(facade->calls("op"), std::vector<std::string>{"op 1 8 -1"});
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1001 0"});
  ProgressHUD::show("", false);
  Json::Value data(Json::objectValue);
  data["nChatMode"] = 2;
  data["nRingAndLCD"] = -1;
  reply(1001, 0, data);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey(bellset::paramCacheKey(kBell)), data);
  EXPECT_TRUE(hudGone());
}

// The page names itself the listener of the bell's answers right before it asks. When that runs late, after a newer
// page has named itself the listener (or after the person has left the page), the newer page keeps its answers.
TEST_F(RootPage, AListenerNamedLateLeavesANewerPageTheAnswers) {
  struct NewerPage : nbrNetWorkHelpTextDataDelegate, nbrNetWorkHelpDelegate {};
  struct Case {
    const char* name;
    bool online;
    bool left;                  // the person has left the page first
    bool newerFirst;            // the newer page is there before the page asks
    std::function<void()> ask;  // has the page name itself and ask
  };
  const Case cases[] = {
      {"parameter read", true, false, false,
       [&] { std::thread([&] { root->RequestTextChatCallback(1, 3, false); }).join(); }},
      {"parameter read of a page left", true, true, false,
       [&] { std::thread([&] { root->RequestTextChatCallback(1, 3, false); }).join(); }},
      {"wake of a page left", true, true, true, [&] { push(kBell, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.online);
    ASSERT_TRUE(recordArrived());
    if (c.left) {
      root->BackClick();
      runUntil([] { return tv::RunLoop::main().externalWork() == 0; });
      runUntilIdle();
    }
    auto newer = std::make_shared<NewerPage>();
    facade->offMain.close();
    const auto newerNames = [&] {
      facade->setNbrNWTDDelegate(newer);  // on the main loop, as a page opened since does
      facade->setNbrNWHDelegate(newer);
    };
    if (c.newerFirst) newerNames();
    c.ask();
    runUntilIdle();
    if (!c.newerFirst) newerNames();
    facade->offMain.open();
    EXPECT_TRUE(runUntil([] { return tv::RunLoop::main().externalWork() == 0; }));
    runUntilIdle();
    EXPECT_EQ(facade->receiver().get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(newer.get()));
    EXPECT_EQ(facade->connection().get(), static_cast<nbrNetWorkHelpDelegate*>(newer.get()));
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(RootPage, APushOfThisBellWakesTheConnectionAndEveryPushReachesTheScreenBeneath) {
  open(false);
  ASSERT_TRUE(recordArrived());
  push("M999999", 3101);  // another bell: forwarded only
  EXPECT_TRUE(connects(0));
  push(kBell, 3101);  // this bell has woken
  EXPECT_TRUE(connects(1));
  EXPECT_TRUE(root->isLion);
  result(1);
  push(kBell, 3101);  // already connected: nothing more
  EXPECT_TRUE(connects(1));
  facade->clear();
  push(kBell, 999999, "BellOffline");
  EXPECT_FALSE(connectedFlag());
  ASSERT_TRUE(waitForCalls("disconnect 1", 1));
  ASSERT_EQ(opener->pushes.size(), 4u);
  EXPECT_EQ(opener->pushes[0]["dguid"].asString(), "M999999");
  EXPECT_EQ(opener->pushes[3]["other"].asString(), "BellOffline");
}

TEST_F(RootPage, TheBackgroundClosesTheConnectionAndTheReturnClosesTheSettings) {
  open(true);
  ASSERT_TRUE(recordArrived());
  result(1);
  root->tableViewDidSelectRowAtIndexPath(*root->tableView, NSIndexPath{0, 1});
  runUntilIdle();
  ASSERT_NE(nav->topViewController(), root);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runUntilIdle();
  EXPECT_FALSE(connectedFlag());
  ASSERT_TRUE(waitForCalls("disconnect 1", 1));
  EXPECT_EQ(nav->topViewController(), root);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(RootPage, TheBackButtonClosesTheConnectionBeforeTheSettingsGo) {
  open(true);
  ASSERT_TRUE(recordArrived());
  result(1);
  root->BackClick();
  ASSERT_TRUE(runUntil([&] { return nav->topViewController() == opener; }));
  EXPECT_EQ(facade->calls("disconnect"), std::vector<std::string>{"disconnect 1"});
  EXPECT_TRUE(connectedFlag());  // the next root resets it
  result(2);                     // the ended connection closes nothing more
  EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(RootPage, AFailedRecordReadClosesThePage) {
  failConfig = true;
  open(false);
  ASSERT_TRUE(runUntil([&] { return nav->topViewController() == opener; }));
  EXPECT_TRUE(hudGone());
}

TEST_F(RootPage, Golden) {
  open(false);
  ASSERT_TRUE(recordArrived());
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_root"));
}

}  // namespace
}  // namespace bellsettest
