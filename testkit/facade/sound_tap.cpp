/*
 * Captures what the null audio device plays and advances virtual time only between bursts of real
 * work. The constructor's hook appends to a list under the mutex, and the destructor clears it
 * first because it captures `this`. `runUntil` alternates between waiting for idle queues and
 * moving the clock.
 */
#include "testkit/facade/sound_tap.h"

#include <chrono>
#include <thread>

namespace tk {

SoundTap::SoundTap(tk::FakeClock& clock) : clock_(clock), before_(tv::audio::device()) {
  tv::audio::setDevice(tv::audio::Device::Null);
  tv::audio::NullDeviceHooks h;
  h.played = [this](const int16_t* s, size_t n, uint32_t rate, int64_t startUs) {
    std::lock_guard lock(mu_);
    played_.push_back({std::vector<int16_t>(s, s + n), rate, startUs});
  };
  tv::audio::setNullDeviceHooks(std::move(h));
}

SoundTap::~SoundTap() {
  tv::audio::clearNullDeviceHooks();
  tv::audio::setDevice(before_);
}

std::vector<SoundTap::Buffer> SoundTap::buffers() {
  std::lock_guard lock(mu_);
  return played_;
}

bool SoundTap::settle() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (tv::audio::nullDeviceIdle()) {
      // Idle twice with a pause between, so a thread that was just handed work (a feeder refilling the
      // play queue) is seen busy.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (tv::audio::nullDeviceIdle()) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

// The condition is tested before each step and once after the last: a limit of 10 with steps of 5
// tests it at 0, 5, 10 and 15 ms. A failed `settle` ends the run at once.
bool SoundTap::runUntil(const std::function<bool()>& done, int64_t limitMs, int stepMs) {
  for (int64_t moved = 0; moved <= limitMs; moved += stepMs) {
    if (!settle()) return false;
    if (done()) return true;
    clock_.advanceMs(stepMs);
  }
  return settle() && done();
}

}  // namespace tk
