// A fake clock for a test after which threads of the code under test keep running a while on their own (the
// relay transport's collector and receive queues are process-wide) and read the default clock on every turn.
#pragma once

#include "testkit/core/fake_clock.h"

namespace tk {

// A new fake clock whose memory lives to the end of the process: a thread that took it as the default clock
// just before the test ended still reads it safely (its time no longer moves, and the thread's next turn takes
// the clock installed then).
FakeClock& retainedFakeClock();

}  // namespace tk
