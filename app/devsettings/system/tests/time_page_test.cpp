// The device time page and the time-zone list: rows by family and by network time, the zone hand-over from the
// list to the device for classic, connect-library and relay-service devices, the date-time texts, the
// countdown and the busy limit.
#include <gtest/gtest.h>

#include "app/devsettings/system/HVTimeViewController.h"
#include "app/devsettings/system/HVTimeZoneViewController.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using systemtest::SystemTest;

class TimePage : public SystemTest {
 protected:
  std::shared_ptr<HVTimeViewController> open(const std::string& number, const std::string& constyle) {
    page = std::make_shared<HVTimeViewController>();
    page->deviceModel = camera(number, constyle);
    push(page);
    return page;
  }
  std::vector<std::string> ops() {
    std::vector<std::string> out;
    for (const auto& r : page->arrayList) out.push_back(r->operationName);
    return out;
  }
  std::string detail(const std::string& op) {
    for (const auto& r : page->arrayList)
      if (r->operationName == op) return page->detailFor(*r);
    return "<no row>";
  }
  std::shared_ptr<HVTimeZoneViewController> openZoneList() {
    const long zoneRow = static_cast<long>(page->arrayList.size()) - 1 - (page->arrayList.size() == 5 ? 1 : 0);
    page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{1, zoneRow - 1});
    runUntilIdle();
    return std::dynamic_pointer_cast<HVTimeZoneViewController>(nav->topViewController());
  }
  std::shared_ptr<HVTimeViewController> page;
};

// The road of a classic camera's zone: the list marks the current zone, the chosen one goes to the device as
// 12 - position, the device's parameter set replaces the cache, and the current zone sends nothing.
TEST_F(TimePage, AClassicZoneGoesToTheDeviceAndItsParameterSetReplacesTheCache) {
  cache("AB100001", parse(R"({"timezone":"5","bSntp":"0","other":"x"})"));
  open("AB100001", "0");
  EXPECT_EQ(ops(), (std::vector<std::string>{"bSntp", "nTimeFormat", "nSystime", "timeZone"}));
  EXPECT_EQ(detail("timeZone"), NSLocalizedString("HomeTimeZone_8"));
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("HomeTimeZone_8")));

  auto list = openZoneList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->arrayList.size(), 25u);
  EXPECT_EQ(list->currentRow(), 7);
  list->tableViewDidSelectRowAtIndexPath(*list->tableView, NSIndexPath{1, 20});
  runUntilIdle();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("zone"), 20);
  EXPECT_EQ(nav->topViewController(), page);
  EXPECT_EQ(sdk->count("remote 1 1018 -8"), 1);
  ASSERT_EQ(sdk->textData.lock().get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(page.get()));

  // The device answers with its whole parameter set: the cache becomes exactly that.
  const Json::Value params = parse(R"({"timezone":"-8","bSntp":"1"})");
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, params);
  runUntilIdle();
  EXPECT_EQ(devsettings::cachedParams("AB100001"), params);
  EXPECT_EQ(ops(), (std::vector<std::string>{"bSntp", "timeZone"}));
  EXPECT_EQ(detail("timeZone"), NSLocalizedString("HomeTimeZone_21"));

  // Choosing the zone the device has sends nothing.
  sdk->clear();
  NSUserDefaults::standardUserDefaults().setInteger(20, "zone");
  NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
  EXPECT_EQ(sdk->countPrefix("remote"), 0);
}

