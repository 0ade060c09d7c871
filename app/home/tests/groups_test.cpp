// The group pages: the side menu (choosing a group, the list size, a group's home/out switch), the management
// page (at most six groups, deleting after a confirmation, one toast per two seconds), the editor (the name's
// rules, members kept in memory until completion) and the device picker.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/home/DEMOGroupViewController.h"
#include "app/home/HVCreateGroupViewController.h"
#include "app/home/HVManagerGroupViewController.h"
#include "app/home/HVSelectDeviceViewController.h"
#include "app/home/tests/home_fixture.h"
#include "platform/foundation/bundle.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class GroupsTest : public HomeTest {
 protected:
  // The service's handlers read this fixture's groups: the server stops before they go.
  ~GroupsTest() override { web.stop(); }
  void SetUp() override {
    Json::Value list(Json::arrayValue);
    list.append(device("AB1", "1", "2023-01-01 00:00:00"));
    list.append(device("AB2", "1", "2023-01-02 00:00:00"));
    serveDevices(list);
    for (const char* path :
         {"/group/addGroup", "/group/addDev", "/group/delDev", "/group/modifyGroup", "/group/grpSendSwitch"})
      web.route("GET", path, tk::webOk(R"({"groupId":"g9"})"));
    // The service's groups: what groups() set up, less the deleted ones; g0 holds AB2.
    web.route("GET", "/group/allGroups", [this](const tk::HttpServer::Request&) {
      std::lock_guard<std::mutex> lk(serverMu_);
      return tk::webOk(hometest::json(serverGroups_));
    });
    web.route("GET", "/group/delGroup", [this](const tk::HttpServer::Request& r) {
      std::lock_guard<std::mutex> lk(serverMu_);
      Json::Value kept(Json::arrayValue);
      for (const auto& g : serverGroups_)
        if (r.query.find("groupId=" + g["groupId"].asString()) == std::string::npos) kept.append(g);
      serverGroups_ = kept;
      return tk::webOk("{}");
    });
    web.route("GET", "/group/devicesOfGroup", [](const tk::HttpServer::Request& r) {
      Json::Value list(Json::arrayValue);
      if (r.query.find("groupId=g0") != std::string::npos) list.append(device("AB2", "1", "2023-01-02 00:00:00"));
      return tk::webOk(hometest::json(list));
    });
  }
  static Json::Value group(const std::string& id, const std::string& name, const std::string& sendSwitch = "1") {
    Json::Value g(Json::objectValue);
    g["groupId"] = id;
    g["groupName"] = name;
    g["sendSwitch"] = sendSwitch;
    return g;
  }
  // The manager holds `n` groups; the first holds AB2.
  void groups(int n) {
    auto m = HVDeviceManager::sharedInstance();
    m->GroupDeviceArr = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i)
      m->GroupDeviceArr.append(group(std::string("g") + std::to_string(i), std::string("Room ") + std::to_string(i)));
    if (n > 0 && m->devDict.count("AB2")) {
      m->groupDevInfoDict["g0"]["AB2"] = m->devDict["AB2"];
      m->noGroupDevInfoDict.erase("AB2");
    }
    std::lock_guard<std::mutex> lk(serverMu_);
    serverGroups_ = m->GroupDeviceArr;
  }
  std::mutex serverMu_;
  Json::Value serverGroups_ = Json::Value(Json::arrayValue);  // guarded by serverMu_
  // A pushed page's own requests (the menu asks for the groups as it appears) come back before the test goes on:
  // a late answer would replace the groups the test's step has just changed.
  template <class T>
  std::shared_ptr<T> pushed(std::shared_ptr<T> page) {
    nav->pushViewController(page, false);
    EXPECT_TRUE(runUntil([&] { return foundation().loop().externalWork() == 0; }));
    runUntilIdle();
    return page;
  }
  size_t sent(const std::string& path) { return size_t(requestsTo(path)); }
};

