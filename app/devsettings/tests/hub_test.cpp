// The settings hub: connecting by itself, the parameter cache of both generations, the connection results,
// the back action and the pages its rows open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using settingstest::SettingsTest;

class Hub : public SettingsTest {
 protected:
  std::shared_ptr<HVSettingViewController> open(const std::string& constyle, int type, int channel = 1) {
    hub = std::make_shared<HVSettingViewController>();
    hub->deviceModel = camera(constyle == "3" ? "13435GARAGEW" : "AB100001", constyle);
    hub->type = type;
    hub->selectLocalChannel = channel;
    push(hub);
    return hub;
  }
  void result(int r) {
    auto c = sdk->connection.lock();
    ASSERT_TRUE(c);
    c->ConnectMessageCallBackMath("", hub->selectLocalChannel, r);
    runUntilIdle();
  }
  // The classic camera takes the text chat and sends its parameter set `json`.
  void cameraSendsItsParameters(const char* json) {
    auto c = sdk->connection.lock();
    ASSERT_TRUE(c);
    c->RequestTextChatCallback(1, 0, false);
    c->RequestTextChatStatusCallBack(1, 0x52);
    sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, parse(json));
    runUntilIdle();
  }
  // The busy indicator is up whole and takes the page's touches.
  static bool busyNow() {
    auto h = ProgressHUD::shared();
    return h && h->hud && h->hud->alpha() == 1 && !h->isHiding() && !h->interaction;
  }
  std::shared_ptr<HVSettingViewController> hub;
};

TEST_F(Hub, ClassicTypeOneConnectsAndCachesTheParameterSet) {
  open("0", 1);
  EXPECT_EQ(sdk->count("connect AB100001"), 1);
  auto c = sdk->connection.lock();
  ASSERT_TRUE(c);
  c->RequestTextChatCallback(1, 0, false);
  EXPECT_EQ(sdk->count("remote 1 8 -1"), 1);
  EXPECT_EQ(sdk->count("command 1 80"), 2);
  c->RequestTextChatStatusCallBack(1, 1);
  EXPECT_EQ(sdk->count("basic 1 1027"), 1);
  Json::Value params = parse(R"({"bRecEnable":"1","effect_flag":"0"})");
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1001, params);
  runUntilIdle();
  EXPECT_TRUE(devsettings::cachedParams("AB100001").empty());  // other data types are not the set
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, params);
  runUntilIdle();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey("DeviceParamInfo-1-AB100001"), params);
}

// A classic camera takes questions only once it has accepted the text chat, which it does after the
// connection succeeds: until its parameter set arrives the busy indicator keeps the rows from opening a page
// whose question would be lost. A relay camera answers as soon as it is connected.
TEST_F(Hub, TheBusyIndicatorHoldsTheRowsUntilAClassicCameraCanAnswer) {
  auto busy = [this] {
    runForMs(300);  // past the indicator's fade
    return busyNow();
  };
  open("0", 1);
  EXPECT_TRUE(busy());
  result(1);
  EXPECT_EQ(hub->videoStatus, 2);
  EXPECT_TRUE(busy()) << "the rows open before the camera takes questions";
  cameraSendsItsParameters(R"({"bRecEnable":"1"})");
  EXPECT_FALSE(busy());
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();

  open("3", 1);
  EXPECT_TRUE(busy());
  result(1);
  EXPECT_FALSE(busy());
}

// A classic camera that connects and then sends nothing (no picture, so no text chat) held the indicator, and the
// rows under it, for good: it waits ten seconds, the bound of the other pages' blocking indicators. The set that
// comes after all still fills the cache.
TEST_F(Hub, AClassicCameraThatNeverSendsItsParametersGivesTheRowsBackAfterTenSeconds) {
  open("0", 1);
  result(1);
  runForMs(9000);
  EXPECT_TRUE(busyNow());
  runForMs(1500);
  EXPECT_FALSE(busyNow());
  EXPECT_TRUE(toasted("connect_timeout"));
  cameraSendsItsParameters(R"({"bRecEnable":"1"})");
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey("DeviceParamInfo-1-AB100001"),
            parse(R"({"bRecEnable":"1"})"));
}

