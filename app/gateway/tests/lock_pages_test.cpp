// The lock's settings page (the bind report at load, the alarm switch and its rows, the entries), its protection
// time page (reading, the all-day switch, picking and saving times) and its cat-eye binding page.
#include <gtest/gtest.h>

#include "app/devices/HVDeviceManager.h"
#include "app/gateway/GateWaySettingTableViewCell.h"
#include "app/gateway/HVBindCatTableViewCell.h"
#include "app/gateway/HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController.h"
#include "app/gateway/HVOneSelfGateIntelligentLockSettingTController.h"
#include "app/gateway/HVOneSelfGateSensorTableViewController.h"
#include "app/gateway/HVOneSelfLockBindMangerController.h"
#include "app/gateway/HVOneSelfLockOperationController.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date_formatter.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace gwtest {
namespace {

// Drives the lock pages with canned server answers, then checks which requests they sent and what
// they show. Each fixture's open() builds a page around lockRecord(), shows it and waits for its
// first read, so answers that matter at load must be registered before the page is shown. The
// request log grows through a whole test, failed requests included, which is why later checks go
// by count or index. The pictures are compared with stored goldens once the screen has settled.
std::string L(const std::string& key) { return NSLocalizedString(key); }

// Each call makes a new record, so a check that a page got "the same lock" must compare with the
// record set on the page, not with a second call.
OneSelfDeviceModelPtr lockRecord() {
  auto r = std::make_shared<OneSelfDeviceModel>();
  r->setIEEE(kLock);
  r->endpointId = 1;
  r->deviceId = 10;
  r->type = r->deviceName = L("smart_lock");
  return r;
}

std::string titleOf(UITableView& table, NSIndexPath path) {
  table.layoutIfNeeded();
  if (auto c = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(table.cellForRowAtIndexPath(path)))
    return c->labelTitle->text() + "|" + (c->detailTitle->isHidden() ? "" : c->detailTitle->text());
  return "<none>";
}

class LockSettings : public GatewayTest {
 protected:
  // Stubs nothing itself: the test sets its own answers first. On return the first GetLockTime has
  // gone out and the busy panel is gone, so rows and titles can be read.
  std::shared_ptr<HVOneSelfGateIntelligentLockSettingTController> open() {
    page = std::make_shared<HVOneSelfGateIntelligentLockSettingTController>();
    page->deviceInfo = lockRecord();
    // The same lock goes in twice, as the gateway's own record and as a DeviceInfoModel with the
    // same IEEE text and endpoint. The second form is the one the unlock operator receives.
    auto lock = std::make_shared<DeviceInfoModel>();
    lock->deviceGuid = page->deviceInfo->IEEE;
    lock->IEEE_t = kLock;
    lock->endpointId = 1;
    page->deviceModel = lock;
    page->deviceModelT = gatewayRecord;
    show(page);
    // Both halves are needed: before the request goes out there may be no busy panel either, so
    // its absence alone would end the wait too early.
    runUntil([&] { return !queries("/gateWay/GetLockTime").empty() && hudGone(); });
    runForMs(300);  // the busy panel's fade
    runUntilIdle();
    return page;
  }
  // Sums the three sections: 4 with the alarm off, 5 with it on, since the protection time row is
  // the only difference.
  long rows() {
    auto& t = *page->tableView();
    return t.numberOfRowsInSection(0) + t.numberOfRowsInSection(1) + t.numberOfRowsInSection(2);
  }
  std::shared_ptr<HVOneSelfGateIntelligentLockSettingTController> page;
};

// Both bind attempts get error 7, so the test covers the retry and also that a failed retry is the
// last one.
TEST_F(LockSettings, LoadingReportsTheLockOnceMoreWhenThatFailsAndReadsTheAlarmState) {
  fail("/gateWay/deviceBind", "7");
  answer("/gateWay/GetLockTime", R"({"alarmSwitch":false,"startTime":"00:00:00","endTime":"23:59:59"})");
  open();
  ASSERT_TRUE(waitForQueries("/gateWay/deviceBind", 2));
  // Leaves time for a third request to show up; without it the count of 2 could pass simply
  // because it was read too soon.
  runForMs(200);
  const auto binds = queries("/gateWay/deviceBind");
  EXPECT_EQ(binds.size(), 2u);
  const Query q = binds[0];
  EXPECT_EQ(q.at("deviceGuid"), "00124B0001A2B3C4");
  EXPECT_EQ(q.at("gwId"), "R0001");
  EXPECT_EQ(q.at("username"), "gwadmin");
  EXPECT_EQ(q.at("password"), "gw-secret");
  EXPECT_EQ(q.at("deviceType"), "lock");
  EXPECT_EQ(queries("/gateWay/GetLockTime")[0].at("deviceGuid"), "00124B0001A2B3C4");
  EXPECT_EQ(page->title(), L("ProductManagementIntelligentDoorLockSetting"));
  EXPECT_EQ(rows(), 4);
  // (0, 0) does nothing; the switch does.
  const size_t before = nav->viewControllers().size();
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(0, 0));
  EXPECT_EQ(nav->viewControllers().size(), before);
}

