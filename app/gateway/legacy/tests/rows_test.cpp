// The row model and record model, the settings cell's styles, the renaming page's rule and both of its modes,
// the lock's cat-eye binding, and the settings menu with its device manager.
#include <gtest/gtest.h>

#include "app/gateway/legacy/GateWaySettingTableViewCell.h"
#include "app/gateway/legacy/HVChangeGateWayNickNameController.h"
#include "app/gateway/legacy/HVGateWayTableViewController.h"
#include "app/gateway/legacy/HVLockBindMangerController.h"
#include "app/gateway/legacy/HVLockTableViewController.h"
#include "app/gateway/legacy/tests/gateway_fixture.h"
#include "app/uikit/QLRegularUtils.h"

using namespace gwlegacy;

namespace {

using gwtest::GatewayPagesTest;
using gwtest::subDevice;

TEST(GatewayModels, TextsReadEmptyWhenAbsentAndNumbersAsTheirText) {
  GateWayAndLockModel m;
  EXPECT_EQ(m.deviceType(), "");
  EXPECT_EQ(m.deviceGuid(), "");
  EXPECT_EQ(m.devicePassword(), "");
  EXPECT_FALSE(m.snid());
  EXPECT_FALSE(m.uid());
  m.setValuesForKeysWithDictionary(gwtest::parseJson(R"({"permission":1,"deviceType":7,"user":"owner","snid":"S"})"));
  EXPECT_EQ(m.permission(), "1");
  EXPECT_EQ(m.deviceType(), "7");
  EXPECT_EQ(*m.snid(), "S");
  EXPECT_EQ(m.valueForKey("user"), Json::Value());  // a key that is no property
  HVSelectAddTypeModel row;
  row.setValuesForKeysWithDictionary(gwtest::parseJson(R"({"titleName":"T","type":5,"switchOpen":true,"x":1})"));
  EXPECT_EQ(row.titleName, "T");
  EXPECT_EQ(row.type, 5u);
  EXPECT_TRUE(row.isSwitchOpen());
}

class RowsTest : public GatewayPagesTest {};

TEST_F(RowsTest, TheCellsStyleFollowsTheRowKindAndAReusedCellKeepsNothing) {
  auto cell = std::make_shared<GateWaySettingTableViewCell>(UITableViewCellStyleDefault, "c");
  HVSelectAddTypeModel m;
  m.titleName = "Title";
  m.detailName = "Value";
  struct Case {
    uint64_t type;
    bool value, arrow, button;
  };
  for (const Case c : {Case{2, false, true, false}, Case{3, true, false, false}, Case{5, true, true, false},
                       Case{0, true, false, true}, Case{4, true, false, true}, Case{9, true, false, true}}) {
    m.type = c.type;
    cell->initContentCells(m, 375, 50, 0);
    EXPECT_EQ(!cell->detailTitle->isHidden(), c.value) << c.type;
    EXPECT_EQ(bool(cell->nextImage), c.arrow) << c.type;
    EXPECT_EQ(bool(cell->checkBtn), c.button) << c.type;
    if (cell->checkBtn) {
      EXPECT_FALSE(cell->checkBtn->isSelected());
    }
    EXPECT_EQ(tk::findAll<UIButton>(cell->contentView()).size(), c.button ? 1u : 0u) << c.type;
  }
  // Without a line under it the title is centred; with one, both are centred together.
  m.type = 3;
  cell->initContentCells(m, 375, 68, 0);
  const CGRect alone = cell->labelTitle->frame();
  EXPECT_NEAR(alone.origin.y + alone.size.height / 2, 34, 0.5);
  m.descStr = "Line";
  cell->initContentCells(m, 375, 68, 0);
  EXPECT_LT(cell->labelTitle->frame().origin.y, alone.origin.y);
  EXPECT_GT(cell->desTitle->frame().origin.y,
            cell->labelTitle->frame().origin.y + cell->labelTitle->frame().size.height);
}

TEST_F(RowsTest, TheNameRuleRefusesTheTwentyFirstCharacterWhileTyping) {
  auto page = std::make_shared<HVChangeGateWayNickNameController>();
  page->nickName = std::string(20, 'a');
  page->isSensor = true;
  push(page);
  auto& f = *page->userNameWithFiled;
  EXPECT_TRUE(f.isEditing());
  EXPECT_EQ(f.insertText("b"), 0u);
  EXPECT_EQ(f.text(), std::string(20, 'a'));
  EXPECT_FALSE(page->tipBackView->isHidden());
  runForMs(3100);
  EXPECT_TRUE(page->tipBackView->isHidden());
  // A paste over one character is taken as typed and refused on confirming.
  EXPECT_TRUE(f.replaceRange({0, 1}, "xyz"));
  EXPECT_EQ(HVChangeGateWayNickNameController::characters(f.text()), 22u);
  page->changeClick();
  EXPECT_TRUE(toastedKey("nickNameErr"));
  EXPECT_EQ(top(), page);
  // Twenty CJK ideographs pass; the clear button empties the field and disarms the button.
  f.setText("");
  std::string cjk;
  for (int i = 0; i < 20; ++i) cjk += "门";
  EXPECT_TRUE(QLRegularUtils::judgeNickname(cjk));
  EXPECT_FALSE(QLRegularUtils::judgeNickname("a b"));
  EXPECT_FALSE(QLRegularUtils::judgeNickname("a@b"));
  f.insertText("x");
  EXPECT_FALSE(page->clearBtn->isHidden());
  runForMs(4000);  // the toast leaves
  touch.tap(page->clearBtn);
  EXPECT_EQ(f.text(), "");
  EXPECT_FALSE(page->nextBtn->isEnabled());
  f.insertText("y");
  EXPECT_TRUE(page->nextBtn->isEnabled());
}

class NameListener : public changeNicknameDelegte {
 public:
  void changNickname(const std::string& name) override { names.push_back(name); }
  std::vector<std::string> names;
};

TEST_F(RowsTest, AWebRenameUpdatesTheRecordTellsTheListAndClosesBeforeTheDelegateHears) {
  web.route("GET", "/gateWay/deviceModify.do", tk::webOk("{}"));
  int reloads = 0;
  auto token = NSNotificationCenter::defaultCenter().addObserverForName("reloadMyDeviceList", {},
                                                                        [&](const NSNotification&) { ++reloads; });
  auto listener = std::make_shared<NameListener>();
  auto model = std::make_shared<DeviceInfoModel>();
  model->deviceGuid = "gw8001";
  model->setDeviceName(std::string("Old"));
  auto page = std::make_shared<HVChangeGateWayNickNameController>();
  page->nickName = "Old";
  page->gateWayInfoModel = model;
  page->delegate = listener;
  push(page);
  page->userNameWithFiled->setText("Old");  // unchanged: still sent
  page->changeClick();
  ASSERT_TRUE(runUntil([&] { return !listener->names.empty(); }));
  EXPECT_EQ(queryAt("/gateWay/deviceModify.do", 0)["nickName"], "Old");
  EXPECT_EQ(top(), root);
  EXPECT_EQ(reloads, 1);
  NSNotificationCenter::defaultCenter().removeObserver(token);
}

class BindingTest : public GatewayPagesTest {
 protected:
  void own(const std::string& number, const std::string& permission = "0") {
    auto m = std::make_shared<DeviceInfoModel>();
    m->deviceGuid = number;
    m->permission = permission;
    HVDeviceManager::sharedInstance()->devDict[number] = m;
  }
  std::shared_ptr<HVLockBindMangerController> open() {
    auto p = std::make_shared<HVLockBindMangerController>();
    p->lockModel = subDevice(1, "门锁");
    push(p);
    waitForRequests("/gateWay/binderDevice", 1);
    settled("/gateWay/binderDevice");
    p->tableView()->layoutIfNeeded();
    return p;
  }
};

TEST_F(BindingTest, OnlyOwnCatEyesAreOfferedAndABoundOneDimsTheRest) {
  own("C100005");
  own("c100006");
  own("C100007", "1");  // shared
  own("AB100001");
  web.route("GET", "/gateWay/binderDevice", tk::webOk(R"({"deviceGuid":"C100005"})"));
  auto p = open();
  EXPECT_EQ(p->bindCat, "C100005");
  EXPECT_EQ(p->catArr, std::vector<std::string>{"c100006"});
  auto table = p->tableView();
  ASSERT_EQ(table->numberOfSections(), 2);
  auto bound = std::dynamic_pointer_cast<HVBindCatTableViewCell>(table->cellForRowAtIndexPath({0, 0}));
  auto other = std::dynamic_pointer_cast<HVBindCatTableViewCell>(table->cellForRowAtIndexPath({1, 0}));
  ASSERT_TRUE(bound && other);
  EXPECT_FALSE(bound->unBindBtn->isHidden());
  EXPECT_EQ(other->alpha(), 0.5);
  EXPECT_FALSE(other->isUserInteractionEnabled());
  p->tableViewDidSelectRowAtIndexPath(*table, {1, 0});
  EXPECT_TRUE(toastedKey("already_bind_needDel"));
  EXPECT_TRUE(requestsTo("/gateWay/lcBind").empty());
  // A dimmed cell laid out again as the bound row takes touches again.
  other->initContentCells("C1", 375, 56, 2);
  EXPECT_EQ(other->alpha(), 1);
  EXPECT_TRUE(other->isUserInteractionEnabled());
}

TEST_F(BindingTest, UnbindingListsEveryOwnCatEyeAgainAndNoneLeftShowsTheNoDataView) {
  web.route("GET", "/gateWay/binderDevice", tk::webOk(R"({"deviceGuid":"C999999"})"));
  web.route("GET", "/gateWay/lcRelease", tk::webOk("{}"));
  auto p = open();
  EXPECT_TRUE(p->noDataView->isHidden());  // a bound cat-eye that is not the user's still shows
  EXPECT_EQ(p->tableView()->numberOfSections(), 1);
  auto bound = std::dynamic_pointer_cast<HVBindCatTableViewCell>(p->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(bound);
  touch.tap(bound->unBindBtn);
  ASSERT_TRUE(waitForRequests("/gateWay/lcRelease", 1));
  auto q = queryAt("/gateWay/lcRelease", 0);
  EXPECT_EQ(q["catId"], "C999999");
  EXPECT_EQ(q["lockId"], subDevice(1, "门锁").ieeeText());
  ASSERT_TRUE(runUntil([&] { return p->bindCat.empty(); }));
  EXPECT_FALSE(p->noDataView->isHidden());
}

TEST_F(BindingTest, ATapBindsAnOwnCatEye) {
  own("C100005");
  web.route("GET", "/gateWay/binderDevice", tk::webOk("{}"));
  web.route("GET", "/gateWay/lcBind", tk::webOk("{}"));
  auto p = open();
  auto row = std::dynamic_pointer_cast<HVBindCatTableViewCell>(p->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row && row->nextImage);
  p->tableViewDidSelectRowAtIndexPath(*p->tableView(), {0, 0});
  ASSERT_TRUE(waitForRequests("/gateWay/lcBind", 1));
  ASSERT_TRUE(runUntil([&] { return p->bindCat == "C100005"; }));
  EXPECT_TRUE(p->catArr.empty());
  EXPECT_TRUE(toastedKey("bindingSuccess"));
}

TEST_F(RowsTest, TheMenusNameRowShowsTheGatewayWordAndFollowsARename) {
  auto menu = std::make_shared<HVGateWayTableViewController>();
  menu->gateWayModel = std::make_shared<DeviceInfoModel>();
  menu->gateWayModel->deviceGuid = "gw8001";
  menu->gateWayModel->setDeviceName(std::string("gw8001"));
  push(menu);
  EXPECT_EQ(menu->arrayList[2]->detailName, NSLocalizedString("gateWay"));
  EXPECT_EQ(client->count("all"), 1);
  client->device(subDevice(1, "门锁"));
  auto again = subDevice(1, "门锁", "other");
  client->device(again);
  ASSERT_EQ(menu->deviceInfoArr->size(), 1u);
  EXPECT_EQ((*menu->deviceInfoArr)[0].name, "门锁");
  menu->changNickname("Hall");
  EXPECT_EQ(menu->arrayList[2]->detailName, "Hall");
  // The device manager shares the menu's lists: what it removes is gone from both.
  menu->tableViewDidSelectRowAtIndexPath(*menu->tableView(), {1, 2});
  runUntilIdle();
  auto manager = std::dynamic_pointer_cast<HVGateWayDeviceMangerController>(top());
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->deviceInfoArr, menu->deviceInfoArr);
  web.route("GET", "/gateWay/binderDevice", tk::webOk("{}"));
  web.route("GET", "/gateWay/releaseBind", tk::webOk("{}"));
  manager->deleteBind(0);
  ASSERT_TRUE(runUntil([&] { return client->count("delete") == 1; }));
  EXPECT_TRUE(menu->deviceInfoArr->empty());
  ASSERT_TRUE(waitForRequests("/gateWay/releaseBind", 1));
  EXPECT_EQ(queryAt("/gateWay/releaseBind", 0)["deviceGuid"], subDevice(1, "门锁").ieeeText());
  client->info(0);
  EXPECT_FALSE(manager->noDataView->isHidden());
}

TEST_F(RowsTest, TheLockListShowsSmartLockForAnUnnamedLockAndOpensIt) {
  auto list = std::make_shared<HVLockTableViewController>();
  list->gateWayModel = std::make_shared<DeviceInfoModel>();
  list->gateWayModel->deviceGuid = "00124b00aabbcc01";
  list->gateWayModel->setDeviceName(std::string("00124b00aabbcc01"));
  push(list);
  EXPECT_EQ(list->arrayList[2]->detailName, NSLocalizedString("smart_lock"));
  EXPECT_EQ(list->arrayList[1]->detailName, "00124b00aabbcc01");
  NSUserDefaults::standardUserDefaults().setBool(true, "isShowOpenLockTip");
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 3});
  runUntilIdle();
  EXPECT_TRUE(alertWithTag(HVLockOperationController::kPinPromptTag));
  alertWithTag(HVLockOperationController::kPinPromptTag)->hide();
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 0});
  runUntilIdle();
  auto bind = std::dynamic_pointer_cast<HVLockBindMangerController>(top());
  ASSERT_TRUE(bind);
  EXPECT_EQ(bind->lockModel.ieeeText(), "00124b00aabbcc01");
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // A back with the PIN prompt up: the prompt leaves with the page rather than stay over the page below.
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 3});
  runUntilIdle();
  ASSERT_TRUE(alertWithTag(HVLockOperationController::kPinPromptTag));
  nav->popViewControllerAnimated(false);
  runForMs(600);
  EXPECT_FALSE(alertWithTag(HVLockOperationController::kPinPromptTag));
}

}  // namespace
