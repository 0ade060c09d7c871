// The alarm list against a loopback alarm service: loading and grouping by day, paging, the no-network and
// failure paths, pushed alarms, edit mode's requests, opening an alarm and its read state, the prompt's
// pictures, and the pages as pictures.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "app/alarm/HVAlarmVideoController.h"
#include "app/alarm/tests/alarm_fixture.h"
#include "app/alarm/tests/recording_video_device.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"
#include "sdk/QLKNimbrelSDK.h"
#include "testkit/foundation/form_query.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"

namespace alarmtest {

std::map<std::string, std::string> queryOf(const std::string& query) { return tk::formQuery(query); }

AlarmTest::AlarmTest() {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("127.0.0.1:" + std::to_string(web.port()), alarms::kAlarmService);
  d.setBool(true, alarms::kNetCon);
  d.setObject("en", alarms::kLanguages);
  AccountSessionStore::setUserSession("sid-1");
  app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);
  web.route("GET", "/alarmManage/alarmtList.do", tk::webOk("[]"));
}

AlarmTest::~AlarmTest() {
  if (list) NSNotificationCenter::defaultCenter().removeObserver(list.get());
  list.reset();
  nav.reset();
  // The screens go with this test's application: the busy HUD holds on to its window until a later test shows it
  // elsewhere, and a list released then would clear that test's play flag.
  if (auto w = window()) w->setRootViewController(nullptr);
  ProgressHUD::dismiss();
  runUntilIdle();
  AppDelegate::setShared(nullptr);
  std::error_code ec;
  for (const char* f : {"NimbrelLifeAlarmImage", "NimbrelLifeCloudAlarmImage"})
    std::filesystem::remove_all(tv::sandbox::documents() + "/" + f, ec);
}

std::shared_ptr<HVAlarmViewController> AlarmTest::show(const Json::Value& device, const std::string& permission) {
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = "A123";
  p["permission"] = permission;
  Json::Value model = device.isObject() ? device : Json::Value(Json::objectValue);
  model["deviceGuid"] = "A123";
  if (!model.isMember("deviceName")) model["deviceName"] = "Garden";
  p["deviceModel"] = model;
  list = HVAlarmViewController::make(p);
  app->xVc = list;
  auto root = std::make_shared<UIViewController>();
  nav = DEMONavigationController::withRoot(root);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  nav->pushViewController(list, false);
  runUntil([&] { return !list->showWait; });
  settle();
  runForMs(1200);
  settle();
  return list;
}

void AlarmTest::serveList(const Json::Value& items, const Json::Value& days) {
  web.route("GET", "/alarmManage/alarmListData.do", [items](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    return tk::webOk(json(q["pageNum"] == "1" ? items : Json::Value(Json::arrayValue)));
  });
  web.route("GET", "/alarmManage/alarmtList.do", tk::webOk(json(days)));
}

std::vector<std::map<std::string, std::string>> AlarmTest::asked(const std::string& path) {
  std::vector<std::map<std::string, std::string>> out;
  for (const auto& r : web.requests())
    if (r.path == path) out.push_back(queryOf(r.query));
  return out;
}

std::string AlarmTest::rows() const {
  std::string out;
  for (const auto& g : list->handelAlarmArr) {
    if (!out.empty()) out += "|";
    std::string day;
    for (const auto& r : g) day += (day.empty() ? "" : ",") + r->aguid;
    out += day;
  }
  return out;
}

