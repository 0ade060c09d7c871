/*
 * Passes the channel's transport calls on to the UDT library, or answers them with fixed failures
 * when its header was not found at compile time. QLMC_HAVE_UDT selects one of two sets with the
 * same signatures, so callers need no condition of their own. In the set without the library no
 * socket is ever handed out, and a caller that checks for that stops before it connects.
 */
#include "CChannelUdt.h"

#if QLMC_HAVE_UDT

#include <cstring>

int QlmcUdtSocket() { return UDT::socket(AF_INET, SOCK_STREAM, 0); }
int QlmcUdtSetOpt(int u, int opt, const void* val, int len) { return UDT::setsockopt(u, 0, opt, val, len); }
int QlmcUdtBind2(int u, int udpSock) { return UDT::bind2(u, udpSock, 0); }
int QlmcUdtBind(int u, const sockaddr_in& addr) {
  return UDT::bind(u, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}
// Copies the parameters field by field into the library's own struct. That struct is zeroed first,
// so a field added to QlmcUdtConnect but not copied here reaches the library as 0.
int QlmcUdtConnectTo(const QlmcUdtConnect& p) {
  UDT_CONNECT_PARAM c;
  std::memset(&c, 0, sizeof c);
  c.u = p.u;
  c.name = p.name;
  c.namelen = p.namelen;
  c.nChannel = p.nChannel;
  std::memcpy(c.chRelayGroup, p.chRelayGroup, sizeof c.chRelayGroup);
  c.nRelayNbr = p.nRelayNbr;
  std::memcpy(c.chGroup, p.chGroup, sizeof c.chGroup);
  c.nNbr = p.nNbr;
  c.nReserved1 = p.nReserved1;
  c.nReserved2 = p.nReserved2;
  c.nReserved3 = p.nReserved3;
  c.nOldVersion = p.nOldVersion;
  c.nNewVersion = p.nNewVersion;
  c.nTimeoutMs = p.nTimeoutMs;
  c.uchVirtual = p.uchVirtual;
  c.nLocalChannel = p.nLocalChannel;
  c.bPeerFlag = p.bPeerFlag;
  return UDT::connect(c);
}
int QlmcUdtClose(int u) { return UDT::close(u); }
int QlmcUdtSendMsg(int u, const uint8_t* buf, int len) {
  return UDT::sendmsg(u, reinterpret_cast<const char*>(buf), len, 0, false);
}
int QlmcUdtRecvMsg(int u, uint8_t* buf, int len) { return UDT::recvmsg(u, reinterpret_cast<char*>(buf), len); }
int QlmcUdtRecv(int u, uint8_t* buf, int len) { return UDT::recv(u, reinterpret_cast<char*>(buf), len, 0); }
int QlmcUdtSetRecvNotify(int u, int fd) { return UDT::setrecvnotify(u, fd); }
int QlmcUdtPeerVer(int u) { return UDT::getpeerver(u); }
int QlmcUdtPeerFlag(int u) { return UDT::getpeerflag(u); }
int QlmcUdtIsConnected(int u) { return UDT::isconnected(u); }
int QlmcUdtSockName(int u, sockaddr_in* out) {
  // The library takes the length by pointer, so it needs a variable; the value written back is not
  // passed on.
  int len = sizeof *out;
  return UDT::getsockname(u, reinterpret_cast<sockaddr*>(out), &len);
}
const char* QlmcUdtLastError() { return UDT::getlasterror().getErrorMessage(); }

#else

// Without the transport every QLUDT attempt fails as a transport without a socket would.
int QlmcUdtSocket() { return -1; }
int QlmcUdtSetOpt(int, int, const void*, int) { return -1; }
int QlmcUdtBind2(int, int) { return -1; }
int QlmcUdtBind(int, const sockaddr_in&) { return -1; }
int QlmcUdtConnectTo(const QlmcUdtConnect&) { return -1; }
// Closing succeeds even here: no socket was ever given out, so there is nothing to release.
int QlmcUdtClose(int) { return 0; }
int QlmcUdtSendMsg(int, const uint8_t*, int) { return -1; }
int QlmcUdtRecvMsg(int, uint8_t*, int) { return -1; }
int QlmcUdtRecv(int, uint8_t*, int) { return -1; }
int QlmcUdtSetRecvNotify(int, int) { return -1; }
int QlmcUdtPeerVer(int) { return -1; }
int QlmcUdtPeerFlag(int) { return -1; }
int QlmcUdtIsConnected(int) { return -1; }
int QlmcUdtSockName(int, sockaddr_in*) { return -1; }
const char* QlmcUdtLastError() { return "no transport"; }

#endif
