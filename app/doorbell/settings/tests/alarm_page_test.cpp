// The door bell's alarm page: its rows from the record, the switches' value, the first-use tips, the question
// that turns power saving off before the interval, and a wait that ends with the count-down.
#include <gtest/gtest.h>

#include "app/doorbell/settings/BellAlarmSetViewController.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace bellsettest {
namespace {

class AlarmPage : public BellSettingsTest {
 protected:
  std::shared_ptr<BellAlarmSetViewController> open(const Json::Value& values) {
    rec = record(values);
    page = std::make_shared<BellAlarmSetViewController>();
    page->paramMuDic = rec;
    page->deviceModel = bell;
    show(page);
    return page;
  }
  static Json::Value detecting() {
    Json::Value v = serviceRecord();
    v["bPirEnable"] = 1;
    v["bSMDEnable"] = 0;
    v["bPowerSaving"] = 0;
    v["PirTime"] = 0;
    v["nPirInterval"] = 30;
    v["nRecTime"] = 10;
    return v;
  }
  void select(long section, long row) {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{section, row});
    runUntilIdle();
  }
  long openAlert() { return page->commonAlert && page->commonAlert->isOnShowing() ? page->commonAlert->tag() : 0; }
  void answer(long index, int selected = 0) {
    ASSERT_TRUE(page->commonAlert);
    page->alertViewClickedButtonAtIndex(*page->commonAlert, index, "", selected, "", 0);
    runUntilIdle();
  }
  BellConfigPtr rec;
  std::shared_ptr<BellAlarmSetViewController> page;
};

TEST_F(AlarmPage, RowsFollowTheRecord) {
  open(serviceRecord());  // no detection key: one row, off
  EXPECT_EQ(page->threeArrayList().size(), 1u);
  EXPECT_FALSE(page->threeArrayList()[0]->isOpen);
  EXPECT_EQ(page->arrayList()[0]->detailText, NSLocalizedString("cloud_Already_opened"));
  nav->popViewControllerAnimated(false);
  Json::Value v = detecting();
  open(v);
  const auto& rows = page->threeArrayList();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[3]->detailText, NSLocalizedString("Immediately"));
  EXPECT_EQ(rows[4]->detailText, "30" + NSLocalizedString("second"));
  EXPECT_EQ(rows[5]->detailText, "10" + NSLocalizedString("second"));
  v["PirTime"] = 5;
  rec->values = v;
  page->recordArrived();
  EXPECT_EQ(page->threeArrayList()[3]->detailText, "After 5 s");
  // The lists open on the current value; PirTime 5 is the sixth title.
  select(1, 3);
  EXPECT_EQ(page->commonAlert->tableViewIndex(), 5);
}

TEST_F(AlarmPage, TimesTheBellCannotHoldShowAsMissingOnes) {
  struct Case {
    Json::Value pir, interval, length;
    const char *lead, *every, *lasting;
  } cases[] = {{-5, -1, Json::Value(Json::UInt64(18446744073709551615ull)), "Immediately", "0", "0"},
               {11, 86400, 1e19, "Immediately", "0", "0"},
               {"7", "15", 6, "After 7 s", "15", "6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lead + std::string(" ") + c.every);
    Json::Value v = detecting();
    v["PirTime"] = c.pir;
    v["nPirInterval"] = c.interval;
    v["nRecTime"] = c.length;
    open(v);
    const auto& rows = page->threeArrayList();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3]->detailText, c.lead == std::string("Immediately") ? NSLocalizedString(c.lead) : c.lead);
    EXPECT_EQ(rows[4]->detailText, c.every + NSLocalizedString("second"));
    EXPECT_EQ(rows[5]->detailText, c.lasting + NSLocalizedString("second"));
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(AlarmPage, DetectionOffShrinksItsSectionToOneRow) {
  setConnected(true);
  open(detecting());
  select(1, 0);
  ASSERT_TRUE(waitForCalls("send", 1));
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1009 0"});
  reply(1009, 1);
  EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView(), 1), 1);
  EXPECT_TRUE(rec->values["bPirEnable"].isBool());
}

