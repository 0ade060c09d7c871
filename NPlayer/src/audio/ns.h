// Noise suppression of talk frames, in place, in blocks of 10 ms at 8 kHz (160 bytes).
#pragma once

#include <cstdint>
#include <memory>

#include "NPlayer/src/audio/webrtc_fwd.h"
#include "NPlayer/src/play_suit.h"
#include "NPlayer/src/util/frame.h"

namespace nplayer::audio {

class NS {
 public:
  virtual ~NS() = default;
  virtual bool valid() = 0;
  virtual bool process(_frame* frame) = 0;
};

class WebRtcNS final : public NS {
 public:
  static constexpr int kBlockBytes = 160;

  explicit WebRtcNS(const NPlayerAudioParam& param);
  ~WebRtcNS() override;

  bool valid() override { return state_ != nullptr; }
  bool process(_frame* frame) override;

 private:
  void runBlock(uint8_t* block);

  struct State {
    int32_t blocks = 0;
    int32_t remainder = 0;
    uint64_t frameBytes = 0;
    int32_t sampleRate = 0;
    std::unique_ptr<webrtc::AudioProcessing> apm;
    std::unique_ptr<webrtc::AudioFrame> block;  // the output buffer
  };
  std::unique_ptr<State> state_;
};

}  // namespace nplayer::audio
