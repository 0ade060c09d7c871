// The listening path with noise suppression and echo cancelling off: the facade's audio pull loop hands the
// player adapter's decode of the device's A-law to the talk-audio engine, and what the clocked output
// device plays is ffmpeg's decode of the same bytes, sample for sample.
#include <gtest/gtest.h>

#include <algorithm>

#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/foundation/sandbox.h"
#include "sdk/tests/facade_rig.h"
#include "testkit/facade/sound_tap.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/player/fake_qlk.h"

namespace {

using ftest::FacadeTest;

// `pcm` as raw A-law, encoded by ffmpeg (empty on failure).
std::vector<uint8_t> ffmpegEncodeAlaw(const tk::Pcm& pcm) {
  const std::string in = tv::sandbox::tmp() + "/listen.s16", out = tv::sandbox::tmp() + "/listen.alaw";
  if (!tk::writeFile(in, tk::toBytes(pcm))) return {};
  if (tk::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", in,
                      "-f", "alaw", out}) != 0)
    return {};
  return tk::readFile(out);
}

TEST_F(FacadeTest, ListeningWithoutNoiseSuppressionPlaysFfmpegsDecodeSampleForSample) {
  tk::SoundTap tap(ftest::clock());  // before the engine opens its output queue
  // Noise repeats nowhere, so a frame dropped, doubled or played out of turn cannot hide.
  const std::vector<uint8_t> codes = ffmpegEncodeAlaw(tk::whiteNoise(2000, 12000, 26));
  ASSERT_EQ(codes.size(), 16000u);
  const tk::Pcm want = tk::ffmpegDecodeG711("alaw", codes);
  ASSERT_EQ(want.size(), codes.size());
  // A-law has no code for 0, so a zero the device plays can only be the engine's silence between frames.
  ASSERT_EQ(std::count(want.begin(), want.end(), int16_t(0)), 0);

  auto h = open(12, "ABC77");
  const int id = h ? h->playerID.load() : -1;
  ASSERT_GE(id, 1);
  qlk().connectChange(id, 1, "");
  ftest::runMain();  // the pull loops start
  ASSERT_TRUE(h->isConnectVideo);
  ftest::raiseFromLibraryThread(
      [&] { qlk().normalData(id, 8, tk::classicStreamHeader(0x10, 320, 240, true, 1, 25, 1, 2 /* A-law */)); });
  ASSERT_TRUE(screen->waitFor("sendStreamInfoChannel"));  // the video loop took the header with its sound codec

  sdk().OperateAudio(1, 12);
  ASSERT_TRUE(h->isAudioListening);
  QLKNPlayer& engine = QLKNPlayer::shareQLKNPlayer();
  EXPECT_EQ(engine.audioParam().denoise, 1);  // listening turns suppression on ...
  engine.setIsDenoise(false);                 // ... which this test takes off again
  engine.setIsAec(false);
  engine.initPlayer();
  ASSERT_TRUE(engine.hasEngine());
  EXPECT_EQ(engine.audioParam().denoise, 0);
  EXPECT_EQ(engine.audioParam().aec, 0);
  h->changeNplayerVolume(1.0f);  // the engine starts at 0.9, which scales every sample

  const size_t frameBytes = 320;  // 40 ms of A-law
  size_t sent = 0;
  tk::Pcm got;
  size_t fills = 0;  // silence buffers the engine played between sound (the clock outran the feed)
  auto played = [&] {
    got.clear();
    fills = 0;
    for (const auto& b : tap.buffers()) {
      EXPECT_EQ(b.rate, 8000u);
      const size_t before = got.size();
      std::copy_if(b.samples.begin(), b.samples.end(), std::back_inserter(got), [](int16_t s) { return s != 0; });
      fills += got.size() == before && before > 0;
    }
    // The fake device keeps a few frames ahead of what has played, as a live stream would.
    for (; sent < codes.size() && sent < got.size() + 4 * frameBytes; sent += frameBytes)
      qlk().normalData(
          id, 4,
          tk::qlsPrefixed(std::vector<uint8_t>(codes.begin() + long(sent), codes.begin() + long(sent + frameBytes)),
                          0));
    return got.size() >= want.size();
  };
  // The clock moves while the output is idle, and the frames reach it through the facade's decode thread: on a
  // loaded machine that thread lags, the output plays silence meanwhile and the 2 s of sound take longer than
  // 2 s of the clock. What matters is every sample, in order; the bound only ends a run that lost some.
  EXPECT_TRUE(tap.runUntil(played, 30000));
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "first difference at sample "
                           << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
  RecordProperty("silence_buffers_between_frames", int(fills));

  sdk().OperateAudio(0, 12);
  EXPECT_FALSE(engine.hasEngine());
}

// Every channel listens through the process's one engine: it runs while any channel listens, however the
// channels start and stop, and a channel switched on again is heard again.
TEST_F(FacadeTest, ChannelsShareTheOneAudioEngineWhileAnyListens) {
  tk::SoundTap tap(ftest::clock());
  QLKNPlayer& engine = QLKNPlayer::shareQLKNPlayer();
  auto a = open(13, "ABC78");
  auto b = open(14, "ABC79");
  ASSERT_TRUE(a && b);
  ASSERT_FALSE(engine.hasEngine());

  sdk().OperateAudio(1, 13);
  sdk().OperateAudio(1, 14);
  sdk().OperateAudio(1, 14);  // already listening: nothing more
  EXPECT_TRUE(a->isAudioListening && b->isAudioListening);
  EXPECT_TRUE(engine.hasEngine());

  sdk().OperateAudio(0, 13);  // b still listens: the engine stays
  EXPECT_FALSE(a->isAudioListening);
  EXPECT_TRUE(b->isAudioListening);
  EXPECT_TRUE(engine.hasEngine());

  sdk().OperateAudio(1, 13);  // a listens again
  EXPECT_TRUE(a->isAudioListening);
  sdk().OperateAudio(0, 14);
  EXPECT_TRUE(engine.hasEngine());
  sdk().OperateAudio(0, 13);
  EXPECT_FALSE(engine.hasEngine());

  // A channel that disconnects while listening lets its share go with it.
  sdk().OperateAudio(1, 13);
  sdk().OperateAudio(1, 14);
  EXPECT_TRUE(sdk().disconnect(13));
  EXPECT_TRUE(engine.hasEngine());
  sdk().OperateAudio(0, 14);
  EXPECT_FALSE(engine.hasEngine());
}

}  // namespace
