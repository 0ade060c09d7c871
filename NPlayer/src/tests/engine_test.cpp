// The talk-audio engine on the clocked null device: playback, capture, echo cancelling and tones.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "NPlayer/src/nplayer.h"
#include "NPlayer/src/sound_wave.h"
#include "platform/audio/null_device.h"
#include "testkit/media/audio_rig.h"

namespace {

using Event = std::array<uint32_t, 3>;

class EventLog : public utils::Handler {
 public:
  EventLog() {
    for (int i = 0; i < 5000 && !running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EventLog() override { stopDispatch(); }
  int32_t handle(uint32_t id, uint32_t event, uint32_t code, uint64_t) override {
    std::lock_guard lock(mu_);
    events_.push_back({id, event, code});
    return 0;
  }
  std::vector<Event> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Waits (bounded, real time) until `e` was handled.
  bool saw(Event e) {
    for (int i = 0; i < 5000; ++i) {
      for (const Event& x : events())
        if (x == e) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
};

// What the capture callback saw (the callback has no user data).
struct Captured {
  std::mutex mu;
  tk::Pcm pcm;
  std::vector<uint64_t> sizes;
  std::vector<uint64_t> times;
  void reset() {
    std::lock_guard lock(mu);
    pcm.clear();
    sizes.clear();
    times.clear();
  }
} g_captured;

void onCapture(const void* pcm, uint64_t bytes, uint64_t timeMs) {
  std::lock_guard lock(g_captured.mu);
  const auto* s = static_cast<const int16_t*>(pcm);
  g_captured.pcm.insert(g_captured.pcm.end(), s, s + bytes / 2);
  g_captured.sizes.push_back(bytes);
  g_captured.times.push_back(timeMs);
}

// The capture side is settled when every captured buffer has reached the callback, or when a thread
// besides the device's own waits on the clock (the echo canceller waiting for a played frame).
bool captureSettled(tk::AudioRig& rig) {
  size_t frames = 0;
  {
    std::lock_guard lock(g_captured.mu);
    frames = g_captured.sizes.size();
  }
  return int(frames) >= rig.captures() || rig.clock().waiters() > tv::audio::nullDeviceRunningQueues();
}

NPlayerAudioParam talkParam(bool aec = false, bool denoise = false, int32_t codec = 4) {
  NPlayerAudioParam p;
  p.codec = codec;
  p.aec = aec;
  p.denoise = denoise;
  return p;
}

class Engine : public testing::Test {
 protected:
  void SetUp() override {
    g_captured.reset();
    nplayer_init_core(nullptr);
  }
  void TearDown() override {
    engine_.reset();
    nplayer_deinit_core();
  }

  nplayer::NPlayer& make(uint32_t mode = 1, NPlayerAudioParam p = talkParam(), uint32_t id = 7) {
    nplayer::PlaySuit suit(id, mode, &p, nullptr);
    engine_ = std::make_unique<nplayer::NPlayer>(suit, &log_);
    return *engine_;
  }
  bool captureSettled() { return ::captureSettled(rig_); }

  tk::AudioRig rig_;
  EventLog log_;
  std::unique_ptr<nplayer::NPlayer> engine_;
};

std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(1 + i * 7);
  return b;
}

TEST_F(Engine, AppendsAreCutIntoFramesAndPlayedAfterThePrimedBuffers) {
  nplayer::NPlayer& e = make();
  EXPECT_FALSE(e.appendData("x", 1));  // no player yet
  EXPECT_FALSE(e.setPlaying(false));
  EXPECT_TRUE(e.resume() == false);
  ASSERT_TRUE(e.setPlaying(true));
  EXPECT_FALSE(e.setPlaying(true));  // already on
  EXPECT_TRUE(e.isWorking());
  EXPECT_TRUE(log_.saw({7, 0, 0}));
  const std::vector<uint8_t> bytes = ramp(1280);
  ASSERT_TRUE(e.appendData(bytes.data(), 1000));
  ASSERT_TRUE(e.appendData(bytes.data() + 1000, 280));
  ASSERT_TRUE(rig_.runFor(400));
  const tk::Pcm played = rig_.played();
  ASSERT_GE(played.size(), 3200u);
  // Three silent primed buffers (120 ms), the two frames, then silence again (mode 1).
  for (size_t i = 0; i < 960; ++i) ASSERT_EQ(played[i], 0) << i;
  const tk::Pcm expect = tk::toPcm(bytes.data(), bytes.size());
  for (size_t i = 0; i < 640; ++i) ASSERT_EQ(played[960 + i], expect[i]) << i;
  for (size_t i = 1600; i < 3200; ++i) ASSERT_EQ(played[i], 0) << i;
  EXPECT_TRUE(e.setPlaying(false));
  EXPECT_TRUE(log_.saw({7, 2, 0}));
  EXPECT_FALSE(e.isWorking());
}

// Threads that turn the player on (or off) at once: exactly one of them does it each time, the player is
// started once, and nothing else breaks.
TEST_F(Engine, RacingStartsAndStopsTakeEffectOnce) {
  nplayer::NPlayer& e = make();
  constexpr int kThreads = 4, kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    for (bool on : {true, false}) {
      std::atomic<int> ready{0}, done{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
          ++ready;
          while (ready.load() < kThreads) std::this_thread::yield();
          if (e.setPlaying(on)) ++done;
        });
      for (auto& t : threads) t.join();
      ASSERT_EQ(done.load(), 1) << "round " << round << (on ? " start" : " stop");
      ASSERT_EQ(e.isWorking(), on);
    }
  }
  // The handler tells the events on its own thread, in order: once the last stop has been told, so has every start.
  const auto told = [&](Event e) {
    int n = 0;
    for (const Event& ev : log_.events()) n += ev == e;
    return n;
  };
  for (int i = 0; i < 5000 && told({7, 2, 0}) < kRounds; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(told({7, 2, 0}), kRounds);
  EXPECT_EQ(told({7, 0, 0}), kRounds);
}

TEST_F(Engine, ModeThreeDrainsAndReportsOnce) {
  nplayer::NPlayer& e = make(3);
  ASSERT_TRUE(e.setPlaying(true));
  const std::vector<uint8_t> bytes = ramp(1280);
  ASSERT_TRUE(e.appendData(bytes.data(), bytes.size()));
  ASSERT_TRUE(rig_.runFor(190));
  for (const Event& ev : log_.events()) EXPECT_NE(ev[1], 1u) << "drained too early";
  ASSERT_TRUE(rig_.runFor(400));
  EXPECT_TRUE(log_.saw({7, 1, 1}));
  int drained = 0;
  for (const Event& ev : log_.events()) drained += ev == Event{7, 1, 1};
  EXPECT_EQ(drained, 1);
  EXPECT_EQ(rig_.played().size(), 1600u);  // nothing after the last frame
}

TEST_F(Engine, AppendSizesFollowTheCodec) {
  struct Case {
    int32_t codec;
    std::vector<std::pair<size_t, bool>> sizes;
  };
  const Case cases[] = {
      {0, {{42, true}, {41, false}, {43, false}}},
      {1, {{320, true}, {319, false}}},
      {2, {{320, true}, {640, false}}},
      {3, {{60, true}, {59, false}, {61, false}}},
      {4, {{1, true}, {7, true}, {640, true}}},
      {9, {{42, false}, {320, false}}},
  };
  for (const Case& c : cases) {
    nplayer::NPlayer& e = make(1, talkParam(false, false, c.codec));
    ASSERT_TRUE(e.setPlaying(true));
    const std::vector<uint8_t> bytes(640, 1);
    for (const auto& [n, ok] : c.sizes) EXPECT_EQ(e.appendData(bytes.data(), n), ok) << c.codec << " " << n;
    engine_.reset();
  }
}

TEST_F(Engine, FullQueueRefusesUntilAFrameHasPlayed) {
  nplayer::NPlayer& e = make();
  ASSERT_TRUE(e.setPlaying(true));
  const std::vector<uint8_t> frame(640, 3);
  int taken = 0;
  while (taken < 100 && e.appendData(frame.data(), frame.size())) ++taken;
  EXPECT_EQ(taken, 50);
  ASSERT_TRUE(rig_.runFor(45));  // the first primed buffer came back and took a frame
  EXPECT_TRUE(e.appendData(frame.data(), frame.size()));
  EXPECT_FALSE(e.appendData(frame.data(), frame.size()));
}

TEST_F(Engine, PauseAndResumeStartOverFromSilence) {
  nplayer::NPlayer& e = make();
  ASSERT_TRUE(e.setPlaying(true));
  const std::vector<uint8_t> frame(640, 9);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(e.appendData(frame.data(), frame.size()));
  ASSERT_TRUE(rig_.runFor(100));
  EXPECT_TRUE(e.pause());
  EXPECT_FALSE(e.appendData(frame.data(), frame.size()));
  ASSERT_TRUE(rig_.runFor(200));
  const size_t pausedAt = rig_.played().size();
  ASSERT_TRUE(rig_.runFor(200));
  EXPECT_EQ(rig_.played().size(), pausedAt);  // nothing plays while paused
  EXPECT_TRUE(e.resume());
  ASSERT_TRUE(rig_.runFor(400));
  const tk::Pcm played = rig_.played();
  ASSERT_GT(played.size(), pausedAt);
  for (size_t i = pausedAt; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "queued frames were dropped";
}

TEST_F(Engine, VolumeRangeAndEffect) {
  nplayer::NPlayer& e = make();
  EXPECT_FALSE(e.setVolume(0.9f));  // no player
  ASSERT_TRUE(e.setPlaying(true));
  EXPECT_FALSE(e.setVolume(0.0f));
  EXPECT_FALSE(e.setVolume(50.0f));
  EXPECT_TRUE(e.setVolume(0.5f));
  const tk::Pcm t = tk::tone(400, 400, 10000);
  const std::vector<uint8_t> bytes = tk::toBytes(t);
  ASSERT_TRUE(e.appendData(bytes.data(), bytes.size()));
  ASSERT_TRUE(rig_.runFor(600));
  const tk::Pcm played = rig_.played();
  ASSERT_GE(played.size(), 960u + 3200);
  const tk::Pcm part(played.begin() + 960, played.begin() + 960 + 3200);
  EXPECT_NEAR(tk::levelDb(part), tk::levelDb(t) - 6.02, 0.1);
}

// A player whose device fails to start is stopped again: it reports the failure, refuses appends at once
// (nothing would ever drain them) and can be started again once the device works.
TEST_F(Engine, FailedDeviceStartLeavesThePlayerStopped) {
  nplayer::NPlayer& e = make();
  rig_.failOutputStart(true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(e.setPlaying(true));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("start play failed: "), std::string::npos);
  EXPECT_TRUE(log_.saw({7, 0, 4}));
  EXPECT_FALSE(e.isWorking());
  const std::vector<uint8_t> frame(640, 1);
  EXPECT_FALSE(e.appendData(frame.data(), frame.size()));
  rig_.failOutputStart(false);
  EXPECT_TRUE(e.setPlaying(true));
  EXPECT_TRUE(e.appendData(frame.data(), frame.size()));
}

TEST_F(Engine, CaptureGivesWholeFramesInOrder) {
  nplayer::NPlayer& e = make();
  const tk::Pcm mic = tk::tone(300, 1000, 5000);
  rig_.feedMicrophone(mic);
  ASSERT_TRUE(e.startRecord(&onCapture));
  EXPECT_TRUE(log_.saw({7, 3, 0}));
  // One recorder per process: a second engine cannot start it while it records.
  NPlayerAudioParam p = talkParam();
  nplayer::PlaySuit suit(8, 1, &p, nullptr);
  nplayer::NPlayer other(suit, &log_);
  EXPECT_FALSE(other.startRecord(&onCapture));
  EXPECT_FALSE(other.stopRecord());

  ASSERT_TRUE(rig_.runFor(800, [&] { return captureSettled(); }));
  EXPECT_TRUE(e.stopRecord());
  EXPECT_TRUE(log_.saw({7, 5, 0}));
  EXPECT_FALSE(e.stopRecord());
  std::lock_guard lock(g_captured.mu);
  ASSERT_EQ(g_captured.sizes.size(), 20u);
  for (uint64_t s : g_captured.sizes) EXPECT_EQ(s, 640u);
  for (size_t i = 1; i < g_captured.times.size(); ++i) EXPECT_EQ(g_captured.times[i] - g_captured.times[i - 1], 40u);
  for (size_t i = 0; i < g_captured.pcm.size(); ++i) ASSERT_EQ(g_captured.pcm[i], mic[i]) << i;
}

// The application ends the core while an engine still plays and records: the engine's output thread keeps asking
// whether the recorder records, and the engine's own end stops nothing that is gone.
TEST_F(Engine, TheCoresEndLeavesAPlayingEngineARecorderThatNoLongerRecords) {
  nplayer::NPlayer& e = make();
  rig_.feedMicrophone(tk::tone(300, 1000, 5000));
  ASSERT_TRUE(e.setPlaying(true));
  ASSERT_TRUE(e.startRecord(&onCapture));
  EXPECT_TRUE(e.recorderRecording());
  nplayer_deinit_core();
  const std::vector<uint8_t> frame(640, 5);
  for (int i = 0; i < 10; ++i) e.appendData(frame.data(), frame.size());
  ASSERT_TRUE(rig_.runFor(200));  // the output thread asks on every buffer it gets back
  EXPECT_FALSE(e.recorderRecording());
  EXPECT_FALSE(e.stopRecord());
  engine_.reset();
  nplayer_init_core(nullptr);
}

TEST_F(Engine, CaptureStopsWhileTheProcessingThreadWaits) {
  nplayer::NPlayer& e = make();
  ASSERT_TRUE(e.startRecord(&onCapture));
  ASSERT_TRUE(rig_.settle());
  EXPECT_TRUE(e.stopRecord());             // joins the processing thread, which was blocked on its queue
  ASSERT_TRUE(e.startRecord(&onCapture));  // and the recorder starts again
  EXPECT_TRUE(e.stopRecord());
}

TEST_F(Engine, FailedCaptureStartReports) {
  nplayer::NPlayer& e = make();
  rig_.failInputStart(true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(e.startRecord(&onCapture));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("start record failed: "), std::string::npos);
  EXPECT_TRUE(log_.saw({7, 3, 4}));
  rig_.failInputStart(false);
  EXPECT_TRUE(e.startRecord(&onCapture));
}

// Echo path: what is played comes back to the microphone 40 ms later at half level. With cancelling on,
// the echo left in the captured sound after two seconds is at least 10 dB below the echo without it.
// One talk session on the echo path: device sound `far` plays (when given), the microphone hears `near`
// plus the echo. Returns the level of what was captured after the first two seconds.
double talkSessionDb(bool aec, const tk::Pcm* far, const tk::Pcm* near) {
  g_captured.reset();
  tk::AudioRig rig;
  rig.setEchoPath(40, 0.5);
  if (near) rig.feedMicrophone(*near);
  EventLog log;
  nplayer_init_core(nullptr);
  NPlayerAudioParam p = talkParam(aec, false);
  nplayer::PlaySuit suit(1, 1, &p, nullptr);
  double result = 0;
  {
    nplayer::NPlayer e(suit, &log);
    e.setPlaying(true);
    e.setVolume(0.9f);
    EXPECT_TRUE(e.startRecord(&onCapture));
    const tk::Pcm& speech = tk::speech8k();
    EXPECT_GT(speech.size(), 8000u * 5);
    const std::vector<uint8_t> bytes = far ? tk::toBytes(*far) : std::vector<uint8_t>();
    size_t fed = 0;
    const auto settled = [&] { return captureSettled(rig); };
    const int64_t totalMs = int64_t(speech.size() / 8) - 200;
    for (int64_t ms = 0; ms < totalMs; ms += 40) {
      while (fed + 640 <= bytes.size() && e.appendData(bytes.data() + fed, 640)) fed += 640;
      EXPECT_TRUE(rig.runFor(40, settled));
    }
    e.stopRecord();
    e.setPlaying(false);
    std::lock_guard lock(g_captured.mu);
    const tk::Pcm& cap = g_captured.pcm;
    EXPECT_GT(cap.size(), 8000u * 4);
    result = tk::levelDb(cap.data() + 16000, cap.size() - 16000);
  }
  nplayer_deinit_core();
  return result;
}

TEST(EngineEcho, CancellingLowersTheEchoByTenDb) {
  if (tk::speech8k().empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const double without = talkSessionDb(false, &tk::speech8k(), nullptr);
  const double with = talkSessionDb(true, &tk::speech8k(), nullptr);
  std::printf("echo without cancelling %.1f dB, with %.1f dB\n", without, with);
  EXPECT_GT(without, -40.0);  // the echo path really carried the sound
  EXPECT_LE(with, without - 10.0);
}

// The canceller removes echo, not the talker: with the device silent, the user's speech comes through.
TEST(EngineEcho, NearSpeechPassesWhileTheDeviceIsSilent) {
  if (tk::speech8k().empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const tk::Pcm& speech = tk::speech8k();
  const double heard = tk::levelDb(speech.data() + 16000, speech.size() - 16000 - 1600);
  const double with = talkSessionDb(true, nullptr, &speech);
  std::printf("near speech %.1f dB, captured with cancelling %.1f dB\n", heard, with);
  EXPECT_NEAR(with, heard, 3.0);
}

}  // namespace

namespace {

// Captured stationary noise comes out at least 6 dB lower with noise suppression on.
TEST_F(Engine, CaptureSuppressesStationaryNoise) {
  nplayer::NPlayer& e = make(1, talkParam(false, true));
  const tk::Pcm noise = tk::whiteNoise(3000, 1500, 9);
  rig_.feedMicrophone(noise);
  ASSERT_TRUE(e.startRecord(&onCapture));
  ASSERT_TRUE(rig_.runFor(3000, [&] { return captureSettled(); }));
  EXPECT_TRUE(e.stopRecord());
  std::lock_guard lock(g_captured.mu);
  ASSERT_GE(g_captured.pcm.size(), 24000u);
  const double before = tk::levelDb(noise.data() + 16000, 8000);
  const double after = tk::levelDb(g_captured.pcm.data() + 16000, 8000);
  EXPECT_LE(after, before - 6.0) << before << " dB -> " << after << " dB";
}

}  // namespace
