// Adding sub-devices: the kind choice, the sensor page's joining renewal and its list, and the lock page that
// offers a found lock and binds it in the third web service.
#include <gtest/gtest.h>

#include "app/gateway/legacy/HVConfigLockViewController.h"
#include "app/gateway/legacy/HVGatewayAddDeviceSelectDeviceTypeViewController.h"
#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"
#include "app/gateway/legacy/tests/gateway_fixture.h"

using namespace gwlegacy;

namespace {

using gwtest::GatewayPagesTest;
using gwtest::subDevice;
using Sensors = HVGatewayAddIntelligentSensorsDeviceViewController;

class AddingTest : public GatewayPagesTest {
 protected:
  std::shared_ptr<HVGatewayProductManagementViewController> management() {
    auto m = std::make_shared<HVGatewayProductManagementViewController>();
    m->gateWayModel = std::make_shared<DeviceInfoModel>();
    push(m);
    return m;
  }
  std::shared_ptr<Sensors> sensors() {
    auto s = std::make_shared<Sensors>();
    push(s);
    return s;
  }
  std::shared_ptr<HVConfigLockViewController> lockPage() {
    auto p = std::make_shared<HVConfigLockViewController>();
    p->deviceGuid = "gw8001";
    p->gateWayAcc = "gw8001";
    p->gateWayPwd = "gw-pass";
    push(p);
    return p;
  }
  void confirmExit(bool sure) {
    auto exit = alertWithTag(Sensors::kExitTag);
    ASSERT_TRUE(exit);
    touch.tap(sure ? exit->buttonOther : exit->buttonCancel);
    runUntilIdle();
  }
};

TEST_F(AddingTest, TheChoiceLeadsToTheLockPageWithTheGatewaysLoginOrToTheSensorPage) {
  auto choice = std::make_shared<HVGatewayAddDeviceSelectDeviceTypeViewController>();
  choice->gateWayModel = std::make_shared<DeviceInfoModel>();
  choice->gateWayModel->deviceGuid = "gw8001";
  choice->gateWayModel->setDeviceUsername(std::string("acc"));
  choice->gateWayModel->setDevicePassword(std::string("pwd"));
  push(choice);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  tapText(NSLocalizedString("smart_lock"));
  auto lock = std::dynamic_pointer_cast<HVConfigLockViewController>(top());
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->deviceGuid, "gw8001");
  EXPECT_EQ(lock->gateWayAcc, "acc");
  EXPECT_EQ(lock->gateWayPwd, "pwd");
}

TEST_F(AddingTest, JoiningIsPermittedAtLoadThenEverySixtySecondsUntilTheUserLeaves) {
  management();
  auto page = sensors();
  EXPECT_EQ(client->count("permit"), 1);
  runForMs(59000);
  EXPECT_EQ(client->count("permit"), 1);
  runForMs(1100);
  EXPECT_EQ(client->count("permit"), 2);
  runForMs(60000);
  EXPECT_EQ(client->count("permit"), 3);
  // Finishing asks first; "cancel" puts the same panel back, "sure" ends the renewal and returns to the list.
  tapText(NSLocalizedString("commit_bind"));
  EXPECT_FALSE(page->backView->superview());
  confirmExit(false);
  EXPECT_TRUE(page->backView->superview());
  runForMs(1000);  // the question slides away
  tapText(NSLocalizedString("commit_bind"));
  confirmExit(true);
  EXPECT_TRUE(std::dynamic_pointer_cast<HVGatewayProductManagementViewController>(top()));
  runForMs(180000);
  EXPECT_EQ(client->count("permit"), 3);
}

TEST_F(AddingTest, LeavingByBackToRootViewSendsNoFurtherPermit) {
  management();
  sensors();
  NSNotificationCenter::defaultCenter().postNotificationName("backToRootView");
  runUntilIdle();
  runForMs(180000);
  EXPECT_EQ(client->count("permit"), 1);
}