// Choosing the ungrouped entry or a group writes selectGroup and titles the home list; the marker follows the
// choice; on a device's access point only row 1 reacts.
TEST_F(GroupsTest, TheMenuChoosesTheGroupTheHomeListShows) {
  showHome();
  groups(2);
  auto menu = pushed(std::make_shared<DEMOGroupViewController>());
  ASSERT_TRUE(menu->tableViewSetGroup);
  auto& table = *menu->tableViewSetGroup;
  EXPECT_EQ(menu->tableViewNumberOfRowsInSection(table, 0), 3);
  menu->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 0));
  auto& d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(d.stringForKey("selectGroup"), "g1");
  EXPECT_EQ(home->titleVC->text(), "Room 1");
  auto cell = std::dynamic_pointer_cast<HVGroupCellTableViewCell>(
      menu->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 0)));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->imageIcon->isHidden());
  EXPECT_TRUE(cell->SV) << "a real group has its switch";
  auto ungrouped = std::dynamic_pointer_cast<HVGroupCellTableViewCell>(
      menu->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0)));
  EXPECT_TRUE(ungrouped->imageIcon->isHidden());
  EXPECT_FALSE(ungrouped->SV);
  menu->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
  EXPECT_EQ(d.stringForKey("selectGroup"), "");
  // The menu titles the list with the application's name, then the reload names the ungrouped list.
  EXPECT_EQ(home->titleVC->text(), NSLocalizedString("device_list"));

  tv::NetworkSnapshot net;
  net.wifiSSID = "IPC-C-AB1";
  tv::NetworkInfo::pin(net);
  menu->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 0));
  EXPECT_EQ(d.stringForKey("selectGroup"), "");
  menu->managerGroup();
  runUntilIdle();
  EXPECT_TRUE(toastShown(NSLocalizedString("APModeNotSupport")));
}

// The list-size button from a fresh start stores small, big, small, and the home list follows.
TEST_F(GroupsTest, TheListSizeButtonTogglesTheHomeList) {
  showHome();
  auto menu = pushed(std::make_shared<DEMOGroupViewController>());
  EXPECT_TRUE(menu->tableViewNoSetGroup) << "no group: the two-row table";
  EXPECT_TRUE(menu->managerGroupBtn->isHidden());
  for (const char* size : {"small", "big", "small"}) {
    menu->controlDeviceList();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("DEMOHOME_controll_deviceList_bigOrSmall"), size);
    EXPECT_EQ(home->isSmallDeviceList, std::string(size) == "small");
  }
}

