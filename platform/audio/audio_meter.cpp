/*
 * Keeps a running peak and sum of squares per channel, which update() turns into decibels and then
 * clears, so a reading covers just the samples added since the previous one.
 */
#include "platform/audio/audio_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tv::audio {
namespace {
float toDb(double linear) { return linear <= 1e-8 ? -160.0f : float(std::max(-160.0, 20 * std::log10(linear))); }
}  // namespace

void LevelMeter::add(const int16_t* samples, size_t count, unsigned channels) {
  if (channels < 1 || channels > 2) return;
  for (size_t i = 0; i < count; ++i) {
    // Widened first, since the magnitude of -32768 does not fit 16 bits.
    int32_t v = std::abs(int32_t(samples[i]));
    unsigned c = unsigned(i % channels);
    peak_[c] = std::max(peak_[c], v);
    sumSquares_[c] += double(v) * v;
  }
  frames_ += count / channels;
}

void LevelMeter::update() {
  for (int c = 0; c < 2; ++c) {
    double rms = frames_ ? std::sqrt(sumSquares_[c] / double(frames_)) / 32768.0 : 0;
    avgDb_[c] = toDb(rms);
    peakDb_[c] = toDb(peak_[c] / 32768.0);
    sumSquares_[c] = 0;
    peak_[c] = 0;
  }
  frames_ = 0;
}

}  // namespace tv::audio
