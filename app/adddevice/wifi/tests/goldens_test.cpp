// Golden pictures of the provisioning pages at the default screen profile in English.
#include <gtest/gtest.h>

#include "app/adddevice/wifi/HVAddDeviceConnectWiFiViewController.h"
#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveAgainViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSwitchAPWiFiViewController.h"
#include "app/adddevice/wifi/SoundWaveGuidedPages.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using wifitest::WifiTest;

Json::Value params() {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 2;
  p["deviceType"] = 100;
  p["deviceConstly"] = 0;
  p["deviceGuid"] = "A123";
  p["strSSID"] = "HomeNet";
  p["strPassword"] = "secret12";
  return p;
}

TEST_F(WifiTest, EntryPageGolden) {
  auto page = HVAddDeviceNetSettingViewController::make(params());
  show(page);
  page->WiFiTF->setText("secret12");
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_entry_page"));
}

// The tips' stressed words are a fixed number of characters: the texts are written so they end on a word.
TEST_F(WifiTest, TheSoundPagesStressWholeWords) {
  auto page = HVAddDeviceSendSoundWaveViewController::make(params());
  show(page);
  runForMs(500);
  EXPECT_EQ(wifitest::redPart(*page->tipLabel), "Turn volume up to max, keep the phone near");
}

// In Chinese the two send pages stress different characters of one text (its first six, and six from the third):
// each ends on the whole "max volume", not before it.
TEST_F(WifiTest, InChineseBothSendPagesStressTheWholeMaximum) {
  struct Case {
    const char* language;
    int voiceType;  // 2: a door viewer's texts
    const char* guided;
    const char* send;
  } cases[] = {{"zh-Hans", 0, "手机调到最大", "调到最大音量"},
               {"zh-Hans", 2, "手机调到最大", "调到最大音量"},
               {"zh-Hant", 0, "手機調到最大", "調到最大音量"},
               {"zh-Hant", 2, "手機調到最大", "調到最大音量"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " kind " + std::to_string(c.voiceType));
    foundation().usePhoneLanguage(c.language);
    Json::Value p = params();
    p["voiceTypeinput"] = c.voiceType;
    if (c.voiceType == 2) p["deviceGuid"] = "C30000002";  // a door viewer's number: its texts on the other page
    auto guided = HVSendSoundWaveViewController::make(p);
    show(guided);
    runForMs(300);
    EXPECT_EQ(wifitest::redPart(*guided->tipLabel1), c.guided);
    auto send = HVAddDeviceSendSoundWaveViewController::make(p);
    show(send);
    runForMs(300);
    EXPECT_EQ(wifitest::redPart(*send->tipLabel), c.send);
  }
}

TEST_F(WifiTest, SoundWavePageGolden) {
  auto page = HVAddDeviceSendSoundWaveViewController::make(params());
  show(page);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_sound_wave_page"));
}

TEST_F(WifiTest, RunPageGolden) {
  web.route("GET", "/deviceManage/deviceOnlineList.do", tk::webOk("[]"));
  auto page = HVAddDeviceConnectWiFiViewController::make(params());
  show(page);
  runForMs(12100);  // ten ticks and the link of the fourth search pass
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_run_page"));
}

TEST_F(WifiTest, HotspotSwitchStepGolden) {
  Json::Value p = params();
  p["addDeviceType"] = 0;
  auto page = HVAddDeviceSwitchAPWiFiViewController::make(p);
  show(page);
  runForMs(1200);  // the first check: the phone is on its home Wi-Fi, so the page waits
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_hotspot_switch_step"));
}

TEST_F(WifiTest, SoundWaveRetryPageGoldenAndWays) {
  auto entry = HVAddDeviceNetSettingViewController::make(params());
  show(entry);
  auto page = HVAddDeviceSendSoundWaveAgainViewController::make(params());
  nav->pushViewController(page, false);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_sound_wave_retry_page"));
  page->whyNotSend();
  runUntilIdle();
  EXPECT_EQ(top(), "HVAddDeviceConnectFailedInfoViewController");
  nav->popViewControllerAnimated(false);
  page->againLink();
  runForMs(1000);
  EXPECT_EQ(top(), "HVAddDeviceNetSettingViewController");
}

}  // namespace