// A group's switch sends its new state; on a device's access point ("IPC-T...") it is refused and goes back.
TEST_F(GroupsTest, AGroupSwitchSendsTheAlarmPushState) {
  showHome();
  groups(1);
  auto menu = pushed(std::make_shared<DEMOGroupViewController>());
  auto cell = std::dynamic_pointer_cast<HVGroupCellTableViewCell>(
      menu->tableViewCellForRowAtIndexPath(*menu->tableViewSetGroup, NSIndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(cell && cell->SV);
  EXPECT_TRUE(cell->SV->isOn());  // sendSwitch "1": out
  cell->switchClick();
  ASSERT_TRUE(runUntil([&] { return sent("/group/grpSendSwitch") == 1 && !cell->needShowSuccess; }));
  EXPECT_NE(queriesTo("/group/grpSendSwitch")[0].find("switch=0"), std::string::npos);
  EXPECT_EQ(HVDeviceManager::sharedInstance()->GroupDeviceArr[0]["sendSwitch"].asString(), "0");
  tv::NetworkSnapshot net;
  net.wifiSSID = "IPC-T-AB1";
  tv::NetworkInfo::pin(net);
  const bool before = cell->SV->isOn();
  cell->switchClick();
  EXPECT_EQ(cell->SV->isOn(), before);
  EXPECT_EQ(sent("/group/grpSendSwitch"), 1u);
}

// Six groups refuse a seventh before any request; five open the editor. Deleting asks by whether the group has
// devices; cancelling sends nothing; two results within two seconds give one toast.
TEST_F(GroupsTest, TheManagementPageLimitsAndDeletesGroups) {
  showHome();
  groups(6);
  auto page = pushed(std::make_shared<HVManagerGroupViewController>());
  EXPECT_TRUE(page->NoGroupView->isHidden());
  page->addGroupClick();
  runUntilIdle();
  EXPECT_TRUE(toastShown(NSLocalizedString("device_group_over")));
  EXPECT_EQ(nav->topViewController(), page);
  auto cell = std::dynamic_pointer_cast<HVGroupTableViewCell>(
      page->tableViewCellForRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(1, 0)));
  EXPECT_EQ(cell->desTitle->text(), "(0)");

  auto actions = page->tableViewEditActionsForRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(0, 0));
  ASSERT_EQ(actions.size(), 1u);
  actions[0]->handler(actions[0], NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(page->deleteAlert);
  EXPECT_NE(tk::findByText(page->deleteAlert, NSLocalizedString("device_group_delete_tip2")), nullptr);
  page->alertViewClickedButtonAtIndex(*page->deleteAlert, 0, "", 0, "", 0);
  runUntilIdle();
  EXPECT_EQ(sent("/group/delGroup"), 0u);
  actions[0]->handler(actions[0], NSIndexPath::indexPathForRow(1, 0));
  EXPECT_NE(tk::findByText(page->deleteAlert, NSLocalizedString("device_group_delete_tip")), nullptr);
  page->alertViewClickedButtonAtIndex(*page->deleteAlert, 1, "", 0, "", 0);
  ASSERT_TRUE(runUntil([&] { return sent("/group/delGroup") == 1 && page->groupArr.size() == 5; }));
  EXPECT_TRUE(page->showResult);
  page->opeartionSuccess(1);  // a second result within two seconds: no second toast
  runForMs(2100);
  EXPECT_FALSE(page->showResult);
  page->addGroupClick();
  runUntilIdle();
  EXPECT_TRUE(std::dynamic_pointer_cast<HVCreateGroupViewController>(nav->topViewController()));
}

// The editor leaves two seconds after the service's answer: a ring's page pushed over it meanwhile stays in front,
// and the editor goes from under it.
TEST_F(GroupsTest, TheEditorsDelayedLeaveKeepsARingPagePushedMeanwhile) {
  showHome();
  groups(1);
  auto editor = pushed(std::make_shared<HVCreateGroupViewController>());
  editor->opeartionSuccess(1);
  runForMs(500);
  auto ring = std::make_shared<UIViewController>();
  nav->pushViewController(ring, false);
  runForMs(1600);
  EXPECT_EQ(nav->topViewController().get(), ring.get());
  const auto& stack = nav->viewControllers();
  EXPECT_EQ(std::find(stack.begin(), stack.end(), editor), stack.end());
}

TEST(GroupNames, LengthCountsWideCharactersTwice) {
  EXPECT_EQ(HVCreateGroupViewController::textLength("abcdefghijkl"), 12u);
  EXPECT_EQ(HVCreateGroupViewController::textLength("客厅卧室书房"), 12u);
  EXPECT_EQ(HVCreateGroupViewController::textLength("客厅卧室书房a"), 13u);
}

// Typing stops at 13 units; spaces only are empty; another group's name is taken; creating sends the name and
// the members.
TEST_F(GroupsTest, TheEditorChecksTheNameThenCreates) {
  showHome();
  groups(1);
  auto editor = pushed(std::make_shared<HVCreateGroupViewController>());
  auto& field = *editor->inputGroupNameTextfild;
  field.setText("abcdefghijkl");
  EXPECT_FALSE(editor->textFieldShouldChangeCharactersInRangeReplacementString(field, NSRange{12, 0}, "m"));
  EXPECT_TRUE(editor->textFieldShouldChangeCharactersInRangeReplacementString(field, NSRange{11, 1}, ""));
  field.setText("客厅卧室书");
  EXPECT_TRUE(editor->textFieldShouldChangeCharactersInRangeReplacementString(field, NSRange{5, 0}, "房"));
  field.setText("客厅卧室书房");
  EXPECT_FALSE(editor->textFieldShouldChangeCharactersInRangeReplacementString(field, NSRange{6, 0}, "间"));
  field.setText("   ");
  editor->completeClick();
  runUntilIdle();
  EXPECT_TRUE(toastShown(NSLocalizedString("device_group_add_name_empty")));
  field.setText("Room 0");
  editor->completeClick();
  runUntilIdle();
  EXPECT_TRUE(toastShown(NSLocalizedString("device_group_add_name_exist")));
  EXPECT_EQ(sent("/group/addGroup"), 0u);
  // A member picked in the picker, then the group created with it.
  ASSERT_FALSE(editor->noGroupAddDeviceArr.empty());
  editor->selectDevices({editor->noGroupAddDeviceArr[0]});
  EXPECT_EQ(editor->groupDeviceArr.size(), 1u);
  field.setText("Kitchen");
  editor->completeClick();
  ASSERT_TRUE(runUntil([&] { return sent("/group/addDev") == 1; }));
  EXPECT_NE(queriesTo("/group/addGroup")[0].find("groupName=Kitchen"), std::string::npos);
  // Closed two seconds after the result, which comes over the loopback service on its own time.
  EXPECT_TRUE(runUntil([&] { return nav->topViewController() != editor; }, 10000)) << "closed after the result";
}

// Opened from the side menu's new-group entry, the management page shows the editor while it is itself still
// coming into view; once the editor has made the group (or was left) and closed, the page goes on to the side menu,
// which lists the new group, rather than staying on the group list it had before.
TEST_F(GroupsTest, TheManagementPageGoesOnToTheMenuOnceTheEditorItOpenedCloses) {
  struct Manager : HVManagerGroupViewController {
    int backs = 0;
    void BackClick() override { ++backs; }
  };
  showHome();
  groups(1);
  for (bool create : {true, false}) {
    SCOPED_TRACE(create ? "created" : "back");
    auto page = std::make_shared<Manager>();
    page->jumpToCreat = true;
    auto menuNav = DEMONavigationController::withRoot(page);
    window()->setRootViewController(menuNav);
    runUntilIdle();
    auto editor = std::dynamic_pointer_cast<HVCreateGroupViewController>(menuNav->topViewController());
    ASSERT_TRUE(editor);
    if (create) {
      editor->inputGroupNameTextfild->setText("Kitchen");
      editor->completeClick();
      ASSERT_TRUE(runUntil([&] { return menuNav->topViewController() != editor; }, 10000));
    } else {
      editor->BackClick();
    }
    runUntilIdle();
    EXPECT_EQ(menuNav->topViewController(), page);
    EXPECT_EQ(page->backs, 1);
  }
}

// Editing: removing a stored member and adding it back leaves nothing to send, so completion with the same name
// closes at once; leaving with a change asks first.
TEST_F(GroupsTest, TheEditorSendsOnlyRealChanges) {
  showHome();
  groups(1);
  auto editor = std::make_shared<HVCreateGroupViewController>();
  editor->managerGroup = true;
  editor->groupDict = HVDeviceManager::sharedInstance()->GroupDeviceArr[0];
  pushed(editor);
  ASSERT_EQ(editor->groupDeviceArr.size(), 1u);
  editor->collectionViewDidSelectItemAtIndexPath(*editor->collect, NSIndexPath::indexPathForRow(0, 0));
  EXPECT_EQ(editor->delArr.size(), 1u);
  editor->BackClick();
  ASSERT_TRUE(editor->quitAlert);
  EXPECT_TRUE(editor->quitAlert->isOnShowing());
  editor->quitAlert->hide();
  auto back = editor->noGroupAddDeviceArr.back();
  editor->selectDevices({back});
  EXPECT_TRUE(editor->delArr.empty());
  EXPECT_TRUE(editor->addArr.empty());
  editor->completeClick();
  runUntilIdle();
  EXPECT_NE(nav->topViewController(), editor);
  for (const char* path : {"/group/addDev", "/group/delDev", "/group/modifyGroup"}) EXPECT_EQ(sent(path), 0u) << path;
}

// A removal the service accepts but whose reloads come back empty brings no result: the wait ends after 15 s
// with the failure toast, and the editor stays.
TEST_F(GroupsTest, TheEditorsWaitIsBounded) {
  showHome();
  groups(1);
  web.route("GET", "/group/devicesOfGroup", tk::webOk("[]"));
  web.route("GET", "/group/defaultDevices", tk::webOk("[]"));
  auto editor = std::make_shared<HVCreateGroupViewController>();
  editor->managerGroup = true;
  editor->groupDict = HVDeviceManager::sharedInstance()->GroupDeviceArr[0];
  pushed(editor);
  editor->collectionViewDidSelectItemAtIndexPath(*editor->collect, NSIndexPath::indexPathForRow(0, 0));
  editor->completeClick();
  ASSERT_TRUE(runUntil([&] { return sent("/group/devicesOfGroup") >= 1 && sent("/group/defaultDevices") >= 2; }));
  runForMs(14000);
  EXPECT_FALSE(toastShown(NSLocalizedString("error_streamCat")));
  runForMs(1100);
  EXPECT_TRUE(toastShown(NSLocalizedString("error_streamCat")));
  EXPECT_EQ(nav->topViewController(), editor);
}

// The picker hands back the ticked devices in the order ticked; a row tap and the row's button toggle the same
// tick; no device to offer shows the empty page.
TEST_F(GroupsTest, ThePickerHandsBackTheTickedDevicesInOrder) {
  struct Receiver : SelectDevDelegate {
    std::vector<std::string> got;
    void selectDevices(const std::vector<DeviceInfoModelPtr>& devices) override {
      for (const auto& d : devices) got.push_back(d->deviceGuid);
    }
  };
  showHome();
  auto receiver = std::make_shared<Receiver>();
  auto picker = std::make_shared<HVSelectDeviceViewController>();
  auto m = HVDeviceManager::sharedInstance();
  picker->deviceArr = {m->devDict["AB1"], m->devDict["AB2"]};
  picker->delegate = receiver;
  pushed(picker);
  EXPECT_FALSE(picker->emptyView);
  auto& table = *picker->deviceTableView;
  picker->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0));
  picker->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
  picker->selectDevice(1, false);  // its button
  picker->selectDevice(1, true);
  picker->completeClick();
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"AB1", "AB2"}));

  auto empty = pushed(std::make_shared<HVSelectDeviceViewController>());
  EXPECT_TRUE(empty->emptyView);
  EXPECT_TRUE(tk::findByText(empty->emptyView, NSLocalizedString("device_group_free_empty")));
}

}  // namespace
