// The system page of connect-library cameras: commands by number or over the open channel, failed results,
// the login change answered with a power value, and the reset's settling step.
#include <gtest/gtest.h>

#include "app/devsettings/HVIPCTurnSystemControlViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"

namespace {

using settingstest::parse;
using settingstest::SettingsTest;

class TurnSystemPage : public SettingsTest {
 protected:
  std::shared_ptr<HVIPCTurnSystemControlViewController> open(bool needConnectDev) {
    page = std::make_shared<HVIPCTurnSystemControlViewController>();
    record = camera("PH100004", "1");
    HVDeviceManager::sharedInstance()->devDict[record->deviceGuid] = record;
    NSUserDefaults::standardUserDefaults().setObject("PH100004", devsettings::kGuid);
    page->deviceModel = record;
    page->selectLocalChannel = 2;
    page->needConnectDev = needConnectDev;
    push(page);
    return page;
  }
  void tapAndConfirm(long section, long tag) {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(0, section));
    runUntilIdle();
    auto a = alertWithTag(tag);
    ASSERT_TRUE(a);
    page->alertViewClickedButtonAtIndex(*a, 1, "", 0, "", 0);
    runUntilIdle();
  }
  void answer(int type, const std::string& reply) {
    auto td = sdk->textData.lock();
    ASSERT_TRUE(td);
    td->turnNetWorkHelpTextChatCallBack(2, type, parse(reply));
    runUntilIdle();
  }
  std::shared_ptr<HVIPCTurnSystemControlViewController> page;
  std::shared_ptr<DeviceInfoModel> record;
};

TEST_F(TurnSystemPage, CommandsTravelByNumberOrOverTheOpenChannel) {
  struct Case {
    bool needConnectDev;
    long section, tag;
    const char* call;
  } cases[] = {{false, 0, 101, "direct 2 1012 0 0 PH100004"},
               {true, 0, 101, "direct 2 1012 0 1 PH100004"},
               {false, 1, 102, "direct 2 1013 0 0 PH100004"}};
  for (const auto& c : cases) {
    open(c.needConnectDev);
    sdk->clear();
    tapAndConfirm(c.section, c.tag);
    EXPECT_EQ(sdk->calls(), std::vector<std::string>{c.call});
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(devsettings::kIPCTurnOperation));
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(TurnSystemPage, AFailedResultShowsTwoToastsAndNothingElse) {
  open(true);
  for (int type : {1012, 1013, 1055}) {
    sdk->clear();
    answer(type, R"({"result":0})");
    EXPECT_TRUE(toasted("error_streamCat")) << type;
    EXPECT_TRUE(toasted("device_modify_failed")) << type;
    EXPECT_TRUE(sdk->calls().empty()) << type;
  }
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(devsettings::kNeedBack));
}

TEST_F(TurnSystemPage, APowerAnswerResendsTheLoginChange) {
  open(false);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(0, 2));
  runUntilIdle();
  auto a = alertWithTag(HVSystemControlViewController::kLoginTag);
  ASSERT_TRUE(a);
  a->userTextField->setText("admin");
  a->pwdTextField->setText("abc123");
  page->alertViewClickedButtonAtIndex(*a, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_EQ(sdk->last("turnLogin"), "turnLogin 2 admin abc123 0 0 admin PH100004 old1");
  answer(1054, R"({"result":1,"data":{"nPower":57}})");
  EXPECT_EQ(sdk->last("turnLogin"), "turnLogin 2 admin abc123 57 0 admin PH100004 old1");
  answer(1054, R"({"result":1,"data":{"nPower":58}})");
  EXPECT_EQ(sdk->countPrefix("turnLogin"), 3);
  answer(1055, R"({"result":1})");
  EXPECT_EQ(record->devicePassword(), "abc123");
  ASSERT_TRUE(foundation().runUntil([&] { return requestsTo(devsettings::kDeviceModifyPath) == 1; }, 5000));
}

TEST_F(TurnSystemPage, ResetSettlesTenSecondsLater) {
  NSUserDefaults::standardUserDefaults().setBool(true, devsettings::kIsDirect);
  open(false);
  answer(1013, R"({"result":1})");
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_EQ(record->devicePassword(), "old1");
  runForMs(9900);
  EXPECT_EQ(record->devicePassword(), "old1");
  runForMs(200);
  EXPECT_EQ(record->devicePassword(), "");
  EXPECT_TRUE(toasted("dev_opeartion_reBoot_sucess"));
  EXPECT_EQ(requestsTo(devsettings::kDeviceModifyPath), 0);
}

}  // namespace
