// The waiting page on the virtual clock: when it polls and gives up, what counts as a find, the one bind, the
// bind's outcomes, and that a neighbour's freshly configured device is not taken.
#include <gtest/gtest.h>

#include "app/adddevice/code/AddDeviceSdk.h"
#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/HVSerchDeviceViewController.h"
#include "app/adddevice/code/tests/adddev_fixture.h"

namespace {
using namespace addtest;

class WaitingTest : public AddDevTest {
 protected:
  WaitingTest() {
    adddev::SdkCalls::shared().search = [this](int constyle) { searches.push_back(constyle); };
    adddev::SdkCalls::shared().sendMediaIds = [this](const std::vector<std::string>& n) { media.push_back(n.at(0)); };
    serve(adddev::kDeviceOnlineList, tk::webOk(R"([{"deviceGuid":"C30000002","online":false}])"));
    serve(adddev::kDeviceResetBind, tk::webOk("{}"));
    HVDeviceManager::sharedInstance()->needAddDevice = true;
    auto keep = observer;
    NSNotificationCenter::defaultCenter().addObserver(
        std::weak_ptr<void>(keep), [this](const NSNotification&) { ++reloads; }, "reloadMyDeviceList");
  }
  ~WaitingTest() override {
    page.reset();
    adddev::SdkCalls::reset();
  }
  void showPage(long long kind = 5, const std::string& number = "C30000002", int style = 1) {
    Json::Value p(Json::objectValue);
    p["voiceTypeinput"] = Json::Int64(kind);
    p["deviceGuid"] = number;
    p["deviceConstly"] = style;
    page = HVSerchDeviceViewController::make(p);
    push(page);
  }
  size_t polls() {
    settle();
    return asked(adddev::kDeviceOnlineList).size();
  }
  std::shared_ptr<HVSerchDeviceViewController> page;
  std::vector<int> searches;
  std::vector<std::string> media;
  std::shared_ptr<int> observer = std::make_shared<int>();
  int reloads = 0;
};

TEST_F(WaitingTest, PollsFromThirtyNineSecondsEveryTenAndGivesUpAtSixtyOne) {
  showPage();
  EXPECT_EQ(page->timeLabel->text(), "60S");
  runForMs(38500);
  EXPECT_EQ(polls(), 0u);
  EXPECT_EQ(searches.size(), 13u) << "a cat-eye search pass every 3 seconds";
  EXPECT_EQ(searches.front(), 1);
  runForMs(1000);
  EXPECT_EQ(polls(), 1u);
  EXPECT_EQ(asked(adddev::kDeviceOnlineList)[0].at("deviceGuidArr"), "C30000002");
  runForMs(10000);
  EXPECT_EQ(polls(), 2u);
  runForMs(11000);  // 60.5 s
  // Answered before the clock reaches the next poll, which would otherwise replace a request still on its way.
  EXPECT_EQ(polls(), 3u);
  EXPECT_FALSE(page->outTimeAlert);
  runForMs(1000);
  ASSERT_TRUE(page->outTimeAlert);
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("add_cat_search_error_title")));
  EXPECT_EQ(page->timeLabel->text(), "0S");
  runForMs(10000);
  EXPECT_EQ(polls(), 4u) << "the poll goes on under the alert";
}

TEST_F(WaitingTest, OnlyTheExactFreshMarkOfTheExpectedNumberIsAFind) {
  showPage();
  for (const char* info : {"timer_count=1", "timer_count=2;", " timer_count=1;", "timer_count=1;x"})
    page->QLKSearchCat("C30000002", info, 0);
  page->QLKSearchCat("C39999999", "timer_count=1;", 0);  // a neighbour's viewer, just configured
  runUntilIdle();
  EXPECT_FALSE(page->add);
  page->QLKSearchCat("C30000002", "timer_count=1;", 0);
  settle();
  EXPECT_TRUE(page->add);
  const auto binds = asked(adddev::kDeviceResetBind);
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(binds[0].at("deviceGuid"), "C30000002");
}

TEST_F(WaitingTest, FoundBySearchAndPollTheDeviceIsBoundOnce) {
  serve(adddev::kDeviceOnlineList, tk::webOk(R"([{"deviceGuid":"C30000002","online":true}])"));
  showPage();
  runForMs(38000);
  page->QLKSearchCat("C30000002", "timer_count=1;", 0);
  settle();
  EXPECT_TRUE(shows("deviceBindSuccess"));
  runForMs(1500);  // the poll would come now, but the bind step dropped it
  settle();
  EXPECT_EQ(asked(adddev::kDeviceResetBind).size(), 1u);
  EXPECT_EQ(media, std::vector<std::string>{"C30000002"}) << "a connect-library device goes to the facade";
  EXPECT_EQ(reloads, 1);
  runForMs(600);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(WaitingTest, ALanEntryMustCarryTimerCountOne) {
  showPage(0, "H1234", 0);
  runForMs(100);
  ASSERT_FALSE(searches.empty());
  EXPECT_EQ(searches.front(), 0) << "other kinds use the LAN search";
  page->QLKLancSearchDeviceCallBack(Json::Value::nullSingleton());
  Json::Value list(Json::arrayValue);
  Json::Value e(Json::objectValue);
  e["dguid"] = "H1234";
  e["timer_count"] = -1;
  list.append(e);
  page->QLKLancSearchDeviceCallBack(list);
  runUntilIdle();
  EXPECT_FALSE(page->add);
  list[0]["timer_count"] = 1;
  page->QLKLancSearchDeviceCallBack(list);
  settle();
  EXPECT_TRUE(page->add);
  runForMs(70000);
  EXPECT_FALSE(page->outTimeAlert) << "after a find the time-out stays silent";
}

TEST_F(WaitingTest, ADeviceAlreadyOnTheAccountIsNotBoundAgain) {
  HVDeviceManager::sharedInstance()->needAddDevice = false;
  showPage();
  page->QLKSearchCat("C30000002", "timer_count=1;", 0);
  settle();
  EXPECT_TRUE(asked(adddev::kDeviceResetBind).empty());
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("add_dev_config_success")));
  EXPECT_EQ(reloads, 1);
  runForMs(1100);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(WaitingTest, ADeviceOfAnotherAccountShowsItsOwnerMasked) {
  serve(adddev::kDeviceResetBind,
        tk::webRaw(200, "application/json",
                   R"({"root":{"result":"false","errorCode":203,"msg":"m","data":{"phone":"13812345678"}}})"));
  showPage();
  page->QLKSearchCat("C30000002", "timer_count=1;", 0);
  settle();
  EXPECT_TRUE(tk::findByText(window(), adddev::boundByOther("13****5678")));
  EXPECT_EQ(reloads, 0);
  runForMs(2100);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(WaitingTest, GivingUpFromTheAlertClearsTheSearchFlagAndGoesHome) {
  NSUserDefaults::standardUserDefaults().setBool(true, "searchDevice");
  showPage(1, "H1", 0);
  runForMs(62000);
  ASSERT_TRUE(page->outTimeAlert);
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("add_dev_search_error_title")));
  page->alertViewClickedButtonAtIndex(*page->outTimeAlert, 0, "", 0, "", 0);
  runForMs(1000);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("searchDevice"));
  EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace
