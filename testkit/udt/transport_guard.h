// Keeps the transport's threads to the test that started them, for test programs whose tests run the transport
// and swap the process clock. The transport releases a closed socket, and the multiplexer with its worker threads
// behind it, only as its timers lapse on the process clock; a test whose clock stands still at its end leaves them
// running, and a later test then swaps the clock under threads that read it.
#pragma once

namespace tk {

// Registers a test event listener that, after each test that leaves anything in the transport, ends the
// transport there (a clean-up while a clock of the listener's own moves on, a clock that lives as long as the
// process so no thread is left on a test's) and starts it again, so every test begins with no transport thread of
// an earlier one alive. Call once, before the tests run (a static initializer of the test program does).
void keepTransportThreadsToTheirTest();

}  // namespace tk