namespace {

Json::Value twoDays() {
  Json::Value items(Json::arrayValue);
  items.append(alarmItem("a1", "2024-02-29 10:00:00", 0));
  items.append(alarmItem("a2", "2024-02-29 09:00:00", 1));
  items.append(alarmItem("b1", "2024-02-28 23:00:00", 1));
  items.append(alarmItem("a3", "2024-02-29 08:00:00", 1));
  return items;
}

using List = AlarmTest;

TEST_F(List, FirstPageIsAskedForAndGroupedByDayInReplyOrder) {
  serveList(twoDays());
  show();
  auto q = asked("/alarmManage/alarmListData.do");
  ASSERT_GE(q.size(), 1u);
  EXPECT_EQ(q.back()["sid"], "sid-1");
  EXPECT_EQ(q.back()["deviceGuid"], "A123");
  EXPECT_EQ(q.back()["pageSize"], "15");
  EXPECT_EQ(q.back()["pageNum"], "1");
  EXPECT_EQ(q.back()["type"], "0");
  EXPECT_EQ(q.back().count("atime"), 0u);
  EXPECT_EQ(rows(), "a1,a2,a3|b1");
  EXPECT_EQ(HVAlarmViewController::headerTextFor("2024-02-29 10:00:00"), "2024-02-29  Thu");
  EXPECT_EQ(HVAlarmViewController::headerTextFor("no time"), "");
}

TEST_F(List, APageJoinsListedDaysAndDropsTimesAlreadyListed) {
  serveList(twoDays());
  show();
  std::vector<std::shared_ptr<HVAlarmModel>> page;
  for (auto [g, t] : std::initializer_list<std::pair<const char*, const char*>>{
           {"a4", "2024-02-29 07:00:00"},   // joins its day at the end
           {"dup", "2024-02-29 09:00:00"},  // its time is listed: dropped
           {"c1", "2024-02-27 12:00:00"},   // a new day, last
           {"c2", "2024-02-27 12:00:00"}})  // same time on a new day: both kept
    page.push_back(HVAlarmModel::fromDictionary(alarmItem(g, t)));
  list->handleAlarmInfo(page);
  EXPECT_TRUE(page.empty());
  EXPECT_EQ(rows(), "a1,a2,a3,a4|b1|c1,c2");
  // On a listed day the second of two equal times is dropped.
  std::vector<std::shared_ptr<HVAlarmModel>> again{
      HVAlarmModel::fromDictionary(alarmItem("c3", "2024-02-27 13:00:00")),
      HVAlarmModel::fromDictionary(alarmItem("c4", "2024-02-27 13:00:00"))};
  list->handleAlarmInfo(again);
  EXPECT_EQ(rows(), "a1,a2,a3,a4|b1|c1,c2,c3");
}

TEST_F(List, AnEmptyPageForMoreAndAFailureLeaveTheCounterOnThePageToAskAgain) {
  serveList(twoDays());
  show();
  list->getPushMsgPageWithType(true);
  settle();
  EXPECT_EQ(asked("/alarmManage/alarmListData.do").back()["pageNum"], "2");
  EXPECT_EQ(list->currentPage, 1);
  list->getPushMsgPageWithType(true);
  settle();
  EXPECT_EQ(asked("/alarmManage/alarmListData.do").back()["pageNum"], "2");
  // Without network nothing goes out and the counter stays.
  const size_t before = asked("/alarmManage/alarmListData.do").size();
  NSUserDefaults::standardUserDefaults().setBool(false, alarms::kNetCon);
  list->getPushMsgPageWithType(true);
  runForMs(500);
  EXPECT_EQ(asked("/alarmManage/alarmListData.do").size(), before);
  EXPECT_EQ(list->currentPage, 1);
  NSUserDefaults::standardUserDefaults().setBool(true, alarms::kNetCon);
  // A failed request puts the counter back as well.
  web.route("GET", "/alarmManage/alarmListData.do", tk::webRaw(500, "text/plain", "down"));
  list->getPushMsgPageWithType(true);
  settle();
  EXPECT_EQ(list->currentPage, 1);
  EXPECT_EQ(rows(), "a1,a2,a3|b1");
}

// "All alarms are loaded" and the footer's "Tap or pull up to load more" never show together: while a page came
// back full the footer offers more and the end-of-list label waits; a short page shows the label and silences
// the footer.
TEST_F(List, TheEndOfListLabelShowsOnlyOnceAShortPageCameAndThenTheFooterIsSilent) {
  Json::Value full(Json::arrayValue);
  for (int i = 0; i < 15; ++i) {
    char t[32];
    std::snprintf(t, sizeof t, "2024-02-29 %02d:00:00", 23 - i);
    std::string id = "f";
    id += std::to_string(i);
    full.append(alarmItem(id, t, 1));
  }
  web.route("GET", "/alarmManage/alarmListData.do", [full](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    Json::Value page(Json::arrayValue);
    if (q["pageNum"] == "1") page = full;
    if (q["pageNum"] == "2") page.append(alarmItem("g1", "2024-02-28 10:00:00", 1));
    return tk::webOk(json(page));
  });
  web.route("GET", "/alarmManage/alarmtList.do", tk::webOk("[]"));
  show();
  auto label = list->alarmTableView->tableFooterView();
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->isHidden()) << "a full first page: more may come";
  EXPECT_FALSE(list->footer->stateLabel()->text().empty());
  list->getPushMsgPageWithType(true);
  settle();
  EXPECT_FALSE(label->isHidden()) << "a short page: every alarm is listed";
  EXPECT_EQ(list->footer->state(), PullRefreshStateIdle);
  EXPECT_EQ(list->footer->stateLabel()->text(), "");
}

