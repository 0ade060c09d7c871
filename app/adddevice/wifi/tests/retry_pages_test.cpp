// The pages a run hands over to: back to the home Wi-Fi after a hotspot run, and the connect-again page.
#include <gtest/gtest.h>

#include "app/adddevice/code/HVAddDeviceSettingViewController.h"
#include "app/adddevice/wifi/HVAddDeviceCheckWiFiViewController.h"
#include "app/adddevice/wifi/HVAddDeviceConnectAgainViewController.h"
#include "app/adddevice/wifi/HVAddDeviceConnectWiFiViewController.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using wifitest::WifiTest;

// Runs whole page flows on the fixture's navigation stack and checks which page ends up on top.
// The phone's Wi-Fi is a pinned network snapshot: this helper copies the current one, changes the
// name and pins it again, so the other network values stay. A page notices the new name when its
// own watch or loadWiFi looks, which is why name changes are followed by running time or by a
// direct call. The waits are chosen around the pages' timers.
void phoneOn(const std::string& ssid) {
  tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
  net.wifiSSID = ssid;
  tv::NetworkInfo::pin(net);
}

TEST_F(WifiTest, AHotspotRunWaitsForTheHomeWifiThenSearchesAgain) {
  // Builds the check page for real so that the run can open it and the test can press its buttons;
  // other names get nullptr.
  ui->factory = [](const std::string& name, const Json::Value& p) -> std::shared_ptr<UIViewController> {
    if (name == "HVAddDeviceCheckWiFiViewController") return HVAddDeviceCheckWiFiViewController::make(p);
    return nullptr;
  };
  phoneOn("IPC-C-N1");
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 0;
  p["deviceConstly"] = 1;
  p["deviceGuid"] = "N1";
  p["strSSID"] = "HomeNet";
  p["strPassword"] = "secret12";
  p["wifi"] = "IPC-C-N1";
  auto run = HVAddDeviceConnectWiFiViewController::make(p);
  show(run);
  run->QLKAPSendWifiStatus(1);
  runForMs(5500);  // the search and the 1 s Wi-Fi watch start
  // This name is neither the hotspot given in "wifi" nor the home network, and 1100 ms covers one
  // tick of the 1 s watch.
  phoneOn("IPC-C-OTHER");
  runForMs(1100);
  ASSERT_EQ(top(), "HVAddDeviceCheckWiFiViewController");
  auto check = std::dynamic_pointer_cast<HVAddDeviceCheckWiFiViewController>(nav->topViewController());
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->switchBtn->isEnabled());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_check_wifi_page"));
  check->BackClick();  // back does nothing here
  EXPECT_EQ(top(), "HVAddDeviceCheckWiFiViewController");
  phoneOn("HomeNet");
  check->loadWiFi();
  runUntilIdle();
  EXPECT_EQ(top(), "HVAddDeviceConnectWiFiViewController");
  EXPECT_EQ(run->second, 1);  // the progress starts again
  // The first search has already logged calls, so the new search shows as growth over this count.
  const long before = sdk->count("lanAll 1");
  runForMs(5500);
  EXPECT_GT(sdk->count("lanAll 1"), before);
  EXPECT_EQ(HVAddDeviceCheckWiFiViewController::pictureText("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOPQ");
  // 17 characters are shown whole; with 18 the first 15 stay and three dots follow.
  EXPECT_EQ(HVAddDeviceCheckWiFiViewController::pictureText("ABCDEFGHIJKLMNOPQR"), "ABCDEFGHIJKLMNO...");
}

TEST_F(WifiTest, AHotspotThatRefusesTheWifiLeadsBackToTheResetPageWhichThenLeavesTheFlow) {
  // The reset page has to lie below the run on the stack, because the run goes back to it instead
  // of opening a new one.
  auto reset = std::make_shared<HVAddDeviceSettingViewController>();
  show(reset);
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 0;
  p["deviceConstly"] = 1;
  p["deviceGuid"] = "N1";
  p["wifi"] = "IPC-V-N1";
  auto run = HVAddDeviceConnectWiFiViewController::make(p);
  nav->pushViewController(run, false);
  runUntilIdle();
  run->QLKAPSendWifiStatus(15);
  // Together with the next wait this places the return between 2.9 and 3.9 s after the status.
  runForMs(2900);
  EXPECT_EQ(top(), "HVAddDeviceConnectWiFiViewController");
  EXPECT_FALSE(reset->backToRoot);
  runForMs(1000);
  EXPECT_EQ(top(), "HVAddDeviceSettingViewController");
  EXPECT_TRUE(reset->backToRoot);
}

TEST_F(WifiTest, ConnectAgainLeadsBackByMethod) {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 4;
  p["deviceGuid"] = "N1";
  p["deviceConstly"] = 3;
  auto page = HVAddDeviceConnectAgainViewController::make(p);
  show(page);
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_connect_again_page"));
  page->againLink();
  runUntilIdle();
  ASSERT_EQ(ui->opened.size(), 1u);
  EXPECT_EQ(ui->opened[0].name, "HVAddDeviceSettingViewController");
  // Method 4 comes in and method 2 goes out to the reset page.
  EXPECT_EQ(ui->opened[0].params["addDeviceType"], 2);
  EXPECT_TRUE(ui->opened[0].params["reConfig"].asBool());
  EXPECT_TRUE(ui->opened[0].params["backToRoot"].asBool());
  nav->setViewControllers({}, false);
  p["addDeviceType"] = 8;
  page = HVAddDeviceConnectAgainViewController::make(p);
  show(page);
  page->againLink();  // no entry page below: nothing
  runUntilIdle();
  EXPECT_EQ(top(), "HVAddDeviceConnectAgainViewController");
  page->BackClick();
  runForMs(1000);
  EXPECT_EQ(top(), "DEMOHomeViewController");
}

}  // namespace
