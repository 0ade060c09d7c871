// The output player of the talk-audio engine: incoming PCM is cut into frames, queued and handed to the
// platform's output queue as its buffers come back.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "NPlayer/src/audio/ns.h"
#include "NPlayer/src/util/blocked_queue.h"
#include "NPlayer/src/util/frame_wrapper.h"
#include "NPlayer/src/util/pile_buffer.h"
#include "platform/audio/audio_queue.h"

namespace nplayer {
class NPlayer;
}

namespace nplayer::audio {

// Linear PCM as the suit describes it; the reserved word carries the buffer size in bytes.
AudioStreamBasicDescription streamDescription(const NPlayerAudioParam& p);

class Player {
 public:
  Player() = default;
  virtual ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The base steps of a start and a stop; a subclass runs its own under lifeMu_.
  virtual bool start(NPlayer* engine);
  virtual bool stop();
  virtual bool pause();
  virtual bool resume();
  virtual bool setVolume(float v);

  // One piece of sound for the play queue; false when paused, when the queue is full or when the size
  // does not fit the codec (callers retry on false).
  bool appendData(const void* data, uint64_t bytes, const FrameStamp* stamp);

  bool started();
  bool paused();
  // Frames waiting to be played (tests).
  size_t queued();

 protected:
  static uint8_t* playUnit(uint8_t* unit, uint64_t bytes, void* owner, const FrameStamp* stamp);
  void clearQueue();      // drops every queued frame and frees the pool
  void deletePipeline();  // pile buffer, pool, noise suppressor; the platform queue must be stopped
  const NPlayerAudioParam* param() const;

  uint32_t silence_ = 0;
  FrameStamp stamp_;                    // used by the output-queue thread only
  NPlayer* startEngine_ = nullptr;      // the engine given to start(); set before any callback runs
  NPlayer* engine_ = nullptr;           // guarded by mu_; set by the platform layer once started
  std::unique_ptr<FrameWrapper> pool_;  // made at start, deleted after the platform queue stopped
  std::unique_ptr<utils::BlockedQueue<_frame>> queue_;
  bool draining_ = false;  // output-queue thread only
  int32_t countdown_ = 0;  // output-queue thread only
  float volume_ = 1.0f;    // guarded by mu_
  bool paused_ = true;     // guarded by mu_
  bool started_ = false;   // guarded by mu_
  std::mutex mu_;
  // One start, stop, pause or resume at a time, held across the whole of it; the output thread never takes it.
  std::mutex lifeMu_;
  std::mutex appendMu_;  // serialises appends against the pipeline's deletion
  // Held while the output thread takes, copies and releases a frame, so a clear never frees a slot that
  // is still being read.
  std::mutex takeMu_;
  std::unique_ptr<WebRtcNS> ns_;
  std::unique_ptr<utils::PileBuffer> pile_;
};

class CocoaPlayer final : public Player {
 public:
  CocoaPlayer() = default;
  ~CocoaPlayer() override;

  bool start(NPlayer* engine) override;
  bool stop() override;
  bool pause() override;
  bool resume() override;
  bool setVolume(float v) override;

 private:
  static void outputCallback(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer);
  void onBufferDone(AudioQueueBufferRef buffer);
  bool stopPlatform();

  int32_t bufferCount_ = 0;
  AudioStreamBasicDescription format_;
  AudioQueueRef queueRef_ = nullptr;
  std::unique_ptr<AudioQueueBufferRef[]> buffers_;
};

}  // namespace nplayer::audio