// The list's hints read as one kind of text: the end-of-list line in the grey and size of the pull-up footer that
// stands where it will stand ("Tap or pull up to load more"), and the empty list's note in that grey too.
TEST_F(List, TheEndOfListLineTheLoadMoreFooterAndTheEmptyNoteShareOneGrey) {
  serveList(twoDays());
  show();
  const auto same = [](const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) {
    return a && b && std::abs(a->red - b->red) < 1e-6 && std::abs(a->green - b->green) < 1e-6 &&
           std::abs(a->blue - b->blue) < 1e-6 && std::abs(a->alpha - b->alpha) < 1e-6;
  };
  for (const auto& [table, footer, note] :
       {std::tuple{list->alarmTableView, list->footer, list->noDataView},
        std::tuple{list->hlsAlarmTableView, list->hlsFooter, list->hlsNoDataView}}) {
    auto end = std::dynamic_pointer_cast<UILabel>(table->tableFooterView());
    ASSERT_TRUE(end && footer && note);
    const auto more = footer->stateLabel();
    EXPECT_TRUE(same(end->textColor(), more->textColor()))
        << "the end-of-list line is " << end->textColor()->red << " where the footer is " << more->textColor()->red;
    EXPECT_DOUBLE_EQ(end->font()->pointSize, more->font()->pointSize);
    auto words = std::dynamic_pointer_cast<UILabel>(tk::findByText(note, alarms::text("NO_AlarmMsg")));
    ASSERT_TRUE(words);
    EXPECT_TRUE(same(words->textColor(), more->textColor()));
  }
}

TEST_F(List, PushedAlarmsJoinTheFrontOnlyWhenTheyBelongToTheListInFront) {
  serveList(twoDays());
  show();
  auto& d = NSUserDefaults::standardUserDefaults();
  auto push = [&](const Json::Value& a, const std::string& guid = "A123") {
    d.setObject(a, alarms::kAlarmDict);
    d.setObject(guid, alarms::kRefreshDeviceGuid);
    NSNotificationCenter::defaultCenter().postNotificationName(alarms::kRefreshList);
    runForMs(700);
  };
  push(alarmItem("p1", "2024-02-29 11:00:00"));
  EXPECT_EQ(rows(), "p1,a1,a2,a3|b1");
  push(alarmItem("p2", "2024-03-01 08:00:00", 0, "150"));        // a cloud alarm: not in the device list
  push(alarmItem("p3", "2024-03-01 08:00:01", 0, "0"), "B999");  // another device's
  push(alarmItem("p4", "2024-02-29 11:00:00"));                  // its time is listed
  EXPECT_EQ(rows(), "p1,a1,a2,a3|b1");
  push(alarmItem("p5", "2024-03-01 08:00:00", 0, "200"));  // a promotional notice: in either list
  EXPECT_EQ(rows(), "p5|p1,a1,a2,a3|b1");
  // With a day picked, an alarm of another day stays out.
  list->dateStr = "2024-02-28";
  push(alarmItem("p6", "2024-03-01 09:00:00"));
  EXPECT_EQ(rows(), "p5|p1,a1,a2,a3|b1");
}

TEST_F(List, ALateReplyForTheKindNoLongerInFrontLeavesTheListInFront) {
  // The cloud list answers slowly; the device list at once.
  web.route("GET", "/alarmManage/alarmListData.do", [](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    Json::Value items(Json::arrayValue);
    if (q["pageNum"] != "1") return tk::webOk("[]");
    const bool cloud = q["type"] == "1";
    items.append(alarmItem(cloud ? "cloud1" : "dev1", "2024-02-29 10:00:00"));
    auto reply = tk::webOk(json(items));
    if (cloud) reply.delayMs = 300;
    return reply;
  });
  show();
  ASSERT_EQ(list->alarmType, 0);
  EXPECT_EQ(rows(), "dev1");
  const size_t before = asked("/alarmManage/alarmListData.do").size();
  list->videoLabelClick();
  list->picLabelClick();
  settle();
  ASSERT_EQ(asked("/alarmManage/alarmListData.do").size(), before + 2);
  EXPECT_EQ(list->alarmType, 0);
  EXPECT_EQ(rows(), "dev1");
  // The cloud list, once in front, still takes its own reply (300 ms late, handled on the main loop after its task
  // is done: a loaded machine lands it after the loop first went idle).
  list->videoLabelClick();
  settle();
  EXPECT_TRUE(runUntil([&] { return rows() == "cloud1"; }, 5000)) << rows();
}

TEST_F(List, ALateReplyOfTheListShownBeforeADayWasChosenLeavesTheDaysRows) {
  // The undated list answers slowly once `slow` is set; a chosen day's list at once.
  auto slow = std::make_shared<std::atomic<bool>>(false);
  web.route("GET", "/alarmManage/alarmListData.do", [slow](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    Json::Value items(Json::arrayValue);
    const bool dated = q.count("atime") != 0;
    if (dated) {
      if (q["pageNum"] == "1") items.append(alarmItem("d1", "2024-02-28 10:00:00"));
      return tk::webOk(json(items));
    }
    items.append(alarmItem("u" + q["pageNum"], "2024-02-29 1" + q["pageNum"] + ":00:00"));
    auto reply = tk::webOk(json(items));
    if (*slow) reply.delayMs = 300;
    return reply;
  });
  show();
  ASSERT_EQ(rows(), "u1");
  *slow = true;
  struct Case {
    const char* name;
    bool more;  // the late request asks for the next page, else the first page again
  };
  for (const Case& c : {Case{"page 2", true}, Case{"page 1 again", false}}) {
    SCOPED_TRACE(c.name);
    list->dateStr.reset();
    list->getPushMsgPageWithType(false);
    *slow = false;
    settle();
    *slow = true;
    ASSERT_EQ(rows(), "u1");
    const size_t before = asked("/alarmManage/alarmListData.do").size();
    list->getPushMsgPageWithType(c.more);
    list->selectDay("2024-02-28");
    settle();
    ASSERT_EQ(asked("/alarmManage/alarmListData.do").size(), before + 2);
    EXPECT_EQ(rows(), "d1");
    EXPECT_EQ(list->currentPage, 1);
  }
}

