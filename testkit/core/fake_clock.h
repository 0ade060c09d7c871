// A virtual clock for tests: time stands still until the test moves it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/clock.h"

namespace tk {

class FakeClock final : public tv::Clock {
 public:
  // Starts at `wallStartUs` on the wall clock (default: 2026-01-01 00:00:00 UTC) and 1 s on the steady one.
  explicit FakeClock(int64_t wallStartUs = 1767225600000000LL);
  // Releases every thread still waiting on this clock and returns once none is inside it, so a thread of
  // the code under test that outlives the test never touches a destroyed clock.
  ~FakeClock() override;

  int64_t nowUs() override;
  int64_t steadyUs() override;
  std::cv_status waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           int64_t deadlineSteadyUs) override;
  void sleepUntil(int64_t deadlineSteadyUs) override;

  // Moves both clocks forward and wakes every waiter so it can look at the new time.
  void advanceUs(int64_t us);
  void advanceMs(int64_t ms) { advanceUs(ms * 1000); }
  // Number of threads currently blocked in waitUntil or sleepUntil (lets a test wait until the code
  // under test has reached its wait before moving time).
  int waiters();
  // True while `thread` is blocked here on a deadline that has not come yet: moving time then cannot
  // overtake it (it sees every step), which makes stepping the clock for one thread exact under load.
  bool waitingAhead(std::thread::id thread);

 private:
  std::mutex mu_;
  std::condition_variable sleepCv_;
  std::multiset<std::condition_variable*> waiting_;
  std::map<std::thread::id, int64_t> threadDeadlines_;
  int64_t offsetUs_ = 0;
  int64_t wallStartUs_;
  int waiters_ = 0;
  bool dying_ = false;
};

// Moves a fake clock 1 ms per `sliceUs` of real time on its own thread for as long as it lives: for a
// teardown that may join a thread of the code under test still timing something on the test clock.
class ClockPump {
 public:
  explicit ClockPump(FakeClock& clock, int sliceUs = 300);
  ~ClockPump();
  ClockPump(const ClockPump&) = delete;
  ClockPump& operator=(const ClockPump&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tk
