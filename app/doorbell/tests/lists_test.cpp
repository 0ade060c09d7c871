// Loading, paging, pushes and the on-line look of the door-bell screen.
#include <algorithm>

#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/tests/doorbell_fixture.h"
#include "app/uikit/AlarmLayout.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "testkit/account/fake_web_services.h"

namespace belltest {
namespace {

// The class adds nothing to BellTest; it gives these tests a suite of their own. The usual path is
// serveAlarms() for the replies, show() to put the screen up, an action such as a push or a page
// load, a wait, and then a look at the screen's arrays and labels.
class BellLists : public BellTest {};

// One record of each kind, so that each typed list ends up with exactly one: "31" goes to
// bellAlarmArr, "34" to moveAlarmArr and "33" to destroyAlarmArr, while allAlarmArr holds all
// three in this order. Tests that name "r1", "m1" or "t1" rely on these ids.
Json::Value day() {
  Json::Value all(Json::arrayValue);
  all.append(alarm("r1", stamp(100), "31", 0, "", "pic-r1"));
  all.append(alarm("m1", stamp(200), "34", 1, "x/y/clip01.m3u8", "pic-m1"));
  all.append(alarm("t1", stamp(300), "33", 1));
  return all;
}

// Keeps the list's order, so a single comparison checks the members, their order and that none
// comes twice.
std::vector<std::string> aguids(const std::vector<std::shared_ptr<HVAlarmModel>>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r->aguid);
  return out;
}

TEST_F(BellLists, WithNetworkTheCountsPagesAndDaysAreAskedInOrderWithTheirParameters) {
  // Slow replies keep every request in flight while the order is noted.
  serveAlarms(day(), 300);
  // The bodies are minimal because these two routes are checked here for their requests, not for
  // what the screen makes of the replies.
  for (auto [path, body] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/alarmManage/alarmStatisByDate.do", R"({"alarm_total":3,"alarm_detail":[]})"},
           {"/alarmManage/alarmtList.do", "[]"}}) {
    auto reply = tk::webOk(body);
    reply.delayMs = 300;
    web.route("GET", path, reply);
  }
  show();
  // The order the requests were made in (the server may take them in any order).
  std::vector<std::string> order;
  // Requests outside /alarmManage/ are skipped; the others shrink to path, question mark and
  // alarmType. A by-type request with alarmType 4 becomes "/alarmManage/alarmListDataByType.do?4",
  // and one without an alarmType ends at the question mark.
  for (const auto& url : made) {
    const size_t at = url.find("/alarmManage/");
    if (at == std::string::npos) continue;
    const size_t q = url.find('?');
    order.push_back(url.substr(at, q - at) + "?" + queryOf(url.substr(q + 1))["alarmType"]);
  }
  // The typed lists are asked for as 4, 1, 3, the last digits of the atypes "34", "31" and "33".
  const std::vector<std::string> want = {
      "/alarmManage/alarmStatisByDate.do?",    "/alarmManage/alarmListData.do?",
      "/alarmManage/alarmListDataByType.do?4", "/alarmManage/alarmListDataByType.do?1",
      "/alarmManage/alarmListDataByType.do?3", "/alarmManage/alarmtList.do?"};
  // Guards begin() + 6 below, which would run past the end of a shorter vector. Further requests
  // after the first six are allowed.
  ASSERT_GE(order.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 6), want);
  auto counts = asked("/alarmManage/alarmStatisByDate.do");
  // Exactly one: the index below needs an entry, and a second request for the counts would be an
  // error too.
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0]["sid"], "sid-1");
  EXPECT_EQ(counts[0]["deviceGuid"], kBell);
  EXPECT_EQ(counts[0]["alarmDate"], todayUtc());
  auto all = asked("/alarmManage/alarmListData.do");
  ASSERT_EQ(all.size(), 1u);
  for (auto& [k, v] : std::map<std::string, std::string>{{"pageSize", "15"},
                                                         {"pageNum", "1"},
                                                         {"atime", todayUtc()},
                                                         {"type", "1"},
                                                         {"deviceType", "bell"},
                                                         {"deviceGuid", kBell}})
    EXPECT_EQ(all[0][k], v) << k;
  EXPECT_EQ(aguids(screen->allAlarmArr), (std::vector<std::string>{"r1", "m1", "t1"}));
  EXPECT_EQ(aguids(screen->moveAlarmArr), std::vector<std::string>{"m1"});
  EXPECT_EQ(aguids(screen->bellAlarmArr), std::vector<std::string>{"r1"});
  EXPECT_EQ(aguids(screen->destroyAlarmArr), std::vector<std::string>{"t1"});
  // Tag 200 + k marks the no-alarm view of table k, so 200 belongs to the first table, which has
  // records here.
  EXPECT_TRUE(screen->oneTableView->viewWithTag(200)->isHidden());
}

