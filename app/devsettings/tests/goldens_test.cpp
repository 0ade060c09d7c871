// Golden pictures of the settings pages at the default screen profile in English: the hub, the storage page
// of a classic camera with its card read, its no-card notice, the storage page of a relay camera extracting
// frames, the system and picture pages, the connect-library twins of each, and the MTU dialog.
#include <gtest/gtest.h>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVIPCTurnMemeryManagementViewController.h"
#include "app/devsettings/HVIPCTurnOtherViewController.h"
#include "app/devsettings/HVIPCTurnSettingViewController.h"
#include "app/devsettings/HVIPCTurnSystemControlViewController.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/HVOtherViewController.h"
#include "app/devsettings/HVSetMTUView.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/HVSystemControlViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "testkit/uikit/golden.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using settingstest::SettingsTest;

// Shared base for the golden tests: each one builds a page or view, puts it in the window, feeds
// it data where needed and ends by comparing shot() with a named golden.
class SettingsGoldens : public SettingsTest {
 protected:
  // Order matters: the HUD is dismissed first, then the loop runs for 5000 ms so that its removal
  // and other short-lived overlays finish before rendering. It renders the whole window, not one
  // page, so a notice or dialog lying over the page is in the picture too.
  std::shared_ptr<UIImage> shot() {
    ProgressHUD::dismiss();
    runForMs(5000);  // toasts and indicators gone
    return tv::renderView(window());
  }
};

// The hub with the phone in each Chinese table.
class SettingsGoldensInChinese : public SettingsGoldens, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsGoldensInChinese, Hub) {
  // Set before the hub is built, so text it looks up while being constructed or loaded already
  // comes from the chosen table.
  foundation().usePhoneLanguage(GetParam());
  auto hub = std::make_shared<HVSettingViewController>();
  hub->deviceModel = camera("AB100001", "0");
  hub->selectLocalChannel = 1;
  push(hub);
  EXPECT_TRUE(tk::matchesGolden(shot(), std::string("devsettings_hub_") + GetParam()));
}

// Each value serves as both the phone language and the golden's suffix, so "zh-Hans" compares with
// devsettings_hub_zh-Hans. A value added here needs a golden of its own.
INSTANTIATE_TEST_SUITE_P(Tables, SettingsGoldensInChinese, ::testing::Values("zh-Hans", "zh-Hant"));

TEST_F(SettingsGoldens, Hub) {
  auto hub = std::make_shared<HVSettingViewController>();
  hub->deviceModel = camera("AB100001", "0");
  hub->type = 0;
  hub->selectLocalChannel = 1;
  push(hub);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_hub"));
}

TEST_F(SettingsGoldens, ClassicStorage) {
  // Stored under the same id the camera is given below, and before the push, so the values are in
  // place when the page loads.
  devsettings::storeParams("AB100001", parse(R"({"bRecEnable":"0","bRecAlarmEnable":"1"})"));
  auto page = std::make_shared<HVMemeryManagementViewController>();
  page->deviceModel = camera("AB100001", "0");
  push(page);
  // The receiver is reached through lock() with no null check, so it must be registered and alive
  // by now; keep this after the push. The reply describes a card a quarter full, 8000 of 32000,
  // with the figures sent as strings.
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(
      1, 1025, parse(R"({"nTotalSize":"32000","nUsedSize":"8000","nStatus":"3","nStorage":"1"})"));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_storage"));
}

TEST_F(SettingsGoldens, RelayStorageExtractingFrames) {
  auto page = std::make_shared<HVMemeryManagementViewController>();
  page->deviceModel = camera("13435GARAGEW", "3");
  push(page);
  auto r = sdk->relay.lock();
  // Here the disk figures are numbers inside an array with one entry, unlike the flat string
  // fields of the classic reply.
  r->VTLSetDevcieCallBack(
      relayReply("storage_get_info", parse(R"({"disk":[{"status":"idle","sizeMB":64000,"usedMB":1000}]})")), 1);
  // Of the four recording flags only extract_record is true, so frame extraction, at 60 seconds,
  // is the only mode the picture can show as on.
  r->VTLSetDevcieCallBack(relayReply("record_get", parse(R"({"record_params":[{"disconnect_record":false,
    "normal_record":false,"alarm_record":false,"extract_record":true,"extract_sec":60}]})")),
                          1);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_relay_storage"));
}

