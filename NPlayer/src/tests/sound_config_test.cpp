// Sound-wave configuration playback: the tones the asked number of times, then silence, then it returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "NPlayer/src/nplayer.h"
#include "NPlayer/src/sound_wave.h"
#include "platform/base/process_end.h"
#include "testkit/core/process_stats.h"
#include "testkit/media/audio_rig.h"

namespace {

std::vector<int16_t>* g_signal = nullptr;
int collect(const int16_t* s, uint64_t bytes) {
  g_signal->insert(g_signal->end(), s, s + bytes / 2);
  return 0;
}

// One signal as the device hears it: at the tone engine's volume of 2.2.
tk::Pcm heardSignal(const char* text) {
  std::vector<int16_t> sig;
  g_signal = &sig;
  sound_config_generate(text, &collect);
  g_signal = nullptr;
  for (auto& s : sig) s = int16_t(std::clamp(float(s) * 2.2f, -32768.0f, 32767.0f));
  return sig;
}

class SoundConfig : public testing::Test {
 protected:
  // Runs the tones on their own thread and moves the clock until the call has returned.
  void play(const char* text, int count, int64_t stopAfterMs = -1) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      nplayer_sound_config(text, count);
      done = true;
    });
    const std::thread::id id = t.get_id();
    const auto settled = [&] { return done || rig_.clock().waitingAhead(id); };
    int64_t ms = 0;
    while (!done && ms < 60000) {
      if (ms == stopAfterMs) stop_sound_config();
      ASSERT_TRUE(rig_.runFor(20, settled));
      ms += 20;
    }
    t.join();
    ASSERT_TRUE(done);
  }
  // How many whole signals the played sound starts with (after the primed buffers), and whether only
  // silence follows them.
  std::pair<int, bool> count(const tk::Pcm& signal) {
    const tk::Pcm played = rig_.played(44100);
    size_t at = 3 * 882;  // three primed silent buffers of 20 ms
    int n = 0;
    while (at + signal.size() <= played.size() && std::equal(signal.begin(), signal.end(), played.begin() + at)) {
      at += signal.size();
      ++n;
    }
    const bool silentAfter =
        std::all_of(played.begin() + std::min(at, played.size()), played.end(), [](int16_t s) { return s == 0; });
    return {n, silentAfter};
  }

  tk::AudioRig rig_;
};

TEST_F(SoundConfig, PlaysTheAskedNumberOfTimesThenSilenceAndReturns) {
  play("a", 2);
  const auto [n, silent] = count(heardSignal("a"));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(silent);
}

TEST_F(SoundConfig, StopEndsAfterTheRoundInPlay) {
  const tk::Pcm one = heardSignal("wifi;pass;");
  play("wifi;pass;", 10, 300);
  const auto [n, silent] = count(one);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 2);  // the round being queued when stop came finishes; no further one starts
  EXPECT_TRUE(silent);
}

TEST_F(SoundConfig, ZeroCountStillDrainsAndAConcurrentCallReturnsAtOnce) {
  std::atomic<bool> second{false};
  std::thread t([&] {
    // Give the first call time to take the flag before the second one tries.
    for (int i = 0; i < 20000 && rig_.played(44100).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    nplayer_sound_config("b", 3);
    second = true;
  });
  play("a", 0);
  t.join();
  EXPECT_TRUE(second);
  const tk::Pcm played = rig_.played(44100);
  EXPECT_GT(played.size(), 44100u / 2);
  EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](int16_t s) { return s == 0; }));
  testing::internal::CaptureStdout();
  stop_sound_config();  // nothing runs: prints nothing
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SoundConfig, DeviceThatCannotStartEndsTheCall) {
  rig_.failOutputStart(true);
  play("a", 3);
  EXPECT_TRUE(rig_.played(44100).empty());
}

}  // namespace

// The tones' dispatcher is a thread of the library's own: the process's end joins it, and a later call makes it
// again and still plays.
TEST_F(SoundConfig, TheProcessEndJoinsTheTonesDispatcherAndALaterCallStillPlays) {
  const auto dispatchers = [] {
    const auto names = tk::otherThreadNames();
    return std::count(names.begin(), names.end(), std::string("np-handler"));
  };
  const tk::Pcm signal = heardSignal("A");
  play("A", 1);
  EXPECT_EQ(dispatchers(), 1);
  const size_t firstEnded = rig_.played(44100).size();
  tv::runProcessEnd();
  EXPECT_EQ(dispatchers(), 0);
  play("A", 1);
  EXPECT_EQ(dispatchers(), 1);
  const tk::Pcm played = rig_.played(44100);
  ASSERT_GT(played.size(), firstEnded);
  EXPECT_NE(std::search(played.begin() + firstEnded, played.end(), signal.begin(), signal.end()), played.end());
}