TEST_F(BellLists, WithoutNetworkNothingIsAskedAndTheFourNoAlarmViewsShow) {
  // Set before show(), so that the screen starts without a network.
  NSUserDefaults::standardUserDefaults().setBool(false, bell::kNetCon);
  show();
  runForMs(500);
  // A request to any other path fails the test, and having no request at all passes. The half
  // second before it gives a late request time to turn up.
  for (const auto& r : web.requests()) EXPECT_EQ(r.path, "/warm");
  EXPECT_TRUE(screen->isNoNetStaus);
  for (long k = 0; k < 4; ++k) EXPECT_FALSE(screen->tableOf(k)->viewWithTag(200 + k)->isHidden()) << k;
}

// allCurrentPage is the last page that brought records. It starts at 1 after show(), stays 1
// through the empty and the failed reply, and becomes 2 only once a page with records arrives.
TEST_F(BellLists, LoadMoreKeepsThePageOnEmptyOrFailedRepliesAndDropsListedAndRepeatedRecords) {
  serveAlarms(day());
  show();
  // An empty next page and a failed one leave the counter where it was.
  web.route("GET", "/alarmManage/alarmListData.do", tk::webOk("[]"));
  screen->getPushMsgPageWithType(1, 0);
  settle();
  EXPECT_EQ(screen->allCurrentPage, 1);
  web.route("GET", "/alarmManage/alarmListData.do", tk::webRaw(500, "text/plain", "down"));
  screen->getPushMsgPageWithType(1, 0);
  settle();
  EXPECT_EQ(screen->allCurrentPage, 1);
  // The failed request did ask for page 2 although the counter stayed at 1, so the next attempt
  // asks for page 2 again instead of skipping it.
  EXPECT_EQ(asked("/alarmManage/alarmListData.do").back()["pageNum"], "2");
  // A page holding a listed atss, a listed aguid and one record twice adds the new record once.
  Json::Value page(Json::arrayValue);
  // A new aguid with the atss of a listed record: the equal atss alone is enough to drop it.
  page.append(alarm("x1", screen->allAlarmArr[0]->atss, "34"));
  // The reverse: a new atss with a listed aguid, dropped for the aguid alone.
  page.append(alarm("m1", "2001-01-01 00:00:01", "34"));
  // Neither "n1" is in the list yet, so the second can only be dropped by comparing it with the
  // records of its own page.
  page.append(alarm("n1", "2001-01-01 00:00:02", "34"));
  page.append(alarm("n1", "2001-01-01 00:00:02", "34"));
  web.route("GET", "/alarmManage/alarmListData.do", tk::webOk(json(page)));
  screen->getPushMsgPageWithType(1, 0);
  settle();
  EXPECT_EQ(screen->allCurrentPage, 2);
  // The new record joins at the end, unlike a pushed one, which goes to the front.
  EXPECT_EQ(aguids(screen->allAlarmArr), (std::vector<std::string>{"r1", "m1", "t1", "n1"}));
}

TEST_F(BellLists, PullingRefreshesTheShownListAndItsRefreshingStateEndsOneSecondAfterTheRequest) {
  serveAlarms(day());
  show();
  screen->headers[0]->beginRefreshing();
  // The checks stand on both sides of the second: at 900 ms the header still refreshes and the
  // table takes no touches, at 1050 ms both are over.
  runForMs(900);
  EXPECT_TRUE(screen->headers[0]->isRefreshing());
  EXPECT_FALSE(screen->oneTableView->isUserInteractionEnabled());
  runForMs(150);
  EXPECT_FALSE(screen->headers[0]->isRefreshing());
  EXPECT_TRUE(screen->oneTableView->isUserInteractionEnabled());
}

