// The tones as the media engine plays them, heard by a device: the sound-wave text played through the player
// pages' sound call, twice over, decodes back to the Wi-Fi name and password.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NPlayer/src/sound_wave.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "testkit/media/audio_rig.h"
#include "testkit/wifi/air_decoders.h"

namespace {

TEST(HeardTones, TheEnginePlaysWhatADeviceDecodes) {
  const SoundConfigKey saved = sound_config_key();
  ASSERT_TRUE(sound_config_set_key({769, 16777259}));  // a test exponent and prime modulus
  tk::AudioRig rig;
  std::atomic<bool> done{false};
  std::thread t([&] {
    WifiDeviceSdk::shared()->soundConfig("HomeNet;secret12;", 2);
    done = true;
  });
  const std::thread::id id = t.get_id();
  for (int64_t ms = 0; !done && ms < 30000; ms += 20)
    ASSERT_TRUE(rig.runFor(20, [&] { return done || rig.clock().waitingAhead(id); }));
  t.join();
  ASSERT_TRUE(done);
  // Two signals back to back: the device hears the first whole one.
  auto played = rig.played(44100);
  const auto heard = tk::wifi::hearSoundWave(played, 769, 16777259);
  EXPECT_EQ(heard.rows.size(), 2u * (4 * 6 + 4 + 10));
  std::vector<int16_t> first(played.begin(), played.begin() + long(played.size() / 2));
  const auto one = tk::wifi::hearSoundWave(first, 769, 16777259);
  EXPECT_TRUE(one.crcOk);
  EXPECT_EQ(one.text, "HomeNet;secret12;");
  sound_config_set_key(saved);
}

}  // namespace
