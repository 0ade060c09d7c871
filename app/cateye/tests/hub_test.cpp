// The cat-eye settings hub: which rows it shows, the pages they open, its own connection from the device list
// with the parameter read, its connect results, and the ways it leaves.
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVCSettingViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "app/shell/AppDelegate.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using namespace cattest;

// Drives the settings hub on a navigation stack against a fake SDK that logs calls as text and
// plays back connect results and replies. Tests open the hub with type 0, as from the live page
// with the opener's parameters, or with type 1, as from the device list, where it makes its own
// connection. They then feed results, taps or time and look at the stack, the HUD, the toasts, the
// SDK log and the parameter cache. The device manager and that cache live outside the hub, so what
// a test puts there before opening decides which rows appear.
class Hub : public CatEyeTest {
 protected:
  // The fields are set before the push, so the hub already has them when its screen comes up.
  std::shared_ptr<HVCSettingViewController> open(const std::shared_ptr<DeviceInfoModel>& record, int type,
                                                 const Json::Value& params = Json::Value(), int channel = 1) {
    auto hub = std::make_shared<HVCSettingViewController>();
    hub->deviceModel = record;
    hub->type = type;
    hub->selectLocalChannel = channel;
    hub->deviceParams = params;
    push(hub);
    return hub;
  }
  // Keeps the order of the rows, so an index in the result is also the table row to tap.
  static std::vector<std::string> keys(HVCSettingViewController& hub) {
    std::vector<std::string> out;
    for (const auto& r : hub.arrayList()) out.push_back(r->operationName);
    return out;
  }
  // Nests the flag under "data", the same shape a parameter reply has.
  static Json::Value withLink(int value) {
    Json::Value p(Json::objectValue);
    p["data"]["bSupportGatewayLink"] = value;
    return p;
  }
  // Gives an empty string when the top screen is not a named one, for example the hub itself.
  std::string pushedName() {
    auto named = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    return named ? named->name : "";
  }
};

