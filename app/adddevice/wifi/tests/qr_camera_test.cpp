// The world's QR camera reads the Wi-Fi QR page as the phone shows it, and takes only the Wi-Fi QR text laid out
// and scrambled as its firmware expects.
#include <gtest/gtest.h>

#include "app/adddevice/wifi/HVADDDeviceCreateQRCodeViewController.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/world/world_qrcamera.h"

namespace {

using wifitest::WifiTest;
using Page = HVADDDeviceCreateQRCodeViewController;

std::string worldKey() { return tk::world::WifiSide::signalSettings()["qrScrambleKey"].asString(); }

class QrCamera : public WifiTest {
 protected:
  // The page of method 6 for `ssid` and `password`, as the camera sees the screen.
  void showPage(const std::string& ssid, const std::string& password) {
    wifisig::SignalKeys keys;
    keys.qrScrambleKey = worldKey();
    wifisig::setSignalKeys(keys);
    Json::Value p(Json::objectValue);
    p["addDeviceType"] = 6;
    p["deviceGuid"] = tk::world::kQrCamera.number;
    p["strSSID"] = ssid;
    p["strPassword"] = password;
    page = Page::make(p);
    show(page);
    page->alert->hide();
    runForMs(500);
    ASSERT_TRUE(tk::world::greyPicture(tv::renderView(window(), 1), grey, width, height));
    wifisig::setSignalKeys(wifisig::SignalKeys());
  }
  std::shared_ptr<Page> page;
  std::vector<uint8_t> grey;
  int width = 0, height = 0;
};

TEST_F(QrCamera, JoinsTheHomeWifiReadFromThePagesCode) {
  struct Case {
    const char* ssid;
    const char* password;
    bool joins;
  } cases[] = {
      {"HomeNet", "secret12", true},
      {"HomeNet", "secret13", false},  // read, but the wrong password
      {"Neighbour", "secret12", false},
  };
  for (const auto& c : cases) {
    showPage(c.ssid, c.password);
    tk::world::QrCamera camera("HomeNet", "secret12", worldKey());
    camera.look(grey, width, height);
    EXPECT_EQ(camera.seen(), Page::wifiQRText(c.ssid, c.password, worldKey())) << c.ssid << " " << c.password;
    EXPECT_EQ(camera.holdsWifi(), c.joins) << c.ssid << " " << c.password;
    nav->setViewControllers({}, false);
  }
}

TEST_F(QrCamera, ReadsEscapesAndKeyBytesAsThePageWritesThem) {
  const std::string key = worldKey();
  std::string password = "a/b\"c";
  password += key[5];  // a byte equal to its key byte is left as it is
  password += "\xc3\xa9";
  for (const std::string& ssid : {std::string("Home/Net \"2\""), std::string("caf\xc3\xa9\\")}) {
    const auto wifi = tk::world::readWifiQr(Page::wifiQRText(ssid, password, key), key);
    ASSERT_TRUE(wifi) << ssid;
    EXPECT_EQ(wifi->ssid, ssid);
    EXPECT_EQ(wifi->password, password);
  }
  const auto longest = tk::world::readWifiQr(Page::wifiQRText("N", std::string(64, 'z'), key), key);
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->password, std::string(64, 'z'));
}

TEST(QrCameraText, RefusesTextsThatAreNotTheWifiCode) {
  const std::string key = worldKey();
  const std::string good = Page::wifiQRText("HomeNet", "secret12", key);
  ASSERT_TRUE(tk::world::readWifiQr(good, key));
  const std::string b65(88 + 4, 'A');  // 66 bytes: past the 64 a password may have
  const char* hostile[] = {
      "",
      "HomeNet;secret12;",
      R"({"s":"HomeNet","p":""})",                 // another layout
      "{  \"s\" : \"HomeNet\",\n  \"p\" : \"\"}",  // a line feed left in
      R"({  "s" : "HomeNet",  "p" : "@@@@"})",     // not Base64
      R"({  "s" : "HomeNet",  "p" : "QQ="})",      // not a multiple of four
      R"({  "s" : "HomeNet",  "p" : "Q=QQ"})",     // padding inside
      R"({  "s" : "HomeNet",  "p" : 7})",
      R"({  "s" : "HomeNet"})",
      R"({  "s" : "HomeNet",  "p" : "",  "x" : ""})",
      R"([  "s" , "HomeNet"])",
  };
  for (const char* text : hostile) EXPECT_FALSE(tk::world::readWifiQr(text, key)) << text;
  EXPECT_FALSE(tk::world::readWifiQr("{  \"s\" : \"HomeNet\",  \"p\" : \"" + b65 + "\"}", key));
  EXPECT_FALSE(tk::world::readWifiQr(good, "short key"));
  EXPECT_TRUE(tk::world::qrTextsIn({}, 0, 0).empty());
  EXPECT_TRUE(tk::world::qrTextsIn(std::vector<uint8_t>(10, 255), 4, 4).empty());  // the size does not match
}

}  // namespace
