// The gateway's sub-device management page: the list as the gateway reports it, the empty state, deleting
// sensors and locks (with their cat-eye binding), renaming on the gateway, and where rows lead.
#include <gtest/gtest.h>

#include "app/gateway/legacy/HVGateIntelligentDoorLockSettingTableViewController.h"
#include "app/gateway/legacy/HVGateSensorSettingTableViewController.h"
#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"
#include "app/gateway/legacy/tests/gateway_fixture.h"
#include "app/shell/AppDelegate.h"

using namespace gwlegacy;

namespace {

using gwtest::GatewayPagesTest;
using gwtest::subDevice;
using Page = HVGatewayProductManagementViewController;

class ManagementTest : public GatewayPagesTest {
 protected:
  std::shared_ptr<Page> open(const std::string& permission = "0") {
    auto p = std::make_shared<Page>();
    p->gateWayModel = std::make_shared<DeviceInfoModel>();
    p->gateWayModel->deviceGuid = "gw8001";
    p->gateWayModel->permission = permission;
    p->gateWayModel->setDeviceUsername(std::string("gw8001"));
    p->gateWayModel->setDevicePassword(std::string("gw-pass"));
    push(p);
    return p;
  }
  // The gateway's answer to one refresh: its count, then each sub-device.
  void answer(const std::vector<gwclient::GatewayDeviceRecord>& list) {
    client->info(uint8_t(list.size()));
    for (const auto& d : list) client->device(d);
    runUntilIdle();
  }
  long rows(const std::shared_ptr<Page>& p) { return p->tableView->numberOfRowsInSection(0); }
};

TEST_F(ManagementTest, TheDoubledFirstRequestListsEachSubDeviceOnceWithTheLaterRecord) {
  auto p = open();
  EXPECT_EQ(client->count("info"), 2);  // at load and as it appears
  EXPECT_EQ(client->count("all"), 2);
  const auto lock = subDevice(1, "门锁"), contact = subDevice(2, "门磁", "", 0);
  answer({lock, contact});
  auto renamed = contact;
  renamed.name = "Back door";
  answer({lock, renamed});
  ASSERT_EQ(rows(p), 2);
  EXPECT_EQ(p->deviceInfoArr[1].name, "Back door");
  EXPECT_TRUE(tk::findByText(window(), "Back door"));
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("ProductManagementOffline")));
  EXPECT_TRUE(p->imv->isHidden());
  // Each sub-device left its identity for the unlock.
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey("DeviceInfo" + lock.ieeeText()).isObject());
}

TEST_F(ManagementTest, AGatewayWithoutSubDevicesShowsTheEmptyState) {
  auto p = open();
  answer({});
  EXPECT_FALSE(p->imv->isHidden());
  EXPECT_FALSE(p->infoTextLable->isHidden());
  EXPECT_FALSE(p->addBtn->isHidden());
  EXPECT_TRUE(p->tableView->isHidden());
  EXPECT_TRUE(p->topAddBtnBgView->isHidden());
}

TEST_F(ManagementTest, ASensorIsDeletedFromTheGatewayOnlyAfterItsConfirmation) {
  auto p = open();
  const auto contact = subDevice(2, "门磁");
  answer({subDevice(1, "门锁"), contact});
  p->deleteBind(1);
  runUntilIdle();
  auto dialog = alertWithTag(Page::kDeleteTag);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->message(), NSLocalizedString("unbind_sensor_info"));
  touch.tap(dialog->buttonOther);
  runUntilIdle();
  EXPECT_EQ(client->last("delete"),
            "delete " + contact.ieeeText() + " " + std::to_string(contact.networkAddress) + " 1");
  EXPECT_EQ(rows(p), 1);
  runForMs(1000);
  EXPECT_TRUE(web.requests().empty());  // no web call for a sensor
}

TEST_F(ManagementTest, ALockBoundToACatEyeNeedsTwoConfirmationsAndLosesItsWebBinding) {
  web.route("GET", "/gateWay/binderDevice", tk::webOk(R"({"deviceGuid":"C100005"})"));
  web.route("GET", "/gateWay/releaseBind", tk::webOk("{}"));
  auto p = open();
  const auto lock = subDevice(1, "门锁", "Front lock");
  answer({lock});
  // "cancel" on the first question leaves everything as it was.
  p->deleteBind(0);
  ASSERT_TRUE(runUntil([&] { return bool(alertWithTag(Page::kBoundCatTag)); }));
  EXPECT_NE(alertWithTag(Page::kBoundCatTag)->message().find("C100005"), std::string::npos);
  touch.tap(alertWithTag(Page::kBoundCatTag)->buttonOther);
  runUntilIdle();
  EXPECT_EQ(client->count("delete"), 0);
  EXPECT_EQ(rows(p), 1);
  p->deleteBind(0);
  ASSERT_TRUE(runUntil([&] { return bool(alertWithTag(Page::kBoundCatTag)); }));
  touch.tap(alertWithTag(Page::kBoundCatTag)->buttonCancel);  // "sure"
  runUntilIdle();
  auto second = alertWithTag(Page::kUnbindTag);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->message(), NSLocalizedString("mydev_unbunld_msg") + "Front lock");
  touch.tap(second->buttonOther);
  ASSERT_TRUE(waitForRequests("/gateWay/releaseBind", 1));
  EXPECT_EQ(queryAt("/gateWay/releaseBind", 0)["deviceGuid"], lock.ieeeText());
  EXPECT_EQ(queryAt("/gateWay/binderDevice", 0)["deviceType"], "lock");
  EXPECT_EQ(client->count("delete"), 1);
  EXPECT_TRUE(spinning());  // until the refreshed list is complete
  answer({});
  EXPECT_FALSE(spinning());
}

