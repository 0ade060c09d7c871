// Talk-audio costs: echo cancelling plus noise suppression per 40 ms frame (against the frame's own 40 ms),
// heap allocations per frame (goal: none), and encoder real-time factors (AMR-NB and G.711 ours,
// bcg729's G.729 as the anchor of the same run).
extern "C" {
#include <bcg729/encoder.h>
}

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "NPlayer/src/audio/aec.h"
#include "NPlayer/src/audio/ns.h"
#include "NPlayer/src/codec/audio_codec.h"
#include "testkit/media/audio_fixtures.h"

// Every heap allocation of the process (C++ and C alike) goes through these, so the count covers the
// audio library's own code as well as ours.
namespace {
std::atomic<long> g_allocs{0};
}
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
  ++g_allocs;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  ++g_allocs;
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  ++g_allocs;
  return __libc_realloc(p, n);
}

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

tk::Pcm input() {
  tk::Pcm s = tk::speech8k();
  if (s.empty()) s = tk::tone(440, 10000, 6000);
  while (s.size() < 8000u * 20) s.insert(s.end(), s.begin(), s.end());
  return s;
}

}  // namespace

int main() {
  const tk::Pcm speech = input();
  const std::vector<uint8_t> bytes = tk::toBytes(speech);
  const size_t frames = bytes.size() / 640;

  // Echo cancelling + noise suppression, as the recorder's processing thread runs them.
  NPlayerAudioParam p;
  p.aec = 1;
  p.denoise = 1;
  p.applyDefaults();
  nplayer::audio::WebRtcAEC aec(p);
  nplayer::audio::WebRtcNS ns(p);
  std::vector<uint8_t> nearBuf(640);
  FrameStamp farStamp{0, 1000, 0}, nearStamp{0, 1000, 0};
  nplayer::_frame nearFrame;
  nearFrame.data = nearBuf.data();
  nearFrame.bytes = 640;
  nearFrame.stamp = &nearStamp;
  // Warm-up outside the count: the first frames set up internal buffers.
  for (size_t i = 0; i < 10; ++i) {
    farStamp.sequence = nearStamp.sequence = i;
    farStamp.start = 1010;
    aec.input(bytes.data() + i * 640, 640, &farStamp);
    std::copy(bytes.begin() + long(i * 640), bytes.begin() + long(i * 640 + 640), nearBuf.begin());
    aec.output(&nearFrame);
    ns.process(&nearFrame);
  }
  const long allocsBefore = g_allocs.load();
  auto t0 = Clock::now();
  long perStep[3] = {0, 0, 0};
  for (size_t i = 10; i < frames; ++i) {
    farStamp.sequence = nearStamp.sequence = i;
    long a = g_allocs.load();
    aec.input(bytes.data() + i * 640, 640, &farStamp);
    perStep[0] += g_allocs.load() - a;
    for (size_t k = 0; k < 640; ++k) nearBuf[k] = uint8_t(bytes[i * 640 + k] >> 1);
    a = g_allocs.load();
    aec.output(&nearFrame);
    perStep[1] += g_allocs.load() - a;
    a = g_allocs.load();
    ns.process(&nearFrame);
    perStep[2] += g_allocs.load() - a;
  }
  const double procSec = secondsSince(t0);
  const long allocs = g_allocs.load() - allocsBefore;
  const double perFrameUs = procSec * 1e6 / double(frames - 10);
  std::printf("aec+ns per 40 ms frame: %.1f us (%.4f of the frame's duration), allocations per frame: %.2f\n",
              perFrameUs, perFrameUs / 40000.0, double(allocs) / double(frames - 10));
  std::printf("  allocations in far input %ld, pairing and cancelling %ld, suppression %ld over %zu frames\n",
              perStep[0], perStep[1], perStep[2], frames - 10);

  const double audioSec = double(speech.size()) / 8000.0;
  for (uint32_t codec : {0u, 1u}) {
    QAE_AudioParam ep;
    ep.codec = codec;
    QAE_Encoder* enc = QAE_EncodeOpenEx(&ep);
    t0 = Clock::now();
    for (size_t i = 0; i < frames; ++i) {
      uint8_t* out = nullptr;
      QAE_EncodeOneFrameEx(enc, bytes.data() + i * 640, &out);
    }
    const double sec = secondsSince(t0);
    QAE_EncodeCloseEx(enc);
    std::printf("%s encoder: real-time factor %.5f\n", codec == 0 ? "AMR-NB" : "G.711", sec / audioSec);
  }
  bcg729EncoderChannelContextStruct* g729 = initBcg729EncoderChannel(0);
  t0 = Clock::now();
  for (size_t i = 0; i + 80 <= speech.size(); i += 80) {
    uint8_t out[10];
    uint8_t len = 0;
    bcg729Encoder(g729, speech.data() + i, out, &len);
  }
  const double g729Sec = secondsSince(t0);
  closeBcg729EncoderChannel(g729);
  std::printf("bcg729 G.729 encoder (anchor): real-time factor %.5f\n", g729Sec / audioSec);
  return 0;
}
