// The channel's audio player: device sound out through the talk-audio engine (8000 Hz, 640-byte frames),
// and microphone capture into a callback for talk. One capture callback is live at a time, as the
// engine's recorder has no user data.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "NPlayer/src/nplayer.h"

class QLKNPlayer {
 public:
  using TalkCallback = void (*)(const uint8_t* pcm, int size);

  QLKNPlayer();
  ~QLKNPlayer();
  QLKNPlayer(const QLKNPlayer&) = delete;
  QLKNPlayer& operator=(const QLKNPlayer&) = delete;

  static bool initCore();
  static void deinitCore();

  void setIsAec(bool on) { aec_ = on; }
  void setIsDenoise(bool on) { denoise_ = on; }
  // Creates and starts the engine; false when it cannot be made.
  bool initPlayer();
  // Queues decoded PCM for output, retrying a bounded number of times while the queue is full.
  bool appendAudioData(const uint8_t* pcm, int size);
  bool startRecordAudio(TalkCallback callback);
  void stopRecordAudio();
  void stopPlayer();
  void changeNPlayerAdjust_volume(float volume);

 private:
  class Events;
  bool aec_ = false;
  bool denoise_ = false;
  std::mutex lock_;
  std::unique_ptr<Events> events_;            // guarded by lock_
  std::unique_ptr<nplayer::NPlayer> engine_;  // guarded by lock_
};
