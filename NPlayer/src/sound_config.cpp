// Plays the sound-wave configuration tones through an engine of their own (44.1 kHz, mode 3).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "NPlayer/src/nplayer.h"
#include "NPlayer/src/sound_wave.h"
#include "platform/base/clock.h"
#include "platform/base/process_end.h"

namespace nplayer {

namespace {

// `g_soundConfigRunning` is what stop_sound_config clears; `g_soundConfigBusy` stays set until the
// routine has returned, so a new sequence never starts while the last one's engine still drains.
std::atomic<bool> g_soundConfigRunning{false};
std::atomic<bool> g_soundConfigBusy{false};
std::mutex g_slotMu;
std::shared_ptr<NPlayer> g_soundPlayer;  // guarded by g_slotMu

std::shared_ptr<NPlayer> soundPlayer() {
  std::lock_guard lock(g_slotMu);
  return g_soundPlayer;
}

int feed(const int16_t* samples, uint64_t bytes) {
  std::shared_ptr<NPlayer> p = soundPlayer();
  if (!p || !p->isWorking()) {
    std::printf("g_player is nil or not working!\n");
    return 0;
  }
  // Keeps retrying while the queue is full; the engine stopping ends the wait.
  while (!p->appendData(samples, bytes) && p->isWorking()) tv::defaultClock().sleepFor(50 * 1000);
  return 0;
}

}  // namespace

// Ends the tone engine once its queue has run dry.
class StopHandler final : public utils::Handler {
 public:
  ~StopHandler() override { stopDispatch(); }
  void end() { stopDispatch(); }
  int32_t handle(uint32_t, uint32_t event, uint32_t code, uint64_t) override {
    if (event == kEventDrained && code == 1) {
      // The output stops (its queue's thread joined) before the slot empties: the playback call waits for
      // the slot, so once it returns nothing of the engine runs any more. A feeder still holding the
      // engine keeps it alive until it lets go.
      std::shared_ptr<NPlayer> p = soundPlayer();
      if (p) p->setPlaying(false);
      std::lock_guard lock(g_slotMu);
      if (g_soundPlayer == p) g_soundPlayer.reset();
    }
    return 0;
  }
};

namespace {

// The tones' handler is made on first use and ended with the process (its thread joined), and made again by a
// call after that. An ended handler is kept, never deleted: an engine of a call still under way names it and
// posts to it, which it refuses once ended.
std::mutex g_handlerMu;
StopHandler* g_handler = nullptr;                                              // guarded by g_handlerMu
std::vector<StopHandler*>* g_endedHandlers = new std::vector<StopHandler*>();  // guarded by g_handlerMu

void endTones() {
  StopHandler* h = nullptr;
  {
    std::lock_guard lock(g_handlerMu);
    std::swap(h, g_handler);
    if (h) g_endedHandlers->push_back(h);
  }
  if (!h) return;
  h->end();
  // No drained report comes any more: do its work here, so a call still under way ends instead of waiting for
  // the engine slot to empty.
  g_soundConfigRunning = false;
  std::shared_ptr<NPlayer> p;
  {
    std::lock_guard lock(g_slotMu);
    p.swap(g_soundPlayer);
  }
  if (p) p->setPlaying(false);
}

StopHandler* stopHandler() {
  std::lock_guard lock(g_handlerMu);
  if (!g_handler) {
    g_handler = new StopHandler();
    tv::atProcessEnd("sound config tones", [] { endTones(); });
  }
  return g_handler;
}

}  // namespace

}  // namespace nplayer

void nplayer_sound_config(const char* text, int count) {
  using namespace nplayer;
  bool expected = false;
  if (!g_soundConfigBusy.compare_exchange_strong(expected, true)) return;
  g_soundConfigRunning = true;
  StopHandler* handler = stopHandler();
  tv::Clock& clock = tv::defaultClock();
  // The dispatch thread takes a moment to run; events posted before would be lost.
  for (int i = 0; i < 1000 && !handler->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  NPlayerAudioParam param;
  param.codec = 4;
  param.sampleRate = 44100;
  param.channels = 1;
  param.bitsPerSample = 16;
  param.frameBytes = 1764;
  param.denoise = 0;
  param.aec = 0;
  PlaySuit suit(999, 3, &param, nullptr);
  auto player = std::make_shared<NPlayer>(suit, handler);
  {
    std::lock_guard lock(g_slotMu);
    g_soundPlayer = player;
  }
  player->resume();
  player->setPlaying(true);
  player->setVolume(2.2f);
  if (!player->isWorking()) {
    // The output never started, so nothing will drain it: end here instead of waiting for ever.
    {
      std::lock_guard lock(g_slotMu);
      g_soundPlayer.reset();
    }
    g_soundConfigRunning = false;
    g_soundConfigBusy = false;
    return;
  }

  for (int i = 0; i < count && g_soundConfigRunning; ++i)
    if (!sound_config_generate(text, &feed)) break;

  std::vector<uint8_t> silent(param.frameBytes, 0);
  player.reset();
  for (int round = 0; round < 2 * param.bufferCount; ++round) {
    std::shared_ptr<NPlayer> p = soundPlayer();
    if (p && p->isWorking()) {
      while (g_soundConfigRunning && p->appendData(silent.data(), silent.size())) {
      }
    } else {
      std::printf("g_player is nil or not working!\n");
    }
  }
  while (soundPlayer()) clock.sleepFor(500 * 1000);
  g_soundConfigRunning = false;
  g_soundConfigBusy = false;
}

void stop_sound_config() {
  if (nplayer::g_soundConfigRunning) {
    std::printf("stop_sound_config %d", 149);
    std::fflush(stdout);
    nplayer::g_soundConfigRunning = false;
  }
}
