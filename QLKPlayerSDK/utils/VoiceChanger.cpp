/*
 * Runs 16-bit PCM through SoundTouch and collects the result in a fixed buffer inside the handle.
 * Each HVSoundTouch_Process call first discards the frame it handed out before, then converts the
 * input to float, feeds it in and drains what is ready. The pointer it gives out belongs to the
 * handle and holds only until the next call or the release.
 */
#include "QLKPlayerSDK/utils/VoiceChanger.h"

#include <SoundTouch.h>

#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr uint32_t kMagic = 0x1770C001u;
constexpr int kFrame = 640;
constexpr int kOutCap = 16384;
constexpr int kMaxIn = 8192;
}  // namespace

struct HVSoundTouch {
  uint32_t magic = kMagic;
  soundtouch::SoundTouch processor;
  uint8_t out[kOutCap] = {};
  int buffered = 0;
  int channels = 1;
  // The processor works on float samples: the input converted, and its output before conversion back.
  std::vector<soundtouch::SAMPLETYPE> work = std::vector<soundtouch::SAMPLETYPE>(kMaxIn);
};

namespace {
bool alive(const HVSoundTouch* h) { return h && h->magic == kMagic; }
}  // namespace

HVSoundTouch* HVSoundTouch_Create() { return new (std::nothrow) HVSoundTouch(); }

void HVSoundTouch_SetChannels(HVSoundTouch* h, int channels) {
  if (!alive(h) || channels < 1 || channels > 16) return;
  h->channels = channels;
  h->processor.setChannels(uint32_t(channels));
}

void HVSoundTouch_SetSampleRate(HVSoundTouch* h, int hz) {
  if (alive(h) && hz > 0) h->processor.setSampleRate(uint32_t(hz));
}

void HVSoundTouch_SetTempo(HVSoundTouch* h, float tempo) {
  if (alive(h) && tempo > 0) h->processor.setTempo(tempo);
}

void HVSoundTouch_SetPitchSemiTones(HVSoundTouch* h, float semitones) {
  // Negative values lower the pitch, so unlike the tempo the number is not checked.
  if (alive(h)) h->processor.setPitchSemiTones(semitones);
}

int HVSoundTouch_Process(HVSoundTouch* h, const uint8_t* pcm, int len, uint8_t** out, int streaming) {
  if (!alive(h) || len > kMaxIn || len < 0 || (len > 0 && !pcm)) return -1;
  if (streaming) {
    if (h->buffered >= kFrame) {  // the frame handed out by the previous call
      // With 1500 bytes buffered, the 640 already handed out go and the remaining 860 move to the
      // front. A streaming call with len 0 thus fetches the next waiting frame.
      h->buffered -= kFrame;
      std::memmove(h->out, h->out + kFrame, size_t(h->buffered));
    }
  } else {
    h->buffered = 0;
  }
  const int samples = len / 2;
  for (int i = 0; i < samples; ++i) {
    int16_t s;
    std::memcpy(&s, pcm + 2 * i, 2);
    h->work[size_t(i)] = soundtouch::SAMPLETYPE(s) / 32768.0f;
  }
  const int frames = samples / h->channels;
  if (frames > 0) h->processor.putSamples(h->work.data(), uint32_t(frames));
  for (;;) {
    // work now receives the output. The request is capped in frames, so frames times channels
    // never exceeds its kMaxIn elements.
    uint32_t got =
        h->processor.receiveSamples(h->work.data(), uint32_t(frames > 0 ? frames : kMaxIn / 2 / h->channels));
    if (got == 0) break;
    const int n = int(got) * h->channels;
    for (int i = 0; i < n && h->buffered + 2 <= kOutCap; ++i) {  // what does not fit is dropped
      float v = h->work[size_t(i)] * 32768.0f;
      // Processing can push a sample past full scale: 1.0 becomes 32768, which an int16_t cannot
      // hold, so it is cut to 32767.
      int16_t s = int16_t(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : int(v));
      std::memcpy(h->out + h->buffered, &s, 2);
      h->buffered += 2;
    }
  }
  if (out) *out = h->out;
  if (!streaming) return h->buffered;
  return h->buffered < kFrame ? 0 : kFrame;
}

void HVSoundTouch_Release(HVSoundTouch* h) {
  if (!alive(h)) return;
  h->magic = 0;
  delete h;
}
