// The door lock's settings and protection time in the third web service, and the sensor identity page's
// renaming on the gateway.
#include <gtest/gtest.h>

#include "app/gateway/legacy/GateWaySettingTableViewCell.h"
#include "app/gateway/legacy/HVGateIntelligentDoorLockSettingTableViewController.h"
#include "app/gateway/legacy/HVGateSensorSettingTableViewController.h"
#include "app/gateway/legacy/HVLockBindMangerController.h"
#include "app/gateway/legacy/tests/gateway_fixture.h"

using namespace gwlegacy;

namespace {

using gwtest::GatewayPagesTest;
using gwtest::subDevice;
using LockPage = HVGateIntelligentDoorLockSettingTableViewController;
using TimePage = HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController;

// Checks the lock and sensor pages by what they send, what they show and what they do with
// reports. The lock page reads its switch and protection time from the web service, shapes its
// rows from the answer and writes changes back there, while renaming goes through the gateway
// client. open() is the common start, so a test sets its routes first. Later steps count requests
// from the start of the test, reads made while opening included.
class LockSettingsTest : public GatewayPagesTest {
 protected:
  void lockTime(const std::string& data) { web.route("GET", "/gateWay/GetLockTime", tk::webOk(data)); }
  // Gives the page the lock's record, its model and the gateway's login, then waits in three
  // steps: the read is sent, its answer is handled, and the busy panel is gone. Without the last,
  // the panel could still lie over the rows when a test taps them.
  std::shared_ptr<LockPage> open() {
    auto p = std::make_shared<LockPage>();
    p->deviceInfo = lock;
    p->deviceModel = std::make_shared<DeviceInfoModel>();
    p->deviceModel->deviceGuid = lock.ieeeText();
    p->deviceModelT = std::make_shared<DeviceInfoModel>();
    p->deviceModelT->deviceGuid = "gw8001";
    p->deviceModelT->setDeviceUsername(std::string("gw8001"));
    p->deviceModelT->setDevicePassword(std::string("gw-pass"));
    push(p);
    waitForRequests("/gateWay/GetLockTime", 1);
    settled("/gateWay/GetLockTime");
    runForMs(500);  // the busy panel fades out
    return p;
  }
  long rowsIn(const std::shared_ptr<LockPage>& p, long section) {
    return p->tableView()->numberOfRowsInSection(section);
  }
  // Constant, so a test that reports a changed lock has to copy it, and each comparison is with
  // the original address.
  const gwclient::GatewayDeviceRecord lock = subDevice(1, "门锁");
};

TEST_F(LockSettingsTest, TheAlarmSwitchAndWindowShapeTheRows) {
  web.route("GET", "/gateWay/deviceBind", tk::webOk("{}"));
  lockTime(R"({"alarmSwitch":false,"startTime":"08:30:00","endTime":"18:00:00"})");
  auto p = open();
  // With the switch off there are four entries: one row in section 0, two in section 1 and one in
  // section 2.
  EXPECT_EQ(p->arrayList.size(), 4u);
  EXPECT_EQ(rowsIn(p, 0), 1);
  // The service sends seconds, and the shown window leaves them out.
  EXPECT_EQ(p->windowText(), "08:30-18:00");
  // The lock is registered under its gateway, over the service, with the gateway's login.
  auto q = queryAt("/gateWay/deviceBind", 0);
  EXPECT_EQ(q["deviceGuid"], lock.ieeeText());
  EXPECT_EQ(q["gwId"], "gw8001");
  EXPECT_EQ(q["password"], "gw-pass");
  // Switching it on adds the protection-time row without leaving the page.
  web.route("GET", "/gateWay/modifyLockSwitch", tk::webOk("{}"));
  auto cell = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(p->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell && cell->checkBtn);
  // A real tap on the cell's own button, so the path from the cell to the page is covered as well.
  touch.tap(cell->checkBtn);
  ASSERT_TRUE(runUntil([&] { return rowsIn(p, 0) == 2; }));
  EXPECT_EQ(queryAt("/gateWay/modifyLockSwitch", 0)["switch"], "1");
  EXPECT_EQ(p->arrayList[1]->detailName, "08:30-18:00");
  // entryAt turns a row position into an index in the flat list. With the switch on, two rows in
  // section 0 and two in section 1 come before section 2, so its first row is entry 4; with the
  // switch off it would be 3.
  EXPECT_EQ(p->entryAt({2, 0}), 4);
}

TEST_F(LockSettingsTest, AWholeDayReadsAllDayAndAFailedRegistrationIsSentTwice) {
  web.route("GET", "/gateWay/deviceBind", tk::webError("500", "later"));
  // From the first to the last second of a day, which the row shows as a text of its own and not
  // as 00:00-23:59.
  lockTime(R"({"alarmSwitch":true,"startTime":"00:00:00","endTime":"23:59:59"})");
  auto p = open();
  EXPECT_EQ(p->arrayList[1]->detailName, NSLocalizedString("protect_time_allday"));
  EXPECT_TRUE(p->arrayList[0]->switchOpen);
  ASSERT_TRUE(waitForRequests("/gateWay/deviceBind", 2));
  // Leaves two seconds after the second attempt in which a third could still arrive, so the count
  // of exactly two means the page has given up.
  runForMs(2000);
  EXPECT_EQ(requestsTo("/gateWay/deviceBind").size(), 2u);
}

TEST_F(LockSettingsTest, AFailedSwitchWriteLeavesTheSwitchAsItWas) {
  // The answer carries no times at all; the page still has to open and show the switch as off.
  lockTime(R"({"alarmSwitch":false})");
  web.route("GET", "/gateWay/modifyLockSwitch", tk::webError("500", "refused"));
  auto p = open();
  auto cell = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(p->tableView()->cellForRowAtIndexPath({0, 0}));
  touch.tap(cell->checkBtn);
  ASSERT_TRUE(waitForRequests("/gateWay/modifyLockSwitch", 1));
  // The refusal may show as a toast or in the shared panel's label, so either ends the wait. Its
  // purpose is to let the failed answer be handled before the rows are checked.
  runUntil([&] { return toasted("refused") || ProgressHUD::shared()->label->text() == "refused"; });
  EXPECT_EQ(rowsIn(p, 0), 1);
  EXPECT_FALSE(p->isAlarmOpen);
}

TEST_F(LockSettingsTest, TheWindowIsSavedToTheLastSecondOfItsEndMinuteWithoutAnOrderCheck) {
  lockTime(R"({"alarmSwitch":true,"startTime":"08:30:00","endTime":"18:00:00"})");
  web.route("GET", "/gateWay/modifyLockTime", tk::webOk("{}"));
  auto settings = open();
  auto page = std::make_shared<TimePage>();
  page->deviceInfo = lock;
  // The settings page is the time page's delegate, which is how a saved window gets back to it.
  page->delegate = settings;
  push(page);
  ASSERT_TRUE(waitForRequests("/gateWay/GetLockTime", 2));
  // The choices below start from the window the service holds, so the page must have loaded it
  // before a picker is opened.
  runUntil([&] { return page->startTime == "08:30"; });
  page->showTimerPickerWithIndex(0);
  auto picker = alertWithTag(TimePage::kPickerTag);
  ASSERT_TRUE(picker);
  touch.tap(picker->buttonCancel);  // cancelling sends nothing
  runUntilIdle();
  EXPECT_TRUE(requestsTo("/gateWay/modifyLockTime").empty());
  // Each choice is saved at once; the second is made after the first reached the service, so the two arrive
  // in their order.
  size_t saves = 0;
  // Index 0 chooses the start and index 1 the end. The pair runs past midnight on purpose: 22:00
  // to 06:00 is saved although the end is earlier than the start.
  for (auto [index, time] : {std::pair<int, const char*>{0, "22:00"}, {1, "06:00"}}) {
    page->showTimerPickerWithIndex(index);
    // The picker's answer is handed to the page directly, with button 1 as the confirmation and
    // the chosen time as text.
    page->alertViewClickedButtonAtIndex(*alertWithTag(TimePage::kPickerTag), 1, "", 0, time, 0);
    ASSERT_TRUE(waitForRequests("/gateWay/modifyLockTime", ++saves));
  }
  // The second save carries the start from the first choice along with the new end, so each save
  // sends the whole window. The start gets second 00 and the end second 59, which makes 06:00 last
  // through its minute.
  auto q = queryAt("/gateWay/modifyLockTime", 1);
  EXPECT_EQ(q["startTime"], "22:00:00");
  EXPECT_EQ(q["endTime"], "06:00:59");
  ASSERT_TRUE(runUntil([&] { return settings->endTime == std::optional<std::string>("06:00"); }));
  EXPECT_EQ(settings->windowText(), "22:00-06:00");
  // The all-day row saves the whole day at once.
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), {0, 0});
  // The third request overall: the two picker choices came first, and the cancelled picker sent
  // nothing.
  ASSERT_TRUE(waitForRequests("/gateWay/modifyLockTime", 3));
  q = queryAt("/gateWay/modifyLockTime", 2);
  EXPECT_EQ(q["startTime"], "00:00:00");
  EXPECT_EQ(q["endTime"], "23:59:59");
}