TEST_F(SettingsGoldens, System) {
  auto page = std::make_shared<HVSystemControlViewController>();
  page->deviceModel = camera("AB100001", "0");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_system"));
}

TEST_F(SettingsGoldens, ClassicPictureAndLight) {
  // The support flags come only from this store; the two replies below carry just the current
  // settings. Both sources give effect_flag as "4" and bLDCEnable as "0", so they don't contradict
  // each other.
  devsettings::storeParams("AB100001",
                           parse(R"({"effect_flag":"4","bSupportRedWhiteCtrl":"1","bRedWhiteCtrlEnabled":"1",
    "bSupportLDC":"1","LedControl":"1","bLDCEnable":"0"})"));
  auto page = std::make_shared<HVOtherViewController>();
  page->deviceModel = camera("AB100001", "0");
  push(page);
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1058, parse(R"({"effect_flag":"4","daynightMode":"0"})"));
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1062, parse(R"({"bLDCEnable":"0"})"));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_picture"));
}

// A classic camera that answers the card question with nothing has no card: the notice over the page.
TEST_F(SettingsGoldens, ClassicNoCardNotice) {
  auto page = std::make_shared<HVMemeryManagementViewController>();
  page->deviceModel = camera("AB100001", "0");
  push(page);
  // An empty object rather than a default Json::Value, which would be null: the reply arrives but
  // has no fields.
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1048, Json::Value(Json::objectValue));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_no_card"));
}

TEST_F(SettingsGoldens, ConnectLibraryHub) {
  auto hub = std::make_shared<HVIPCTurnSettingViewController>();
  hub->deviceModel = camera("PH100004", "1");
  hub->type = 0;
  hub->selectLocalChannel = 1;
  push(hub);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_turn_hub"));
}

TEST_F(SettingsGoldens, ConnectLibraryStorage) {
  // No reply is fed in this test, so the card figures come from the store alone. They are JSON
  // numbers here, not strings.
  devsettings::storeParams(
      "PH100004", parse(R"({"nStatus":3,"nTotalSize":32000,"nUsedSize":8000,"nRecordType":3,"chFrameSec":4})"));
  auto page = std::make_shared<HVIPCTurnMemeryManagementViewController>();
  page->deviceModel = camera("PH100004", "1");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_turn_storage"));
}

TEST_F(SettingsGoldens, ConnectLibrarySystem) {
  auto page = std::make_shared<HVIPCTurnSystemControlViewController>();
  page->deviceModel = camera("PH100004", "1");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_turn_system"));
}

TEST_F(SettingsGoldens, ConnectLibraryPicture) {
  // The value types are mixed on purpose of the keys: nEffectFlag, LedControl and daynightMode are
  // numbers, while the two red-white flags are strings.
  devsettings::storeParams("PH100004", parse(R"({"nEffectFlag":4,"LedControl":1,"daynightMode":0,
    "bSupportRedWhiteCtrl":"1","bRedWhiteCtrlEnabled":"1"})"));
  auto page = std::make_shared<HVIPCTurnOtherViewController>();
  page->deviceModel = camera("PH100004", "1");
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_turn_picture"));
}

TEST_F(SettingsGoldens, MtuDialog) {
  auto container = std::make_shared<UIView>(window()->bounds());
  // Black at 0.4 alpha keeps 60% of what lies beneath, so white (255) comes out as about 153.
  container->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));  // the dimmed page it would sit on
  window()->addSubview(container);
  // The fixed frame spans x 47 to 327 and y 180 to 440; changing it moves the dialog in the
  // golden.
  container->addSubview(HVSetMTUView::initWithFrame(CGRectMake(47, 180, 280, 260), "MTU"));
  EXPECT_TRUE(tk::matchesGolden(shot(), "devsettings_mtu"));
  // The container was added straight to the window, not pushed as a page, so it is taken off by
  // hand, and the dialog goes with it. EXPECT_TRUE doesn't end the test on a mismatch, so this
  // line still runs then.
  container->removeFromSuperview();
}

}  // namespace