// Plays a push that has already been stored. The notification carries no record, so both defaults
// must be written before it is posted; otherwise its observers would find the previous push or
// none.
void push(const Json::Value& dict) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject(dict, bell::kBellAlarmDict);
  d.setObject(dict["dguid"].asString(), bell::kBellRefreshGuid);
  NSNotificationCenter::defaultCenter().postNotificationName(bell::kRefreshList);
}

TEST_F(BellLists, ARingPushInFrontTopsTwoListsRaisesTwoCountsStopsTheClipAndOpensTheCallScreen) {
  serveAlarms(day());
  show();
  // Only the status is set, with no clip running, so that the change back to kClipIdle can be
  // seen.
  screen->videoView->videoStatus = bell::kClipPlaying;
  const std::string before1 = screen->oneLabel->text(), before3 = screen->threeLabel->text();
  // The semicolons are there to be removed: "a;b/c.m3u8" must be listed as "ab/c.m3u8".
  Json::Value ring = alarm("r9", stamp(1), "31", 0, "a;b/c.m3u8", "p;ic");
  push(ring);
  runUntilIdle();
  EXPECT_EQ(screen->allAlarmArr.front()->aguid, "r9");
  EXPECT_EQ(screen->bellAlarmArr.front()->aguid, "r9");
  EXPECT_EQ(screen->bellAlarmArr.front()->avd, "ab/c.m3u8");
  EXPECT_EQ(screen->oneLabel->text(), std::to_string(std::stol(before1) + 1));
  EXPECT_EQ(screen->threeLabel->text(), std::to_string(std::stol(before3) + 1));
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipIdle);
  EXPECT_EQ(topName(), "HVBellPushAlarmViewController");
  auto call = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  ASSERT_TRUE(call);
  EXPECT_FALSE(call->params["isLive"].asBool());
  // Covered by the call screen, the next ring only joins the lists.
  const Json::Value next = alarm("r10", stamp(1), "31", 0);
  // The record is stored and handed to the screen directly, without the notification.
  NSUserDefaults::standardUserDefaults().setObject(next, bell::kBellAlarmDict);
  screen->reloadDoorBellAlarmListDic(next);
  runUntilIdle();
  EXPECT_EQ(screen->bellAlarmArr.front()->aguid, "r10");
  // A second call screen would make this one more.
  EXPECT_EQ(nav->viewControllers().size(), 3u);
}

// An account push as the shell takes it in: stored, then the lists are told.
void accountPush(AppDelegate& app, const std::string& body) {
  // The body goes in as raw bytes, so its numbers reach the app's own parser exactly as written.
  app.dealWithCurrentAlarm(std::vector<uint8_t>(body.begin(), body.end()), 0);
}

