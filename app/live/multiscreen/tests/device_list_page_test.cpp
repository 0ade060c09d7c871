// The full-screen device list page: every offered device marked, sections kept even when empty, and what
// confirm and the section buttons do.
#include <gtest/gtest.h>

#include "app/devices/HVDeviceManager.h"
#include "app/live/multiscreen/DevicesListAddViewController.h"
#include "app/video/tests/multiscreen_rig.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// Both managers are shared by the whole process and the test fills them directly, so they are
// reset before a test, to start it with no devices, and again after it, to leave none behind.
class DeviceListPageTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    mstest::resetManager();
    mstest::resetDeviceManager();
  }
  void TearDown() override {
    mstest::resetDeviceManager();
    mstest::resetManager();
  }
  // Each call puts a new page in the window and lets it load. Fill the manager first: a page
  // opened earlier is not expected to follow later changes, so the test opens a second one.
  std::shared_ptr<DevicesListAddViewController> open() {
    auto page = std::make_shared<DevicesListAddViewController>();
    window()->setRootViewController(page);
    runUntilIdle();
    return page;
  }
};

TEST_F(DeviceListPageTest, MarksEveryOfferedDeviceAndKeepsEmptyGroups) {
  auto m = HVDeviceManager::sharedInstance();
  Json::Value g;
  g["groupId"] = "9";
  g["groupName"] = "Cellar";
  m->GroupDeviceArr.append(g);
  m->groupDevInfoDict["9"]["CC01"] = device("CC01", "3");  // filtered out: the group stays, counts 0
  auto page = open();
  ASSERT_EQ(page->deviceSourceArray.size(), 1u) << "no ungrouped section without ungrouped devices";
  EXPECT_EQ(page->showInfoArray[0]["sumCount"].asInt(), 0);

  // Three devices go in and two come out: "M001" is offered here, so "R001" is the one left out.
  m->noGroupDeviceArr = {device("AA01", "0"), device("M001", "0"), device("R001", "0")};
  std::vector<DeviceInfoModelPtr> got;
  bool called = false;
  auto second = open();
  // The flag is needed beside the list, since an empty list alone would look the same as a block
  // that never ran.
  second->AddDevicesBlock = [&](const std::vector<DeviceInfoModelPtr>& r) {
    got = r;
    called = true;
  };
  ASSERT_EQ(second->deviceSourceArray.size(), 2u);
  EXPECT_EQ(second->showInfoArray[0]["name"].asString(), "未分组");
  EXPECT_EQ(second->deviceSourceArray[0].size(), 2u) << "\"M\" devices are offered on this page";
  EXPECT_EQ(second->selectAddMuArray.size(), 2u);
  EXPECT_FALSE(second->rightButton->isSelected());
  auto box = std::make_shared<UIButton>();
  box->setTag(100);
  // Both devices start marked, so one press takes the marks from 2 to 0 and turns the button
  // selected.
  second->selectAddDevicesButton(box);
  EXPECT_TRUE(second->selectAddMuArray.empty());
  EXPECT_TRUE(second->rightButton->isSelected());
  second->sureButtonClickMethod(second->sureButton);
  EXPECT_TRUE(called);
  EXPECT_TRUE(got.empty());
}

}  // namespace
