// The day and night page (WDR and the mode, written as every door-bell setting is) and the cat-eye display page
// (the cache of a connect-library viewer, the text form of a classic one, and the count-down on its read).
#include <gtest/gtest.h>

#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/BellSmartViewController.h"
#include "app/doorbell/settings/HVShowSettingViewController.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace bellsettest {
namespace {

class SmartPage : public BellSettingsTest {
 protected:
  std::shared_ptr<BellSmartViewController> open(const Json::Value& values) {
    rec = record(values);
    page = std::make_shared<BellSmartViewController>();
    page->paramMuDic = rec;
    page->deviceModel = bell;
    page->selectLocalChannel = 1;
    show(page);
    return page;
  }
  BellConfigPtr rec;
  std::shared_ptr<BellSmartViewController> page;
};

TEST_F(SmartPage, TheSwitchAndTheModeGoToTheBellAndTheRecordFollowsItsAnswers) {
  setConnected(true);
  open(serviceRecord());
  EXPECT_EQ(page->arrayList()[1]->detailText, NSLocalizedString("Auto"));  // no mode in the record
  page->changeBtnStatus(false, NSIndexPath{0, 0});
  ASSERT_TRUE(waitForCalls("send", 1));
  reply(1067, 1);
  EXPECT_TRUE(rec->values["bEnableWdr"].asBool());
  EXPECT_TRUE(page->arrayList()[0]->isOpen);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 1});
  EXPECT_EQ(page->commonAlert->tableViewIndex(), -1);
  page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", 2, "", 0);
  ASSERT_TRUE(waitForCalls("send", 2));
  EXPECT_EQ(facade->calls("send"), (std::vector<std::string>{"send 1 1067 1", "send 1 1086 2"}));
  reply(1086, 0);  // refused: the record keeps its mode and the service gets it back
  ASSERT_TRUE(waitForWrites(3));
  EXPECT_EQ(writes()[1].at("nDayNightMode"), "2");
  EXPECT_EQ(writes()[2].at("nDayNightMode"), "0");
  EXPECT_EQ(writes()[2].at("bEnableWdr"), "1");
  EXPECT_FALSE(rec->values.isMember("nDayNightMode"));
}

TEST_F(SmartPage, Golden) {
  Json::Value v = serviceRecord();
  v["bEnableWdr"] = 1;
  v["nDayNightMode"] = 2;
  open(v);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_smart"));
}

class DisplayPage : public BellSettingsTest {
 protected:
  std::shared_ptr<HVShowSettingViewController> open(const std::string& constyle, const Json::Value& cache) {
    bell->constyle = constyle;
    if (!cache.isNull()) NSUserDefaults::standardUserDefaults().setObject(cache, bellset::paramCacheKey(kBell));
    page = std::make_shared<HVShowSettingViewController>();
    page->deviceModel = bell;
    page->selectLocalChannel = 2;
    show(page);
    return page;
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const auto& r : page->arrayList()) out.push_back(r->operationName);
    return out;
  }
  std::shared_ptr<HVShowSettingViewController> page;
};

TEST_F(DisplayPage, AConnectLibraryViewerShowsOnlyTheFeaturesItsCacheHolds) {
  for (const Json::Value& ring : {Json::Value(-1), Json::Value()}) {
    Json::Value cache(Json::objectValue);
    cache["bBellLight"] = 1;
    cache["nLCDShowTime"] = 200;
    if (!ring.isNull()) cache["nRingAndLCD"] = ring;
    open("1", cache);
    EXPECT_EQ(keys(), (std::vector<std::string>{"bBellLight", "nLCDShowTime"}));
    EXPECT_EQ(page->screenTimeText(), NSLocalizedString("always_wait"));
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
  const std::pair<int, const char*> times[] = {{15, "15seconds"},   {180, "3minutes"}, {3, "3minutes"},
                                               {-2, "always_wait"}, {-1, ""},          {45, ""}};
  for (const auto& [v, key] : times) {
    Json::Value cache(Json::objectValue);
    cache["nLCDShowTime"] = v;
    NSUserDefaults::standardUserDefaults().setObject(cache, bellset::paramCacheKey(kBell));
    page->conStyleDict = cache;
    EXPECT_EQ(page->screenTimeText(), *key ? NSLocalizedString(key) : "") << v;
  }
}

TEST_F(DisplayPage, AConnectLibraryViewersBellLightIsCachedOnlyWhenItAgrees) {
  Json::Value cache(Json::objectValue);
  cache["bBellLight"] = 0;
  cache["nRingAndLCD"] = 1;
  cache["nLCDShowTime"] = 60;
  open("1", cache);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 2 1006 1"});
  reply(1006, 0);
  EXPECT_FALSE(page->arrayList()[0]->isOpen);  // the reload shows the cache again
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  reply(1006, 1);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey(bellset::paramCacheKey(kBell))["bBellLight"], "1");
  EXPECT_TRUE(page->arrayList()[0]->isOpen);
}

TEST_F(DisplayPage, AClassicViewerIsReadByTextAndItsScreenTimeWrittenByText) {
  open("0", Json::Value());
  EXPECT_EQ(keys(), (std::vector<std::string>{"bBellLight", "nLCDShowTime"}));
  EXPECT_EQ(facade->calls("cat"), std::vector<std::string>{"cat 2 1040 "});
  // The read has a count-down of its own: with no answer the panel still goes.
  EXPECT_TRUE(hudShowing("device_connecting"));
  runForMs(11200);
  EXPECT_TRUE(hudGone());
  Json::Value info(Json::objectValue);
  info["nSuspendTime"] = "-1";
  info["bBellLight"] = "1";
  facade->receiver()->nbrNetWorkHelpTextChatCallBack(2, 1040, info);
  runUntilIdle();
  EXPECT_EQ(page->screenTimeText(), NSLocalizedString("always_wait"));
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{1, 0});
  ASSERT_TRUE(page->waitTimeAlert);
  EXPECT_EQ(page->waitTimeAlert->tableViewIndex(), 4);
  page->alertViewClickedButtonAtIndex(*page->waitTimeAlert, 1, "", 0, "", 0);
  EXPECT_EQ(facade->calls("cat").back(), "cat 2 1042 nSuspendTime=15");
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  EXPECT_EQ(facade->calls("cat").back(), "cat 2 1041 bBellLight=0");
  EXPECT_TRUE(facade->calls("send").empty());
}

TEST_F(DisplayPage, Golden) {
  Json::Value cache(Json::objectValue);
  cache["bBellLight"] = 1;
  cache["nRingAndLCD"] = 0;
  cache["nLCDShowTime"] = 60;
  open("1", cache);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_display"));
}

}  // namespace
}  // namespace bellsettest