TEST_F(List, DeleteRequestsNameTheChosenOrTheLeftOutAlarms) {
  serveList(twoDays());
  web.route("GET", "/alarmManage/alarmDeleteInfo.do", tk::webOk("{}"));
  show();
  auto chosen = [&](std::initializer_list<const char*> ids) {
    for (auto& g : list->handelAlarmArr)
      for (auto& r : g)
        r->isSelected = std::find_if(ids.begin(), ids.end(), [&](const char* i) { return r->aguid == i; }) != ids.end();
  };
  struct Case {
    bool selectAll;
    std::initializer_list<const char*> chosen;
    const char* day;
    const char* type;
    const char* aguids;
  } cases[] = {
      {false, {"a1", "a3"}, nullptr, "include", "a1_0,a3_1"},
      {true, {"a1", "a3", "b1"}, nullptr, "exclude", "a2_1"},
      {true, {"a1", "a2", "a3", "b1"}, nullptr, "all", ""},
      // With a day picked, select-all deletes only the chosen loaded alarms of that day.
      {true, {"a1", "a2", "a3", "b1"}, "2024-02-29", "include", "a1_0,a2_1,a3_1,b1_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aguids);
    list->dateStr.reset();
    if (c.day) list->dateStr = c.day;
    list->deleteClick();
    ASSERT_TRUE(list->isEdit);
    EXPECT_TRUE(list->dateBtn->isHidden()) << "no calendar in edit mode";
    if (c.selectAll) list->selectDeleteClick();
    chosen(c.chosen);
    list->alertViewClickedButtonAtIndex(*QLAlertView::initWithTitle("", "", {}, "", ""), 1, "", 0, "", 0);
    settle();
    ASSERT_FALSE(list->isEdit);
    EXPECT_FALSE(list->dateBtn->isHidden()) << "the calendar comes back with edit mode left";
    auto q = asked("/alarmManage/alarmDeleteInfo.do").back();
    EXPECT_EQ(q["deleteType"], c.type);
    EXPECT_EQ(q["aguids"], c.aguids);
    EXPECT_EQ(q["type"], "0");
    EXPECT_EQ(q.count("atime"), 0u);
    runForMs(600);
  }
}

// Edit mode's select-all button replaces the back button at the bar's left: its title starts where the back
// arrow's point stood, not at the screen's edge, and reads whole in both its states; the button keeps its size.
TEST_F(List, TheSelectAllButtonStandsWhereTheBackArrowDid) {
  serveList(twoDays());
  show();
  window()->layoutIfNeeded();
  ASSERT_TRUE(list->backBtn && list->backBtn->window());
  list->deleteClick();
  ASSERT_TRUE(list->isEdit);
  auto button = list->selectDeleteBtn;
  ASSERT_TRUE(button && button->window());
  EXPECT_EQ(button->bounds().size.width, 70);
  EXPECT_EQ(button->bounds().size.height, 21);
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "None" : "All");
    button->setSelected(selected);
    window()->layoutIfNeeded();
    button->layoutIfNeeded();
    const auto title = button->titleLabel();
    const CGRect words = title->convertRectToView(title->bounds(), window());
    EXPECT_GE(words.origin.x, 11.5) << "the title at the screen's edge";
    EXPECT_GE(title->bounds().size.width + 0.5, title->sizeThatFits(CGSizeZero).width) << "the title is cut";
  }
}

TEST_F(List, AllReadMarksEveryRowAndKeepsEditMode) {
  serveList(twoDays());
  web.route("GET", "/alarmManage/alarmAllRead.do", tk::webOk("{}"));
  show();
  list->deleteClick();
  list->allReadBtnClick();
  settle();
  EXPECT_EQ(asked("/alarmManage/alarmAllRead.do").back()["type"], "0");
  for (const auto& g : list->handelAlarmArr)
    for (const auto& r : g) EXPECT_EQ(r->isread, 1);
  EXPECT_TRUE(list->isEdit);
}

