/*
 * Drives the shared sound helper against a simulated audio device and checks which player runs,
 * what was heard and where the session's volume ends up. The fixture writes two tones, 440 Hz and
 * 880 Hz, to scratch files, and run() moves the device clock while draining the main loop, so
 * playback advances only when a test asks for it. Helper and audio session are process-wide
 * singletons, which is why TearDown stops the sound and resets the session.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/notification_center.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/audio_rig.h"

namespace {

// A mono 16-bit WAV of `pcm`; the player's reading of it is the platform's own concern.
void writeWav(const std::string& path, const tk::Pcm& pcm, uint32_t rate) {
  ASSERT_TRUE(tv::audio::writeWavFile(path, pcm.data(), pcm.size(), rate, 1));
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_ = foundation_.scratch("sounds") + "/ring.wav";
    prompt_ = foundation_.scratch("sounds") + "/prompt.wav";
    writeWav(ring_, tk::tone(440, 500, 8000), 8000);
    writeWav(prompt_, tk::tone(880, 500, 8000), 8000);
  }
  void TearDown() override {
    // Stopping comes before the drain, so work still posted for this sound runs here and not
    // inside the next test.
    helper_.stopSound();
    foundation_.runUntilIdle();
    AVAudioSession::sharedInstance().reset();
  }
  // Moves the device clock, running the main loop's posted work at every step.
  void run(int ms) {
    // The clock moves in whole steps of 5 ms, so a length between steps is rounded up: 12 would
    // run 15.
    for (int t = 0; t < ms; t += 5) {
      ASSERT_TRUE(rig_.runFor(5));
      foundation_.runUntilIdle();
    }
  }
  tk::FoundationScope foundation_;
  tk::AudioRig rig_;  // after the foundation: the device runs on the rig's clock
  QLKSystemSoundHelper& helper_ = QLKSystemSoundHelper::shareQLKSystemSoundHelper();
  std::string ring_, prompt_;
};

TEST_F(Sound, OnceLastsItsLengthAndALoopLastsUntilStopped) {
  helper_.playSound(ring_, false);
  auto once = helper_.player();
  ASSERT_TRUE(once);
  EXPECT_EQ(AVAudioSession::sharedInstance().category(), AVAudioSessionCategoryPlayback);
  run(400);
  EXPECT_TRUE(once->isPlaying());
  run(200);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_NEAR(tk::dominantHz(rig_.played(), 8000, 200, 2000), 440, 10);

  helper_.playSound(ring_, true);
  // This handle outlives the helper's own: after stopSound player() is empty, yet the old player
  // can still be asked whether it runs.
  auto loop = helper_.player();
  ASSERT_TRUE(loop);
  run(1600);  // three rounds and more
  EXPECT_TRUE(loop->isPlaying());
  helper_.stopSound();
  EXPECT_FALSE(helper_.player());
  EXPECT_FALSE(loop->isPlaying());
  helper_.stopSound();  // twice is harmless
  EXPECT_FALSE(helper_.player());
}

TEST_F(Sound, ASecondSoundStopsTheFirst) {
  // A loop does not end by itself, so its silence further down can only come from the second
  // playSound.
  helper_.playSound(ring_, true);
  auto first = helper_.player();
  ASSERT_TRUE(first);
  run(100);
  helper_.playSound(prompt_, false);
  auto second = helper_.player();
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->isPlaying());
  EXPECT_TRUE(second->isPlaying());
}

TEST_F(Sound, NothingStartsWithoutARouteOrAReadableFile) {
  AVAudioSession::sharedInstance().setRoute({{AVAudioSessionPortBuiltInSpeaker, ""}}, {});
  helper_.playSound(ring_, false);
  ASSERT_TRUE(helper_.player());  // prepared, not started
  run(50);
  EXPECT_FALSE(helper_.player()->isPlaying());

  // The reset restores the route, leaving the missing file as the one reason for failure. The
  // prepared player from above must be gone too.
  AVAudioSession::sharedInstance().reset();
  helper_.playSound(foundation_.scratch("sounds") + "/missing.wav", true);
  EXPECT_FALSE(helper_.player());
  helper_.stopSound();
}

TEST_F(Sound, VolumeIsRaisedToAudibleAndThePlatformFollows) {
  auto& session = AVAudioSession::sharedInstance();
  std::vector<double> heard;
  auto token = NSNotificationCenter::defaultCenter().addObserverForName(
      AVSystemController_SystemVolumeDidChangeNotification, nullptr, [&](const NSNotification& n) {
        heard.push_back(n.userInfo[AVSystemController_AudioVolumeNotificationParameter].asDouble());
      });
  // The limit is 0.5: 0.49 is raised to 0.6, while 0.5 itself stays and posts no notification.
  const struct { float before, after; } cases[] = {{0.49f, 0.6f}, {0.5f, 0.5f}, {0.0f, 0.6f}, {0.9f, 0.9f}};
  for (const auto& c : cases) {
    session.setSystemVolume(c.before);
    // Cleared after the starting volume is set, so a notification from that step is not counted.
    heard.clear();
    helper_.changeVolume();
    EXPECT_EQ(helper_.getVolume(), c.after) << c.before;
    EXPECT_EQ(session.outputVolume(), c.after) << c.before;
    EXPECT_EQ(heard.size(), c.before == c.after ? 0u : 1u) << c.before;
  }
  helper_.maximumVolume();
  EXPECT_EQ(session.outputVolume(), 1.0f);
  helper_.maximumVolume();  // already full: kept
  EXPECT_EQ(session.outputVolume(), 1.0f);
  helper_.changeVolumeWithValue(0.25f);
  EXPECT_EQ(session.outputVolume(), 0.25f);
  // The observer writes to a local vector by reference and must be gone before that vector is.
  NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

}  // namespace
