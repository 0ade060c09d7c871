// Every test of this program swaps the process clock with no transport thread of an earlier test alive: the
// transport a test leaves is ended after it (testkit/udt/transport_guard.h).
#include "testkit/udt/transport_guard.h"

namespace {
const bool kGuarded = (tk::keepTransportThreadsToTheirTest(), true);
}  // namespace