TEST_F(AddingTest, EveryReportedDeviceIsListedOnceInTheOrderItCame) {
  auto page = sensors();
  const auto motion = subDevice(3, "人体传感器"), lock = subDevice(1, "门锁");
  client->device(motion);
  client->device(lock);
  client->device(motion);
  runUntilIdle();
  ASSERT_EQ(page->deviceInfoArr.size(), 2u);
  EXPECT_EQ(page->deviceInfoArr[0].type, "人体传感器");
  EXPECT_EQ(page->searchView->tableView->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(tk::findByText(window(), "Door lock"));  // a lock is listed like a sensor, its kind in English
  EXPECT_TRUE(web.requests().empty());                 // and bound nowhere
}

TEST_F(AddingTest, OnlyADoorLockIsOfferedAndTheFirstOneStaysOffered) {
  web.route("GET", "/gateWay/deviceBind", tk::webOk("{}"));
  management();
  auto page = lockPage();
  EXPECT_EQ(client->count("permit"), 1);
  client->device(subDevice(2, "门磁"));
  runUntilIdle();
  EXPECT_FALSE(alertWithTag(HVConfigLockViewController::kFoundTag));
  const auto lock = subDevice(1, "门锁");
  client->device(lock);
  client->device(subDevice(5, "门锁"));
  runUntilIdle();
  ASSERT_TRUE(alertWithTag(HVConfigLockViewController::kFoundTag));
  EXPECT_EQ(page->lockModel->ieeeText(), lock.ieeeText());
  touch.tap(alertWithTag(HVConfigLockViewController::kFoundTag)->buttonOther);
  ASSERT_TRUE(waitForRequests("/gateWay/deviceBind", 1));
  auto q = queryAt("/gateWay/deviceBind", 0);
  EXPECT_EQ(q["deviceGuid"], "00124b00aabbcc01");
  EXPECT_EQ(q["username"], "gw8001");
  EXPECT_EQ(q["password"], "gw-pass");
  EXPECT_EQ(q["deviceType"], "lock");
  EXPECT_EQ(q["gwId"], "gw8001");
  EXPECT_EQ(q["sid"], "sid-1");
  ASSERT_TRUE(
      runUntil([&] { return bool(std::dynamic_pointer_cast<HVGatewayProductManagementViewController>(top())); }));
  EXPECT_TRUE(toastedKey("lock_bind_success"));
  runForMs(120000);
  EXPECT_EQ(client->count("permit"), 1);  // the renewal ended with the bind
}

TEST_F(AddingTest, AFailedBindIsToastedOneSecondLaterAndTheNextLockIsOfferedAgain) {
  web.route("GET", "/gateWay/deviceBind", tk::webError("501", "no such gateway"));
  auto page = lockPage();
  client->device(subDevice(1, "门锁"));
  runUntilIdle();
  touch.tap(alertWithTag(HVConfigLockViewController::kFoundTag)->buttonOther);
  ASSERT_TRUE(waitForRequests("/gateWay/deviceBind", 1));
  // The second counts from the refusal's landing, which comes back from the service at its own pace.
  ASSERT_TRUE(settled("/gateWay/deviceBind"));
  runForMs(900);
  EXPECT_FALSE(toasted("no such gateway"));
  runForMs(200);
  EXPECT_TRUE(toasted("no such gateway"));
  client->device(subDevice(1, "门锁"));
  runUntilIdle();
  EXPECT_TRUE(alertWithTag(HVConfigLockViewController::kFoundTag));
  EXPECT_EQ(top(), page);
}

TEST_F(AddingTest, TheDetailsLinkShowsItsAlertAndOpensNothing) {
  auto page = lockPage();
  EXPECT_FALSE(page->textViewShouldInteractWithURLInRange(*page->textView, "Details://", {66, 31}));
  EXPECT_TRUE(alertWithTag(HVConfigLockViewController::kDetailsTag));
  EXPECT_TRUE(page->textViewShouldInteractWithURLInRange(*page->textView, "https://example.com", {0, 1}));
  EXPECT_EQ(HVConfigLockViewController::linkRange(true).location, 66u);
  EXPECT_EQ(HVConfigLockViewController::linkRange(false).length, 7u);
}

}  // namespace