TEST_F(List, OpeningAnOwnUnreadAlarmMarksItReadOnlyWhenTheServiceSaysSo) {
  serveList(twoDays());
  web.route("GET", "/alarmManage/alarmUpdateReadstatus.do",
            tk::webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"500"}})"));
  show();
  auto open = [&](long s, long r) { list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {s, r}); };
  open(0, 0);  // a1, unread, with a video: the prompt
  settle();
  auto q = asked("/alarmManage/alarmUpdateReadstatus.do").back();
  EXPECT_EQ(q["deviceGuid"], "A123");
  EXPECT_EQ(q["alarmGuid"], "a1");
  EXPECT_EQ(list->handelAlarmArr[0][0]->isread, 0);
  web.route("GET", "/alarmManage/alarmUpdateReadstatus.do", tk::webOk("{}"));
  open(0, 0);
  settle();
  EXPECT_EQ(list->handelAlarmArr[0][0]->isread, 1);
  ASSERT_TRUE(list->alarmVideoAlert);
  EXPECT_TRUE(list->alarmVideoAlert->isOnShowing());
}

TEST_F(List, ReadVideoOpensTheAlarmVideoScreenWithTheDeviceRecordTheTileAndTheLostConnectionCallback) {
  serveList(twoDays());
  Json::Value relay(Json::objectValue);
  relay["constyle"] = "3";
  auto tile = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
  HVAlarmViewController::firstTile() = [tile] { return tile; };
  auto dev = std::make_shared<RecordingVideoDevice>();
  AlarmVideoDevice::override() = dev;
  show(relay);
  list->selectModel = list->handelAlarmArr[0][0];
  list->connectDeviceSuccess = true;
  list->playAlarmVideo();
  runUntilIdle();
  auto video = std::dynamic_pointer_cast<HVAlarmVideoController>(nav->topViewController());
  HVAlarmViewController::firstTile() = nullptr;
  ASSERT_TRUE(video);
  EXPECT_EQ(video->model->aguid, "a1");
  EXPECT_EQ(video->selectLocalChannel, 1);
  EXPECT_EQ(video->showView, tile);
  ASSERT_TRUE(video->deviceInfoModel) << "a relay device's own connection results need the record";
  EXPECT_EQ(video->deviceInfoModel->deviceGuid, "A123");
  EXPECT_FALSE(video->catStrameVideo);
  ASSERT_TRUE(video->secondAbnormityBlock);
  video->secondAbnormityBlock();
  EXPECT_FALSE(list->connectDeviceSuccess);
  video->BackClick();
  runUntilIdle();
  AlarmVideoDevice::override().reset();
}

// A door bell's call answered from an alarm's video takes channel 1 and closes it on hang-up, and its reports go to
// the call page: the list still took itself as connected, and its back waited behind the busy indicator for a
// closing report that never came. Over a channel that no longer carries the camera, the back leaves at once.
TEST_F(List, ABackOverAChannelThatNoLongerCarriesTheCameraLeavesAtOnce) {
  serveList(twoDays());
  show();
  list->connectDeviceSuccess = true;  // connected before the call page took the channel
  list->back(nullptr);
  runUntilIdle();
  EXPECT_NE(nav->topViewController(), list);
  EXPECT_FALSE(list->connectDeviceSuccess);
  auto hud = ProgressHUD::shared();
  EXPECT_FALSE(hud && hud->window && !hud->window->isHidden() && hud->hud && !hud->hud->isHidden() &&
               hud->hud->alpha() > 0.01);
}

// A back over a connected channel waits for the disconnection's report and leaves a second after it: a ring's page
// pushed meanwhile stays in front, and the list goes from under it.
TEST_F(List, ABackWaitingForItsDisconnectionLeavesARingPagePushedMeanwhile) {
  serveList(twoDays());
  show();
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = 1;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 1;
  a.deviceNbrNumber = "A123";
  ASSERT_TRUE(sdk->deviceConnectVideobyDeviceInfoDevType(a));
  ASSERT_TRUE(sdk->checknLocalChannelExistConnect(1, "A123"));
  list->connectDeviceSuccess = true;
  list->back(nullptr);
  runUntilIdle();
  ASSERT_TRUE(list->backClick) << "the back waits for the disconnection";
  auto ring = std::make_shared<UIViewController>();
  nav->pushViewController(ring, false);
  list->ConnectMessageCallBackMath("", 1, 2);
  runForMs(1100);
  EXPECT_EQ(nav->topViewController().get(), ring.get());
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  sdk->disconnect(1);
  runUntilIdle();
}