// Either cached value is enough for the smart row, and "-1" counts as no value while "0" counts as
// one. A style other than "1" hides the row even when both values are cached.
TEST_F(Hub, TheSmartRowNeedsStyleOneAndACachedValueAndTheLinkRowAGatewayAndTheDevicesSupport) {
  struct Case {
    const char* constyle;
    const char* wdr;    // cached bEnableWdr ("" none)
    const char* auto_;  // cached bAutoSwitch ("" none)
    int link;           // bSupportGatewayLink of the opener's parameters
    bool gateway;       // the device list holds a gateway ("r200" in lower case)
    bool smart, linkRow;
  };
  for (const Case& c : {Case{"1", "0", "", 1, true, true, true}, Case{"1", "-1", "-1", 1, false, false, false},
                        Case{"1", "", "2", 0, true, true, false}, Case{"0", "1", "1", 1, true, false, true},
                        Case{"1", "-1", "", 1, true, false, true}}) {
    // The manager is shared between the cases: the gateway of the first would otherwise give the
    // second its link row.
    HVDeviceManager::deviceManagerDealloc();
    auto record = catEye(kStream, c.constyle);
    if (c.gateway) {
      auto g = std::make_shared<DeviceInfoModel>();
      g->deviceGuid = "r200";
      HVDeviceManager::sharedInstance()->devDict["r200"] = g;
    }
    Json::Value cache(Json::objectValue);
    // An empty string leaves the key out altogether, which is a different case from a stored "-1".
    if (*c.wdr) cache["bEnableWdr"] = c.wdr;
    if (*c.auto_) cache["bAutoSwitch"] = c.auto_;
    cateye::storeParams(kStream, cache);
    auto hub = open(record, 0, withLink(c.link));
    const auto k = keys(*hub);
    auto has = [&](const char* key) { return std::find(k.begin(), k.end(), key) != k.end(); };
    EXPECT_EQ(has("smart_set"), c.smart) << c.constyle << c.wdr << c.auto_;
    EXPECT_EQ(has("Setting_cat_sensor_alarm_link"), c.linkRow) << c.link << c.gateway;
    // Five rows are fixed and each flag adds one, so the first case has 7 and the second 5.
    EXPECT_EQ(k.size(), 5u + c.smart + c.linkRow);
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(Hub, ARowOpensItsPageWhateverRowsWereRemovedBeforeIt) {
  auto g = std::make_shared<DeviceInfoModel>();
  g->deviceGuid = "R7";
  HVDeviceManager::sharedInstance()->devDict["R7"] = g;
  auto hub = open(catEye(kStream, "1"), 0, withLink(1), 3);
  ASSERT_EQ(keys(*hub).size(), 6u) << "no smart row without a cached value";
  EXPECT_EQ(keys(*hub)[5], "Setting_cat_sensor_alarm_link");
  // The link row sits at index 5 only because the smart row is missing; with it the index would be
  // 6. The tap must therefore go by the row's key and not by a fixed position.
  hub->tableViewDidSelectRowAtIndexPath(*hub->tableView, NSIndexPath{0, 5});
  runUntilIdle();
  EXPECT_EQ(pushedName(), "HVCBindGateWayViewController");
  auto named = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  // The channel comes from the hub, opened with 3 here so that a default of 1 would be noticed.
  EXPECT_EQ(named->params["selectLocalChannel"].asInt(), 3);
  EXPECT_EQ(named->params["deviceGuid"].asString(), kStream);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  hub->tableViewDidSelectRowAtIndexPath(*hub->tableView, NSIndexPath{0, 1});
  runUntilIdle();
  EXPECT_EQ(pushedName(), "HVCAlarmSettingViewController");
}

TEST_F(Hub, FromTheListItConnectsReadsTheParametersIntoChannelOnesCacheAndHidesTheHud) {
  auto hub = open(catEye(kStream, "1"), 1, Json::Value(), 1);
  EXPECT_TRUE(hudShows());
  EXPECT_EQ(hudText(), NSLocalizedString("device_connecting"));
  // Plays the connection's steps by hand: the stream info asks for a frame, and the text-chat
  // callback below leads to the parameter read.
  hub->sendStreamInfoChannel(1);
  EXPECT_EQ(sdk->count("outFrame 1 1"), 1);
  hub->RequestTextChatCallback(1, 3, false);
  runUntilIdle();
  // Compares positions in the SDK log: the operation has to go out before the parameter request
  // 1001.
  EXPECT_LT(sdk->at("op 1 8 -1"), sdk->at("send 1 1001 0"));
  Json::Value reply = ok();
  reply["data"]["bEnableWdr"] = 1;
  sdk->reply(1001, reply);
  runUntilIdle();
  EXPECT_FALSE(hudShows());
  EXPECT_EQ(cateye::cachedParams(kStream)["bEnableWdr"].asInt(), 1);
  // A classic cat-eye's text-chat reply of any type replaces the entry.
  Json::Value text(Json::objectValue);
  text["chatMode"] = "1";
  // The cache must equal the new reply exactly, so the bEnableWdr stored just before is gone.
  hub->nbrNetWorkHelpTextChatCallBack(1, 77, text);
  EXPECT_EQ(cateye::cachedParams(kStream), text);
}

TEST_F(Hub, AParameterReplyThatNeverComesEndsTheConnectingHudAfterTenSeconds) {
  auto hub = open(catEye(kStream, "1"), 1);
  // 9 seconds is still inside the wait, and 1.2 more make 10.2, just past the ten-second limit.
  runForMs(9000);
  EXPECT_TRUE(hudShows());
  runForMs(1200);
  EXPECT_FALSE(hudShows());
  EXPECT_TRUE(toasted("cat_connect_timeout"));
  // The reply that comes after all still fills the cache.
  Json::Value reply = ok();
  reply["data"]["bEnableWdr"] = 1;
  sdk->reply(1001, reply);
  runUntilIdle();
  EXPECT_EQ(safe::integer<int>(cateye::cachedParams(kStream), "bEnableWdr"), 1);
}

TEST_F(Hub, StyleOneResultsFollowTheTable) {
  struct Case {
    int result;
    bool popped;
    const char* toast;
    bool disconnects;
  };
  // Result 9 both toasts and pops, 11 and 15 toast but keep the hub, and these three also
  // disconnect. Result 4 pops silently, while 1 and 3 leave the hub as it is.
  for (const Case& c :
       {Case{9, true, "NONet", true}, Case{11, false, "connectErr30", true}, Case{15, false, "connectErr29", true},
        Case{4, true, nullptr, false}, Case{1, false, nullptr, false}, Case{3, false, nullptr, false}}) {
    auto hub = open(catEye(kStream, "1"), 1);
    // Drops the calls made while opening, so the disconnect count below belongs to the result
    // alone.
    sdk->clear();
    sdk->connect(c.result);
    runUntilIdle();
    EXPECT_EQ(stacked(hub), !c.popped) << c.result;
    if (c.toast) {
      EXPECT_TRUE(toasted(c.toast)) << c.result;
    }
    EXPECT_EQ(sdk->count("disconnect 1"), c.disconnects ? 1 : 0) << c.result;
    nav->popToRootViewControllerAnimated(false);
    runForMs(4000);
  }
  // Result 12 marks the hub as leaving: the disconnect that follows (result 2) pops it.
  auto hub = open(catEye(kStream, "1"), 1);
  sdk->connect(12);
  runUntilIdle();
  EXPECT_TRUE(stacked(hub));
  EXPECT_TRUE(hub->backClick);
  sdk->connect(2);
  runUntilIdle();
  EXPECT_FALSE(stacked(hub));
}

TEST_F(Hub, LeavingResumesTheLiveStreamByStyleAndAGuardHoldsFurtherTapsForThreeSeconds) {
  struct Case {
    const char* constyle;
    const char* resume;
  };
  // Style "0" resumes with a command, and an empty style goes the same way as "1". The 2 in each
  // expected call is the channel the hub was opened with.
  for (const Case& c : {Case{"0", "command 2 112"}, Case{"", "realtime 1 2"}, Case{"1", "realtime 1 2"}}) {
    auto hub = open(catEye(kStream, c.constyle), 0, Json::Value(), 2);
    sdk->clear();
    hub->BackClick();
    runUntilIdle();
    EXPECT_EQ(sdk->count(c.resume), 1) << c.constyle;
    EXPECT_FALSE(stacked(hub));
    EXPECT_TRUE(hub->isBacking);
    // The hub is already off the stack, but the test still holds it, so a late second tap can
    // reach it. The resume count must stay at 1.
    hub->BackClick();
    EXPECT_EQ(sdk->count(c.resume), 1) << "the guard";
    // Just past the three seconds, after which the guard opens again.
    runForMs(3100);
    EXPECT_FALSE(hub->isBacking);
  }
}

TEST_F(Hub, BackFromTheListDisconnectsAndLeavesOnTheResultOrAtTheLatestFiveSecondsLater) {
  auto hub = open(catEye(kStream, "1"), 1);
  hub->BackClick();
  runUntilIdle();
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  EXPECT_TRUE(stacked(hub)) << "it waits for the disconnect's result";
  sdk->connect(2);
  runUntilIdle();
  EXPECT_FALSE(stacked(hub));
  // No result comes: the hub leaves anyway.
  hub = open(catEye(kStream, "1"), 1);
  hub->BackClick();
  // 4.9 seconds is short of the five-second bound, and the 200 ms below carry it past.
  runForMs(4900);
  EXPECT_TRUE(stacked(hub));
  runForMs(200);
  EXPECT_FALSE(stacked(hub));
  // Nothing connected: the hub leaves at once.
  sdk->connected = false;
  // The flag was cleared before this hub opened, so its back has no result to wait for and needs
  // no time to run.
  hub = open(catEye(kStream, "1"), 1);
  hub->BackClick();
  runUntilIdle();
  EXPECT_FALSE(stacked(hub));
}

// A ring's page pushed while the hub waits for its back's disconnection stays in front, on the report (each
// style's) and at the bound alike: the hub goes from under it.
TEST_F(Hub, ABackWaitingForItsDisconnectionLeavesARingPagePushedMeanwhile) {
  struct Case {
    const char* constyle;
    bool report;  // the disconnection's report comes, else the bound ends the wait
  };
  // Both styles are run with both endings, because the report and the bound are separate ways out
  // of the wait.
  for (const Case& c : {Case{"1", true}, Case{"0", true}, Case{"1", false}, Case{"0", false}}) {
    SCOPED_TRACE(std::string(c.constyle) + (c.report ? " report" : " bound"));
    auto hub = open(catEye(kStream, c.constyle), 1);
    hub->BackClick();
    runUntilIdle();
    // A plain controller is enough to play the ring's page, since only its place on the stack
    // matters.
    auto ring = std::make_shared<UIViewController>();
    push(ring);
    if (c.report) sdk->connect(2);
    // Runs past the five-second bound in the report cases too, so a timer left over from the wait
    // would be caught popping the ring's page.
    runForMs(5200);
    EXPECT_EQ(nav->topViewController().get(), ring.get());
    EXPECT_FALSE(stacked(hub));
    nav->popToRootViewControllerAnimated(false);
    runForMs(3100);
  }
}

TEST_F(Hub, TheBackgroundReturnsToTheHubAndTheForegroundLeavesIt) {
  auto hub = open(catEye(kStream, "1"), 1);
  // Puts a page above the hub, so the check that the hub is on top proves the background removed
  // it.
  push(std::make_shared<UIViewController>());
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runUntilIdle();
  EXPECT_TRUE(onTop(hub));
  // The SDK holds its connection receiver weakly; null here while the hub is still alive means the
  // hub unset it, not that it was destroyed.
  EXPECT_EQ(sdk->connection.lock(), nullptr) << "the hub's roles are given up";
  // The return to the foreground takes the hub itself off the stack, without a tap on back.
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
  runUntilIdle();
  EXPECT_FALSE(stacked(hub));
}

TEST_F(Hub, TheHubInEnglish) {
  // Type 0 keeps the connecting HUD of the list path out of the picture. With no parameters passed
  // in, the smart and link rows are not part of the reference image either.
  auto hub = open(catEye(kStream, "1"), 0);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_hub"));
}

}  // namespace
