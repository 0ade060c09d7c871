// The sound-wave Wi-Fi sender over a test encoder, on openal-soft's null output.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "sdk/tests/facade_rig.h"

namespace {

// The sender runs on its own thread because it blocks on the test clock, which this thread has to
// move for it.
TEST(SoundWave, PlaysTheEncodersCodeThreeTimesWithBoundedWaits) {
  ftest::prepareProcess();
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  QLKNimbrelSDK::setSoundWaveEncoder(nullptr);
  EXPECT_FALSE(sdk->playNetVoice("home", "pw"));  // no encoder: nothing plays
  std::vector<std::pair<std::string, std::string>> asked;
  QLKNimbrelSDK::setSoundWaveEncoder([&](const std::string& net, const std::string& pw) {
    asked.emplace_back(net, pw);
    return std::vector<uint8_t>(4800, 0x10);  // 50 ms at 48 kHz
  });
  std::atomic<bool> done{false};
  // Written on the sender's thread and read only after the join; `done` is atomic because the loop
  // below polls it.
  bool played = false;
  const int64_t start = ftest::clock().steadyUs();
  std::thread t([&] {
    played = sdk->playNetVoice("home", "pw");
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < until) {
    // Virtual time moves only while the sender waits on the clock; moving it at other moments
    // would add time to spentMs that no wait asked for.
    if (ftest::clock().waitingAhead(t.get_id()))
      ftest::clock().advanceMs(10);
    else
      std::this_thread::yield();
  }
  t.join();
  EXPECT_TRUE(played);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "home");
  const int64_t spentMs = (ftest::clock().steadyUs() - start) / 1000;
  // Together the two bounds are 1650 ms and 4860 ms.
  EXPECT_GE(spentMs, 3 * 550);                // three pauses of 550 ms
  EXPECT_LE(spentMs, 3 * (550 + 1050 + 20));  // every wait for the end of a round is bounded
  OpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance().cleanUpOpenAL();
}

TEST(SoundWave, AFailedOpenALOpenIsReported) {
  ftest::prepareProcess();
  qlkSetOpenALDeviceName("no-such-device");
  // With an encoder in place, a false from playNetVoice comes from the failed open, not from a
  // missing encoder as in the test above.
  QLKNimbrelSDK::setSoundWaveEncoder(
      [](const std::string&, const std::string&) { return std::vector<uint8_t>(96, 0); });
  EXPECT_FALSE(OpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance().initOpenAL());
  EXPECT_FALSE(QLKNimbrelSDK::shareQLKNimbrelSDK()->playNetVoice("home", "pw"));
  // The device name and the encoder are process-wide, so both are put back for later tests.
  qlkSetOpenALDeviceName("");
  QLKNimbrelSDK::setSoundWaveEncoder(nullptr);
}

}  // namespace
