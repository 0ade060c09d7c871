// The provisioning secrets come from the servers settings file: good values are taken, a malformed section is
// refused as a whole and leaves the keys and the sound-wave constants as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "NPlayer/src/sound_wave.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "testkit/core/temp_dir.h"

namespace {

// Writes a settings text to a temporary file, applies it and reads back the two stores it feeds:
// the signal keys and the sound-wave constants. Both are shared by the whole process, so the
// fixture copies them before a test body runs and its destructor puts them back, even after a
// failed assertion. The copies also serve as the expected values wherever a test says that nothing
// may change.
class SignalSettings : public ::testing::Test {
 protected:
  ~SignalSettings() override {
    wifisig::setSignalKeys(keys_);
    sound_config_set_key(sound_);
  }
  // The temporary stream is destroyed at the end of its statement, so the text is flushed and the
  // file closed before the path is returned. A later call replaces the earlier text.
  std::string write(const std::string& text) {
    const std::string path = dir_.file("servers.json");
    std::ofstream(path) << text;
    return path;
  }
  tk::TempDir dir_;
  const wifisig::SignalKeys keys_ = wifisig::signalKeys();
  const SoundConfigKey sound_ = sound_config_key();
};

TEST_F(SignalSettings, GoodValuesAreTaken) {
  std::string error;
  ASSERT_TRUE(wifisig::applySettingsFile(write(R"({"wifiSignals": {
      "soundExponent": 769, "soundModulus": 16777259, "smartConnectionKey": "TestSmartKey0001",
      "addressSenderKey": "009e604a6e419cd6a010ed980eea3d8a", "hotspotUser": "u1", "hotspotPassword": "p1",
      "hotspotHost": "127.0.0.9", "hotspotPort": 4000}})"),
                                         error))
      << error;
  const auto keys = wifisig::signalKeys();
  EXPECT_EQ(keys.smartConnectionKey, "TestSmartKey0001");
  // 32 hex digits become 16 bytes, the last pair "0f" being byte 15.
  ASSERT_EQ(keys.addressSenderKey.size(), 16u);
  EXPECT_EQ(keys.addressSenderKey[15], 0x0f);
  EXPECT_EQ(keys.hotspotUser, "u1");
  EXPECT_EQ(keys.hotspotPassword, "p1");
  EXPECT_EQ(keys.hotspotHost, "127.0.0.9");
  EXPECT_EQ(keys.hotspotPort, 4000);
  EXPECT_EQ(keys.qrScrambleKey, keys_.qrScrambleKey);  // absent: unchanged
  EXPECT_EQ(sound_config_key().exponent, 769u);
  EXPECT_EQ(sound_config_key().modulus, 16777259u);
}

TEST_F(SignalSettings, MalformedSectionsChangeNothing) {
  // The rows with "changed" pair a good user name with one bad value: code that stored values
  // while still checking the rest would leave that name behind. "0001" is proper hex but gives 2
  // bytes, not 16, and 65536 is one past the largest port.
  const char* cases[] = {
      R"({"wifiSignals": 3})",
      R"({"wifiSignals": {"hotspotUser": 7}})",
      R"({"wifiSignals": {"smartConnectionKey": "short"}})",
      R"({"wifiSignals": {"addressSenderKey": "0g"}})",
      R"({"wifiSignals": {"addressSenderKey": "0001"}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "soundExponent": 5}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "soundModulus": "big"}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "hotspotHost": "10.10.0"}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "hotspotHost": "10.10.0.1;reboot"}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "hotspotHost": 168430081}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "hotspotPort": 0}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "hotspotPort": 65536}})",
      R"({"wifiSignals": {"hotspotUser": "changed", "hotspotPort": "9101"}})",
      R"(not json)",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(wifisig::applySettingsFile(write(text), error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(wifisig::signalKeys().hotspotUser, keys_.hotspotUser) << text;
    EXPECT_EQ(wifisig::signalKeys().hotspotHost, keys_.hotspotHost) << text;
    EXPECT_EQ(wifisig::signalKeys().hotspotPort, keys_.hotspotPort) << text;
    EXPECT_EQ(sound_config_key().exponent, sound_.exponent) << text;
  }
  std::string error;
  // A missing file or a file without the section counts as success, unlike a section that is
  // present but malformed.
  EXPECT_TRUE(wifisig::applySettingsFile(dir_.file("missing.json"), error));
  EXPECT_TRUE(wifisig::applySettingsFile(write(R"({"other": 1})"), error));
}

}  // namespace