TEST_F(List, ASharedDevicesAlarmStaysUnreadAndAnAlarmWithoutVideoGivesTheTip) {
  Json::Value items(Json::arrayValue);
  items.append(alarmItem("a1", "2024-02-29 10:00:00", 0));
  items.append(alarmItem("n1", "2024-02-29 09:00:00", 0, "5", ""));
  serveList(items);
  show(Json::Value(), "1");
  list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {0, 0});
  runForMs(500);
  EXPECT_TRUE(asked("/alarmManage/alarmUpdateReadstatus.do").empty());
  EXPECT_EQ(list->handelAlarmArr[0][0]->isread, 0);
  list->alarmVideoAlert->hide();
  list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {0, 1});
  runForMs(300);
  auto tip = std::dynamic_pointer_cast<QLAlertView>(window()->viewWithTag(alarms::kNoVideoTag));
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->message(), alarms::text("alarm_list_NoSD_Tip"));
}

TEST_F(List, ACloudAlarmsPictureComesFromTheAddressTheServiceGives) {
  tk::HttpServer pictures;
  const uint8_t px[] = {200, 40, 40, 255, 200, 40, 40, 255, 200, 40, 40, 255, 200, 40, 40, 255};
  auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithRGBA(px, 2, 2, 8), 0.9);
  pictures.route("GET", "/pic/p.jpg", tk::webRaw(200, "image/jpeg", std::string(jpeg.begin(), jpeg.end())));
  Json::Value items(Json::arrayValue);
  items.append(alarmItem("c1", "2024-02-29 10:00:00", 1, "130", "a/b/c.m3u8", "key-1"));
  serveList(items);
  // The service's address holds exactly two "%" (here in its query).
  const std::string address = pictures.url("/pic/p.jpg") + "?k=%25%25";
  web.route("GET", "/csManage/csGetURL.do", [address](const tk::HttpServer::Request&) {
    Json::Value data(Json::objectValue);
    data["info"] = Base64Helper::base64EncodedStringFrom(std::vector<uint8_t>(address.begin(), address.end()));
    return tk::webOk(json(data));
  });
  show();
  list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {0, 0});
  const std::string cached = HVAlarmInfoTableViewCell::cachedPicturePath("A123", "c1", "2024-02-29 10:00:00", 0);
  ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(cached); }));
  EXPECT_EQ(asked("/csManage/csGetURL.do").back()["key"], "key-1");
  runForMs(300);
  EXPECT_EQ(list->handelAlarmArr[0][0]->alarmPic, cached);
  // Opened again, the cached picture is shown and nothing is asked.
  const size_t before = asked("/csManage/csGetURL.do").size();
  list->alarmVideoAlert->hide();
  list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {0, 0});
  runForMs(500);
  EXPECT_EQ(asked("/csManage/csGetURL.do").size(), before);
}

TEST_F(List, AnAnswerThatIsNotAWebAddressFetchesNothing) {
  Json::Value items(Json::arrayValue);
  items.append(alarmItem("c1", "2024-02-29 10:00:00", 1, "130", "a/b/c.m3u8", "key-1"));
  serveList(items);
  const std::string local = "file:///etc/passwd%1%2";
  web.route("GET", "/csManage/csGetURL.do", [local](const tk::HttpServer::Request&) {
    Json::Value data(Json::objectValue);
    data["info"] = Base64Helper::base64EncodedStringFrom(std::vector<uint8_t>(local.begin(), local.end()));
    return tk::webOk(json(data));
  });
  show();
  list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {0, 0});
  runForMs(1500);
  EXPECT_FALSE(
      std::filesystem::exists(HVAlarmInfoTableViewCell::cachedPicturePath("A123", "c1", "2024-02-29 10:00:00", 0)));
}

// A cloud clip younger than 15 s is not uploaded yet, so the prompt's watch button acts only once it is 15 s old.
// A stamp ahead of the phone's clock (the clock is behind the service's) waits those 15 s, not the hours between.
TEST_F(List, AFreshCloudClipIsWatchableAfterFifteenSecondsEvenWhenStampedAhead) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  for (double ahead : {-5.0, 3600.0}) {
    SCOPED_TRACE(ahead);
    Json::Value items(Json::arrayValue);
    items.append(
        alarmItem("c1", f.stringFromDate(NSDate::dateWithTimeIntervalSinceNow(ahead)), 1, "130", "a/b/c.m3u8"));
    serveList(items);
    show();
    list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {0, 0});
    settle();
    ASSERT_TRUE(list->alarmVideoAlert);
    EXPECT_FALSE(list->alarmVideoAlert->delegate.lock()) << "not uploaded yet";
    runForMs(16000);
    EXPECT_TRUE(list->alarmVideoAlert->delegate.lock());
    list->alarmVideoAlert->hide();
  }
}