TEST_F(LockSettings, TheAlarmSwitchAddsTheProtectionTimeRow) {
  answer("/gateWay/GetLockTime", R"({"alarmSwitch":false,"startTime":"22:00:00","endTime":"06:00:00"})");
  open();
  EXPECT_EQ(rows(), 4);
  auto cell = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(
      page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell && cell->checkBtn);
  EXPECT_FALSE(cell->checkBtn->isSelected());
  fail("/gateWay/modifyLockSwitch", "9");
  tk::TouchInjector().tap(cell->checkBtn);
  // The request is logged before its answer has been handled, so the wait for the busy panel has
  // to follow before the rows are counted.
  ASSERT_TRUE(waitForQueries("/gateWay/modifyLockSwitch", 1));
  runUntil([&] { return !hudShowing(); });
  runForMs(2500);        // the error's panel
  EXPECT_EQ(rows(), 4);  // a failed switch leaves the state
  answer("/gateWay/modifyLockSwitch", "{}");
  // Looked up again because the table may have rebuilt its cells since the failed attempt; a tap
  // on a replaced cell would reach nothing.
  cell = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(
      page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  tk::TouchInjector().tap(cell->checkBtn);
  ASSERT_TRUE(waitForQueries("/gateWay/modifyLockSwitch", 2));
  runUntil([&] { return rows() == 5; });
  // Index 1 is the second tap: the failed first request stays in the log at index 0. Switching on
  // is sent as the text "1".
  EXPECT_EQ(queries("/gateWay/modifyLockSwitch")[1].at("switch"), "1");
  EXPECT_EQ(rows(), 5);
  EXPECT_EQ(titleOf(*page->tableView(), NSIndexPath::indexPathForRow(1, 0)), L("timeSetting") + "|22:00:00-06:00:00");
  // The older gateway's lock and the camera alarm pages name the same window with one word.
  for (const char* language : {"zh-Hans", "zh-Hant", "en"}) {
    foundation().setLanguage(language);
    EXPECT_EQ(L("timeSetting"), L("protect_time")) << language;
    EXPECT_EQ(L("ProductManagementIntelligentDoorLockSettingAlarmTime"), L("protect_time")) << language;
  }
  // The time page's saved window shows at once.
  page->HVOneSelfGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime("00:00:00", "23:59:59");
  EXPECT_EQ(titleOf(*page->tableView(), NSIndexPath::indexPathForRow(1, 0)),
            L("timeSetting") + "|" + L("protect_time_allday"));
}

TEST_F(LockSettings, TheEntriesOpenTheirPagesAndTheOperator) {
  // With this flag set the wake-up tip is skipped, so the last entry leads straight to the PIN
  // prompt whose tag is checked below.
  NSUserDefaults::standardUserDefaults().setBool(true, "isShowOpenLockTip");
  open();
  // indexPathForRow takes the row first: (0, 1) is row 0 of section 1, and (1, 1) below is the row
  // after it.
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(0, 1));
  runUntilIdle();
  auto bind = std::dynamic_pointer_cast<HVOneSelfLockBindMangerController>(nav->topViewController());
  ASSERT_TRUE(bind);
  EXPECT_EQ(bind->lockModel, page->deviceInfo);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(0, 2));
  runUntilIdle();
  auto info = std::dynamic_pointer_cast<HVOneSelfGateSensorTableViewController>(nav->topViewController());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->deviceModel, gatewayRecord);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(1, 1));
  runUntilIdle();
  auto op = HVOneSelfLockOperationController::sharedInstance();
  EXPECT_EQ(op->gateWayMod, page->deviceModel);
  EXPECT_EQ(op->gateWayModT, gatewayRecord);
  ASSERT_TRUE(alertOnScreen());
  EXPECT_EQ(alertOnScreen()->tag(), HVOneSelfLockOperationController::kPinTag);
  // A back with the prompt up: the prompt leaves with the page rather than stay over the gateway's list.
  ASSERT_EQ(nav->topViewController(), page);
  nav->popViewControllerAnimated(false);
  // Gives the prompt's dismissal time to finish before the screen is searched for it.
  runForMs(600);
  EXPECT_FALSE(alertOnScreen());
}