TEST_F(ManagementTest, AFailedBindingQueryStillAsksBeforeUnbinding) {
  web.route("GET", "/gateWay/binderDevice", tk::webError("500", "down"));
  auto p = open();
  answer({subDevice(1, "门锁")});
  p->deleteBind(0);
  ASSERT_TRUE(runUntil([&] { return bool(alertWithTag(Page::kDeleteTag)); }));
  EXPECT_EQ(alertWithTag(Page::kDeleteTag)->buttonTitleAtIndex(1), NSLocalizedString("unbundling"));
}

TEST_F(ManagementTest, RenamingFollowsTheNameRuleAndStoresWhatTheGatewayReportsBack) {
  auto p = open();
  const auto contact = subDevice(2, "门磁");
  answer({subDevice(1, "门锁"), contact});
  for (const std::string& bad : {std::string(21, 'a'), std::string("two words")}) {
    p->deviceCellLeftSwipeAtCellIndex({0, 1});
    runUntilIdle();
    auto edit = alertWithTag(Page::kRenameTag);
    ASSERT_TRUE(edit);
    edit->setEditText(bad);
    touch.tap(edit->buttonOther);
    runUntilIdle();
    EXPECT_TRUE(toastedKey("nickNameErr")) << bad;
    EXPECT_TRUE(alertWithTag(Page::kRenameTag)) << bad;  // the dialog stays
    EXPECT_EQ(client->count("rename"), 0) << bad;
    edit->hide();
  }
  p->deviceCellLeftSwipeAtCellIndex({0, 1});
  runUntilIdle();
  alertWithTag(Page::kRenameTag)->setEditText("后门");
  touch.tap(alertWithTag(Page::kRenameTag)->buttonOther);
  runUntilIdle();
  EXPECT_EQ(client->last("rename"), "rename " + std::to_string(contact.networkAddress) + " 1 后门");
  EXPECT_FALSE(alertWithTag(Page::kRenameTag));
  auto reported = contact;
  reported.name = "后门";
  answer({subDevice(1, "门锁"), reported});
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey(contact.ieeeText()), "后门");
}

TEST_F(ManagementTest, ALockOpensItsSettingsASensorItsIdentityAndTheAlarmButtonItsAlarms) {
  // The lock page's load, answered, so that its busy panel is gone before the page is left.
  web.route("GET", "/gateWay/GetLockTime", tk::webOk(R"({"alarmSwitch":false})"));
  web.route("GET", "/gateWay/deviceBind", tk::webOk("{}"));
  auto p = open();
  answer({subDevice(1, "门锁"), subDevice(2, "可燃气体传感器")});
  p->tableViewDidSelectRowAtIndexPath(*p->tableView, {0, 0});
  runUntilIdle();
  auto lockPage = std::dynamic_pointer_cast<HVGateIntelligentDoorLockSettingTableViewController>(top());
  ASSERT_TRUE(lockPage);
  EXPECT_EQ(lockPage->deviceModel->deviceGuid, subDevice(1, "门锁").ieeeText());
  EXPECT_EQ(lockPage->deviceModel->deviceUsername(), "gw8001");
  ASSERT_TRUE(settled("/gateWay/GetLockTime"));
  runForMs(1000);  // the busy panel fades out
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // A kind the page has no picture for still opens the sensor page.
  auto cell =
      std::dynamic_pointer_cast<HVGatewayProductManagementTableViewCell>(p->tableView->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->iconView->image());
  p->tableViewDidSelectRowAtIndexPath(*p->tableView, {0, 1});
  runUntilIdle();
  ASSERT_TRUE(std::dynamic_pointer_cast<HVGateSensorSettingTableViewController>(top()));
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  client->clear();
  touch.tap(cell->alarmButton);
  runUntilIdle();
  auto alarms = std::dynamic_pointer_cast<ShellNamedScreen>(top());
  ASSERT_TRUE(alarms);
  EXPECT_FALSE(p->refresh);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(client->count("all"), 0);  // back from the alarm list: no refresh
}

}  // namespace
