// Golden pictures of the time, zone-list, firmware pages and the restart and password prompt at the default
// screen profile in English.
#include <gtest/gtest.h>

#include "app/devsettings/system/HVDeviceMdifyView.h"
#include "app/devsettings/system/HVDeviceTipView.h"
#include "app/devsettings/system/HVIPCTurnTimeViewController.h"
#include "app/devsettings/system/HVIPCTurnTimeZoneSettingViewController.h"
#include "app/devsettings/system/HVIPCTurnVersionViewController.h"
#include "app/devsettings/system/HVTimeFormatView.h"
#include "app/devsettings/system/HVTimeViewController.h"
#include "app/devsettings/system/HVTimeZoneSettingViewController.h"
#include "app/devsettings/system/HVTimeZoneViewController.h"
#include "app/devsettings/system/HVVersionViewController.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"
#include "testkit/uikit/golden.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using systemtest::SystemTest;

// Compares whole-window pictures with stored ones. Each test fixes what the page would otherwise
// take from a device or the clock, by the parameter cache, a delivered record or a field set by
// hand, and then calls shot().
class SystemGoldens : public SystemTest {
 protected:
  // Whatever the page does during these five seconds is in the picture too, so a test must have
  // its state settled before it calls this.
  std::shared_ptr<UIImage> shot() {
    ProgressHUD::dismiss();
    runForMs(5000);  // toasts and indicators gone
    return tv::renderView(window());
  }
};

// With bSntp "0" the page has its date format and time rows as well; with "1" they would be
// missing from the picture.
TEST_F(SystemGoldens, ClassicTimePage) {
  cache("AB100001", parse(R"({"timezone":"5","bSntp":"0","nTimeFormat":"2"})"));
  auto page = std::make_shared<HVTimeViewController>();
  page->deviceModel = camera("AB100001", "0");
  push(page);
  page->modifiedTime = "2024-03-05 15:07:09";  // a fixed time instead of the phone's clock
  // The rows were already made during the push, so the fixed time shows only after a reload.
  page->tableView->reloadData();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_time_classic"));
}

// Nothing is cached here. The page asks for these three records as it opens and the recorder
// leaves them unanswered, so the test hands them in.
TEST_F(SystemGoldens, RelayTimePage) {
  auto page = std::make_shared<HVTimeViewController>();
  page->deviceModel = camera("13435GARAGEW", "3");
  push(page);
  // Taken after the push, because the page takes the relay role when it opens; before that there
  // would be no receiver to lock.
  auto r = sdk->relay.lock();
  r->VTLSetDevcieCallBack(relayReply("dev_ntp_get", parse(R"({"bEnableNtp":false})")), 1);
  r->VTLSetDevcieCallBack(relayReply("chnosd_get_param", parse(R"({"timeFormat":"YYYY-MM-DD hh:mm:ss"})")), 1);
  r->VTLSetDevcieCallBack(
      relayReply("dev_gtime",
                 parse(R"({"tz":"+05:45","tminfo":{"year":2024,"month":3,"day":5,"hour":9,"min":7,"sec":0}})")),
      1);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_time_relay"));
}

// The home zones run from +12 downwards, so the row is 12 minus the zone: the cached "5" marks row
// 12 - 5 = 7.
TEST_F(SystemGoldens, ZoneList) {
  cache("AB100001", parse(R"({"timezone":"5"})"));
  auto list = std::make_shared<HVTimeZoneViewController>();
  list->deviceModel = camera("AB100001", "0");
  list->zonearray = devsystem::homeZones();
  push(list);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_zone_list"));
}

TEST_F(SystemGoldens, VersionPage) {
  auto page = std::make_shared<HVVersionViewController>();
  page->model = camera("AB100001", "1");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_version"));
}

TEST_F(SystemGoldens, RestartAndPasswordPrompts) {
  auto tip = HVDeviceTipView::initWithFrame(window()->bounds());
  window()->addSubview(tip);
  tip->showRestartTip();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_tip_restart"));
  // One view serves both prompts, so the first is hidden to keep it out of the second picture.
  tip->tipBackView->setHidden(true);
  tip->showResetPwd();
  tip->pwd->setText("abc123");
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_tip_password"));
  tip->removeFromSuperview();
}

}  // namespace