TEST_F(LockSettings, ThePicture) {
  // The switch comes as the text "1" here and as a JSON boolean in the tests above.
  answer("/gateWay/GetLockTime", R"({"alarmSwitch":"1","startTime":"00:00:00","endTime":"23:59:59"})");
  open();
  runForMs(2000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_lock_settings"));
}

// Keeps every window the page hands to its delegate, in order, so an empty list means that no save
// got through.
struct SavedTimes : HVOneSelfGateIntelligentLockSettingAlarmTimeTCDelegate {
  std::vector<std::pair<std::string, std::string>> saved;
  void HVOneSelfGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(
      const std::string& start, const std::string& end) override {
    saved.emplace_back(start, end);
  }
};

class ProtectionTime : public GatewayTest {
 protected:
  using Page = HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController;
  std::shared_ptr<Page> open(const std::string& stored) {
    answer("/gateWay/GetLockTime", stored);
    page = std::make_shared<Page>();
    page->deviceInfo = lockRecord();
    page->delegate = times;
    show(page);
    runUntil([&] { return !queries("/gateWay/GetLockTime").empty() && hudGone(); });
    runForMs(300);  // the busy panel's fade
    runUntilIdle();
    return page;
  }
  // Sets one time through the real picker and its confirm button: row 0 is the start, row 1 the
  // end. The hour and minute must form a valid time, because the parsed date is dereferenced
  // unchecked. A failed ASSERT leaves only this helper; the calling test runs on.
  void pick(int row, int hour, int minute) {
    page->showTimerPickerWithIndex(row);
    auto picker = page->showTimeAlert;
    ASSERT_TRUE(picker && picker->timePicker);
    NSDateFormatter f;
    f.setDateFormat("HH:mm");
    char text[8];
    // Pads to two digits to match the HH:mm format: 6 and 0 become "06:00", five characters and a
    // terminator in a buffer of 8.
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    picker->timePicker->setDate(*f.dateFromString(text));
    tk::TouchInjector().tap(picker->buttonOther);
    runUntilIdle();
  }
  // Works for a success and a failure alike and can be called repeatedly, since it waits for
  // growth over the counts taken before the tap. With one request already logged, it waits for the
  // second.
  void save() {
    const size_t before = queries("/gateWay/modifyLockTime").size(), savedBefore = saved.size();
    page->submitBtnClick();
    waitForQueries("/gateWay/modifyLockTime", before + 1);
    // The answer: a saved window reaches the delegate, a failure the busy panel's error.
    runUntil([&] { return saved.size() > savedBefore || hudGone(); });
    runForMs(300);
  }
  std::shared_ptr<SavedTimes> times = std::make_shared<SavedTimes>();
  // Must stay declared after times: members are initialised in declaration order, and this
  // reference is bound through that pointer.
  std::vector<std::pair<std::string, std::string>>& saved = times->saved;
  std::shared_ptr<Page> page;
};

TEST_F(ProtectionTime, AStoredWindowShowsAsAllDayOrAsItsTwoTimes) {
  open(R"({"startTime":"00:00:00","endTime":"23:59:59"})");
  EXPECT_TRUE(page->allDay);
  // All day leaves only the switch's section; a window with two times adds a second section
  // holding the start and end rows.
  EXPECT_EQ(page->tableView()->numberOfSections(), 1);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  open(R"({"startTime":"08:30:00","endTime":"17:00:00"})");
  EXPECT_FALSE(page->allDay);
  EXPECT_EQ(page->tableView()->numberOfSections(), 2);
  EXPECT_EQ(titleOf(*page->tableView(), NSIndexPath::indexPathForRow(0, 1)), L("startTime") + "|08:30:00");
  EXPECT_EQ(titleOf(*page->tableView(), NSIndexPath::indexPathForRow(1, 1)), L("endTime") + "|17:00:00");
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // No stored window: the switch off, the rows at the whole day.
  open("{}");
  // The times equal the all-day window, yet the switch is off: here they are only defaults, not a
  // window read from the gateway.
  EXPECT_FALSE(page->allDay);
  EXPECT_EQ(page->startTime, "00:00:00");
  EXPECT_EQ(page->endTime, "23:59:59");
}

// A stored time that is no time of day shows as the whole day and is saved back as the whole day.
TEST_F(ProtectionTime, AStoredTimeThatIsNoTimeOfDayShowsAndSavesAsTheWholeDay) {
  answer("/gateWay/modifyLockTime", "{}");
  // The cases cover an hour, minute or second out of range, a short form and an empty text. One
  // bad half is enough to drop both: 08:30:00 with 24:00:00 is saved as 00:00:00 to 23:59:59, so
  // the valid start is not kept.
  const char* stored[] = {R"({"startTime":"99:99:99","endTime":"99:99:99"})",
                          R"({"startTime":"08:30:00","endTime":"24:00:00"})",
                          R"({"startTime":"08:60:00","endTime":"17:00:00"})", R"({"startTime":"8:30","endTime":""})",
                          R"({"startTime":"","endTime":"17:00:60"})"};
  size_t n = 0;
  for (const char* s : stored) {
    SCOPED_TRACE(s);
    open(s);
    EXPECT_TRUE(page->allDay);
    EXPECT_EQ(page->tableView()->numberOfSections(), 1);
    save();
    const auto q = queries("/gateWay/modifyLockTime");
    // The log is not cleared between passes, so pass n must find exactly n requests: one for each
    // save.
    ASSERT_EQ(q.size(), ++n);
    EXPECT_EQ(q.back().at("startTime"), "00:00:00");
    EXPECT_EQ(q.back().at("endTime"), "23:59:59");
    runUntilIdle();
    // A successful save can close the page by itself. Popping without this check could then remove
    // the page below it.
    if (nav->topViewController() == page) nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(ProtectionTime, AllDayOnSavesTheWholeDay) {
  open(R"({"startTime":"08:30:00","endTime":"17:00:00"})");
  page->tableView()->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(
      page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell && cell->checkBtn);
  tk::TouchInjector().tap(cell->checkBtn);
  runUntilIdle();
  EXPECT_TRUE(page->allDay);
  save();
  ASSERT_EQ(queries("/gateWay/modifyLockTime").size(), 1u);
  EXPECT_EQ(queries("/gateWay/modifyLockTime")[0].at("startTime"), "00:00:00");
  EXPECT_EQ(queries("/gateWay/modifyLockTime")[0].at("endTime"), "23:59:59");
  ASSERT_EQ(saved.size(), 1u);
}

TEST_F(ProtectionTime, PickedTimesEndInZeroSecondsAndASavedWindowReachesTheSettingsPage) {
  open(R"({"startTime":"08:30:15","endTime":"17:00:45"})");
  EXPECT_EQ(page->startTime, "08:30:15");  // read times keep their seconds
  // The picked start is later than the end, a window that runs past midnight. It is saved as
  // picked, neither swapped nor refused.
  pick(0, 22, 15);
  pick(1, 6, 0);
  EXPECT_EQ(page->startTime, "22:15:00");
  EXPECT_EQ(page->endTime, "06:00:00");
  // A cancelled picker changes nothing.
  page->showTimerPickerWithIndex(0);
  tk::TouchInjector().tap(page->showTimeAlert->buttonCancel);
  runUntilIdle();
  EXPECT_EQ(page->startTime, "22:15:00");
  // After a refused save the page must stay open with the delegate untold, so the same times can
  // be sent again.
  fail("/gateWay/modifyLockTime", "5");
  save();
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(nav->topViewController(), page);
  answer("/gateWay/modifyLockTime", "{}");
  save();
  const auto q = queries("/gateWay/modifyLockTime");
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].at("startTime"), "22:15:00");
  EXPECT_EQ(q[1].at("endTime"), "06:00:00");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], std::make_pair(std::string("22:15:00"), std::string("06:00:00")));
  runUntilIdle();
  // Only the successful save closes the page.
  EXPECT_NE(nav->topViewController(), page);
}

