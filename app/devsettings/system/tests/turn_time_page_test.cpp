// The connect-library camera time page, its zone list and the date-format panel: routes by number or by open
// channel, the time text of 1036, the countdown, refusals, and the panel's preselection and report.
#include <gtest/gtest.h>

#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/system/HVIPCTurnTimeViewController.h"
#include "app/devsettings/system/HVTimeFormatView.h"
#include "app/devsettings/system/HVTimeZoneViewController.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"
#include "testkit/core/fake_clock.h"

namespace {

using settingstest::parse;
using systemtest::SystemTest;

class TurnTimePage : public SystemTest {
 protected:
  std::shared_ptr<HVIPCTurnTimeViewController> open(const std::string& number, bool needConnect = false) {
    page = std::make_shared<HVIPCTurnTimeViewController>();
    page->deviceModel = camera(number, "1");
    page->needConnectDev = needConnect;
    push(page);
    return page;
  }
  void reply(int type, int result) {
    Json::Value r(Json::objectValue);
    r["result"] = result;
    sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, type, r);
    runUntilIdle();
  }
  // Imitates a pick in the zone list. The notification carries no value, so the row must be in the
  // defaults before it is posted. A row stands for zone 12 - row: row 20 is -8 and row 9 is 3.
  void chooseZone(int position) {
    NSUserDefaults::standardUserDefaults().setInteger(position, "zone");
    NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
  }
  std::shared_ptr<HVIPCTurnTimeViewController> page;
};

TEST_F(TurnTimePage, CommandsGoByNumberOrOnTheOpenChannelForCatEyes) {
  struct Case {
    const char* number;
    const char *sntp, *zone, *format;
  } cases[] = {{"HV100003", "direct 1 1039 1 0 HV100003", "direct 1 1037 -8 0 HV100003", "direct 1 1038 2 0 HV100003"},
               {"C100005", "op 1 1039 1", "op 1 1037 -8", "direct 1 1038 2 0 C100005"}};
  for (const auto& c : cases) {
    // Cached zone 5 and format 0 differ from the -8 and 2 chosen below; equal values would send
    // nothing.
    cache(c.number, parse(R"({"timezone":5,"nTimeZone":5,"timeFormat":0})"));
    open(c.number);
    // Drops whatever opening the page sent, so the counts cover only the three changes.
    sdk->clear();
    page->changeBtnStatus(true);
    chooseZone(20);
    page->alarmTimeSaveCallBackWithTimeFormat(2);
    EXPECT_EQ(sdk->count(c.sntp), 1) << c.number;
    EXPECT_EQ(sdk->count(c.zone), 1) << c.number;
    EXPECT_EQ(sdk->count(c.format), 1) << c.number;
    nav->popViewControllerAnimated(false);
    // Longer than the page's countdown, so nothing pending from this camera runs into the next
    // pass.
    runForMs(13000);
  }
}

TEST_F(TurnTimePage, TheTimeGoesWithADashAndARefusalIsNotShown) {
  cache("HV100003", parse(R"({"timeFormat":2})"));
  open("HV100003", true);
  page->alarmTimeBtnCallBackWithTime("2024-03-01 14:05:00");
  EXPECT_EQ(sys->last("opText"), "opText 1 1036 2024-03-01-14:05:00 1 HV100003");
  // With -1 the cached timeFormat decides: 2 puts the day first here, while 1 in the next case
  // puts the year first.
  EXPECT_EQ(page->getTime(-1), "01/03/2024 14:05:00");
  // Result 2 is a refusal: the time just set is dropped, so the page no longer shows it as
  // accepted.
  reply(1036, 2);
  EXPECT_TRUE(toasted("error_streamCat"));
  EXPECT_FALSE(page->modifiedTime);
}

TEST_F(TurnTimePage, ThePhonesClockReadsOnTheTwentyFourHourClock) {
  cache("HV100003", parse(R"({"timeFormat":1})"));
  open("HV100003");
  // A time set by hand would be shown in place of the phone's clock, so it is cleared first.
  page->modifiedTime.reset();
  tk::FakeClock at(1709622429000000LL);  // 2024-03-05 15:07:09 in the fixture's zone (UTC+8)
  tv::setDefaultClock(&at);
  const std::string shown = page->getTime(-1);
  // The default clock is global and the fake one is a local, so the fixture's clock goes back
  // before the check and before the fake is destroyed.
  tv::setDefaultClock(&foundation().clock());
  // An afternoon hour tells the two clocks apart: a twelve-hour pattern would give 03 instead of
  // 15.
  EXPECT_EQ(shown, "2024-03-05 15:07:09");
}

