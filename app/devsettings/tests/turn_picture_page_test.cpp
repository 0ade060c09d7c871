// The picture page of connect-library cameras: rows from the cache, the display-mode command by the cached
// flag, the day and night switch from the camera's own mode, and the night-colour answer kept in the cache.
#include <gtest/gtest.h>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVIPCTurnOtherViewController.h"
#include "app/devsettings/HVIPCTurnSettingViewController.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/tests/devsettings_fixture.h"

namespace {

using settingstest::parse;
using settingstest::SettingsTest;

class TurnPicturePage : public SettingsTest {
 protected:
  std::shared_ptr<HVIPCTurnOtherViewController> open(const std::string& cache) {
    devsettings::storeParams("PH100004", parse(cache));
    page = std::make_shared<HVIPCTurnOtherViewController>();
    page->deviceModel = camera("PH100004", "1");
    push(page);
    return page;
  }
  std::vector<int> kinds() {
    std::vector<int> out;
    for (const auto& r : page->arrayList) out.push_back(r->cellType);
    return out;
  }
  void answer(int type, const std::string& reply) {
    sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, type, parse(reply));
    runUntilIdle();
  }
  std::shared_ptr<HVIPCTurnOtherViewController> page;
};

TEST_F(TurnPicturePage, RowsFollowTheCache) {
  struct Case {
    const char* cache;
    std::vector<int> kinds;
  } cases[] = {
      {R"({"nEffectFlag":0,"bSupportRedWhiteCtrl":1,"bSupportAlarmLight":0,"LedControl":5})", {0, 4}},
      {R"({"bSupportRedWhiteCtrl":1,"bSupportAlarmLight":1,"bSupportLDC":0,"bLDCEnable":1})", {2, 3, 5}},
      // Capabilities as JSON booleans read as 1 and 0, as numbers do.
      {R"({"nEffectFlag":false,"bSupportRedWhiteCtrl":true,"bSupportAlarmLight":false,"LedControl":5})", {0, 4}},
      {R"({"bSupportRedWhiteCtrl":true,"bSupportAlarmLight":true,"bSupportLDC":false,"bLDCEnable":true})", {2, 3, 5}},
      {R"({})", {}}};
  for (const auto& c : cases) {
    open(c.cache);
    EXPECT_EQ(kinds(), c.kinds) << c.cache;
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

// Upright clears both bits: by command 2 when the mirror bit is set, by command 4 when only the direction
// bit is (command 0 would set both and leave the camera upside down); inverted sends 0.
TEST_F(TurnPicturePage, DisplayModeCommandByTheCachedFlag) {
  struct Case {
    int flag;
    bool inverted;
    std::vector<std::string> calls;
  } cases[] = {{6, false, {"direct 1 1057 2 0 PH100004"}},
               {4, false, {"direct 1 1057 4 0 PH100004"}},
               {0, true, {"direct 1 1057 0 0 PH100004"}},
               {8, true, {"direct 1 1057 0 0 PH100004"}},
               {6, true, {}}};
  for (const auto& c : cases) {
    open(R"({"nEffectFlag":)" + std::to_string(c.flag) + "}");
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("effect_flag"), std::to_string(c.flag));
    sdk->clear();
    page->changCameraStatus(c.inverted);
    EXPECT_EQ(sdk->calls(), c.calls) << c.flag << " " << c.inverted;
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
  open(R"({"nEffectFlag":4})");
  page->changCameraStatus(false);
  sdk->clear();
  answer(1057, R"({"result":1})");
  EXPECT_EQ(sdk->calls(), std::vector<std::string>{"direct 1 1001 0 0 PH100004"});
}

TEST_F(TurnPicturePage, TheDayAndNightSwitchShowsTheCamerasMode) {
  struct Case {
    const char* cache;
    bool on;
  } cases[] = {{R"({"bSupportLDC":1,"daynightMode":1})", false},
               {R"({"bSupportLDC":1,"daynightMode":0})", true},
               {R"({"bSupportLDC":1})", true}};
  for (const auto& c : cases) {
    open(c.cache);
    page->tableView->reloadData();
    page->tableView->layoutIfNeeded();
    ASSERT_EQ(page->arrayList.size(), 1u);
    EXPECT_EQ(page->arrayList[0]->isOpen, c.on) << c.cache;
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(TurnPicturePage, NightColourAnswersUpdateTheCache) {
  open(R"({"bSupportRedWhiteCtrl":1,"bSupportAlarmLight":1,"bRedWhiteCtrlEnabled":0})");
  page->setDeviceNightColor(false);
  EXPECT_EQ(sdk->last("direct"), "direct 1 1070 0 0 PH100004");
  answer(1070, R"({"result":0})");
  EXPECT_TRUE(toasted("error_streamCat"));
  page->setDeviceNightColor(true);
  answer(1070, R"({"result":1})");
  EXPECT_EQ(devsettings::cachedParams("PH100004")["bRedWhiteCtrlEnabled"], 1);
}

// "Setting..." lies on the window and takes every touch: it goes with the page (a swipe back while the camera
// has not answered), and a camera that never answers gives the page its touches back after the bound. Left, it
// held the hub's rows until the camera's late answer reached the hub; an indicator light chosen with no channel
// open, never.
TEST_F(TurnPicturePage, SettingGoesWithThePageAndWithinItsBound) {
  const std::string setting = devsettings::L("Operation_setting");
  for (const bool leave : {true, false}) {
    SCOPED_TRACE(leave ? "swiped back" : "stays on the page");
    auto hub = std::make_shared<HVIPCTurnSettingViewController>();
    hub->deviceModel = camera("PH100004", "1");
    hub->type = 1;
    push(hub);
    answer(1001, R"({"result":1,"data":{"nEffectFlag":0,"LedControl":0}})");
    runForMs(500);  // the connecting indicator has gone
    // The hub's "Picture and light" row opens the page this way (the test has no screen registry).
    page = std::make_shared<HVIPCTurnOtherViewController>();
    page->deviceModel = camera("PH100004", "1");
    nav->pushViewController(page, true);
    runForMs(1000);
    tk::TouchInjector touch;
    touch.tap(tk::findByText(window(), "Indicator light"));
    runForMs(700);  // the list has slid in
    auto list = alertWithTag(HVIPCTurnOtherViewController::kLedTag);
    ASSERT_TRUE(list);
    touch.tap(tk::findByText(list, devsettings::L("Normally_Open")));  // a tap on a mode chooses it
    runForMs(1000);                                                    // the list has gone
    ASSERT_TRUE(devsettings::busyShows(setting));
    if (leave) {
      const CGRect w = window()->bounds();
      touch.drag(CGPointMake(2, w.size.height / 2), CGPointMake(w.size.width * 0.8, w.size.height / 2), 0.3);
      runForMs(1000);
      ASSERT_EQ(nav->topViewController(), hub) << "the swipe did not go back";
      EXPECT_FALSE(devsettings::busyShows(setting)) << "the left page's indicator lies over the hub";
      // The hub's rows take touches again.
      touch.tap(tk::findByText(window(), "Picture and light"));
      runForMs(1000);
      EXPECT_NE(nav->topViewController(), hub);
    } else {
      // A second has passed since the choice.
      runForMs(static_cast<int64_t>(HVIPCTurnOtherViewController::kBusyBoundSeconds * 1000) - 2000);
      EXPECT_TRUE(devsettings::busyShows(setting)) << "gone before the bound";
      runForMs(1500);
      EXPECT_FALSE(devsettings::busyShows(setting)) << "still up after the bound";
    }
    nav->popToRootViewControllerAnimated(false);
    ProgressHUD::dismiss();
    runForMs(500);
  }
}

}  // namespace
