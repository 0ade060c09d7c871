// Whether this machine's loopback carries traffic, which every test that talks to a fake peer over 127.0.0.0/8
// needs. A program whose tests need it links tk_loopback_gate (testkit/net/loopback_gate.cpp; LOOPBACK in its
// CMakeLists): with loopback down it says so at its start and runs none of its tests, each reported skipped,
// instead of leaving them to wait on peers nothing can reach.
#pragma once

#include <string>

namespace tk {

// Empty when a UDP datagram sent to 127.0.0.1 comes back (within a 2 s bound), else why it did not. Looked at once
// per process, on the first call; any thread.
const std::string& loopbackProblem();

}  // namespace tk