// The device list's table behind the cloud list meets its end (left at its last rows as the cloud list came in
// front): its footer loads nothing of the list in front and ends, so it does not say "Loading more…" when its
// list comes back; the list in front keeps loading more by its own footer.
TEST_F(List, AFooterOfTheListBehindEndsWithoutLoading) {
  web.route("GET", "/alarmManage/alarmListData.do", [](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    Json::Value items(Json::arrayValue);
    if (q["pageNum"] != "1") return tk::webOk("[]");
    const bool cloud = q["type"] == "1";
    for (int i = 0; i < (cloud ? 2 : 15); ++i) {
      char t[32];
      std::snprintf(t, sizeof t, "2024-02-29 %02d:00:00", 23 - i);
      std::string id = cloud ? "c" : "d";
      id += std::to_string(i);
      items.append(alarmItem(id, t));
    }
    return tk::webOk(json(items));
  });
  show();
  ASSERT_EQ(list->alarmType, 0);
  list->videoLabelClick();
  settle();
  ASSERT_EQ(rows(), "c0,c1");
  const size_t before = asked("/alarmManage/alarmListData.do").size();
  auto behind = list->alarmTableView;
  behind->setContentOffset(CGPointMake(0, behind->maximumContentOffset().y));
  settle();
  runForMs(1500);
  settle();
  EXPECT_FALSE(list->footer->isRefreshing());
  EXPECT_EQ(asked("/alarmManage/alarmListData.do").size(), before) << "nothing of the cloud list asked for";
  EXPECT_EQ(list->currentCloudPage, 1);
  EXPECT_EQ(rows(), "c0,c1");
  list->picLabelClick();
  settle();
  runForMs(1500);
  EXPECT_FALSE(list->footer->isRefreshing());
  // The list in front still loads more by its footer, which then ends.
  auto front = list->alarmTableView;
  front->setContentOffset(CGPointMake(0, 0));
  front->setContentOffset(CGPointMake(0, front->maximumContentOffset().y));
  runUntilIdle();
  EXPECT_TRUE(list->footer->isRefreshing());
  settle();
  runForMs(1100);
  EXPECT_FALSE(list->footer->isRefreshing());
  EXPECT_EQ(asked("/alarmManage/alarmListData.do").back()["pageNum"], "2");
  EXPECT_EQ(asked("/alarmManage/alarmListData.do").back()["type"], "0");
}