// Whatever channel the hub works on, the cache entry is that of channel 1.
TEST_F(Hub, RelayHardwareInfoFillsTheCacheOfChannelOne) {
  open("3", 0, 4);
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(hub));
  const Json::Value info = parse(R"({"bSupportMotionTrack":1,"model":"T3"})");
  struct Case {
    Json::Value reply;
    bool stored;
  } cases[] = {{relayReply("record_get", info), false},
               {relayReply("dev_get_hwinfo", info, 3), false},
               {relayReply("dev_get_hwinfo", Json::Value()), false},
               {relayReply("dev_get_hwinfo", info), true}};
  for (const auto& c : cases) {
    sdk->relay.lock()->VTLSetDevcieCallBack(c.reply, 4);
    runUntilIdle();
    auto& d = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(d.dictionaryForKey("DeviceParamInfo-1-13435GARAGEW") == info, c.stored) << settingstest::json(c.reply);
    EXPECT_EQ(d.dictionaryForKey("SecondDeviceInfo_13435GARAGEW") == info, c.stored);
    EXPECT_TRUE(d.dictionaryForKey("DeviceParamInfo-4-13435GARAGEW").isNull());
  }
}

TEST_F(Hub, RelayConnectionFailuresToastAndClose) {
  struct Case {
    int result;
    const char* key;
  } cases[] = {{26, "VTLconnectErr26"}, {27, "device_connect_err"}};
  for (const auto& c : cases) {
    open("3", 1);
    sdk->clear();
    result(c.result);
    EXPECT_TRUE(toasted(c.key)) << c.result;
    EXPECT_EQ(sdk->count("disconnect 1"), 1);
    runForMs(1500);
    EXPECT_EQ(nav->topViewController(), root) << c.result;
    runForMs(3000);
  }
}

