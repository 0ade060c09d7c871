// The talk-audio engine: plays device sound, captures the microphone with echo cancelling and noise
// suppression, and plays the sound-wave configuration tones.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "NPlayer/src/audio/recorder.h"
#include "NPlayer/src/play_suit.h"
#include "NPlayer/src/util/frame.h"
#include "NPlayer/src/util/handler.h"

namespace nplayer {

namespace audio {
class AEC;
class Player;
class Recorder;
}  // namespace audio

// The engine's event codes, posted to its handler with the suit's id.
enum NPlayerEvent : uint32_t {
  kEventPlayer = 0,   // code 0 started, 4 failed to start
  kEventDrained = 1,  // code 1: mode 3 ran dry and every buffer came back
  kEventPlayerStop = 2,
  kEventRecord = 3,  // code 0 started, 4 failed to start
  kEventRecordStop = 5,
};

class NPlayer {
 public:
  // Keeps its own copy of `suit` (which must carry a format); `handler` is not owned.
  NPlayer(const PlaySuit& suit, utils::Handler* handler);
  virtual ~NPlayer();
  NPlayer(const NPlayer&) = delete;
  NPlayer& operator=(const NPlayer&) = delete;

  bool setPlaying(bool on);
  bool isWorking();
  // One piece of sound; false when there is no started, unpaused player or its queue is full.
  bool appendData(const void* data, uint64_t bytes, const FrameStamp* stamp = nullptr);
  bool pause();
  bool resume();
  bool startRecord(NPlayerRecordCallback callback);
  bool stopRecord();
  bool setVolume(float v);

  // For the engine's own parts (player, recorder).
  const PlaySuit& suit() const { return *suit_; }
  bool post(uint32_t event, uint32_t code);
  audio::AEC* aec() { return aec_.get(); }
  // Whether the output player exists and runs, and whether the recorder records (any engine's).
  bool playerWorking() { return isWorking(); }
  bool recorderRecording();

 private:
  std::unique_ptr<PlaySuit> suit_;
  utils::Handler* handler_;
  std::unique_ptr<audio::AEC> aec_;
  // One start or stop of the output player at a time, held across it (mu_ is taken inside it, never around).
  std::mutex playMu_;
  std::mutex mu_;                          // guards player_ and recording_
  std::unique_ptr<audio::Player> player_;  // guarded by mu_
  // The process-wide recorder once used, shared with the core: the core's end (at the application's end, with
  // engines still playing) must not free it under this engine's output thread.
  std::shared_ptr<audio::Recorder> recorder();
  std::mutex recMu_;
  std::shared_ptr<audio::Recorder> recorder_;  // guarded by recMu_
  bool recording_ = false;                     // guarded by mu_
};

}  // namespace nplayer

const char* nplayer_version();
bool nplayer_init_core(const char* name);
bool nplayer_deinit_core();

// Plays `text` as the sound-wave configuration tones `count` times, then silence; returns once played.
void nplayer_sound_config(const char* text, int count);
void stop_sound_config();