TEST_F(TurnTimePage, NoReplyClosesTheIndicatorAfterTheCountdown) {
  cache("HV100003", parse(R"({"bSntp":0})"));
  open("HV100003");
  page->changeBtnStatus(true);
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("Operation_setting"));
  // The role is still held at 10.5 s and gone at 11.5 s, so the countdown ends between the two
  // checks.
  runForMs(10500);
  EXPECT_TRUE(sdk->textData.lock());
  runForMs(1000);
  EXPECT_FALSE(sdk->textData.lock());  // the role this page held ends with the countdown
  // The same format again sends nothing; the zone list's current zone sends nothing either.
  sdk->clear();
  cache("HV100003", parse(R"({"timeFormat":1,"timezone":3})"));
  page->streamMediaDict = parse(R"({"timeFormat":1})");
  page->alarmTimeSaveCallBackWithTimeFormat(1);
  // Row 9 is zone 12 - 9 = 3, the zone cached above.
  chooseZone(9);
  EXPECT_TRUE(sdk->calls().empty());
  // A successful zone reply writes the cache.
  chooseZone(20);
  // The countdown had let the role go; this reply can arrive because sending the zone took it
  // again.
  reply(1037, 1);
  EXPECT_EQ(devsettings::cachedParams("HV100003")["timezone"], "-8");
}

// "Setting..." lies on the window and takes every touch: a back before the camera answers takes it with the page.
// Left, it held the settings hub until the countdown of a page no longer there.
TEST_F(TurnTimePage, SettingGoesWithThePage) {
  const std::string setting = NSLocalizedString("Operation_setting");
  cache("HV100003", parse(R"({"bSntp":0})"));
  open("HV100003");
  page->changeBtnStatus(true);
  ASSERT_TRUE(devsettings::busyShows(setting));
  nav->popViewControllerAnimated(false);
  // Lets go of the fixture's own reference, which would otherwise keep the popped page alive.
  page.reset();
  runUntilIdle();
  EXPECT_FALSE(devsettings::busyShows(setting)) << "the left page's indicator lies over the hub";
}

TEST_F(TurnTimePage, TheZoneListMarksTheZoneItIsGiven) {
  auto list = std::make_shared<HVIPCTurnTimeZoneViewController>();
  list->zonearray = devsystem::homeZones();
  for (int zone : {0, 12, -12, 13}) {
    list->arrayList = list->zonearray;
    list->currentZone = zone;
    // Rows run from 12 down to -12: zone 0 is row 12, zone 12 is row 0 and zone -12 is row 24.
    // Zone 13 is not in the list and gives -1.
    EXPECT_EQ(list->currentRow(), zone == 13 ? -1 : 12 - zone) << zone;
  }
}

TEST_F(TurnTimePage, TheFormatPanelPreselectsAndReports) {
  struct Listener : HVAlarmTimeSaveClickDelegate {
    std::vector<int> got;
    void alarmTimeSaveCallBackWithTimeFormat(int f) override { got.push_back(f); }
  };
  struct Case {
    const char *number, *constyle, *params;
    // The first three cases show which field is read: nTimeFormat for the classic camera and the c
    // number, timeFormat for the HV one. The last has 7, which matches no format and falls back to
    // 0.
    int reported;
  } cases[] = {{"AB100001", "0", R"({"nTimeFormat":2})", 2},
               {"c100005", "1", R"({"nTimeFormat":2,"timeFormat":0})", 2},
               {"HV100003", "1", R"({"nTimeFormat":2,"timeFormat":1})", 1},
               {"AB100001", "0", R"({"nTimeFormat":7})", 0}};
  for (const auto& c : cases) {
    cache(c.number, parse(c.params));
    // Closing the panel takes its container off the window too, so each pass needs a new one.
    auto container = std::make_shared<UIView>(window()->bounds());
    window()->addSubview(container);
    auto panel = HVTimeFormatView::initWithFrame(CGRectMake(20, 100, 300, 300), camera(c.number, c.constyle));
    container->addSubview(panel);
    auto listener = std::make_shared<Listener>();
    panel->timeSaveClickDelegate = listener;
    auto confirm = std::dynamic_pointer_cast<UIButton>(panel->viewWithTag(HVTimeFormatView::kConfirmTag));
    ASSERT_TRUE(confirm);
    confirm->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(listener->got, std::vector<int>{c.reported}) << c.params;
    EXPECT_FALSE(container->superview());
  }
  // Marking another format and cancelling reports nothing.
  auto container = std::make_shared<UIView>(window()->bounds());
  window()->addSubview(container);
  auto panel = HVTimeFormatView::initWithFrame(CGRectMake(20, 100, 300, 300), camera("AB100001", "0"));
  container->addSubview(panel);
  auto listener = std::make_shared<Listener>();
  panel->timeSaveClickDelegate = listener;
  // The cache still holds 7 from the last case, so the panel opens on format 0 and this touch
  // really moves the mark to 1.
  std::dynamic_pointer_cast<UIButton>(panel->viewWithTag(302))
      ->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(panel->selectedIndex, 1);
  std::dynamic_pointer_cast<UIButton>(panel->viewWithTag(HVTimeFormatView::kCancelTag))
      ->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(listener->got.empty());
  EXPECT_FALSE(container->superview());
}

}  // namespace
