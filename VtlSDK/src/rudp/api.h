// The flat interface of the SDK's reliable-UDP transport and its socket manager: one process-wide table
// of sockets and of multiplexers (one UDP port, channel and queue pair shared by every socket bound to
// it), a collector thread that removes closed sockets, and a per-thread last error.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <cstdint>
#include <set>

#include "VtlSDK/src/rudp/core.h"

namespace VTL_UDT {

enum UDTSTATUS { INIT = 1, OPENED, LISTENING, CONNECTING, CONNECTED, BROKEN, CLOSING, CLOSED, NONEXIST };

using UDTSOCKET = int;
using ud_set = std::set<UDTSOCKET>;
constexpr int INVALID_SOCK = -1;
constexpr int ERROR = -1;

namespace UDT {
using ClockFn = int64_t (*)();
void set_clock(ClockFn fn);
int startup();
int cleanup();
UDTSOCKET socket(int af, int type, int protocol);
int bind(UDTSOCKET u, const sockaddr* name, int namelen);
int bind2(UDTSOCKET u, int udpsock);
int listen(UDTSOCKET u, int backlog);
UDTSOCKET accept(UDTSOCKET u, sockaddr* addr, int* addrlen);
int connect(UDTSOCKET u, const sockaddr* name, int namelen);
int connect_session(UDTSOCKET u, const sockaddr* name, int namelen, uint32_t sessionId);
int close(UDTSOCKET u);
int getpeername(UDTSOCKET u, sockaddr* name, int* namelen);
int getsockname(UDTSOCKET u, sockaddr* name, int* namelen);
int getsockopt(UDTSOCKET u, int level, int optname, void* optval, int* optlen);
int setsockopt(UDTSOCKET u, int level, int optname, const void* optval, int optlen);
int send(UDTSOCKET u, const char* buf, int len, int flags);
int sendv(UDTSOCKET u, const iovec* vec, int count);
int recv(UDTSOCKET u, char* buf, int len, int flags);
int select_single(int nfds, UDTSOCKET* readfd, UDTSOCKET* writefd, UDTSOCKET* exceptfd, const timeval* timeout);
int select(int nfds, ud_set* readfds, ud_set* writefds, ud_set* exceptfds, const timeval* timeout);
int getlasterror_code();
UDTSTATUS getsockstate(UDTSOCKET u);
void set_packet_hook(PacketHook hook);
void set_log(LogFn fn);
// How many sockets share the multiplexer of `u` (0 when it has none); for tests and diagnostics.
int mux_refcount(UDTSOCKET u);
}  // namespace UDT

}  // namespace VTL_UDT
