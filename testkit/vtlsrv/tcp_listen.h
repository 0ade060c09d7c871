// A listening TCP socket on a loopback address the fake servers serve from.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tk::vtlsrv {

// Binds `host` on port 0 and listens; the port is written to `port`. Throws naming `who` when it cannot.
int listenTcp(const std::string& host, uint16_t* port, const char* who);

// Appends exactly `n` more bytes read from `fd` to `out`, waiting at most ~2 s in all (real time: the peer is
// on loopback); false when the peer closed, the wait ran out or `stop` was set.
bool readExactly(int fd, std::string* out, size_t n, const std::atomic<bool>& stop);

}  // namespace tk::vtlsrv
