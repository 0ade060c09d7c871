// The Wi-Fi entry page's hotspot exchange: the style and port from the hotspot's name, the list requests and
// replies per style, and the fallbacks when the device does not answer.
#include <gtest/gtest.h>

#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"

namespace {

using wifitest::WifiTest;
using Page = HVAddDeviceNetSettingViewController;

class Hotspot : public WifiTest {
 protected:
  std::shared_ptr<Page> open(const std::string& phoneWifi) {
    tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
    net.wifiSSID = phoneWifi;
    tv::NetworkInfo::pin(net);
    Json::Value p(Json::objectValue);
    p["addDeviceType"] = 0;
    p["deviceGuid"] = "A123";
    page = Page::make(p);
    show(page);
    runUntilIdle();
    return page;
  }
  std::shared_ptr<Page> page;
};

TEST_F(Hotspot, TheHotspotNameChoosesStyleAndPort) {
  struct Case {
    const char* name;
    int style;
    const char* connect;
  } cases[] = {
      {"IPC-T-A123", 3, "connect 2 10.10.0.1:18320 A123 ap1 sub2"},
      {"IPC-C-A123", 0, "connect 1 10.10.0.1:9101 A123 ap0 sub1"},
      {"IPC-V-A123", 1, "connect 3 10.10.0.1: A123 ap1 sub1"},
      {"", 1, "connect 3 10.10.0.1: A123 ap1 sub1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Page::constlyFromHotspotName(c.name), c.style) << c.name;
    const long before = sdk->count(c.connect);
    open(c.name);
    EXPECT_EQ(page->deviceConstly, c.style);
    ASSERT_TRUE(runUntil([&] { return sdk->count(c.connect) == before + 1; }, 2000)) << c.name;
    nav->setViewControllers({}, false);
  }
}

TEST_F(Hotspot, TheHotspotAddressIsASetting) {
  const wifisig::SignalKeys before = wifisig::signalKeys();
  wifisig::SignalKeys moved = before;
  moved.hotspotHost = "127.0.0.9";
  moved.hotspotPort = 4000;
  wifisig::setSignalKeys(moved);
  open("IPC-C-A123");
  const bool classic = runUntil([&] { return sdk->count("connect 1 127.0.0.9:4000 A123 ap0 sub1") == 1; }, 2000);
  nav->setViewControllers({}, false);
  open("IPC-T-A123");  // the relay service keeps its own port
  const bool relay = runUntil([&] { return sdk->count("connect 2 127.0.0.9:18320 A123 ap1 sub2") == 1; }, 2000);
  wifisig::setSignalKeys(before);
  EXPECT_TRUE(classic);
  EXPECT_TRUE(relay);
}

TEST_F(Hotspot, AConnectLibraryDeviceListsItsNetworks) {
  open("IPC-V-A123");
  page->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_EQ(sdk->count("turnList 1 1"), 1);
  Json::Value list(Json::arrayValue);
  for (const char* n : {"HomeNet", "Neighbour"}) {
    Json::Value e(Json::objectValue);
    e["ssid"] = n;
    list.append(e);
  }
  page->QLKGetWiFiList(list);
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet", "Neighbour"}));
  EXPECT_EQ(page->wifiListView->WiFiListArr.size(), 2u);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  // A second answer (the device asked again) lists each network once.
  page->QLKGetWiFiList(list);
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet", "Neighbour"}));
  EXPECT_EQ(page->wifiListView->WiFiListArr.size(), 2u);
  EXPECT_FALSE(page->connect);
  page->didSelectItem("HomeNet");
  EXPECT_EQ(page->WiFiNameTF->text(), "HomeNet");
}

TEST_F(Hotspot, AClassicDeviceAsksByTextChat) {
  open("IPC-C-A123");
  page->ConnectMessageCallBackMath("", 1, 1);
  page->RequestTextChatCallback(1, 1, false);
  runUntilIdle();
  EXPECT_EQ(sdk->count("command 1 80"), 1);
  page->RequestTextChatStatusCallBack(1, 82);
  ASSERT_TRUE(runUntil([&] { return sdk->count("searchAP 1") == 1; }, 2000));
  Json::Value list(Json::arrayValue);
  Json::Value e(Json::objectValue);
  e["wifiUserName"] = "HomeNet";
  list.append(e);
  page->nbrNetWorkHelpTextChatCallBack(1, 1003, list);
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet"}));
}

// A device that connects but never sends a frame or a reply: the wait ends after 10 s with the fallback to
// the Wi-Fi the reset page saved, instead of a busy indicator that never goes.
TEST_F(Hotspot, AConnectedDeviceThatSaysNothingFallsBackAfterTenSeconds) {
  NSUserDefaults::standardUserDefaults().setObject("HomeNet", "OldR5WiFi");
  for (const char* name : {"IPC-C-A123", "IPC-T-A123"}) {
    open(name);
    page->ConnectMessageCallBackMath("", 1, 1);
    runUntilIdle();
    runForMs(9500);
    EXPECT_TRUE(page->connect) << name;
    runForMs(1000);
    EXPECT_FALSE(page->connect) << name;
    EXPECT_EQ(page->WiFiNameTF->text(), "HomeNet");
    nav->setViewControllers({}, false);
  }
}

TEST_F(Hotspot, ARelayErrorFallsBackAfterTenSecondsAndOldNamesAreNotOffered) {
  NSUserDefaults::standardUserDefaults().setObject("IPC-T-A123", "OldR5WiFi");
  open("IPC-T-A123");
  page->sendStreamInfoChannel(1);
  runUntilIdle();
  EXPECT_EQ(sdk->count("outFrame 1 1"), 1);
  EXPECT_EQ(sdk->count("vtlList 1 admin []"), 1);
  Json::Value reply(Json::objectValue);
  reply["method"] = "ifconfig_wifi_list_ap";
  reply["error"]["errorcode"] = 3;
  page->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  runForMs(9000);
  EXPECT_FALSE(page->oldApProcess);
  runForMs(1500);
  EXPECT_TRUE(page->oldApProcess);  // the saved name was a hotspot's: the phone's own Wi-Fi is used
}

// An error code past 32 bits is no "0": the list it came with is not offered and the page waits as on an error.
TEST_F(Hotspot, ARelayListWithAnErrorCodePast32BitsIsRefused) {
  open("IPC-T-A123");
  Json::Value reply(Json::objectValue);
  reply["method"] = "ifconfig_wifi_list_ap";
  reply["error"]["errorcode"] = Json::UInt64(4294967296ull);
  reply["result"]["apList"][0]["name"] = "HomeNet";
  page->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  EXPECT_TRUE(page->WiFiListArr.empty());
}

TEST_F(Hotspot, NoAnswerOffTheHotspotLeavesAClassicPage) {
  open("IPC-C-A123");
  tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
  net.wifiSSID = "HomeNet";
  tv::NetworkInfo::pin(net);
  runForMs(29000);
  EXPECT_EQ(top(), "HVAddDeviceNetSettingViewController");
  runForMs(1500);
  EXPECT_EQ(top(), "DEMOHomeViewController");
}

}  // namespace
