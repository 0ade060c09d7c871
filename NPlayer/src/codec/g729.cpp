/*
 * Codes and decodes G.729 through bcg729, in blocks of six 10-byte frames. The same block helpers
 * serve two kinds of caller: those holding a G729Coder, which take no lock here, and those using
 * the process-wide histories, which hold g_lock for the whole call. The process-wide side needs a
 * reset before its first use and again after a release; until then its calls fail. Packing,
 * unpacking and the parity check work on plain parameter values and touch no coder state.
 */
#include "NPlayer/src/codec/g729.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstring>
#include <mutex>

// Owns a single bcg729 channel: one pointer is set and the other stays null, so encoding with a
// decoder's coder, or the reverse, fails at the helpers' null checks. Since no lock guards it, two
// threads must not use one coder at the same time.
struct G729Coder {
  bcg729EncoderChannelContextStruct* encoder = nullptr;
  bcg729DecoderChannelContextStruct* decoder = nullptr;
};

namespace {

// The process-wide histories of the handle-less functions; the lock keeps two of their callers from
// corrupting them (their frames still interleave in one history).
std::mutex g_lock;
bcg729EncoderChannelContextStruct* g_encoder = nullptr;  // guarded by g_lock
bcg729DecoderChannelContextStruct* g_decoder = nullptr;  // guarded by g_lock

bool encodeFrame(bcg729EncoderChannelContextStruct* encoder, const int16_t* samples, uint8_t* out) {
  // Also catches the process-wide encoder before its first reset.
  if (!encoder) return false;
  uint8_t len = 0;
  bcg729Encoder(encoder, samples, out, &len);
  return len == kG729FrameBytes;  // no silence frames: the encoder runs without voice activity detection
}

bool encodeBlock(bcg729EncoderChannelContextStruct* encoder, const void* pcm, size_t bytes, uint8_t* out, int* outLen) {
  if (!pcm || !out || bytes != size_t(kG729BlockBytes)) return false;
  int16_t samples[kG729BlockBytes / 2];
  std::memcpy(samples, pcm, sizeof samples);  // the caller's bytes need not be aligned
  // Frames are gathered here first, so a failure part-way leaves `out` untouched, although the
  // history has already moved past the frames that were encoded.
  uint8_t frames[kG729BlockFrameBytes];
  for (int f = 0; f < 6; ++f) {
    if (!encodeFrame(encoder, samples + f * kG729FrameSamples, frames + f * kG729FrameBytes)) return false;
  }
  std::memcpy(out, frames, sizeof frames);
  if (outLen) *outLen = kG729BlockFrameBytes;
  return true;
}

int decodeBlock(bcg729DecoderChannelContextStruct* decoder, const uint8_t* unit, size_t bytes, int16_t* out) {
  if (!unit || !out || bytes != size_t(kG729BlockFrameBytes) || !decoder) return -1;
  // Frame f reads 10 bytes at f * 10 and writes 80 samples at f * 80, so the last one ends at byte
  // 60 and sample 480. The order matters, because each frame builds on the history left by the one
  // before.
  for (int f = 0; f < 6; ++f) {
    // Every frame is taken as good: the device's stream carries no erasure or silence flags.
    bcg729Decoder(decoder, unit + f * kG729FrameBytes, kG729FrameBytes, 0, 0, 0, out + f * kG729FrameSamples);
  }
  return kG729BlockBytes;
}

}  // namespace

G729Coder* g729_encoder_open() {
  bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(0);
  // The coder now owns the channel, and g729_coder_close releases both.
  return e ? new G729Coder{e, nullptr} : nullptr;
}

G729Coder* g729_decoder_open() {
  bcg729DecoderChannelContextStruct* d = initBcg729DecoderChannel();
  return d ? new G729Coder{nullptr, d} : nullptr;
}

void g729_coder_close(G729Coder* coder) {
  if (!coder) return;
  if (coder->encoder) closeBcg729EncoderChannel(coder->encoder);
  if (coder->decoder) closeBcg729DecoderChannel(coder->decoder);
  delete coder;
}

bool g729_encode_block_with(G729Coder* coder, const void* pcm, size_t bytes, uint8_t* out, int* outLen) {
  return coder && encodeBlock(coder->encoder, pcm, bytes, out, outLen);
}

int g729_decode_block_with(G729Coder* coder, const uint8_t* unit, size_t bytes, int16_t* out) {
  return coder ? decodeBlock(coder->decoder, unit, bytes, out) : -1;
}

void g729_pack(const G729Params& params, uint8_t out[kG729FrameBytes]) {
  // Bits are only ORed in below, so the bytes must start at zero.
  std::memset(out, 0, kG729FrameBytes);
  int bit = 0;
  for (int i = 0; i < 11; ++i) {
    // `bit` runs on across parameters, whose widths add up to the 80 bits of a frame. The second
    // parameter, 10 bits wide, starts at bit 8 and fills byte 1 and the top two bits of byte 2.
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
    // Walks the bits in the order g729_pack wrote them, shifting each into the low end, so the
    // first one read ends up most significant.
    for (int b = 0; b < kG729ParamBits[i]; ++b, ++bit) v = uint16_t((v << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1));
    params.p[i] = v;
  }
  return params;
}

bool g729_parity_ok(const G729Params& params) {
  // Starting at 1 makes the parity odd: a P1 of 0 needs P0 = 1, and a P1 of 4, with one covered
  // bit set, needs P0 = 0. The two lowest bits of P1 are not covered.
  int parity = 1;
  for (int b = 2; b < 8; ++b) parity ^= (params.p[2] >> b) & 1;
  return parity == (params.p[3] & 1);
}

bool g729_encoder_reset() {
  std::lock_guard<std::mutex> l(g_lock);
  // The history is cleared by replacing the whole channel. If the new one cannot be made, the
  // pointer is null and encoding fails until a later reset succeeds.
  if (g_encoder) closeBcg729EncoderChannel(g_encoder);
  g_encoder = initBcg729EncoderChannel(0);
  return g_encoder != nullptr;
}

bool g729_encode_frame(const int16_t samples[kG729FrameSamples], uint8_t out[kG729FrameBytes]) {
  if (!samples || !out) return false;
  std::lock_guard<std::mutex> l(g_lock);
  return encodeFrame(g_encoder, samples, out);
}

bool g729_encode_block(const void* pcm, size_t bytes, uint8_t* out, int* outLen) {
  std::lock_guard<std::mutex> l(g_lock);
  return encodeBlock(g_encoder, pcm, bytes, out, outLen);
}

bool g729_decoder_reset() {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_decoder) closeBcg729DecoderChannel(g_decoder);
  g_decoder = initBcg729DecoderChannel();
  return g_decoder != nullptr;
}

int g729_decode_block(const uint8_t* unit, size_t bytes, int16_t* out) {
  std::lock_guard<std::mutex> l(g_lock);
  // Without a successful g729_decoder_reset the decoder is null and this returns -1.
  return decodeBlock(g_decoder, unit, bytes, out);
}

void g729_release() {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_encoder) closeBcg729EncoderChannel(g_encoder);
  if (g_decoder) closeBcg729DecoderChannel(g_decoder);
  // Nulling both pointers lets a second release do nothing and a later reset start afresh, where a
  // stale pointer would be closed twice.
  g_encoder = nullptr;
  g_decoder = nullptr;
}
