// Level metering of 16-bit sound, per channel (at most two), as players and recorders report it: the
// average (RMS) and peak power in dBFS of what passed since the last update, -160 for silence. Not
// locked: its owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tv::audio {

class LevelMeter {
 public:
  void add(const int16_t* samples, size_t count, unsigned channels);
  // Turns what was added into the powers read below and starts a new span.
  void update();
  float averagePower(unsigned long channel) const { return channel < 2 ? avgDb_[channel] : -160.0f; }
  float peakPower(unsigned long channel) const { return channel < 2 ? peakDb_[channel] : -160.0f; }

 private:
  double sumSquares_[2] = {};
  int32_t peak_[2] = {};
  size_t frames_ = 0;
  float avgDb_[2] = {-160, -160};
  float peakDb_[2] = {-160, -160};
};

}  // namespace tv::audio
