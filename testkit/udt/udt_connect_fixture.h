// Connecting the transport's requester to a test peer: one place for the handshake record tests send.
#pragma once

#include <netinet/in.h>

#include <functional>

#include "qlmsdk/QLUDT/udt.h"

namespace tk {

struct UdtConnectOptions {
  int fd = -1;           // an already bound UDP socket to share, or -1 for the transport's own
  int timeoutMs = 5000;  // how long the handshake may take
  int mss = 0;           // when non-zero, set on the socket before it is bound
  // Fills in more of the handshake record than the address, versions and time-out.
  std::function<void(UDT_CONNECT_PARAM&)> edit;
};

// The connect record for socket `u` aimed at `peer` (which must outlive the record), announcing the current
// versions (20130116 / 20170518), everything else zero.
UDT_CONNECT_PARAM udtConnectParam(UDTSOCKET u, const sockaddr_in& peer, int timeoutMs);

// A new transport socket connected to `peer` announcing the current versions (20130116 / 20170518).
// Returns -1 when the socket could not share `fd`, or when the handshake failed (the socket is closed then).
UDTSOCKET udtConnect(const sockaddr_in& peer, const UdtConnectOptions& o = {});

}  // namespace tk
