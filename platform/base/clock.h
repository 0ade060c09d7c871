// Time for every module: one interface, the real clock in the application and a virtual one in tests.
// Every time-out, delay and time stamp goes through a Clock so that tests move time instead of sleeping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tv {

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock microseconds since 1970-01-01 UTC (what gettimeofday gives).
  virtual int64_t nowUs() = 0;
  // Monotonic microseconds from an arbitrary origin; use it for spans and deadlines.
  virtual int64_t steadyUs() = 0;
  // Waits on `cv` (with `lock` held) until notified or until steadyUs() reaches `deadlineSteadyUs`.
  // Spurious returns are allowed, as with std::condition_variable; callers re-check their condition.
  virtual std::cv_status waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                   int64_t deadlineSteadyUs) = 0;
  // Blocks the calling thread until steadyUs() reaches `deadlineSteadyUs`.
  virtual void sleepUntil(int64_t deadlineSteadyUs) = 0;

  int64_t nowMs() { return nowUs() / 1000; }
  int64_t steadyMs() { return steadyUs() / 1000; }
  std::cv_status waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t us) {
    return waitUntil(cv, lock, steadyUs() + us);
  }
  void sleepFor(int64_t us) { sleepUntil(steadyUs() + us); }
};

// The machine's clock.
Clock& systemClock();
// Sets the system clock's wall time `offsetUs` away from the machine's, as a phone whose clock its owner set to
// another time; its steady time and waits stay the machine's. 0 (where it starts) is the machine's own time.
void setSystemWallOffset(int64_t offsetUs);
int64_t systemWallOffset();

// The process's clock: the system clock unless a test installed another one.
Clock& defaultClock();
// Installs `clock` as the process's clock (nullptr restores the system clock). The clock must outlive
// every user; tests install theirs before starting the code under test and remove it after.
void setDefaultClock(Clock* clock);

// Installs a clock for the lifetime of the object.
class ScopedDefaultClock {
 public:
  explicit ScopedDefaultClock(Clock& c) { setDefaultClock(&c); }
  ~ScopedDefaultClock() { setDefaultClock(nullptr); }
  ScopedDefaultClock(const ScopedDefaultClock&) = delete;
  ScopedDefaultClock& operator=(const ScopedDefaultClock&) = delete;
};

}  // namespace tv
