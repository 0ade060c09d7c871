// Set-up shared by the tests and benches that connect a real channel to a fake device on loopback.
#pragma once

#include <chrono>
#include <functional>

#include "qlmsdk/QLMC/QLMCTypes.h"

namespace tk {

// Connect parameters for a channel that reaches a fake device by address on 127.0.0.1 with a user and a
// password; connectMode 3 takes TCP, 0 the transport. Route, link type and helper kind are the defaults.
STCONNECTPARAM LoopbackParam(int connectMode, int port, int localChannel, int channel, const char* user,
                             const char* password);

// Polls `f` (real time) until it holds or `limit` passes; returns whether it held.
bool WaitTrue(const std::function<bool()>& f, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));

}  // namespace tk
