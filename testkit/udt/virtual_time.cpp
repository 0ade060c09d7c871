/*
 * Drives the transport from a virtual clock while bounding each wait in real time. Stepping
 * alternates a clock advance with a short real-time poll.
 */
#include "testkit/udt/virtual_time.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "qlmsdk/QLUDT/udt.h"

namespace tk {

bool pollUntil(const std::function<bool()>& pred, int realMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the deadline, so a `realMs` of 0 still tests `pred` once.
  return pred();
}

bool stepUntil(FakeClock& clock, const std::function<bool()>& pred, int64_t limitMs, int64_t stepMs) {
  int64_t t0 = clock.steadyMs();
  while (!pred()) {
    // Checked after `pred`: with a limit of 100 and steps of 30, it gives up at 120, not at 90.
    if (clock.steadyMs() - t0 >= limitMs) return false;
    clock.advanceMs(stepMs);
    pollUntil(pred, 5);
  }
  return true;
}

void udtCleanupWhileTimeMoves(FakeClock& clock, int64_t stepMs) {
  std::atomic<bool> done{false};
  // The clean-up blocks its thread until timers lapse, so this thread has to keep the clock
  // moving.
  std::thread th([&] {
    UDT::cleanup();
    done = true;
  });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done) {
    if (std::chrono::steady_clock::now() > limit) {
      std::fprintf(stderr, "the transport's clean-up did not end within 30 s (real) while the virtual clock moved\n");
      std::abort();
    }
    clock.advanceMs(stepMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  th.join();
}

}  // namespace tk
