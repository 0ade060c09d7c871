// Echo cancellation of captured talk audio against what the output player has just played.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>

#include "NPlayer/src/audio/webrtc_fwd.h"
#include "NPlayer/src/play_suit.h"
#include "NPlayer/src/util/blocked_queue.h"
#include "NPlayer/src/util/frame_wrapper.h"

namespace nplayer::audio {

class AEC {
 public:
  virtual ~AEC() = default;
  virtual bool valid() = 0;
  // Cancels the echo of `far` in `near`, in place.
  virtual bool process(_frame* far, _frame* near) = 0;
  // Keeps a frame that has just been played (output-queue thread).
  virtual bool input(const void* data, uint64_t bytes, const FrameStamp* stamp) = 0;
  // Finds the played frame that fits a captured one and cancels its echo (processing thread).
  virtual bool output(_frame* near) = 0;
  // Ends a wait of output() for a played frame at once (capture is stopping).
  virtual void interrupt() {}
};

// Mobile echo control of webrtc-audio-processing in speakerphone-style routing with comfort noise.
class WebRtcAEC final : public AEC {
 public:
  explicit WebRtcAEC(const NPlayerAudioParam& param);
  ~WebRtcAEC() override;

  bool valid() override { return state_ != nullptr; }
  bool process(_frame* far, _frame* near) override;
  bool input(const void* data, uint64_t bytes, const FrameStamp* stamp) override;
  bool output(_frame* near) override;
  void interrupt() override;

  // Far frames held for pairing (tests and benches).
  size_t farQueued() { return state_ ? state_->farQueue->size() : 0; }

 private:
  struct State {
    int32_t frameMs = 0;
    int64_t framesPerSecond = 0;
    uint64_t frameBytes = 0;
    int32_t blockBytes = 0;
    int32_t blockSamples = 0;
    int32_t sampleRate = 0;
    int32_t delayMs = 0, minLeadMs = 0, maxLeadMs = 0, waitMs = 0;
    std::unique_ptr<webrtc::AudioProcessing> apm;
    std::unique_ptr<webrtc::AudioFrame> farBlock;   // scratch for one block, reused
    std::unique_ptr<webrtc::AudioFrame> nearBlock;  // the output buffer of one block
    std::unique_ptr<FrameWrapper> farPool;
    std::unique_ptr<utils::BlockedQueue<_frame>> farQueue;
    std::condition_variable farArrived;  // with farQueue's mutex: a far frame came or a wait was interrupted
    uint64_t interrupts = 0;             // guarded by farQueue's mutex
  };
  std::unique_ptr<State> state_;
};

}  // namespace nplayer::audio
