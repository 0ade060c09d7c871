// Moving the virtual clock in time with one worker thread: after each step the worker gets the real time
// it needs to act on the new time and go back to its wait, so every deadline it keeps is seen exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "testkit/core/fake_clock.h"

namespace tk::vtlp2p {

// Polls `pred` every millisecond of real time for up to `realMs`: a bound for something expected to happen.
bool pollReal(const std::function<bool()>& pred, int realMs = 5000);

// Moves `clock` by `stepMs` at a time, `ms` in all, waiting after each step until `worker` waits again on a
// deadline ahead of the clock (up to 5 s of real time per step).
void stepWith(FakeClock& clock, std::thread::id worker, int64_t ms, int64_t stepMs = 5);

// As stepWith, until `pred` holds after a step; false when `limitMs` passed first.
bool stepUntil(FakeClock& clock, std::thread::id worker, const std::function<bool()>& pred, int64_t limitMs,
               int64_t stepMs = 5);

}  // namespace tk::vtlp2p