TEST_F(LockSettingsTest, TheRowsLeadToBindingOpeningAndIdentityAndOnlyThisLocksReportCounts) {
  lockTime(R"({"alarmSwitch":false})");
  auto p = open();
  p->tableViewDidSelectRowAtIndexPath(*p->tableView(), {1, 0});
  runUntilIdle();
  auto bind = std::dynamic_pointer_cast<HVLockBindMangerController>(top());
  ASSERT_TRUE(bind);
  // The binding page gets the whole record, and its address shows that it is this lock's.
  EXPECT_EQ(bind->lockModel.ieeeText(), lock.ieeeText());
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // With this set, the unlock row goes straight to the PIN prompt without the reminder before it.
  NSUserDefaults::standardUserDefaults().setBool(true, "isShowOpenLockTip");
  p->tableViewDidSelectRowAtIndexPath(*p->tableView(), {1, 1});
  runUntilIdle();
  EXPECT_TRUE(alertWithTag(HVLockOperationController::kPinPromptTag));
  // Hidden before the next row is chosen, so the prompt does not stay over the identity page.
  alertWithTag(HVLockOperationController::kPinPromptTag)->hide();
  p->tableViewDidSelectRowAtIndexPath(*p->tableView(), {2, 0});
  runUntilIdle();
  ASSERT_TRUE(std::dynamic_pointer_cast<HVGateSensorSettingTableViewController>(top()));
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // Counted here and not assumed to be one, because coming back from the other pages may have
  // caused further reads.
  const size_t reads = requestsTo("/gateWay/GetLockTime").size();
  client->device(subDevice(2, "门磁"));  // another sub-device: nothing changes
  // Gives a mistaken read time to show up before the count is compared.
  runForMs(500);
  EXPECT_EQ(requestsTo("/gateWay/GetLockTime").size(), reads);
  // Same address with a new name: the page recognises its lock, reads the protection time again
  // and stores the name under the lock's address.
  auto renamed = lock;
  renamed.name = "Front";
  client->device(renamed);
  ASSERT_TRUE(waitForRequests("/gateWay/GetLockTime", reads + 1));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey(lock.ieeeText()), "Front");
  // A back with the PIN prompt up: the prompt leaves with the page rather than stay over the page below.
  p->tableViewDidSelectRowAtIndexPath(*p->tableView(), {1, 1});
  runUntilIdle();
  ASSERT_TRUE(alertWithTag(HVLockOperationController::kPinPromptTag));
  nav->popViewControllerAnimated(false);
  // Long enough for the page and its prompt to leave the window.
  runForMs(600);
  EXPECT_FALSE(alertWithTag(HVLockOperationController::kPinPromptTag));
}