TEST_F(AlarmPage, TheFirstMovingPersonSwitchShowsItsTipOnce) {
  setConnected(true);
  open(detecting());
  page->changeBtnStatus(true, NSIndexPath{1, 1});
  EXPECT_EQ(openAlert(), BellAlarmSetViewController::kSmdTipTag);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(bellset::kBellBodyAlarm));
  EXPECT_TRUE(writes().empty());
  page->commonAlert->buttonCancel->sendActionsForControlEvents(UIControlEventTouchUpInside);  // "not now"
  runUntilIdle();
  EXPECT_TRUE(writes().empty());
  page->changeBtnStatus(true, NSIndexPath{1, 1});
  EXPECT_NE(openAlert(), BellAlarmSetViewController::kSmdTipTag);
  ASSERT_TRUE(waitForCalls("send", 1));
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1090 1"});
}

TEST_F(AlarmPage, TheIntervalWithPowerSavingOnOpensOnlyOnceTheBellHasTurnedPowerSavingOff) {
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "asleep");
    setConnected(connected);
    Json::Value v = detecting();
    v["bPowerSaving"] = 1;
    open(v);
    facade->clear();
    select(1, 4);
    ASSERT_EQ(openAlert(), BellAlarmSetViewController::kPowerSavingTag);
    answer(1);
    ASSERT_TRUE(runUntil([&] { return connected ? !facade->calls("send").empty() : openAlert() != 0; }));
    if (connected) {
      EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1102 0"});
      EXPECT_EQ(openAlert(), 0);  // not before the bell confirmed
      reply(1102, 1);
    }
    EXPECT_EQ(openAlert(), BellAlarmSetViewController::kIntervalTag);
    EXPECT_FALSE(rec->values["bPowerSaving"].asBool());
    answer(1, 3);  // 60 s
    if (connected) {
      ASSERT_TRUE(waitForCalls("send 1 1091 60", 1));
      reply(1091, 1);
    } else {
      ASSERT_TRUE(runUntil([&] { return rec->values["nPirInterval"].asInt() == 60; }));
    }
    EXPECT_EQ(rec->values["nPirInterval"].asInt(), 60);
    nav->popToRootViewControllerAnimated(false);
    runForMs(4000);
  }
  // Power saving turned off by its own switch opens no choice.
  setConnected(true);
  Json::Value v = detecting();
  v["bPowerSaving"] = 1;
  open(v);
  facade->clear();
  page->changeBtnStatus(false, NSIndexPath{1, 2});
  ASSERT_TRUE(waitForCalls("send 1 1102 0", 1));
  reply(1102, 1);
  EXPECT_EQ(openAlert(), 0);
}

TEST_F(AlarmPage, TheTamperAlarmOfASleepingBellIsKeptAndTheBellGetsNothing) {
  setConnected(false);
  open(serviceRecord());
  select(2, 1);
  ASSERT_TRUE(waitForWrites(1));
  ASSERT_TRUE(runUntil([&] { return hudGone(); }));
  EXPECT_EQ(writes()[0].at("bDismantleAlarmEnable"), "1");
  EXPECT_EQ(writes()[0].at("nLedPattern"), "3");
  EXPECT_TRUE(shows("bell_outLion_effect"));
  EXPECT_TRUE(page->fourArrayList()[1]->isOpen);
  EXPECT_TRUE(facade->calls("send").empty());
}

TEST_F(AlarmPage, AfterTheCountDownTheBellsLateAnswerNoLongerArrives) {
  setConnected(true);
  open(serviceRecord());
  const int64_t start = foundation().clock().nowUs();
  select(2, 2);
  ASSERT_TRUE(waitForCalls("send", 1));
  runForMs((start + 11100000 - foundation().clock().nowUs()) / 1000);
  EXPECT_TRUE(hudGone());
  EXPECT_EQ(facade->calls("td").back(), "td none");
  // Even handed to the page, an answer that came after the wait changes nothing.
  Json::Value r(Json::objectValue);
  r["result"] = 1;
  page->turnNetWorkHelpTextChatCallBack(1, 1087, r);
  runUntilIdle();
  EXPECT_FALSE(rec->values["bFriendAlarmEnable"].asBool());
  EXPECT_FALSE(page->fourArrayList()[2]->isOpen);
}

TEST_F(AlarmPage, Golden) {
  Json::Value v = detecting();
  v["bDismantleAlarmEnable"] = 1;
  v["PirTime"] = 3;
  open(v);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_alarm"));
}

}  // namespace
}  // namespace bellsettest