// A refresh of the device list that the cloud list comes in front of within its second (a title tapped, the pager
// swiped) still ends: the device list, back in front and cut to one alarm (as a delete leaves it), shows its
// end-of-list label alone, not "Loading more…" under it, and takes touches again.
TEST_F(List, ARefreshEndsWhenTheOtherListComesInFrontWithinItsSecond) {
  auto deviceAlarms = std::make_shared<std::atomic<int>>(20);
  web.route("GET", "/alarmManage/alarmListData.do", [deviceAlarms](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    const bool cloud = q["type"] == "1";
    const int total = cloud ? 2 : deviceAlarms->load();
    const int page = std::atoi(q["pageNum"].c_str());
    Json::Value items(Json::arrayValue);
    for (int i = (page - 1) * 15; i < std::min(total, page * 15); ++i) {
      char t[32];
      std::snprintf(t, sizeof t, "2024-02-29 %02d:%02d:00", 23 - i / 2, i % 2 * 30);
      std::string id(cloud ? "c" : "d");
      id += std::to_string(i);
      items.append(alarmItem(id, t));
    }
    return tk::webOk(json(items));
  });
  struct Case {
    const char* name;
    bool byFooter;  // else by the header
    bool bySwipe;   // else by the cloud list's title
  } cases[] = {
      {"footer, title tapped", true, false},
      {"footer, pager swiped", true, true},
      {"header, title tapped", false, false},
      {"header, pager swiped", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deviceAlarms->store(20);
    show();
    ASSERT_EQ(list->alarmType, 0);
    auto table = list->alarmTableView;
    if (c.byFooter) {
      table->setContentOffset(CGPointMake(0, 10));
      table->setContentOffset(CGPointMake(0, table->maximumContentOffset().y));
    } else {
      list->header->beginRefreshing();
    }
    runUntilIdle();
    auto& started = c.byFooter ? static_cast<PullRefreshView&>(*list->footer) : *list->header;
    ASSERT_TRUE(started.isRefreshing());
    if (c.bySwipe) {
      list->backScrollView->setContentOffset(CGPointMake(list->view()->bounds().size.width, 0));
      list->scrollViewDidEndDecelerating(*list->backScrollView);
    } else {
      list->videoLabelClick();
    }
    ASSERT_EQ(list->alarmType, 1);
    settle();
    runForMs(1100);
    settle();
    EXPECT_FALSE(started.isRefreshing());
    EXPECT_TRUE(table->isUserInteractionEnabled());
    // Back on the device list, which now holds one alarm.
    deviceAlarms->store(1);
    table->setContentOffset(CGPointMake(0, 0));
    list->picLabelClick();
    settle();
    runForMs(1100);
    ASSERT_EQ(rows(), "d0");
    ASSERT_TRUE(table->tableFooterView());
    EXPECT_FALSE(table->tableFooterView()->isHidden()) << "the end-of-list label";
    EXPECT_FALSE(list->footer->isRefreshing());
    EXPECT_TRUE(list->footer->stateLabel()->isHidden()) << list->footer->stateLabel()->text();
    EXPECT_FALSE(list->header->isRefreshing());
  }
}

// A delete made with the list's end in view (every page loaded, "All alarms are loaded" under the last row): the
// list comes back shorter than its view, and says only that it is all loaded; the pull-up footer neither says
// "Loading more…" beside it nor asks for a page.
TEST_F(List, ADeleteAtTheListsEndLeavesItsEndLabelAlone) {
  auto deviceAlarms = std::make_shared<std::atomic<int>>(20);
  web.route("GET", "/alarmManage/alarmListData.do", [deviceAlarms](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    const int page = std::atoi(q["pageNum"].c_str());
    Json::Value items(Json::arrayValue);
    for (int i = (page - 1) * 15; i < std::min(deviceAlarms->load(), page * 15); ++i) {
      char t[32];
      std::snprintf(t, sizeof t, "2024-02-29 %02d:%02d:00", 23 - i / 2, i % 2 * 30);
      items.append(alarmItem("d" + std::to_string(i), t));
    }
    return tk::webOk(json(items));
  });
  web.route("GET", "/alarmManage/alarmDeleteInfo.do", [deviceAlarms](const tk::HttpServer::Request&) {
    deviceAlarms->store(1);
    return tk::webOk("{}");
  });
  show();
  auto table = list->alarmTableView;
  // To the end: the footer loads the second page, which comes back short.
  table->setContentOffset(CGPointMake(0, 10));
  table->setContentOffset(CGPointMake(0, table->maximumContentOffset().y));
  settle();
  runForMs(1100);
  settle();
  ASSERT_EQ(list->handelAlarmArr.size(), 1u);
  ASSERT_EQ(list->handelAlarmArr[0].size(), 20u);
  table->setContentOffset(CGPointMake(0, table->maximumContentOffset().y));
  settle();
  runForMs(1100);
  settle();
  ASSERT_FALSE(list->footer->isRefreshing());
  ASSERT_FALSE(table->tableFooterView()->isHidden()) << "all loaded";
  list->deleteClick();
  list->selectDeleteClick();
  list->handelAlarmArr[0][0]->isSelected = false;  // the newest left out
  const size_t before = asked("/alarmManage/alarmListData.do").size();
  list->alertViewClickedButtonAtIndex(*QLAlertView::initWithTitle("", "", {}, "", ""), 1, "", 0, "", 0);
  // The footer's words beside the end-of-list label, if it says any.
  auto saysMoreBesideTheEnd = [&] {
    window()->layoutIfNeeded();
    const auto words = list->footer->stateLabel();
    const bool says = !words->isHidden() && !words->text().empty() && words->window();
    return says && !table->tableFooterView()->isHidden() ? words->text() : std::string();
  };
  for (int i = 0; i < 30; ++i) {
    settle();
    runForMs(100);
    EXPECT_EQ(saysMoreBesideTheEnd(), "") << "at " << (i + 1) * 100 << " ms";
  }
  EXPECT_EQ(rows(), "d0");
  // The short list pulled up and let go, as a finger does after the delete: the footer asks again for more, and
  // says nothing beside the label that tells the list is all loaded.
  tk::TouchInjector touch;
  const CGRect area = table->convertRectToView(table->bounds(), window());
  const CGPoint from = CGPointMake(area.origin.x + area.size.width / 2, area.origin.y + area.size.height * 0.7);
  touch.down(from);
  for (int i = 1; i <= 10; ++i) {
    touch.move(CGPointMake(from.x, from.y - 15 * i));
    EXPECT_EQ(saysMoreBesideTheEnd(), "") << "pulled " << 15 * i;
  }
  touch.up(CGPointMake(from.x, from.y - 150));
  for (int i = 0; i < 15; ++i) {
    runForMs(100);
    EXPECT_EQ(saysMoreBesideTheEnd(), "") << "at " << (i + 1) * 100 << " ms after the lift";
  }
  settle();
  runForMs(1100);
  EXPECT_EQ(rows(), "d0");
  EXPECT_FALSE(table->tableFooterView()->isHidden()) << "the end-of-list label";
  EXPECT_GT(asked("/alarmManage/alarmListData.do").size(), before);
}

TEST_F(List, PagesAsPictures) {
  serveList(twoDays());
  show();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_list"));
  list->deleteClick();
  list->selectDeleteClick();
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_list_edit"));
  list->back(nullptr);
  list->tableViewDidSelectRowAtIndexPath(*list->alarmTableView, {0, 1});
  settle();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_prompt"));
  list->alarmVideoAlert->hide();
  serveList(Json::Value(Json::arrayValue));
  list->videoLabelClick();
  settle();
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_cloud_empty"));
}

}  // namespace
}  // namespace alarmtest
