/*
 * Suppresses noise in 16-bit mono frames by passing them through the library one fixed-size block
 * at a time and writing the result back in place. The constructor prepares the state, process()
 * walks the frame, and runBlock() handles one block in a reused scratch frame.
 */
#include "NPlayer/src/audio/ns.h"

#include <cstdio>
#include <cstring>

#include "NPlayer/src/audio/webrtc_apm.h"

namespace nplayer::audio {

using webrtc::AudioProcessing;

WebRtcNS::WebRtcNS(const NPlayerAudioParam& p) {
  if (p.bitsPerSample != 16 || p.channels != 1 || !p.denoise) return;
  auto s = std::make_unique<State>();
  s->frameBytes = p.frameBytes;
  // A 400-byte frame gives 2 blocks and a remainder of 80 bytes.
  s->blocks = int32_t(p.frameBytes / kBlockBytes);
  s->remainder = int32_t(p.frameBytes % kBlockBytes);
  s->sampleRate = int32_t(p.sampleRate);
  int error = 0;
  s->apm = makeMonoApm(int(p.sampleRate), &error);
  if (!s->apm) {
    std::printf(error == AudioProcessing::kCreationFailedError ? "denoise create failed\n" : "denoise init failed\n");
    return;
  }
  // Levels 0 to 3 are accepted; others fall back to 1, the moderate level.
  const int policy = p.nsPolicy < 4 && p.nsPolicy >= 0 ? p.nsPolicy : 1;
  webrtc::NoiseSuppression* ns = s->apm->noise_suppression();
  if (ns->Enable(true) != AudioProcessing::kNoError ||
      ns->set_level(webrtc::NoiseSuppression::Level(policy)) != AudioProcessing::kNoError) {
    std::printf("denoise init failed\n");
    return;
  }
  s->block = std::make_unique<webrtc::AudioFrame>();
  state_ = std::move(s);
}

WebRtcNS::~WebRtcNS() = default;

void WebRtcNS::runBlock(uint8_t* block) {
  State& s = *state_;
  // One block is 10 ms at 8 kHz; at other rates the library refuses it and the block stays as it was.
  loadBlock(*s.block, block, kBlockBytes / 2, s.sampleRate);
  if (s.apm->ProcessStream(s.block.get()) == AudioProcessing::kNoError) std::memcpy(block, s.block->data_, kBlockBytes);
}

bool WebRtcNS::process(_frame* frame) {
  if (!state_ || !frame || !frame->data || !state_->apm) return false;
  int32_t blocks = state_->blocks;
  int32_t rest = state_->remainder;
  // The counts kept from the constructor hold for the configured size, so another size is divided
  // afresh.
  if (frame->bytes != state_->frameBytes) {
    blocks = int32_t(frame->bytes / kBlockBytes);
    rest = int32_t(frame->bytes % kBlockBytes);
  }
  for (int32_t i = 0; i < blocks; ++i) runBlock(frame->data + size_t(i) * kBlockBytes);
  if (rest > 0) {
    // The tail is filled up with zeros to a whole block, and just its own bytes are copied back,
    // so nothing is written past the frame.
    uint8_t padded[kBlockBytes] = {};
    uint8_t* tail = frame->data + size_t(blocks) * kBlockBytes;
    std::memcpy(padded, tail, size_t(rest));
    runBlock(padded);
    std::memcpy(tail, padded, size_t(rest));
  }
  return true;
}

}  // namespace nplayer::audio
