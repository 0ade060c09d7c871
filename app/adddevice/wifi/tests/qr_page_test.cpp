// The Wi-Fi QR code: the text devices read (compact layout, escapes, scrambled password) and the drawn code,
// read back by a QR detector from the page as shown.
#include <gtest/gtest.h>

#include "app/adddevice/wifi/HVADDDeviceCreateQRCodeViewController.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/base/crypto.h"
#include "platform/media/qr_code.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using wifitest::WifiTest;
using Page = HVADDDeviceCreateQRCodeViewController;

// Checks the text builders first and the page that draws their result second. The text tests call
// the static functions directly and undo the escapes and the scrambling by hand. The page test
// renders the window, lets a detector read the picture and compares the reading with what the same
// builder returns. All three use this 64-character key: the text tests pass it as an argument
// where they need one, while the page test installs it in the shared signal keys, which outlive a
// test, and ends by setting default keys.
const std::string kKey = "TestQrKey0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS";

TEST(WifiQrText, CompactLayoutAndEscapes) {
  ASSERT_EQ(kKey.size(), 64u);
  EXPECT_EQ(Page::wifiQRText("HomeNet", "", kKey), "{  \"s\" : \"HomeNet\",  \"p\" : \"\"}");
  EXPECT_EQ(Page::convertToJsonData("a/b\"c\\d", "x/y"), "{  \"s\" : \"a\\/b\\\"c\\\\d\",  \"p\" : \"x\\/y\"}");
  EXPECT_EQ(Page::convertToJsonData("café", ""), "{  \"s\" : \"café\",  \"p\" : \"\"}");
}

TEST(WifiQrText, ScrambledPasswordUnscramblesWithTheKey) {
  // A byte equal to its key byte stays; the others are XORed with it.
  std::string pwd = "secret12";
  // The text becomes "sesret12"; XOR of this byte with its equal key byte would give 0.
  pwd[2] = kKey[2];
  const std::string text = Page::wifiQRText("HomeNet", pwd, kKey);
  const std::string head = "{  \"s\" : \"HomeNet\",  \"p\" : \"";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The 2 taken off are the closing quote and brace.
  std::string b64 = text.substr(head.size(), text.size() - head.size() - 2);
  for (size_t at; (at = b64.find("\\/")) != std::string::npos;) b64.replace(at, 2, "/");
  std::vector<uint8_t> s;
  ASSERT_TRUE(tv::base64Decode(b64, s));
  ASSERT_EQ(s.size(), pwd.size());
  EXPECT_EQ(s[2], uint8_t(kKey[2]));
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t k = uint8_t(kKey[i]);
    // A sent byte equals k only if the plain byte was k or 0, so a password without zero bytes
    // decodes uniquely: 's' 0x73 with 'T' 0x54 travels as 0x27 and returns as 0x73.
    EXPECT_EQ(s[i] == k ? s[i] : uint8_t(s[i] ^ k), uint8_t(pwd[i])) << i;
  }
  // 64 bytes give 88 characters of Base64.
  const std::string longText = Page::wifiQRText("N", std::string(64, 'z'), kKey);
  std::string p64 = longText.substr(longText.find("\"p\" : \"") + 7);
  p64 = p64.substr(0, p64.size() - 2);
  size_t slashes = 0;
  for (size_t at = 0; (at = p64.find("\\/", at)) != std::string::npos; at += 2) ++slashes;
  // Each escaped slash adds one backslash that is not part of the Base64.
  EXPECT_EQ(p64.size() - slashes, 88u);
}

TEST_F(WifiTest, QrPageShowsACodeTheDetectorReadsBack) {
  wifisig::SignalKeys keys;
  keys.qrScrambleKey = kKey;
  wifisig::setSignalKeys(keys);
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 6;
  p["deviceGuid"] = "A123";
  p["strSSID"] = "HomeNet";
  p["strPassword"] = "secret12";
  auto page = Page::make(p);
  show(page);
  page->alert->hide();
  runForMs(500);
  const auto shown = tv::renderView(window());
  const auto codes = tv::media::detectQRCodes(shown);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].messageString, Page::wifiQRText("HomeNet", "secret12", kKey));
  EXPECT_TRUE(tk::matchesGolden(shown, "wifi_qr_code_page"));
  // Answering the instructions starts the tones once, 300 times over.
  page->sendSound();
  page->sendSound();
  EXPECT_EQ(sdk->count("sound HomeNet;secret12; x300"), 1);
  page->btnClick();
  runUntilIdle();
  EXPECT_EQ(sdk->count("stopSound"), 1);
  EXPECT_EQ(top(), "HVAddDeviceConnectWiFiViewController");
  wifisig::setSignalKeys(wifisig::SignalKeys());
}

}  // namespace