TEST_F(BellLists, PushesAndCountsWithNumbersBeyondSixtyFourBitsLeaveTheListsAndShowNoSuchCount) {
  serveAlarms(day());
  show();
  const auto before = aguids(screen->allAlarmArr);
  const std::string bell = std::string(R"("dguid":")") + kBell + R"(")";
  // "h1" has a bad atype, "h2" a good atype with a bad atss, and "h3" has both bad. The limit is
  // the signed one: 9223372036854775808 is one above the largest signed 64-bit value, and
  // 18446744073709551615 would fit only unsigned.
  for (const std::string& body : {R"({)" + bell + R"(,"aguid":"h1","atype":18446744073709551615,"atss":"x"})",
                                  R"({)" + bell + R"(,"aguid":"h2","atype":"31","atss":1e19})",
                                  R"({)" + bell + R"(,"aguid":"h3","atype":1e19,"atss":9223372036854775808})"}) {
    SCOPED_TRACE(body);
    accountPush(*app, body);
    runUntilIdle();
    EXPECT_EQ(aguids(screen->allAlarmArr), before);
  }
  // The day's counts: a count beyond 64 bits, below zero or of another type shows as a missing one.
  const Json::Value counts =
      countsReply(1e19, {{"4", Json::Value(Json::UInt64(18446744073709551615ull))}, {"1", -5}, {"3", 7}});
  web.route("GET", "/alarmManage/alarmStatisByDate.do", tk::webOk(json(counts)));
  // Filled beforehand, so that empty texts below prove that the reply cleared them.
  for (auto& l : {screen->twoLabel, screen->threeLabel}) l->setText("2");
  screen->getBellAlarmCount();
  settle();
  EXPECT_EQ(screen->oneLabel->text(), "");
  EXPECT_EQ(screen->twoLabel->text(), "");
  EXPECT_EQ(screen->threeLabel->text(), "");
  // The good count for type 3 still shows, so one bad count does not spoil the others.
  EXPECT_EQ(screen->fourLabel->text(), "7");
}

// A push raises the day's counts by one: the largest count the service can send stays there (it never wraps to a
// negative one), and a count the service did not give starts from none.
TEST_F(BellLists, APushRaisesTheCountsWithinTheirRange) {
  serveAlarms(day());
  show();
  const Json::Value counts =
      countsReply(Json::Value(Json::Int64(INT64_MAX)), {{"1", Json::Value(Json::Int64(INT64_MAX - 1))}});
  web.route("GET", "/alarmManage/alarmStatisByDate.do", tk::webOk(json(counts)));
  screen->getBellAlarmCount();
  settle();
  // The largest value must be on show before the push, or the checks below would not test the
  // limit.
  ASSERT_EQ(screen->oneLabel->text(), "9223372036854775807");
  // An empty label stands for a count the service did not give; the "34" push must turn it into
  // "1".
  screen->twoLabel->setText("");
  push(alarm("r9", stamp(1), "34", 0));
  runUntilIdle();
  EXPECT_EQ(screen->oneLabel->text(), "9223372036854775807");
  EXPECT_EQ(screen->twoLabel->text(), "1");
  push(alarm("r10", stamp(1), "31", 0));  // a ring, which opens the call screen too
  runUntilIdle();
  EXPECT_EQ(screen->oneLabel->text(), "9223372036854775807");
  // The ring count started one below the limit, so this push takes it exactly to the limit, while
  // the total, already there, stays.
  EXPECT_EQ(screen->threeLabel->text(), "9223372036854775807");
}

TEST_F(BellLists, StatusPushesAndTheBatteryDecideTheLookButton) {
  struct Case {
    const char* battery;
    // 10 is the highest level that gives the alert title, 11 the lowest that gives the normal one.
    const char* title;
  } cases[] = {{"10", "bell_battery_alert"}, {"11", "bell_look_video"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.battery);
    Json::Value device(Json::objectValue);
    device["battery"] = c.battery;
    show(device);
    // Selected first, so that the unselected state below is the work of the push.
    ASSERT_TRUE(screen->lookVideoButton->isSelected());
    Json::Value off(Json::objectValue);
    off["dguid"] = kBell;
    off["atype"] = "999999";
    off["other"] = "BellOffline";
    push(off);
    // Read without a wait, because the notification center calls its observers before the post
    // returns.
    EXPECT_FALSE(screen->lookVideoButton->isSelected());
    EXPECT_EQ(screen->lookVideoButton->titleForState(UIControlStateNormal), alarms::text(c.title));
    // Otherwise this round's screen, if still alive, would also answer the next round's push.
    NSNotificationCenter::defaultCenter().removeObserver(screen.get());
  }
  // The levels sit on the edges of the steps: 10 is still low, 11 to 25 share one image, 26 starts
  // the next, and 75 and 76 part the last two.
  for (auto [level, name] : std::initializer_list<std::pair<long, const char*>>{{10, "icon_bell_batteryLow"},
                                                                                {11, "icon_bell_batteryOne"},
                                                                                {25, "icon_bell_batteryOne"},
                                                                                {26, "icon_bell_batterySecond"},
                                                                                {75, "icon_bell_batteryThree"},
                                                                                {76, "icon_bell_batteryFour"}})
    EXPECT_EQ(HVDoorbellViewController::batteryImageName(level), name) << level;
}

}  // namespace
}  // namespace belltest
