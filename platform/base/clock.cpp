/*
 * Supplies the time: defaultClock() returns the clock last set, or the system clock when that is
 * null. The wall offset moves nowUs() alone; steadyUs() and both waits use steady_clock, so
 * deadlines ignore it. Both settings are atomics that any thread may read while another changes
 * them.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tv {
namespace {

std::atomic<int64_t> g_wallOffsetUs{0};

class SystemClock final : public Clock {
 public:
  int64_t nowUs() override {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() +
           g_wallOffsetUs.load(std::memory_order_relaxed);
  }
  int64_t steadyUs() override {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }
  std::cv_status waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           int64_t deadlineSteadyUs) override {
    using namespace std::chrono;
    // The deadline is an absolute time on the scale of steadyUs(), not a duration and not a
    // nowUs() value.
    return cv.wait_until(lock, steady_clock::time_point(microseconds(deadlineSteadyUs)));
  }
  void sleepUntil(int64_t deadlineSteadyUs) override {
    using namespace std::chrono;
    std::this_thread::sleep_until(steady_clock::time_point(microseconds(deadlineSteadyUs)));
  }
};

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& systemClock() {
  // Never destroyed: library threads that run until the process ends may still read the time during exit.
  static auto* clock = new SystemClock;
  return *clock;
}

Clock& defaultClock() {
  // Pairs with the release in setDefaultClock: a thread that sees the new pointer also sees the
  // clock's construction.
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : systemClock();
}

void setSystemWallOffset(int64_t offsetUs) { g_wallOffsetUs.store(offsetUs, std::memory_order_relaxed); }
int64_t systemWallOffset() { return g_wallOffsetUs.load(std::memory_order_relaxed); }

// Keeps only the pointer, so the clock must outlive its use here.
void setDefaultClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace tv
