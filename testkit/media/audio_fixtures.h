// Test sound made at test time (espeak-ng speech through sox, tones, noise) and the measures the audio
// tests judge by. Written apart from the engine: nothing here shares code with what it judges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

using Pcm = std::vector<int16_t>;

// Spoken English at 8000 Hz mono (espeak-ng, resampled by sox); empty when the tools are missing.
const Pcm& speech8k();
// A sine of `hz` for `ms` at `rate`, peak `amplitude`.
Pcm tone(double hz, int ms, double amplitude, int rate = 8000);
// Seeded white noise, uniform within +-amplitude.
Pcm whiteNoise(int ms, double amplitude, uint32_t seed, int rate = 8000);

// Level in dB relative to full scale (RMS), over [begin, end) samples; -200 for silence.
double levelDb(const int16_t* s, size_t n);
inline double levelDb(const Pcm& p) { return levelDb(p.data(), p.size()); }
// The strongest frequency between `lo` and `hi` Hz (DFT scan, 0.1 Hz resolution near the peak).
double dominantHz(const Pcm& p, int rate, double lo, double hi);

// Bytes <-> samples in machine order.
std::vector<uint8_t> toBytes(const Pcm& p);
Pcm toPcm(const uint8_t* bytes, size_t n);

// ffmpeg's decode of raw A-law ("alaw") or mu-law ("mulaw") bytes at 8000 Hz; empty on failure.
Pcm ffmpegDecodeG711(const std::string& format, const std::vector<uint8_t>& codes);

}  // namespace tk
