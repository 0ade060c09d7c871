// The guided sound-wave road: guide, Wi-Fi entry and send page, handing the Wi-Fi on to the tones and to the
// search page.
#include <gtest/gtest.h>

#include "app/adddevice/wifi/QLKSmartRouteHelper.h"
#include "app/adddevice/wifi/SoundWaveGuidedPages.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using wifitest::WifiTest;

TEST(GuidedKinds, KindsOutsideTheRangeAreBabyMonitors) {
  EXPECT_STREQ(HVCameraSettingViewController::kindOf(0, true).picture, "icon_config_camera_new");
  EXPECT_STREQ(HVCameraSettingViewController::kindOf(4, true).picture, "cat_HOME_Icon");
  EXPECT_STREQ(HVCameraSettingViewController::kindOf(5, false).prompt, "voi_home");
  EXPECT_STREQ(HVCameraSettingViewController::kindOf(9, true).instruction, "wave_config_Baby_title");
  EXPECT_TRUE(HVInputWifiPwdViewController::isFiveGWiFi("Home5G"));
  EXPECT_FALSE(HVInputWifiPwdViewController::isFiveGWiFi("Home5g"));
  EXPECT_FALSE(HVInputWifiPwdViewController::isFiveGWiFi("5GHome"));
}

TEST_F(WifiTest, TheGuidedRoadSendsTheWifiAndOpensTheSearch) {
  ui->factory = [](const std::string& name, const Json::Value& p) -> std::shared_ptr<UIViewController> {
    if (name == "HVInputWifiPwdViewController") return HVInputWifiPwdViewController::make(p);
    if (name == "HVSendSoundWaveViewController") return HVSendSoundWaveViewController::make(p);
    return nullptr;
  };
  Json::Value p(Json::objectValue);
  p["voiceType"] = 5;
  p["deviceGuid"] = "C30000002";
  p["deviceConstly"] = 1;
  auto guide = HVCameraSettingViewController::make(p);
  show(guide);
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_guided_setup_page"));
  guide->nextClick();
  runForMs(600);
  auto entry = std::dynamic_pointer_cast<HVInputWifiPwdViewController>(nav->topViewController());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->wifiNameTextField->text(), "HomeNet");
  EXPECT_TRUE(entry->fiveGLabel->isHidden());
  // The fields keep the page's margin: their icons start where the warning and the button start, their texts
  // after the icons.
  const double margin = entry->fiveGLabel->frame().origin.x;
  for (const auto& field : {entry->wifiNameTextField, entry->wifiPwdTextField}) {
    ASSERT_TRUE(field->leftView());
    ASSERT_EQ(field->leftView()->subviews().size(), 1u);
    EXPECT_NEAR(field->leftView()->subviews()[0]->frame().origin.x, margin, 0.5);
    EXPECT_GT(field->textRectForBounds(field->bounds()).origin.x, margin + 20);
  }
  entry->wifiPwdTextField->setText("secret12");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_guided_entry_page"));
  entry->nextClick();
  runForMs(600);
  auto send = std::dynamic_pointer_cast<HVSendSoundWaveViewController>(nav->topViewController());
  ASSERT_TRUE(send);
  EXPECT_FALSE(send->nextBtn->isEnabled());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_guided_send_page"));
  // The stressed words are the first characters of the tip: the text ends a word there.
  EXPECT_EQ(wifitest::redPart(*send->tipLabel1), "Turn volume up to max");
  send->sendClick();
  ASSERT_TRUE(runUntil([&] { return send->nextBtn->isEnabled(); }));
  EXPECT_EQ(sdk->count("sound HomeNet;secret12; x3"), 1);
  EXPECT_TRUE(QLKSmartRouteHelper::shareSmartRouteHelp().hasContext());
  send->nextClick();
  runUntilIdle();
  EXPECT_FALSE(QLKSmartRouteHelper::shareSmartRouteHelp().hasContext());
  ASSERT_TRUE(ui->wasOpened("HVSerchDeviceViewController"));
  EXPECT_EQ(ui->opened.back().params["voiceTypeinput"], 5);
  EXPECT_EQ(ui->opened.back().params["deviceGuid"], "C30000002");
}

}  // namespace