namespace {

// Repeats the shot() of SystemGoldens; a change to the wait belongs in both, or the two groups
// would be pictured at different moments.
class MoreSystemGoldens : public systemtest::SystemTest {
 protected:
  std::shared_ptr<UIImage> shot() {
    ProgressHUD::dismiss();
    runForMs(5000);
    return tv::renderView(window());
  }
};

// A negative zone with network time off, so the sign and the rows for setting the time by hand are
// both in the picture.
TEST_F(MoreSystemGoldens, ConnectLibraryTimePage) {
  cache("HV100003", settingstest::parse(R"({"timezone":"-3","bSntp":"0","timeFormat":"0"})"));
  auto page = std::make_shared<HVIPCTurnTimeViewController>();
  page->deviceModel = camera("HV100003", "1");
  push(page);
  page->modifiedTime = "2024-03-05 15:07:09";
  page->tableView->reloadData();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_turn_time"));
}

TEST_F(MoreSystemGoldens, ZoneSettingPage) {
  cache("AB100001", settingstest::parse(R"({"timezone":"8"})"));
  auto page = std::make_shared<HVTimeZoneSettingViewController>();
  page->deviceModel = camera("AB100001", "0");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_zone_setting"));
}

TEST_F(MoreSystemGoldens, ConnectLibraryZoneSettingPage) {
  cache("HV100003", settingstest::parse(R"({"timezone":"-3"})"));
  auto page = std::make_shared<HVIPCTurnTimeZoneSettingViewController>();
  page->deviceModel = camera("HV100003", "1");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_turn_zone_setting"));
}

TEST_F(MoreSystemGoldens, ConnectLibraryZoneList) {
  auto list = std::make_shared<HVIPCTurnTimeZoneViewController>();
  list->deviceModel = camera("HV100003", "1");
  list->zonearray = devsystem::homeZones();
  // The zone is handed to the list directly, as this test caches no parameters. In the home zones
  // -3 stands at position 12 + 3 = 15.
  list->currentZone = -3;
  push(list);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_turn_zone_list"));
}

TEST_F(MoreSystemGoldens, ConnectLibraryVersionPage) {
  auto page = std::make_shared<HVIPCTurnVersionViewController>();
  page->model = camera("HV100003", "1");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_turn_version"));
  // Accepted check and download, then the download at 40 %: the progress dialog over the page.
  page->updateDevice();
  // Plays the device's answer to one command. The page must still hold the text role, since the
  // lock is used unchecked, and running until idle lets one answer take full effect before the
  // next.
  auto step = [this](int type, long nParam) {
    Json::Value r(Json::objectValue);
    r["result"] = 1;
    // A plain long can be ambiguous between the number constructors of Json::Value, so the cast
    // picks one.
    r["nParam"] = static_cast<Json::Int64>(nParam);
    sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, type, r);
    runUntilIdle();
  };
  // The order matters: the answers follow the course of an update, and progress is reported twice,
  // first 0 and then 40, so the picture shows a dialog that has moved on from its start.
  step(1016, 0);
  step(1018, 0);
  step(1020, 0);
  step(1020, 40);
  // Stops here if no dialog came up, rather than comparing a picture of the bare page.
  ASSERT_TRUE(page->alertViewios7);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_turn_version_download"));
  // No finished download is ever reported here, so the dialog has to be closed by hand.
  page->dismissProgressView();
}

// Both panels are pictured over the same half-transparent black backdrop, one after the other; the
// first is removed before the second is added.
TEST_F(MoreSystemGoldens, NameDialogAndFormatPanel) {
  auto backdrop = std::make_shared<UIView>(window()->bounds());
  backdrop->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.5));
  window()->addSubview(backdrop);
  auto v = HVDeviceMdifyView::initWithFrame(CGRectMake(30, 150, 315, 230), true);
  v->deviceGuid = "AB100001";
  backdrop->addSubview(v);
  v->setViewWithNickName("Front door", "AB100001");
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_name_dialog"));
  v->removeFromSuperview();
  // Stored before the panel is made, so that the format is there for it from the start.
  cache("AB100001", settingstest::parse(R"({"nTimeFormat":"2"})"));
  backdrop->addSubview(HVTimeFormatView::initWithFrame(CGRectMake(30, 150, 315, 300), camera("AB100001", "0")));
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsystem_format_panel"));
  backdrop->removeFromSuperview();
}

}  // namespace
