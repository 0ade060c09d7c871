// The picture and light page: rows by what a classic camera's cache holds, the display-mode change by the
// reported flag, the night-colour tip's countdown, and the rows of a relay camera by its replies.
#include <gtest/gtest.h>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVOtherViewController.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/tests/devsettings_fixture.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using settingstest::SettingsTest;

class PicturePage : public SettingsTest {
 protected:
  std::shared_ptr<HVOtherViewController> open(const std::string& constyle, const std::string& cache) {
    const std::string number = constyle == "3" ? "13435GARAGEW" : "AB100001";
    devsettings::storeParams(number, parse(cache));
    page = std::make_shared<HVOtherViewController>();
    page->deviceModel = camera(number, constyle);
    push(page);
    return page;
  }
  std::vector<int> rows() {
    std::vector<int> out;
    for (const auto& r : page->arrayList) out.push_back(r->operationIndex);
    return out;
  }
  void classic(int type, const std::string& d) {
    sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, type, parse(d));
    runUntilIdle();
  }
  void relay(const Json::Value& r) {
    sdk->relay.lock()->VTLSetDevcieCallBack(r, 1);
    runUntilIdle();
  }
  std::shared_ptr<HVOtherViewController> page;
};

TEST_F(PicturePage, ClassicRowsFollowTheCache) {
  struct Case {
    const char* cache;
    std::vector<int> rows;
  } cases[] = {
      {R"({"effect_flag":"0","LedControl":"1"})", {0, 4}},
      {R"({"bSupportRedWhiteCtrl":"0","LedControl":"1"})", {4}},
      {R"({"bSupportRedWhiteCtrl":"1"})", {2}},
      {R"({"bSupportRedWhiteCtrl":"true"})", {2}},
      {R"({"effect_flag":"6","bSupportRedWhiteCtrl":"1","bSupportLDC":"1","LedControl":"0","bLDCEnable":"1"})",
       {0, 2, 3, 4, 5}},
      {R"({})", {}},
  };
  for (const auto& c : cases) {
    open("0", c.cache);
    EXPECT_EQ(rows(), c.rows) << c.cache;
    EXPECT_EQ(sdk->count("remote 1 1058 0"), 1);
    EXPECT_EQ(sdk->count("remote 1 1062 0"), 1);
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
    sdk->clear();
  }
}

