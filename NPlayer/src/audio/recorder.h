// The microphone recorder of the talk-audio engine: captured PCM is cut into frames, cleaned of echo and
// noise on a processing thread, and handed to the capture callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "NPlayer/src/audio/ns.h"
#include "NPlayer/src/util/blocked_queue.h"
#include "NPlayer/src/util/frame_wrapper.h"
#include "NPlayer/src/util/pile_buffer.h"
#include "platform/audio/audio_queue.h"

namespace nplayer {
class NPlayer;
// Called on the processing thread for every captured frame: (PCM, byte count, capture time in ms).
using NPlayerRecordCallback = void (*)(const void* pcm, uint64_t bytes, uint64_t timeMs);
}  // namespace nplayer

namespace nplayer::audio {

class Recorder {
 public:
  Recorder() = default;
  virtual ~Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  virtual bool start(NPlayer* engine, NPlayerRecordCallback callback);
  virtual bool stop();
  bool recording();

 protected:
  static uint8_t* captureUnit(uint8_t* unit, uint64_t bytes, void* owner, const FrameStamp* stamp);

  NPlayerRecordCallback callback_ = nullptr;
  float gain_ = 1.0f;
  std::unique_ptr<WebRtcNS> ns_;
  FrameStamp stamp_;  // written by the input-queue thread (start time at start)
  NPlayer* engine_ = nullptr;
  std::unique_ptr<FrameWrapper> pool_;
  std::unique_ptr<utils::PileBuffer> pile_;
  std::unique_ptr<utils::BlockedQueue<_frame>> queue_;
  bool recording_ = false;  // guarded by mu_
  std::mutex mu_;
};

class CocoaRecorder final : public Recorder {
 public:
  CocoaRecorder() = default;
  ~CocoaRecorder() override;

  bool start(NPlayer* engine, NPlayerRecordCallback callback) override;
  bool stop() override;

 private:
  static void inputCallback(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer, const AudioTimeStamp*, UInt32,
                            const AudioStreamPacketDescription*);
  void processLoop();
  void failStart(NPlayer* engine);

  AudioStreamBasicDescription format_;
  AudioQueueRef queueRef_ = nullptr;
  std::unique_ptr<AudioQueueBufferRef[]> buffers_;
  std::thread processor_;
};

}  // namespace nplayer::audio