TEST_F(Hub, RelaySuccessAsksForTheHardwareInformation) {
  open("3", 1);
  result(1);
  // Asked on a worker: wait for it, bounded.
  for (int i = 0; i < 2000 && sdk->count("dev_get_hwinfo 1 admin old1") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(sdk->count("dev_get_hwinfo 1 admin old1"), 1);
  EXPECT_EQ(sdk->hwinfoOnMain, 0);
  EXPECT_EQ(hub->videoStatus, 2);
}

// A classic disconnection under a row's page brings the user back to the hub, which stays; a relay one
// closes the hub as well.
TEST_F(Hub, ResultTwoUnderARowPage) {
  open("0", 1);
  push(std::make_shared<UIViewController>());
  result(2);
  runForMs(1100);
  EXPECT_EQ(nav->topViewController(), hub);
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();

  open("3", 1);
  push(std::make_shared<UIViewController>());
  result(2);
  runForMs(1100);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(Hub, ASecondBackWithinThreeSecondsIsIgnored) {
  open("0", 0, 4);
  hub->backBtnClick();
  hub->backBtnClick();
  runUntilIdle();
  EXPECT_EQ(sdk->count("command 4 112"), 1);  // the live page's picture runs again
  EXPECT_EQ(nav->topViewController(), root);
  runForMs(2900);
  hub->backBtnClick();
  EXPECT_EQ(sdk->count("command 4 112"), 1);
  runForMs(200);
  hub->backBtnClick();
  EXPECT_EQ(sdk->count("command 4 112"), 2);
}

TEST_F(Hub, TypeZeroRelayReopensTheSubStream) {
  open("3", 0, 2);
  hub->backBtnClick();
  EXPECT_EQ(sdk->count("openStream 2 2 0"), 1);
  EXPECT_EQ(sdk->countPrefix("command"), 0);
}

TEST_F(Hub, TypeOneBackDisconnectsItsChannel) {
  open("0", 1);
  result(1);
  hub->backBtnClick();
  runUntilIdle();
  foundation().runUntil([&] { return sdk->count("disconnect 1") > 0; }, 5000);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  EXPECT_EQ(nav->topViewController(), hub);  // until the disconnection's result arrives
  sdk->connected = false;
  result(2);
  runForMs(1100);
  EXPECT_EQ(nav->topViewController(), root);
}

// A ring's page pushed while the hub waits to close (its back's disconnection, a device's report, no network)
// stays in front: the hub goes from under it, whichever generation and whenever the ring came.
TEST_F(Hub, AClosingHubLeavesARingPagePushedMeanwhile) {
  struct Case {
    const char* constyle;
    bool byBack;           // the user's back, else the device's own disconnection
    bool ringAfterReport;  // the ring comes in the second after the report, else before it
  };
  for (const Case c : {Case{"0", true, false}, Case{"0", true, true}, Case{"3", true, false}, Case{"3", true, true},
                       Case{"0", false, true}, Case{"3", false, true}}) {
    SCOPED_TRACE(std::string(c.constyle) + (c.byBack ? " back" : " report") + (c.ringAfterReport ? " after" : ""));
    open(c.constyle, 1);
    result(1);
    if (c.byBack) {
      hub->backBtnClick();
      runUntilIdle();
      foundation().runUntil([&] { return sdk->count("disconnect 1") > 0; }, 5000);
    }
    auto ring = std::make_shared<UIViewController>();
    if (!c.ringAfterReport) push(ring);
    sdk->connected = false;
    result(2);
    if (c.ringAfterReport) push(ring);
    runForMs(1100);
    EXPECT_EQ(nav->topViewController().get(), ring.get());
    const auto& stack = nav->viewControllers();
    EXPECT_EQ(std::find(stack.begin(), stack.end(), hub), stack.end());
    nav->popToRootViewControllerAnimated(false);
    runForMs(3100);  // the back's block ends
    sdk->connected = true;
  }
}

// A hub left by its back disconnects on a pooled queue; when that runs late, after the hub has gone and the hub of
// the next visit has connected, the new hub still hears its own connection.
TEST_F(Hub, ALateDisconnectionOfTheHubLeftLeavesTheNextHubItsConnection) {
  sdk->offMain.close();
  open("0", 1);
  result(1);
  const auto before = sdk->count("disconnect 1");
  hub->backBtnClick();
  runUntilIdle();
  nav->popToRootViewControllerAnimated(false);
  runForMs(3100);  // the back's block ends
  open("0", 1);
  sdk->offMain.open();
  EXPECT_TRUE(foundation().runUntil([&] { return sdk->count("disconnect 1") > before; }, 5000));
  auto c = sdk->connection.lock();
  EXPECT_EQ(c.get(), static_cast<nbrNetWorkHelpDelegate*>(hub.get())) << "the next hub lost its connection's answers";
}

TEST_F(Hub, NoNetworkLeavesARingPagePushedMeanwhile) {
  NSUserDefaults::standardUserDefaults().setBool(false, devsettings::kNetCon);
  open("0", 1);
  auto ring = std::make_shared<UIViewController>();
  runForMs(1000);
  push(ring);
  runForMs(1100);
  EXPECT_EQ(nav->topViewController().get(), ring.get());
  EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// While the hub connects behind its touch-blocking indicator, the bar's back button still leaves: the dimmer lies
// below the bar. A page that does not keep its bar usable stays dimmed over the bar as before.
TEST_F(Hub, TheBackButtonLeavesWhileTheConnectingIndicatorHoldsThePage) {
  open("0", 1);
  ASSERT_TRUE(busyNow());
  std::shared_ptr<UIView> back;
  for (const auto& item : hub->navigationItem().leftBarButtonItems)
    if (item && item->customView) back = item->customView;
  ASSERT_TRUE(back && back->window());
  const CGRect r = back->convertRectToView(back->bounds(), window());
  const CGPoint middle = CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
  auto reachesBack = [&] {
    for (auto v = window()->hitTest(middle); v; v = v->superview())
      if (v == back) return true;
    return false;
  };
  EXPECT_TRUE(reachesBack());
  tk::TouchInjector().tap(back);
  runUntilIdle();
  foundation().runUntil([&] { return sdk->count("disconnect 1") > 0; }, 5000);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  // The indicator over a page of another kind still takes the bar's touches.
  nav->popToRootViewControllerAnimated(false);
  ProgressHUD::dismiss();
  runForMs(3100);
  auto plain = std::make_shared<UIViewController>();
  push(plain);
  ProgressHUD::show("", false);
  runUntilIdle();
  auto hud = ProgressHUD::shared();
  ASSERT_TRUE(hud->background);
  EXPECT_EQ(hud->background->frame().origin.y, window()->frame().origin.y);
  EXPECT_EQ(window()->hitTest(middle), hud->background);
  ProgressHUD::dismiss();
  runForMs(500);
}

TEST_F(Hub, NoNetworkClosesATypeOneHub) {
  NSUserDefaults::standardUserDefaults().setBool(false, devsettings::kNetCon);
  open("0", 1);
  EXPECT_EQ(sdk->countPrefix("connect"), 0);
  runForMs(2100);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(Hub, RowsOpenTheirPagesByName) {
  open("0", 1);
  struct Case {
    long row;
    const char* page;
  } cases[] = {{0, "HVAlarmSettingViewController"},
               {1, "HVSystemControlViewController"},
               {2, "HVMemeryManagementViewController"},
               {3, "HVTimeViewController"},
               {4, "HVOtherViewController"}};
  for (const auto& c : cases) {
    hub->tableViewDidSelectRowAtIndexPath(*hub->tableView, NSIndexPath::indexPathForRow(c.row, 0));
    runUntilIdle();
    auto top = nav->topViewController();
    ASSERT_NE(top, hub) << c.page;
    auto named = std::dynamic_pointer_cast<ShellNamedScreen>(top);
    if (named) {
      EXPECT_EQ(named->name, c.page);
      EXPECT_EQ(named->params["selectLocalChannel"].asInt(), 1);
      EXPECT_EQ(named->params["deviceGuid"].asString(), "AB100001");
    }
    nav->popToViewController(hub, false);
    runUntilIdle();
  }
  NSUserDefaults::standardUserDefaults().setBool(true, devsettings::kIsDirect);
  hub->tableViewDidSelectRowAtIndexPath(*hub->tableView, NSIndexPath::indexPathForRow(3, 0));
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), hub);
  EXPECT_TRUE(toasted("apConnectTip"));
}

// Opened from the live page, the hub takes that page's tile of its channel: the alarm page offers motion
// tracking when the tile says the device tracks. Opened by itself, or with no network, it has no such tile.
// A ring's page answered over the hub connects its own device on channel 1 and disconnects it on the hang-up,
// holding the connection's reports meanwhile: the hub never heard its connection go, and its storage page then
// asked a channel carrying nothing and showed "No card". Back in front, a second later, a hub that connected by
// itself connects again and holds its rows until the new connection's parameters come; one opened from the live
// page goes back to it. A page of the hub's in front goes back to the hub first. A channel still carrying the
// device, or the hub's own connect still under way, is left.
TEST_F(Hub, BackInFrontItConnectsAgainWhenACoveringPageTookItsChannel) {
  auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
  const auto kept = tiles;
  tiles = {HVVideoView::initWithFrame(CGRectMake(0, 0, 10, 10))};
  enum Top { kHub, kRowPage, kRoot };
  struct Case {
    const char* name;
    const char* constyle;
    int type;
    bool connectedFirst;  // the hub's connection reported itself up before the cover
    bool overRowPage;     // the ring came over the storage page the hub opened
    bool taken, down;     // the channel names another device; it names the hub's, but is down
    int connects;         // the hub's connects in all
    Top top;
  } cases[] = {
      {"kept", "0", 1, true, false, false, false, 1, kHub},
      {"taken by a ring", "0", 1, true, false, true, false, 2, kHub},
      {"relay taken by a ring", "3", 1, true, false, true, false, 2, kHub},
      {"same device, down", "0", 1, true, false, false, true, 2, kHub},
      {"own connect under way", "0", 1, false, false, false, true, 1, kHub},
      {"from the live page, taken", "0", 0, true, false, true, false, 0, kRoot},
      {"from the live page, kept", "0", 0, true, false, false, false, 0, kHub},
      {"over the storage page, kept", "0", 1, true, true, false, false, 1, kRowPage},
      {"over the storage page, taken", "0", 1, true, true, true, false, 2, kHub},
      {"over the storage page from the live page, taken", "0", 0, true, true, true, false, 0, kRoot},
  };
  const auto connects = [&] { return sdk->count("connect AB100001") + sdk->count("connect 13435GARAGEW"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool classic = std::string(c.constyle) == "0";
    open(c.constyle, c.type);
    if (c.type == 1 && c.connectedFirst) {
      result(1);
      if (classic) cameraSendsItsParameters(R"({"bRecEnable":"1"})");
    }
    std::shared_ptr<HVMemeryManagementViewController> rowPage;
    if (c.overRowPage) {
      rowPage = std::make_shared<HVMemeryManagementViewController>();
      rowPage->deviceModel = hub->deviceModel;
      rowPage->selectLocalChannel = 1;
      push(rowPage);
      runForMs(1100);
    }
    auto ring = std::make_shared<UIViewController>();
    push(ring);
    sdk->connected = !c.taken;
    sdk->down = c.down;
    nav->popViewControllerAnimated(false);
    runForMs(600);
    EXPECT_EQ(connects(), c.type == 1 ? 1 : 0) << "the covering page's own disconnect is given its second";
    runForMs(600);
    EXPECT_EQ(connects(), c.connects);
    const auto top = nav->topViewController();
    EXPECT_EQ(top, c.top == kHub ? hub : c.top == kRoot ? root : std::shared_ptr<UIViewController>(rowPage));
    if (c.connects == 2) {
      runForMs(300);
      EXPECT_TRUE(busyNow()) << "connecting";
      sdk->connected = true;
      sdk->down = false;
      result(1);
      if (classic) {
        runForMs(300);
        EXPECT_TRUE(busyNow()) << "the last connection's parameters do not open the rows";
        cameraSendsItsParameters(R"({"bRecEnable":"1"})");
      }
      runForMs(300);
      EXPECT_FALSE(busyNow());
    }
    nav->popToRootViewControllerAnimated(false);
    runForMs(3100);
    sdk->connected = true;
    sdk->down = false;
    sdk->clear();
  }
  tiles = kept;
}

TEST_F(Hub, TheAlarmRowPassesOnTheTilesMotionTracking) {
  auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
  const auto kept = tiles;
  tiles = {HVVideoView::initWithFrame(CGRectMake(0, 0, 10, 10)), HVVideoView::initWithFrame(CGRectMake(0, 0, 10, 10))};
  tiles[1]->isSupportMTrack = true;
  struct Case {
    const char* constyle;
    int type, channel;
    bool network, moving;
  } cases[] = {{"0", 0, 2, true, true},  {"3", 0, 2, true, true},   {"0", 0, 1, true, false},
               {"0", 0, 3, true, false}, {"0", 0, 2, false, false}, {"0", 1, 2, true, false}};
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults().setBool(c.network, devsettings::kNetCon);
    open(c.constyle, c.type, c.channel);
    hub->tableViewDidSelectRowAtIndexPath(*hub->tableView, NSIndexPath::indexPathForRow(0, 0));
    runUntilIdle();
    auto named = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    ASSERT_TRUE(named) << c.constyle << c.type << c.channel;
    EXPECT_EQ(named->params["isSupportMoving"], Json::Value(c.moving)) << c.constyle << c.type << c.channel;
    nav->popToRootViewControllerAnimated(false);
    runForMs(3100);
  }
  tiles = kept;
}

}  // namespace
