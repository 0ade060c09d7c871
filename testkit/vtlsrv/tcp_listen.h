// A listening TCP socket on a loopback address the fake servers serve from.
#pragma once

#include <cstdint>
#include <string>

namespace tk::vtlsrv {

// Binds `host` on port 0 and listens; the port is written to `port`. Throws naming `who` when it cannot.
int listenTcp(const std::string& host, uint16_t* port, const char* who);

}  // namespace tk::vtlsrv