class SensorSettingsTest : public GatewayPagesTest {};

TEST_F(SensorSettingsTest, TheIdentityRowsAndARenameThatTheGatewayReportsBack) {
  auto contact = subDevice(2, "门磁", "Back door");
  auto p = std::make_shared<HVGateSensorSettingTableViewController>();
  p->deviceInfo = contact;
  push(p);
  EXPECT_EQ(p->title(), NSLocalizedString("ProductManagementIntelligentDoor"));
  ASSERT_EQ(p->arrayList.size(), 3u);
  EXPECT_EQ(p->arrayList[0]->detailName, "Door contact");
  EXPECT_EQ(p->arrayList[1]->detailName, "Back door");
  EXPECT_EQ(p->arrayList[2]->detailName, contact.ieeeText());
  p->tableViewDidSelectRowAtIndexPath(*p->tableView(), {0, 1});
  runUntilIdle();
  auto rename = std::dynamic_pointer_cast<HVChangeGateWayNickNameController>(top());
  ASSERT_TRUE(rename);
  EXPECT_TRUE(rename->isSensor);
  rename->userNameWithFiled->setText("Garden");
  // Calls the confirm action directly. The recording client starts connected, so the rename is
  // accepted and the page begins to wait for the gateway's report.
  rename->changeClick();
  runUntilIdle();
  EXPECT_EQ(top(), p);  // closed before the page hears the name
  // The whole log is compared, so opening the page must not have called the client. The rename
  // goes out first, as "rename 4098 1 Garden", and then the info and the device list are asked
  // for.
  EXPECT_EQ(client->calls(), (std::vector<std::string>{"rename " + std::to_string(contact.networkAddress) + " 1 Garden",
                                                       "info", "all"}));
  EXPECT_TRUE(web.requests().empty());
  // An accepted request does not end the wait; only a report from this sensor does, and the shown
  // name changes with it.
  EXPECT_TRUE(spinning());
  client->device(subDevice(3, "门锁"));  // another sub-device leaves the wait
  EXPECT_TRUE(spinning());
  // The record keeps its address and changes only its name, which is what the gateway would report
  // after the rename.
  contact.name = "Garden";
  client->device(contact);
  runUntilIdle();
  EXPECT_FALSE(spinning());
  EXPECT_EQ(p->arrayList[1]->detailName, "Garden");
  // A kind without a title key opens with no title and its three rows.
  auto other = std::make_shared<HVGateSensorSettingTableViewController>();
  // A kind the title lookup does not cover: the title stays empty, but the identity rows do not
  // depend on it.
  other->deviceInfo = subDevice(4, "紧急按钮");
  push(other);
  EXPECT_EQ(other->title(), "");
  EXPECT_EQ(other->arrayList.size(), 3u);
}

}  // namespace
