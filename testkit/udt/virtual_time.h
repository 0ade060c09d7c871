// Moving the virtual clock for transport tests: the transport's workers act on time only as it moves, and
// they need a little real time after each step to do so.
#pragma once

#include <cstdint>
#include <functional>

#include "testkit/core/fake_clock.h"

namespace tk {

// Polls `pred` every millisecond of real time for up to `realMs`: a bound for something expected to happen.
bool pollUntil(const std::function<bool()>& pred, int realMs);

// Moves `clock` in steps of `stepMs` until `pred` holds; false when `limitMs` of virtual time passed first.
// After each step the workers get up to 5 ms of real time to act on it.
bool stepUntil(FakeClock& clock, const std::function<bool()>& pred, int64_t limitMs, int64_t stepMs);

// UDT::cleanup while `clock` moves: closed sockets leave the receive side only as their timers lapse. A
// clean-up that does not end within 30 s of real time aborts the run with a message instead of hanging it.
void udtCleanupWhileTimeMoves(FakeClock& clock, int64_t stepMs = 50);

}  // namespace tk
