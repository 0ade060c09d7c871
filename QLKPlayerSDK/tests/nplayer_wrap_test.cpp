// The application's audio engine wrapper on the clocked null audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/audio/av_audio_session.h"
#include "platform/base/clock.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/audio_rig.h"

namespace {

class AudioWrapper : public ::testing::Test {
 protected:
  void SetUp() override { QLKNPlayer::initCore(); }
  void TearDown() override {
    w.stopPlayer();
    w.setIsAec(false);
    w.setIsDenoise(false);
    QLKNPlayer::deinitCore();
  }
  // The rig installs a clock of its own; the process gets back the clock it had (the other player tests
  // run on theirs), not the system clock.
  struct ClockBack {
    tv::Clock* before = &tv::defaultClock();
    ~ClockBack() { tv::setDefaultClock(before); }
  } clockBack;
  tk::AudioRig rig;
  QLKNPlayer& w = QLKNPlayer::shareQLKNPlayer();
};

TEST_F(AudioWrapper, WithoutAnEngineEveryCallOnlyLogs) {
  const uint8_t pcm[640] = {};
  testing::internal::CaptureStdout();
  w.appendAudioData(pcm, 640);
  w.resumeAudio();
  w.pauseAudio();
  w.startRecordAudio(nullptr);
  w.stopRecordAudio();
  w.changeNPlayerAdjust_volume(0.5f);
  w.stopPlayer();
  w.stopPlayer();
  std::string out = testing::internal::GetCapturedStdout();
  for (const char* line :
       {"Player is null ,need to init!171", "Player is null ,need to init!184", "Player is null ,need to init!194",
        "Player is null ,need to init!204", "Player is null ,need to init!213"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(out.find("stopplayer"), std::string::npos);
  EXPECT_FALSE(w.hasEngine());
}

TEST_F(AudioWrapper, PlaysAppendedPcmAndTakesEchoSettingsAtTheNextInit) {
  w.initPlayer();
  ASSERT_TRUE(w.hasEngine());
  NPlayerAudioParam p = w.audioParam();
  EXPECT_EQ(p.codec, 4);
  EXPECT_EQ(p.sampleRate, 8000u);
  EXPECT_EQ(p.frameBytes, 640u);
  EXPECT_EQ(p.aec, 0);
  w.setIsAec(true);
  w.setIsDenoise(true);
  EXPECT_EQ(w.audioParam().aec, 0);  // not before the next engine
  EXPECT_EQ(AVAudioSession::sharedInstance().category(), AVAudioSessionCategoryPlayAndRecord);

  tk::Pcm tone = tk::tone(440, 80, 8000);
  auto bytes = tk::toBytes(tone);
  w.appendAudioData(bytes.data(), 640);
  w.appendAudioData(bytes.data() + 640, 640);
  ASSERT_TRUE(rig.runFor(400));
  tk::Pcm played = rig.played();
  // The two frames play in order after the engine's primed silence, at the volume of 0.9.
  auto first = std::find_if(played.begin(), played.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(first, played.end());
  size_t start = size_t(first - played.begin()) - 1;  // the tone starts with a zero sample
  ASSERT_GE(played.size(), start + tone.size());
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_NEAR(played[start + i], 0.9 * tone[i], 1.0) << i;

  w.initPlayerSampleRate(16000, 1280);
  p = w.audioParam();
  EXPECT_EQ(p.aec, 1);
  EXPECT_EQ(p.denoise, 1);
  EXPECT_EQ(p.sampleRate, 16000u);
  testing::internal::CaptureStdout();
  w.stopPlayer();
  w.stopPlayer();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("stopplayer"), out.rfind("stopplayer"));  // once
  EXPECT_FALSE(w.hasEngine());
}

TEST_F(AudioWrapper, TwoStartsAtOnceLeaveOneEngineAndStopTheOther) {
  testing::internal::CaptureStdout();
  std::thread a([&] { w.initPlayer(); });
  std::thread b([&] { w.initPlayerSampleRate(16000, 1280); });
  a.join();
  b.join();
  ASSERT_TRUE(w.hasEngine());
  w.stopPlayer();
  std::string out = testing::internal::GetCapturedStdout();
  // The later start stopped the engine of the earlier one; the last stop stopped the one left.
  size_t stops = 0;
  for (size_t at = out.find("stopplayer"); at != std::string::npos; at = out.find("stopplayer", at + 1)) ++stops;
  EXPECT_EQ(stops, 2u);
  EXPECT_FALSE(w.hasEngine());
}

}  // namespace
