// Echo canceller pairing and set-up, and the noise suppressor.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "NPlayer/src/audio/aec.h"
#include "NPlayer/src/audio/ns.h"
#include "NPlayer/src/play_suit.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/media/audio_fixtures.h"

namespace {

using nplayer::_frame;
using nplayer::audio::WebRtcAEC;
using nplayer::audio::WebRtcNS;

// A frame over a test's own bytes and stamp.
_frame frameOver(uint8_t* data, uint64_t bytes, FrameStamp* stamp) {
  _frame f;
  f.data = data;
  f.bytes = bytes;
  f.stamp = stamp;
  return f;
}

// Default 8 kHz mono 16-bit PCM in 640-byte frames of 40 ms. Fields a test changes afterwards do
// not update the derived frame rate.
NPlayerAudioParam talk(bool aec, bool denoise) {
  NPlayerAudioParam p;
  p.aec = aec;
  p.denoise = denoise;
  p.applyDefaults();
  return p;
}

TEST(PlaySuit, DerivedFieldsAndDefaults) {
  NPlayerAudioParam p;
  p.nsPolicy = 3;
  p.aecDelayMs = 7;
  nplayer::PlaySuit suit(1, 1, &p, nullptr);
  EXPECT_EQ(suit.param->framesPerSecond, 25);
  EXPECT_EQ(suit.param->frameMs, 40u);
  EXPECT_EQ(suit.param->nsPolicy, 1);  // tuning always the engine's
  EXPECT_EQ(suit.param->aecDelayMs, 40);
  p.sampleRate = 44100;
  p.frameBytes = 1764;
  suit.setParam(&p);
  // 88200 bytes a second over 1764-byte frames.
  EXPECT_EQ(suit.param->framesPerSecond, 50);
  EXPECT_EQ(suit.param->frameMs, 20u);
  // A zero frame size must give zero rates instead of a division by zero.
  p.frameBytes = 0;
  suit.setParam(&p);
  EXPECT_EQ(suit.param->framesPerSecond, 0);
  EXPECT_EQ(suit.param->frameMs, 0u);
  suit.setParam(nullptr);
  EXPECT_EQ(suit.param, nullptr);
}

// Apart from the first, each case changes an accepted format only where the canceller should
// object. A refused canceller must still answer both calls with false.
TEST(WebRtcAEC, RefusesFormatsItCannotServe) {
  struct Case {
    const char* what;
    NPlayerAudioParam p;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"off", talk(false, false), "aec not support the suit"});
  NPlayerAudioParam stereo = talk(true, false);
  stereo.channels = 2;
  cases.push_back({"stereo", stereo, "aec not support the suit"});
  NPlayerAudioParam eight = talk(true, false);
  eight.bitsPerSample = 8;
  cases.push_back({"8-bit", eight, "aec not support the suit"});
  // 600 bytes is 3.75 blocks of 160, not a whole number.
  NPlayerAudioParam odd = talk(true, false);
  odd.frameBytes = 600;
  cases.push_back({"600 bytes", odd, "aec not support the suit"});
  // 1760 bytes is exactly 11 blocks of 160, so the frame size is no obstacle here and the sample
  // rate is what fails, with a different message.
  NPlayerAudioParam cd = talk(true, false);
  cd.sampleRate = 44100;
  cd.frameBytes = 1760;
  cases.push_back({"44100 Hz", cd, "aec init failed: "});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    WebRtcAEC aec(c.p);
    EXPECT_FALSE(aec.valid());
    std::vector<uint8_t> pcm(640);
    FrameStamp st;
    _frame near = frameOver(pcm.data(), 640, &st);
    EXPECT_FALSE(aec.output(&near));
    EXPECT_FALSE(aec.input(pcm.data(), 640, &st));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("aec.output failed"), std::string::npos);
  }
}

class AecPairing : public testing::Test {
 protected:
  AecPairing() : scoped_(clock_), aec_(talk(true, false)) {}

  // Queues a far frame stamped leadMs after the fixed time near() uses, so the argument is the
  // lead the pairing sees.
  void addFar(int64_t leadMs) {
    FrameStamp st{0, uint64_t(1000000 + leadMs), 0};
    std::vector<uint8_t> pcm = tk::toBytes(tk::tone(500, 40, 3000));
    // Marks the frame by its first byte, which the skip message prints in hex: 45 shows as 2D.
    pcm[0] = uint8_t(leadMs);
    ASSERT_TRUE(aec_.input(pcm.data(), pcm.size(), &st));
  }
  bool near() {
    std::vector<uint8_t> pcm = tk::toBytes(tk::tone(500, 40, 1500));
    FrameStamp st{0, 1000000, 0};
    _frame f = frameOver(pcm.data(), pcm.size(), &st);
    return aec_.output(&f);
  }