TEST_F(TimePage, RowsFollowTheFamilyAndNetworkTime) {
  struct Case {
    const char *number, *constyle, *params;
    std::vector<std::string> rows;
  } cases[] = {
      {"AB100001", "0", R"({"bSntp":"1"})", {"bSntp", "timeZone"}},
      {"C1000001", "1", R"({"bSntp":1})", {"bSntp", "timeZone", "nLanguage"}},
      {"AB100002", "1", R"({"bSntp":1})", {"bSntp", "timeZone"}},
      {"AB100003", "1", R"({"bSntp":0})", {"bSntp", "nTimeFormat", "nSystime", "timeZone"}},
      // The support filter: -1 hides a row, but never the last one.
      {"C1000002", "1", R"({"nSystime":-1,"nLanguage":-1})", {"bSntp", "nTimeFormat", "timeZone", "nLanguage"}},
  };
  for (const auto& c : cases) {
    cache(c.number, parse(c.params));
    open(c.number, c.constyle);
    EXPECT_EQ(ops(), c.rows) << c.number;
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(TimePage, DateTextsFollowTheFormat) {
  cache("AB100001", parse(R"({"nTimeFormat":7})"));
  open("AB100001", "0");
  EXPECT_EQ(detail("nTimeFormat"), "YYYY-MM-DD");
  page->modifiedTime = "2024-03-01 14:05:00";
  EXPECT_EQ(page->getTime(0), "03/01/2024 14:05:00");
  EXPECT_EQ(page->getTime(1), "2024-03-01 14:05:00");
  EXPECT_EQ(page->getTime(2), "01/03/2024 14:05:00");
  page->modifiedTime = "13/03/2024 14:05:00";  // not a month first: read day first
  EXPECT_EQ(page->getTime(1), "2024-03-13 14:05:00");
}

// A classic camera switched to format 2 is sent the phone's clock on the 24-hour clock.
TEST_F(TimePage, AClassicFormatChangeSendsThePhonesClock) {
  cache("AB100001", parse(R"({"nTimeFormat":"0"})"));
  open("AB100001", "0");
  page->modifiedTime.reset();
  {
    tk::FakeClock at(1709622429000000LL);  // 2024-03-05 15:07:09 in the fixture's zone (UTC+8)
    tv::setDefaultClock(&at);
    page->alarmTimeSaveCallBackWithTimeFormat(2);
    tv::setDefaultClock(&foundation().clock());
  }
  EXPECT_EQ(sys->last("text"), "text 1 1023 2:2024-03-05 15:07:09");
  page->alarmTimeSaveCallBackWithTimeFormat(2);  // the same format again: still 0 in the cache, sent again
  sys->clear();
  cache("AB100001", parse(R"({"nTimeFormat":"2"})"));
  page->alarmTimeSaveCallBackWithTimeFormat(2);
  EXPECT_EQ(sys->count("text"), 0);
}

TEST_F(TimePage, RelayRecordsShowAndTheZoneIsWrittenWhole) {
  open("13435GARAGEW", "3");
  EXPECT_EQ(sys->calls(), (std::vector<std::string>{"dev_ntp_get 1", "chnosd_get_param 1", "dev_gtime 1"}));
  auto relay = sdk->relay.lock();
  ASSERT_TRUE(relay);
  relay->VTLSetDevcieCallBack(relayReply("chnosd_get_param", parse(R"({"timeFormat":"DD/MM/YYYY hh:mm:ss"})")), 1);
  relay->VTLSetDevcieCallBack(
      relayReply("dev_gtime",
                 parse(R"({"tz":"+05:45","tminfo":{"year":2024,"month":3,"day":5,"hour":9,"min":7,"sec":0}})")),
      1);
  runUntilIdle();
  EXPECT_EQ(detail("timeZone"), "UTC+05:45");
  EXPECT_EQ(detail("nTimeFormat"), "DD/MM/YYYY");
  EXPECT_EQ(detail("nSystime"), "05/03/2024 09:07:00");

  auto list = openZoneList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->arrayList.size(), 39u);
  EXPECT_EQ(list->currentRow(), 23);
  sys->clear();
  list->tableViewDidSelectRowAtIndexPath(*list->tableView, NSIndexPath{1, 23});
  runUntilIdle();
  EXPECT_EQ(sys->count("dev_stime"), 0);
  NSUserDefaults::standardUserDefaults().setInteger(27, "zone");
  NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
  ASSERT_EQ(sys->count("dev_stime"), 1);
  const Json::Value sent = parse(sys->last("dev_stime").substr(std::string("dev_stime 1 ").size()));
  EXPECT_EQ(sent["tz"], "+08:00");
  EXPECT_EQ(sent["tminfo"], "");
  EXPECT_EQ(detail("nSystime"), "");  // no record to read while the time is an empty text
  relay->VTLSetDevcieCallBack(relayReply("dev_stime", Json::Value()), 1);
  runUntilIdle();
  EXPECT_EQ(sys->last("dev_gtime"), "dev_gtime 1");
}

TEST_F(TimePage, ZoneListMarksTheCurrentZoneByFamily) {
  struct Case {
    const char *constyle, *params, *timeZone;
    long row;
  } cases[] = {{"0", R"({"timezone":8})", "", 4},
               {"1", R"({"timezone":8,"nTimeZone":-3})", "", 15},
               {"0", R"({"timezone":13})", "", -1},
               {"3", "{}", "UTC+05:45", 23}};
  for (const auto& c : cases) {
    cache("AB100001", parse(c.params));
    auto list = std::make_shared<HVTimeZoneViewController>();
    list->deviceModel = camera("AB100001", c.constyle);
    list->zonearray = std::string(c.constyle) == "3" ? devsystem::relayZones() : devsystem::homeZones();
    list->timeZone = c.timeZone;
    push(list);
    EXPECT_EQ(list->currentRow(), c.row) << c.params;
    if (c.row > 4) {
      // Scrolled so the current row sits in the middle of the list.
      const double rowMid = list->tableView->rectForRowAtIndexPath(NSIndexPath{1, c.row}).origin.y +
                            list->tableView->rectForRowAtIndexPath(NSIndexPath{1, c.row}).size.height / 2;
      const double visibleMid = list->tableView->contentOffset().y + list->tableView->bounds().size.height / 2;
      EXPECT_NEAR(rowMid, visibleMid, 2) << c.params;
    }
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

// The countdown's end gives up only this page's role: a screen that took the text delegate since keeps it.
TEST_F(TimePage, TheCountdownEndLeavesALaterDelegateAlone) {
  cache("C1000001", parse(R"({"bSntp":0})"));
  open("C1000001", "1");
  page->changeBtnStatus(true);
  EXPECT_EQ(sdk->count("op 1 1039 1"), 1);
  auto other = std::make_shared<nbrNetWorkHelpTextDataDelegate>();
  sdk->textData = other;
  runForMs(12500);
  EXPECT_GE(sys->count("clearTextRole"), 1);
  EXPECT_EQ(sdk->textData.lock(), other);
  // Without another screen the page's own role ends with the countdown.
  page->changeBtnStatus(true);
  runForMs(12500);
  EXPECT_FALSE(sdk->textData.lock());
}

TEST_F(TimePage, ARefusedTimeIsNotShownAndAnUnansweredZoneClosesItsIndicator) {
  cache("C1000001", parse(R"({"bSntp":0,"nTimeFormat":1,"nTimeZone":0})"));
  open("C1000001", "1");
  auto picker = QLAlertView::initWithTimePicker("", 0, "", std::nullopt, {}, "", "");
  picker->setTag(HVTimeViewController::kTimeTag);
  page->alertViewClickedButtonAtIndex(*picker, 1, "", 0, "2024-03-01 14:05:00", 0);
  EXPECT_EQ(sys->last("opText"), "opText 1 1036 2024-03-01 14:05:00 1 C1000001");
  EXPECT_EQ(detail("nSystime"), "2024-03-01 14:05:00");
  Json::Value refused(Json::objectValue);
  refused["result"] = 0;
  sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, 1036, refused);
  runUntilIdle();
  EXPECT_TRUE(toasted("error_streamCat"));
  EXPECT_NE(detail("nSystime"), "2024-03-01 14:05:00");
  runForMs(13000);

  // A zone command starts no countdown; the indicator closes with the error after the limit.
  NSUserDefaults::standardUserDefaults().setInteger(4, "zone");
  NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
  EXPECT_EQ(sdk->count("op 1 1037 8"), 1);
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("Operation_setting"));
  runForMs(10500);
  EXPECT_FALSE(toasted("error_streamCat"));
  runForMs(1000);
  EXPECT_TRUE(toasted("error_streamCat"));
}

}  // namespace
