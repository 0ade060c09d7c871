// What the clocked null audio device plays, on the virtual clock the process already runs. The facade's
// tests share one clock with the device libraries' threads, so the audio rig (which brings a clock of its
// own) cannot stand in here; this keeps every played buffer in order and moves the shared clock instead.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/audio/null_device.h"
#include "testkit/core/fake_clock.h"

namespace tk {

class SoundTap {
 public:
  // Switches new audio queues to the null device and taps what they play.
  explicit SoundTap(tk::FakeClock& clock);
  // Removes the tap and gives new queues the device they had before.
  ~SoundTap();
  SoundTap(const SoundTap&) = delete;
  SoundTap& operator=(const SoundTap&) = delete;

  struct Buffer {
    std::vector<int16_t> samples;
    uint32_t rate = 0;
    int64_t startUs = 0;
  };
  // Every buffer played so far, in the order played.
  std::vector<Buffer> buffers();

  // Moves the clock `stepMs` at a time, each step once the device's queues are idle (bounded real-time
  // wait), until `done` holds or `limitMs` of virtual time passed; false when it did not hold in time.
  bool runUntil(const std::function<bool()>& done, int64_t limitMs, int stepMs = 5);

 private:
  bool settle();

  tk::FakeClock& clock_;
  tv::audio::Device before_;
  std::mutex mu_;
  std::vector<Buffer> played_;  // guarded by mu_
};

}  // namespace tk
