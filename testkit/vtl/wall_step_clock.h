// A clock whose wall time can be stepped back or forth while its monotonic time runs on with a fake
// clock underneath, as when the user or the network time service sets the phone's clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"

namespace tk::vtl {

class WallStepClock final : public tv::Clock {
 public:
  explicit WallStepClock(tk::FakeClock& base) : base_(base) {}
  int64_t nowUs() override { return base_.nowUs() + stepUs_.load(); }
  int64_t steadyUs() override { return base_.steadyUs(); }
  std::cv_status waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           int64_t deadlineSteadyUs) override {
    return base_.waitUntil(cv, lock, deadlineSteadyUs);
  }
  void sleepUntil(int64_t deadlineSteadyUs) override { base_.sleepUntil(deadlineSteadyUs); }
  // Moves the wall clock only (negative: back).
  void stepWallMs(int64_t ms) { stepUs_ += ms * 1000; }

 private:
  tk::FakeClock& base_;
  std::atomic<int64_t> stepUs_{0};
};

}  // namespace tk::vtl
