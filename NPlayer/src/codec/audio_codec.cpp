/*
 * Routes talk audio to AMR-NB, G.711 or G.729 behind one encoder and one decoder handle. Opening a
 * handle picks the codec, creates its state and, for encoders, sizes the output buffer; each later
 * call branches on the stored codec number. AMR-NB and G.711 work on 640 bytes of PCM as two
 * 160-sample halves, while G.729 takes its 960-byte block whole. Results stay in the handle's own
 * buffer, so the next call overwrites them and closing frees them.
 */
#include "NPlayer/src/codec/audio_codec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cstring>
#include <new>
#include <vector>

#include "NPlayer/src/codec/g711.h"
#include "NPlayer/src/codec/g729.h"

namespace {

constexpr int kAmrMode795 = 5;  // MR795 of the encoder's mode list
// One header byte plus the 159 bits of a 20 ms frame at 7.95 kbit/s, rounded up to 20 bytes.
constexpr int kAmrFrameBytes = 21;
constexpr int kAmrLargestFrame = 32;  // 12.2 kbit/s with its header byte
// Both modes have bit 0 clear, which gives 160-sample frames. g711_encode takes only the law and
// the frame size from the mode, so the rate bits do not affect the 8 kHz audio coded here.
constexpr int kG711ModeAlaw = 10;
constexpr int kG711ModeUlaw = 2;

}  // namespace

struct QAE_Encoder {
  uint32_t codec = 0;
  uint32_t bitsPerSample = 16;
  void* amr = nullptr;
  G729Coder* g729 = nullptr;  // the handle's own history
  int g711Mode = 0;
  std::vector<uint8_t> out;
};

QAE_Encoder* QAE_EncodeOpenEx(const QAE_AudioParam* param) {
  if (!param || param->codec > 3) return nullptr;
  auto* e = new (std::nothrow) QAE_Encoder;
  if (!e) return nullptr;
  e->codec = param->codec;
  e->bitsPerSample = param->bitsPerSample;
  if (param->codec == 3) {
    // Each handle codes with a history of its own, fresh at the open.
    e->g729 = g729_encoder_open();
    if (!e->g729) {
      delete e;
      return nullptr;
    }
    e->out.assign(120, 0);
  } else if (param->codec == 0) {
    e->amr = Encoder_Interface_init(0);
    if (!e->amr) {
      delete e;
      return nullptr;
    }
    e->out.assign(120, 0);
  } else {
    if (param->frameBytes < 0) {
      delete e;
      return nullptr;
    }
    g711_init_tables();
    e->g711Mode = param->codec == 1 ? kG711ModeAlaw : kG711ModeUlaw;
    // The default 640 gives 384 bytes, enough for the 320 codes of a block. A value of 0 leaves
    // 64, and encoding then returns -1 at the size check.
    e->out.assign(size_t(param->frameBytes) / 2 + 64, 0);
  }
  return e;
}

int QAE_EncodeBufferBytes(const QAE_Encoder* e) { return e ? int(e->out.size()) : -1; }

int QAE_EncodeOneFrameEx(QAE_Encoder* e, const void* pcm, uint8_t** out) {
  if (!e || !pcm) return -1;
  if (e->codec == 3) {
    int n = 0;
    if (!g729_encode_block_with(e->g729, pcm, kG729BlockBytes, e->out.data(), &n)) return -1;
    if (out) *out = e->out.data();
    return n;
  }
  const uint8_t* in = static_cast<const uint8_t*>(pcm);
  int written = 0;
  for (int half = 0; half < 2; ++half) {
    const uint8_t* h = in + half * 320;
    int16_t samples[160] = {};
    if (e->codec == 0 && e->bitsPerSample == 8) {
      // Unsigned 8-bit samples are centred on 128 and scaled to 16 bits: 0 becomes -32768, 128
      // becomes 0 and 255 becomes 32512.
      for (int i = 0; i < 160; ++i) samples[i] = int16_t((int(h[i]) - 128) * 256);
    } else {
      std::memcpy(samples, h, sizeof samples);
    }
    if (e->codec == 0) {
      if (!e->amr) return -1;
      const int n = Encoder_Interface_Encode(e->amr, Mode(kAmrMode795), samples, e->out.data() + written, 0);
      if (n < 0 || written + n > int(e->out.size())) return -1;
      written += n;
    } else {
      // g711_encode is not told the buffer's size, so room for its 160 bytes has to be checked
      // before the call.
      if (written + 160 > int(e->out.size())) return -1;
      G711Output o;
      o.buffer = e->out.data() + written;
      written += g711_encode(e->g711Mode, 0, samples, &o);
    }
  }
  if (out) *out = e->out.data();
  return written;
}

void QAE_EncodeCloseEx(QAE_Encoder* e) {
  if (!e) return;
  if (e->amr) Encoder_Interface_exit(e->amr);
  // Accepts null, so handles of the other codecs need no test here.
  g729_coder_close(e->g729);
  delete e;
}

struct QAD_Decoder {
  int codec = 0;
  void* amr = nullptr;
  G729Coder* g729 = nullptr;  // the handle's own history
  // Stays false when the codec's state could not be made; the handle still exists then and must be
  // closed.
  bool ready = false;
  // Has to hold the largest result, the 480 samples of a G.729 block.
  int16_t out[512] = {};  // 1024 bytes
};

QAD_Decoder* QAD_DecodeOpenEx(int codec) {
  if (codec < 0 || codec > 3) return nullptr;
  auto* d = new (std::nothrow) QAD_Decoder;
  if (!d) return nullptr;
  d->codec = codec;
  if (codec == 3) {
    // Each handle decodes with a history of its own: two channels listening at once never mix.
    d->g729 = g729_decoder_open();
    d->ready = d->g729 != nullptr;
  } else if (codec == 0) {
    d->amr = Decoder_Interface_init();
    d->ready = d->amr != nullptr;
  } else {
    g711_init_tables();
    d->ready = true;
  }
  return d;
}

int QAD_DecodeOneFrameEx(QAD_Decoder* d, const uint8_t* unit, int16_t** pcm) {
  if (!d || !d->ready || !unit) return -1;
  if (d->codec == 3) {
    // Returns its own length of 960, since the 640 at the end fits only the other codecs.
    const int n = g729_decode_block_with(d->g729, unit, kG729BlockFrameBytes, d->out);
    if (n < 0) return -1;
    if (pcm) *pcm = d->out;
    return n;
  }
  if (d->codec == 0) {
    for (int f = 0; f < 2; ++f) {
      // The header byte of a damaged frame may name a longer mode than 21 bytes: the decoder then reads a
      // padded copy instead of running past the unit.
      uint8_t frame[kAmrLargestFrame + 32] = {};
      std::memcpy(frame, unit + f * kAmrFrameBytes, kAmrFrameBytes);
      Decoder_Interface_Decode(d->amr, frame, d->out + f * 160, 0);
    }
  } else {
    for (int i = 0; i < 320; ++i)
      d->out[i] = d->codec == 2 ? g711_ulaw_to_linear(unit[i]) : g711_alaw_to_linear(unit[i]);
  }
  if (pcm) *pcm = d->out;
  return 640;
}

void QAD_DecodeCloseEx(QAD_Decoder* d) {
  if (!d) return;
  if (d->amr) Decoder_Interface_exit(d->amr);
  g729_coder_close(d->g729);
  delete d;
}