TEST_F(ProtectionTime, ThePicture) {
  open(R"({"startTime":"08:30:00","endTime":"17:00:00"})");
  runForMs(2000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_lock_time"));
}

class CatBinding : public GatewayTest {
 protected:
  // One device for each case: own with permission "0", own with an empty permission and a
  // lower-case "c", shared with "1", and own but with a number that does not start with C. Only
  // the first two may be offered.
  CatBinding() {
    auto& devices = HVDeviceManager::sharedInstance()->devDict;
    for (auto [number, permission] : std::vector<std::pair<std::string, std::string>>{
             {"C100005", "0"}, {"c100009", ""}, {"C100012", "1"}, {"AB100001", "0"}}) {
      auto r = std::make_shared<DeviceInfoModel>();
      r->deviceGuid = number;
      r->permission = permission;
      devices[number] = r;
      added.push_back(number);
    }
  }
  // The device dictionary belongs to a shared instance that outlives the test, so entries left
  // here would show up in later tests.
  ~CatBinding() override {
    for (const auto& n : added) HVDeviceManager::sharedInstance()->devDict.erase(n);
  }
  // Pass an empty text for a lock with nothing bound. There is then no change of bindCat to wait
  // for, so only the request and the idle loop are awaited.
  std::shared_ptr<HVOneSelfLockBindMangerController> open(const std::string& bound) {
    answer("/gateWay/binderDevice", "{\"deviceGuid\":\"" + bound + "\"}");
    page = std::make_shared<HVOneSelfLockBindMangerController>();
    page->lockModel = lockRecord();
    show(page);
    waitForQueries("/gateWay/binderDevice", 1);
    if (!bound.empty()) runUntil([&] { return page->bindCat == bound; });
    runUntilIdle();
    return page;
  }
  std::vector<std::string> added;
  std::shared_ptr<HVOneSelfLockBindMangerController> page;
};

TEST_F(CatBinding, OnlyOwnViewersAreOfferedAndABoundOneMustBeUnboundFirst) {
  open("C100005");
  EXPECT_EQ(page->bindCat, "C100005");
  // The bound C100005 is left out of the offered list as well, which leaves one entry.
  EXPECT_EQ(page->catArr, std::vector<std::string>{"c100009"});  // shared and non-"C" devices never appear
  EXPECT_EQ(page->tableView()->numberOfSections(), 2);
  // While one is bound, section 1 holds the offered viewers. Picking one must show the message and
  // send no bind request.
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(0, 1));
  EXPECT_TRUE(shows("already_bind_needDel"));
  EXPECT_TRUE(queries("/gateWay/lcBind").empty());
  page->deleteBind("C100005");
  ASSERT_TRUE(waitForQueries("/gateWay/lcRelease", 1));
  runUntil([&] { return page->bindCat.empty(); });
  EXPECT_EQ(queries("/gateWay/lcRelease")[0].at("lockId"), "00124B0001A2B3C4");
  EXPECT_EQ(queries("/gateWay/lcRelease")[0].at("catId"), "C100005");
  EXPECT_EQ(page->catArr.size(), 2u);
  EXPECT_EQ(page->tableView()->numberOfSections(), 1);
  // With nothing bound the offered viewers move up to section 0. C100005 is back at row 0, so row
  // 1 is c100009.
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(1, 0));
  ASSERT_TRUE(waitForQueries("/gateWay/lcBind", 1));
  runUntil([&] { return !page->bindCat.empty(); });
  EXPECT_EQ(page->bindCat, "c100009");
  EXPECT_TRUE(shows("bindingSuccess"));
}

TEST_F(CatBinding, NoOwnViewerAndNoneBoundShowsTheEmptyState) {
  // Empties the dictionary before the page loads, since the offered list is built from it; the
  // destructor's later erase finds nothing left to remove.
  for (const auto& n : added) HVDeviceManager::sharedInstance()->devDict.erase(n);
  open("");
  EXPECT_TRUE(runUntil([&] { return !page->noDataView->isHidden(); }));
}

TEST_F(CatBinding, ThePicture) {
  open("C100005");
  runForMs(2000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_lock_bind"));
}

}  // namespace
}  // namespace gwtest
