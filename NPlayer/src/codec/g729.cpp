#include "NPlayer/src/codec/g729.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstring>
#include <mutex>

namespace {

// The coder's histories are process-wide by design; the lock only keeps two careless callers from
// corrupting them (their frames still interleave in one history).
std::mutex g_lock;
bcg729EncoderChannelContextStruct* g_encoder = nullptr;  // guarded by g_lock
bcg729DecoderChannelContextStruct* g_decoder = nullptr;  // guarded by g_lock

bool encodeFrameLocked(const int16_t* samples, uint8_t* out) {
  if (!g_encoder) return false;
  uint8_t len = 0;
  bcg729Encoder(g_encoder, samples, out, &len);
  return len == kG729FrameBytes;  // no silence frames: the encoder runs without voice activity detection
}

}  // namespace

void g729_pack(const G729Params& params, uint8_t out[kG729FrameBytes]) {
  std::memset(out, 0, kG729FrameBytes);
  int bit = 0;
  for (int i = 0; i < 11; ++i) {
    for (int b = kG729ParamBits[i] - 1; b >= 0; --b, ++bit) {
      if ((params.p[i] >> b) & 1) out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
  }
}

G729Params g729_unpack(const uint8_t in[kG729FrameBytes]) {
  G729Params params;
  int bit = 0;
  for (int i = 0; i < 11; ++i) {
    uint16_t v = 0;
    for (int b = 0; b < kG729ParamBits[i]; ++b, ++bit) v = uint16_t((v << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1));
    params.p[i] = v;
  }
  return params;
}

bool g729_parity_ok(const G729Params& params) {
  int parity = 1;
  for (int b = 2; b < 8; ++b) parity ^= (params.p[2] >> b) & 1;
  return parity == (params.p[3] & 1);
}

bool g729_encoder_reset() {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_encoder) closeBcg729EncoderChannel(g_encoder);
  g_encoder = initBcg729EncoderChannel(0);
  return g_encoder != nullptr;
}

bool g729_encode_frame(const int16_t samples[kG729FrameSamples], uint8_t out[kG729FrameBytes]) {
  if (!samples || !out) return false;
  std::lock_guard<std::mutex> l(g_lock);
  return encodeFrameLocked(samples, out);
}

bool g729_encode_block(const void* pcm, size_t bytes, uint8_t* out, int* outLen) {
  if (!pcm || !out || bytes != size_t(kG729BlockBytes)) return false;
  int16_t samples[kG729BlockBytes / 2];
  std::memcpy(samples, pcm, sizeof samples);  // the caller's bytes need not be aligned
  uint8_t frames[kG729BlockFrameBytes];
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (int f = 0; f < 6; ++f) {
      if (!encodeFrameLocked(samples + f * kG729FrameSamples, frames + f * kG729FrameBytes)) return false;
    }
  }
  std::memcpy(out, frames, sizeof frames);
  if (outLen) *outLen = kG729BlockFrameBytes;
  return true;
}

bool g729_decoder_reset() {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_decoder) closeBcg729DecoderChannel(g_decoder);
  g_decoder = initBcg729DecoderChannel();
  return g_decoder != nullptr;
}

int g729_decode_block(const uint8_t* unit, size_t bytes, int16_t* out) {
  if (!unit || !out || bytes != size_t(kG729BlockFrameBytes)) return -1;
  std::lock_guard<std::mutex> l(g_lock);
  if (!g_decoder) return -1;
  for (int f = 0; f < 6; ++f) {
    // Every frame is taken as good: the device's stream carries no erasure or silence flags.
    bcg729Decoder(g_decoder, unit + f * kG729FrameBytes, kG729FrameBytes, 0, 0, 0, out + f * kG729FrameSamples);
  }
  return kG729BlockBytes;
}

void g729_release() {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_encoder) closeBcg729EncoderChannel(g_encoder);
  if (g_decoder) closeBcg729DecoderChannel(g_decoder);
  g_encoder = nullptr;
  g_decoder = nullptr;
}
