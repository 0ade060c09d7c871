// bind(2) for a socket that may have the address-reuse option on but must never share a port it did not name.
//
// On Linux a UDP socket that has SO_REUSEADDR on when it binds to port 0 may be given a port that another
// socket with the option on already holds; datagrams sent to that port then reach the newer socket only, and
// the older one silently hears nothing more. Both ends of that hazard are closed here: a bind to port 0 is
// made with the option off, and the option stays off afterwards, so no later reusing bind (one that skips this
// helper) can be handed the port either. A request for a named port is bound as asked: sharing such a port is
// the option's point.
#pragma once

#include <sys/socket.h>

namespace tv {

// Binds `fd` to `addr`. When `addr` names port 0, the reuse option is turned off before the bind and left off.
// Returns what bind(2) returns, with errno from bind(2) on failure.
int bindOwnPort(int fd, const sockaddr* addr, socklen_t len);

}  // namespace tv
