// bind(2) for a socket that keeps the address-reuse option on but must never be handed a port that another
// socket already holds.
//
// On Linux a UDP socket that has SO_REUSEADDR on when it binds to port 0 may be given a port that another
// socket with the option on already holds; datagrams sent to that port then reach the newer socket only, and
// the older one silently hears nothing more. A request for a named port is bound as asked: sharing such a
// port is the option's point.
#pragma once

#include <sys/socket.h>

namespace tv {

// Binds `fd` to `addr`. When `addr` names port 0, the reuse option is off for the bind itself and set back as
// it was afterwards. Returns what bind(2) returns, with errno from bind(2) on failure.
int bindOwnPort(int fd, const sockaddr* addr, socklen_t len);

}  // namespace tv
