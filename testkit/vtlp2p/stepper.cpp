/*
 * Drives the fake clock in small steps and, between steps, polls in real time until the worker is
 * waiting on a later deadline. Both stepping functions settle before the first advance as well, so
 * a worker still busy with the present time is not overtaken.
 */
#include "testkit/vtlp2p/stepper.h"

#include <chrono>

namespace tk::vtlp2p {

bool pollReal(const std::function<bool()>& pred, int realMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {
void settle(FakeClock& clock, std::thread::id worker) {
  pollReal([&] { return clock.waitingAhead(worker); }, 5000);
}
}  // namespace

void stepWith(FakeClock& clock, std::thread::id worker, int64_t ms, int64_t stepMs) {
  settle(clock, worker);
  // Moves in whole steps: 12 ms in steps of 5 advances the clock by 15.
  for (int64_t done = 0; done < ms; done += stepMs) {
    clock.advanceMs(stepMs);
    settle(clock, worker);
  }
}

bool stepUntil(FakeClock& clock, std::thread::id worker, const std::function<bool()>& pred, int64_t limitMs,
               int64_t stepMs) {
  settle(clock, worker);
  for (int64_t done = 0; done < limitMs; done += stepMs) {
    if (pred()) return true;
    clock.advanceMs(stepMs);
    settle(clock, worker);
  }
  // Looks once more, since the last step may have made it true.
  return pred();
}

}  // namespace tk::vtlp2p
