// Golden pictures of the home screen at the default screen profile in English: the card list, the small rows,
// the empty page, the device pop-up with its alarm state read, the tip bars, and the group pages; the card list
// also in each Chinese table.
#include <gtest/gtest.h>

#include "app/home/DEMOGroupViewController.h"
#include "app/home/HVCreateGroupViewController.h"
#include "app/home/HVManagerGroupViewController.h"
#include "app/home/HVSelectDeviceViewController.h"
#include "app/home/tests/home_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class HomeGoldens : public HomeTest {
 protected:
  void fourDevices() {
    Json::Value list(Json::arrayValue);
    Json::Value damaged = device("AB100001", "1", "2026-01-09 10:00:00");
    damaged["deviceSdcard"] = "2";
    list.append(damaged);
    list.append(device("VT100002", "1", "2026-01-02 10:00:00", "3"));
    Json::Value shared = device("PH100004", "0", "2026-01-04 10:00:00", "1", "1");
    shared["deviceName"] = "Nursery";
    list.append(shared);
    Json::Value catEye = device("C100005", "1", "2026-01-05 10:00:00", "1");
    catEye["battery"] = "65";
    list.append(catEye);
    serveDevices(list);
  }
};

TEST_F(HomeGoldens, CardList) {
  fourDevices();
  showHome();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "home_card_list"));
}

// The card list with the phone in each Chinese table: the kinds, states and tab titles in that table.
class HomeGoldensInChinese : public HomeGoldens, public ::testing::WithParamInterface<const char*> {};

TEST_P(HomeGoldensInChinese, CardList) {
  foundation().usePhoneLanguage(GetParam());
  fourDevices();
  showHome();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), std::string("home_card_list_") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Tables, HomeGoldensInChinese, ::testing::Values("zh-Hans", "zh-Hant"));

TEST_F(HomeGoldens, SmallRows) {
  NSUserDefaults::standardUserDefaults().setObject("small", "DEMOHOME_controll_deviceList_bigOrSmall");
  fourDevices();
  showHome();
  EXPECT_TRUE(home->isSmallDeviceList);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "home_small_rows"));
}

TEST_F(HomeGoldens, EmptyPage) {
  serveDevices(Json::Value(Json::arrayValue));
  home = DEMOHomeViewController::shareDEMOHomeVC();
  nav = DEMONavigationController::withRoot(home);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  ASSERT_TRUE(runUntil([&] { return requestsTo("/group/defaultDevices") == 1; }));
  // The empty answer's page, once the answer has come back and its refresh has ended: a fixed second was too short
  // for the answer under a loaded machine.
  EXPECT_TRUE(runUntil([&] {
    return !home->noDeviceBgView->isHidden() && !home->isRefreshing && foundation().loop().externalWork() == 0;
  }));
  runUntilIdle();
  EXPECT_FALSE(home->noDeviceBgView->isHidden());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "home_empty_page"));
}

// The pop-up of row 0 after its alarm item read a classic camera: alarm on, motion detection off.
TEST_F(HomeGoldens, PopupWithTheAlarmStateRead) {
  fourDevices();
  showHome();
  tk::TouchInjector touch(window());
  auto cell = std::dynamic_pointer_cast<HVDeviceListTableViewCell>(
      home->tableview->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell && cell->moreButton());
  touch.tap(cell->moreButton());
  runUntilIdle();
  ASSERT_TRUE(home->moreBtnView);
  touch.tap(home->moreBtnView->viewWithTag(666));
  runUntilIdle();
  auto connection = sdk->connection.lock();
  ASSERT_TRUE(connection);
  connection->ConnectMessageCallBackMath("", 1, 1);
  Json::Value params(Json::objectValue);
  params["bAlarmEnable"] = 1;
  params["bMDEnable"] = 0;
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, params);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "home_popup_alarm"));
}

// The expired-login text and the push-off bar over the list.
TEST_F(HomeGoldens, TipBars) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.addRecordToUserInfoTable("demo");
  db.setUserInfo("demo", "push", "0");
  NSUserDefaults::standardUserDefaults().setObject("en", "languages");
  fourDevices();
  showHome();
  runForMs(4000);  // the automatic login's quiet time
  NSNotificationCenter::defaultCenter().postNotificationName("showErrorTip");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "home_tip_bars"));
}

// The group pages with two groups, the first holding the shared camera.
TEST_F(HomeGoldens, GroupPages) {
  fourDevices();
  showHome();
  auto m = HVDeviceManager::sharedInstance();
  m->GroupDeviceArr = Json::Value(Json::arrayValue);
  for (const char* id : {"g1", "g2"}) {
    Json::Value g(Json::objectValue);
    g["groupId"] = id;
    g["groupName"] = std::string(id) == "g1" ? "Living room" : "Garage";
    g["sendSwitch"] = std::string(id) == "g1" ? "1" : "0";
    m->GroupDeviceArr.append(g);
  }
  m->groupDevInfoDict["g1"]["PH100004"] = m->devDict["PH100004"];
  m->noGroupDevInfoDict.erase("PH100004");
  Json::Value groups = m->GroupDeviceArr;
  web.route("GET", "/group/allGroups", tk::webOk(hometest::json(groups)));
  web.route("GET", "/group/devicesOfGroup", tk::webOk("[]"));
  auto show = [&](const std::shared_ptr<UIViewController>& page, const char* golden) {
    auto stack = DEMONavigationController::withRoot(page);
    window()->setRootViewController(stack);
    runForMs(500);
    EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), golden)) << golden;
  };
  show(std::make_shared<DEMOGroupViewController>(), "home_group_menu");
  show(std::make_shared<HVManagerGroupViewController>(), "home_group_manage");
  auto editor = std::make_shared<HVCreateGroupViewController>();
  editor->managerGroup = true;
  editor->groupDict = groups[0];
  show(editor, "home_group_editor");
  auto picker = std::make_shared<HVSelectDeviceViewController>();
  for (const char* n : {"AB100001", "VT100002", "C100005"}) picker->deviceArr.push_back(m->devDict[n]);
  show(picker, "home_group_picker");
  show(std::make_shared<HVGroupSummaryViewController>(), "home_group_summary");
}

}  // namespace