TEST_F(PicturePage, DisplayModeChangesByTheReportedFlag) {
  struct Case {
    const char* flag;
    int choice;
    std::vector<std::string> calls;
  } cases[] = {{"6", 0, {"remote 1 1057 2", "remote 1 1012 4"}},
               {"4", 0, {"remote 1 1057 0", "remote 1 1012 4"}},
               {"2", 1, {"remote 1 1012 0"}},
               {"6", 1, {}},  // the current choice
               {"0", 0, {}}};
  for (const auto& c : cases) {
    open("0", R"({"effect_flag":"0"})");
    classic(1058, std::string(R"({"effect_flag":")") + c.flag + R"(","daynightMode":"0"})");
    page->tableView->reloadData();
    runUntilIdle();
    sdk->clear();
    page->changCameraStatus(c.choice != 0);
    EXPECT_EQ(sdk->calls(), c.calls) << c.flag << " " << c.choice;
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(PicturePage, ReportsSetTheSwitches) {
  open("0", R"({"bSupportLDC":"1","bLDCEnable":"1"})");
  classic(1058, R"({"effect_flag":"0"})");  // no day and night value: -1, below 1
  classic(1062, R"({})");                   // no correction value: -1
  EXPECT_EQ(page->daynightMode, -1);
  EXPECT_EQ(page->nLDCEnable, -1);
  page->tableView->reloadData();
  page->tableView->layoutIfNeeded();
  EXPECT_TRUE(page->arrayList[0]->isOpen);
  EXPECT_FALSE(page->arrayList[1]->isOpen);
}

TEST_F(PicturePage, TheNightColourTipCountsDown) {
  open("0", R"({"bSupportRedWhiteCtrl":"1"})");
  page->nightColorSwitched(true);
  EXPECT_EQ(sdk->last("remote 1 1123"), "remote 1 1123 1");
  std::vector<std::string> shown{page->nightColorAlert->buttonTitleAtIndex(1)};
  for (int i = 0; i < 5; ++i) {
    runUntilIdle();
    if (page->timerCount <= 0) break;
    // Until the count ends, the tip's button does nothing.
    page->alertViewClickedButtonAtIndex(*page->nightColorAlert, 1, "", 0, "", 0);
    EXPECT_TRUE(page->nightColorAlert->isOnShowing());
    runForMs(1000);
    shown.push_back(page->nightColorAlert->buttonTitleAtIndex(1));
  }
  const std::string k = NSLocalizedString("I_know");
  EXPECT_EQ(shown, (std::vector<std::string>{k + "(4)", k + "(3)", k + "(2)", k + "(1)", k}));
  runUntilIdle();
  page->alertViewClickedButtonAtIndex(*page->nightColorAlert, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_FALSE(page->nightColorAlert->isOnShowing());
  page->nightColorSwitched(true);  // later times: the plain tip
  EXPECT_EQ(page->nightColorAlert->buttonTitleAtIndex(1), k);
}

TEST_F(PicturePage, RelayRowsFollowAbilityAndHardwareInformation) {
  open("3", R"({})");
  EXPECT_EQ(sdk->count("dev_get_hwinfo 1 admin old1"), 1);
  EXPECT_EQ(sdk->count("image_get_ability 1"), 1);
  relay(relayReply("dev_get_hwinfo", parse(R"({"bDualLightSupport":true,"bLedSupport":true,"IndicatorLedMode":7})")));
  EXPECT_EQ(rows(), (std::vector<int>{2, 3, 4}));
  relay(relayReply("image_get_ability", parse(R"({"bSTSup":true,"bMISup":false,"bDistCorSup":true})")));
  EXPECT_EQ(rows(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(page->selectedIndex, 0);  // an LED mode of 7 reads as the first choice
  relay(relayReply("image_get_param", parse(R"({"bEnableST":false,"daynightMode":"alwaysNight","x":1})")));
  sdk->clear();
  page->changeCheckBtnStatusWithStatus(true);
  EXPECT_EQ(sdk->last("image_set_param"),
            R"(image_set_param 1 {"bDistortionCorrection":true,"bEnableST":false,"daynightMode":"alwaysNight","x":1})");
  relay(relayReply("image_set_param", Json::Value(), 4, "busy"));
  const auto t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "busy"), t.end());
}

// A cache entry whose numbers no integer holds (an older build stored what the device sent) reads as missing
// values: the page opens every time instead of ending the application.
TEST_F(PicturePage, APoisonedCacheEntryOpensThePageEachTime) {
  const char* cache =
      R"({"effect_flag":18446744073709551615,"bSupportRedWhiteCtrl":1e300,"bSupportLDC":"1",)"
      R"("LedControl":-9223372036854775809,"bLDCEnable":18446744073709551615,"bRedWhiteCtrlEnabled":1e19})";
  for (int i = 0; i < 2; ++i) {
    open("0", cache);
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_EQ(page->nLDCEnable, 0);
    page->tableView->reloadData();
    runUntilIdle();
    EXPECT_EQ(page->selectedIndex, 0);
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

// The relay camera's error code beyond any integer reads as a missing one, as every relay page takes it.
TEST_F(PicturePage, AnOutOfRangeRelayErrorCodeReadsAsMissing) {
  open("3", R"({})");
  Json::Value r = relayReply("dev_get_hwinfo", parse(R"({"bDualLightSupport":true,"bLedSupport":true})"));
  r["error"] = parse(R"({"errorcode":18446744073709551615,"message":18446744073709551615})");
  relay(r);
  EXPECT_EQ(rows(), (std::vector<int>{2, 3, 4}));
  r["error"] = parse(R"({"errorcode":1e300})");
  relay(r);
  EXPECT_EQ(rows(), (std::vector<int>{2, 3, 4}));
}

// The indicator light's "Setting..." waits for the camera's answer alone, and takes every touch: it goes with
// the page when the page is swiped back, not over the page that comes into view.
TEST_F(PicturePage, TheIndicatorLightsSettingGoesWithThePage) {
  open("0", R"({"LedControl":"1"})");
  runForMs(500);
  classic(1058, "{}");  // the camera's reports end the reading indicator of the opening
  runForMs(500);
  tk::TouchInjector touch;
  touch.tap(tk::findByText(window(), "Indicator light"));
  runForMs(700);  // the list has slid in
  auto list = alertWithTag(HVOtherViewController::kLedTag);
  ASSERT_TRUE(list);
  touch.tap(tk::findByText(list, devsettings::L("Normally_Open")));  // a tap on a mode chooses it
  runForMs(1000);                                                    // the list has gone
  EXPECT_EQ(sdk->last("remote"), "remote 1 1071 1");
  const std::string setting = devsettings::L("Operation_setting");
  ASSERT_TRUE(devsettings::busyShows(setting));
  const CGRect w = window()->bounds();
  touch.drag(CGPointMake(2, w.size.height / 2), CGPointMake(w.size.width * 0.8, w.size.height / 2), 0.3);
  runForMs(1000);
  ASSERT_EQ(nav->topViewController(), root) << "the swipe did not go back";
  EXPECT_FALSE(devsettings::busyShows(setting)) << "the left page's indicator lies over the page under it";
}

}  // namespace
