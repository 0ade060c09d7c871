// Golden pictures of the older gateway family's pages at the default screen profile in English.
#include <gtest/gtest.h>

#include "app/gateway/legacy/HVAddGateWayViewController.h"
#include "app/gateway/legacy/HVChangeGateWayNickNameController.h"
#include "app/gateway/legacy/HVConfigLockViewController.h"
#include "app/gateway/legacy/HVGateIntelligentDoorLockSettingTableViewController.h"
#include "app/gateway/legacy/HVGateSensorSettingTableViewController.h"
#include "app/gateway/legacy/HVGateWayTableViewController.h"
#include "app/gateway/legacy/HVGatewayAddDeviceSelectDeviceTypeViewController.h"
#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"
#include "app/gateway/legacy/HVLockBindMangerController.h"
#include "app/gateway/legacy/HVLockTableViewController.h"
#include "app/gateway/legacy/tests/gateway_fixture.h"
#include "testkit/uikit/golden.h"

using namespace gwlegacy;

namespace {

using gwtest::subDevice;

// Compares rendered pages with stored pictures by name. Each test fills in the page's model,
// pushes it, feeds it records through the recording client or answers through web routes, and then
// takes a shot. Several pages share one navigation controller within a test, so the order of
// pushes, backs and client answers decides what a picture holds. Routes are set before the push,
// since a page may ask while it opens.
class GatewayGoldens : public gwtest::GatewayPagesTest {
 protected:
  // Set after the base fixture is up but before any test page exists, so the pages under test load
  // their texts in English.
  GatewayGoldens() { NSUserDefaults::standardUserDefaults().setObject("en", "languages"); }
  std::shared_ptr<UIImage> shot() {
    // Dismissing only starts the panel's way out. The five seconds that follow are virtual time,
    // long enough for toasts and indicators to vanish, so a picture never depends on when they
    // appeared.
    ProgressHUD::dismiss();
    runForMs(5000);  // toasts and indicators gone
    return tv::renderView(window());
  }
  // Builds a new model on each call, so a page that changes its gateway cannot affect another
  // page's picture.
  std::shared_ptr<DeviceInfoModel> gateway() {
    auto g = std::make_shared<DeviceInfoModel>();
    g->deviceGuid = "gw8001";
    g->setDeviceName(std::string("Hall gateway"));
    g->setDeviceUsername(std::string("gw8001"));
    g->setDevicePassword(std::string("gw-pass"));
    g->permission = "0";
    return g;
  }
  void settle(const std::string& path) {
    // The order matters: settled() is already true while nothing has been sent, so the request has
    // to be seen first.
    waitForRequests(path, 1);
    settled(path);
  }
};

TEST_F(GatewayGoldens, ManagementListAndEmptyState) {
  auto p = std::make_shared<HVGatewayProductManagementViewController>();
  p->gateWayModel = gateway();
  push(p);
  // The announced count matches the three records that follow. Together they cover a named device,
  // one with status 0 and one that falls back to its kind as its name.
  client->info(3);
  client->device(subDevice(1, "门锁", "Front lock"));
  client->device(subDevice(2, "门磁", "Back door", 0));
  client->device(subDevice(3, "烟雾传感器"));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_management"));
  // A second page is used because the first already holds devices; a count of 0 with no records
  // after it gives the empty state.
  auto empty = std::make_shared<HVGatewayProductManagementViewController>();
  empty->gateWayModel = gateway();
  push(empty);
  client->info(0);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_management_empty"));
}

TEST_F(GatewayGoldens, AddingPages) {
  auto choice = std::make_shared<HVGatewayAddDeviceSelectDeviceTypeViewController>();
  choice->gateWayModel = gateway();
  push(choice);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_choice"));
  auto sensors = std::make_shared<HVGatewayAddIntelligentSensorsDeviceViewController>();
  push(sensors);
  // Sent while the sensor page is on top: records go to whichever page listens at that moment.
  client->device(subDevice(3, "人体传感器"));
  client->device(subDevice(4, "门磁"));
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_sensors"));
  // The page is left through its own way back before the next one is pushed, and the loop is run
  // so that the leaving is complete.
  sensors->backToRootView();
  runUntilIdle();
  // The back view is shared by the pages, so it is taken off by hand to keep it out of the next
  // picture.
  HVBackView::shareBackView()->removeFromSuperview();
  auto lock = std::make_shared<HVConfigLockViewController>();
  push(lock);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_config_lock"));
  // The same page is pictured twice, before and after a lock reports itself; only this record lies
  // between the two shots.
  client->device(subDevice(1, "门锁"));
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_config_lock_found"));
  lock->backToRootView();
  auto steps = std::make_shared<HVAddLockViewController>();
  push(steps);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_add_lock"));
}

TEST_F(GatewayGoldens, GatewayAddPages) {
  // The three pages are opened without account values, so the pictures show their blank state and
  // no bind is sent.
  auto account = std::make_shared<HVAddGateWayViewController>();
  push(account);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_account"));
  auto prepare = std::make_shared<HVPrepareGatewayViewController>();
  push(prepare);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_prepare"));
  auto added = std::make_shared<HVAddGatewaySuccessViewController>();
  push(added);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_added"));
}

TEST_F(GatewayGoldens, LockSettingsAndProtectionTime) {
  // Both routes stand before the push, because opening the settings page registers the lock and
  // reads its protection time.
  web.route("GET", "/gateWay/deviceBind", tk::webOk("{}"));
  web.route("GET", "/gateWay/GetLockTime",
            tk::webOk(R"({"alarmSwitch":true,"startTime":"08:30:00","endTime":"18:00:00"})"));
  auto p = std::make_shared<HVGateIntelligentDoorLockSettingTableViewController>();
  p->deviceInfo = subDevice(1, "门锁");
  p->deviceModel = std::make_shared<DeviceInfoModel>();
  // The model's number is the lock's own address as text, taken from the record so that the two
  // cannot differ.
  p->deviceModel->deviceGuid = p->deviceInfo.ieeeText();
  p->deviceModelT = gateway();
  push(p);
  settle("/gateWay/GetLockTime");
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_lock_settings"));
  auto time = std::make_shared<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController>();
  time->deviceInfo = p->deviceInfo;
  push(time);
  // The settings page has already made the first read, so settle(), which waits for one request,
  // would return too early; the second request belongs to the time page.
  waitForRequests("/gateWay/GetLockTime", 2);
  settled("/gateWay/GetLockTime");
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_protect_time"));
}

TEST_F(GatewayGoldens, SensorSettingsAndRenaming) {
  auto p = std::make_shared<HVGateSensorSettingTableViewController>();
  p->deviceInfo = subDevice(2, "门磁", "Back door");
  push(p);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_sensor_settings"));
  auto rename = std::make_shared<HVChangeGateWayNickNameController>();
  // The page shows the name it is given, so the picture has a filled field.
  rename->nickName = "Back door";
  push(rename);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_rename"));
}

TEST_F(GatewayGoldens, BindingPages) {
  // The binding pages look devices up in the shared manager, so two are entered there first. The
  // fixture drops the manager at the end, so they do not reach other tests.
  for (const char* number : {"C100005", "C100008"}) {
    auto m = std::make_shared<DeviceInfoModel>();
    m->deviceGuid = number;
    m->permission = "0";
    HVDeviceManager::sharedInstance()->devDict[number] = m;
  }
  // Names one of the two devices entered above, so the picture shows an existing binding.
  web.route("GET", "/gateWay/binderDevice", tk::webOk(R"({"deviceGuid":"C100005"})"));
  auto p = std::make_shared<HVLockBindMangerController>();
  p->lockModel = subDevice(1, "门锁");
  push(p);
  settle("/gateWay/binderDevice");
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_bind_manager"));
  auto step = std::make_shared<HVBindLockViewController>();
  // The step page is given its choices directly and does not depend on the page below it.
  step->catArr = {"C100005", "C100008"};
  push(step);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_bind_step"));
}

TEST_F(GatewayGoldens, MenuDeviceManagerAndLockList) {
  auto menu = std::make_shared<HVGateWayTableViewController>();
  menu->gateWayModel = gateway();
  push(menu);
  client->device(subDevice(1, "门锁"));
  client->device(subDevice(2, "门磁"));
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_menu"));
  // Section 1, row 2 opens the device manager. The handler is called directly, so the row need not
  // be visible for a tap.
  menu->tableViewDidSelectRowAtIndexPath(*menu->tableView(), {1, 2});
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_device_manager"));
  auto list = std::make_shared<HVLockTableViewController>();
  list->gateWayModel = std::make_shared<DeviceInfoModel>();
  // Written out by hand, these are the same digits as the address of subDevice(1).
  list->gateWayModel->deviceGuid = "00124b00aabbcc01";
  list->gateWayModel->setDeviceName(std::string("Front lock"));
  push(list);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_lock_list"));
}

TEST_F(GatewayGoldens, TheUnlockReminderAndPinPrompt) {
  auto lock = std::make_shared<DeviceInfoModel>();
  lock->deviceGuid = "00124b00aabbcc01";
  auto op = HVLockOperationController::sharedInstance();
  // Without the stored "isShowOpenLockTip" setting the unlock starts with the reminder, and its
  // other button leads on to the PIN prompt.
  op->remoteOpenLockProgress(lock);
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_unlock_reminder"));
  touch.tap(alertWithTag(HVLockOperationController::kReminderTag)->buttonOther);
  runUntilIdle();
  // The text field belongs to the prompt, so it is filled only after the tap has been handled.
  op->myTextField->insertText("1234");
  EXPECT_TRUE(tk::matchesGolden(shot(), "gwlegacy_unlock_pin"));
}

}  // namespace