  // Members are built in this order and destroyed in reverse, so the fake clock is the default one
  // for the canceller's whole life.
  tk::FakeClock clock_;
  tv::ScopedDefaultClock scoped_;
  WebRtcAEC aec_;
};

// Leads from 5 up to, but not including, 45 ms pair. A lead shrinks as captures move on, so a
// frame below the range can never fit again and is dropped, while one beyond it may fit later and
// stays queued.
TEST_F(AecPairing, LeadBoundsDecideWhichFarFramePairs) {
  ASSERT_TRUE(aec_.valid());
  addFar(4);  // too old: dropped, the next one is tried
  addFar(5);  // lowest lead that pairs
  EXPECT_TRUE(near());
  EXPECT_EQ(aec_.farQueued(), 0u);

  addFar(45);  // too far ahead: skipped and kept for a later capture
  testing::internal::CaptureStdout();
  EXPECT_FALSE(near());
  EXPECT_NE(testing::internal::GetCapturedStdout().find("skip 0(2D) - 0("), std::string::npos);
  EXPECT_EQ(aec_.farQueued(), 1u);

  // A capture 40 ms later sees the same frame 5 ms ahead and pairs with it.
  FrameStamp st{0, 1000000, 1};
  std::vector<uint8_t> pcm(640, 0);
  _frame f = frameOver(pcm.data(), 640, &st);
  // The last stamp field, 1, moves the capture on by one 40 ms frame: 45 - 40 = 5.
  EXPECT_TRUE(aec_.output(&f));
  EXPECT_EQ(aec_.farQueued(), 0u);
}

TEST_F(AecPairing, NoFarFrameWaitsOnceThenGivesUp) {
  std::atomic<int> result{-1};
  std::thread t([&] { result = near() ? 1 : 0; });
  while (!clock_.waitingAhead(t.get_id())) std::this_thread::yield();
  EXPECT_EQ(result, -1);
  // The two advances add up to aecWaitMs, 80: one millisecond short of it the call must still be
  // waiting.
  clock_.advanceMs(79);
  EXPECT_EQ(result, -1);
  clock_.advanceMs(1);
  t.join();
  EXPECT_EQ(result, 0);
}

TEST_F(AecPairing, FarHistoryKeepsOneSecond) {
  for (int i = 0; i < 40; ++i) addFar(1000 + i);
  // 40 frames of 40 ms are 1.6 s of sound; the 25 that stay are one second.
  EXPECT_EQ(aec_.farQueued(), 25u);
}

TEST(WebRtcNS, LowersStationaryNoise) {
  WebRtcNS ns(talk(false, true));
  ASSERT_TRUE(ns.valid());
  tk::Pcm noise = tk::whiteNoise(4000, 1500, 42);
  // Samples 24000 to 31999 are the fourth second at 8 kHz, which leaves the suppressor three
  // seconds to adapt before it is judged.
  const double before = tk::levelDb(noise.data() + 24000, 8000);
  std::vector<uint8_t> bytes = tk::toBytes(noise);
  for (size_t off = 0; off + 640 <= bytes.size(); off += 640) {
    FrameStamp st;
    _frame f = frameOver(bytes.data() + off, 640, &st);
    ASSERT_TRUE(ns.process(&f));
  }
  const tk::Pcm out = tk::toPcm(bytes.data(), bytes.size());
  const double after = tk::levelDb(out.data() + 24000, 8000);
  // 6 dB lower is about half the amplitude.
  EXPECT_LE(after, before - 6.0) << before << " dB -> " << after << " dB";
}

TEST(WebRtcNS, ShortFrameIsPaddedAndOnlyItsBytesWritten) {
  WebRtcNS ns(talk(false, true));
  std::vector<uint8_t> buf = tk::toBytes(tk::whiteNoise(40, 3000, 1));
  // process() works in place, so the tail it must leave alone is compared with a copy taken before
  // the call.
  const std::vector<uint8_t> orig = buf;
  FrameStamp st;
  // 100 bytes are 50 samples, against 320 in a full frame.
  _frame f = frameOver(buf.data(), 100, &st);
  EXPECT_TRUE(ns.process(&f));
  EXPECT_TRUE(std::equal(buf.begin() + 100, buf.end(), orig.begin() + 100));
  EXPECT_FALSE(ns.process(nullptr));
  WebRtcNS off(talk(false, false));
  EXPECT_FALSE(off.valid());
  EXPECT_FALSE(off.process(&f));
}

}  // namespace
