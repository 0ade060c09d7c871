/*
 * Builds the connect record and runs a whole connect with it: socket, optional packet size,
 * optional shared descriptor, then the handshake.
 */
#include "testkit/udt/udt_connect_fixture.h"

#include <sys/socket.h>

#include <cstring>

namespace tk {

UDT_CONNECT_PARAM udtConnectParam(UDTSOCKET u, const sockaddr_in& peer, int timeoutMs) {
  UDT_CONNECT_PARAM p;
  memset(&p, 0, sizeof p);
  p.u = u;
  p.name = reinterpret_cast<const sockaddr*>(&peer);
  p.namelen = sizeof peer;
  p.nOldVersion = 20130116;
  p.nNewVersion = 20170518;
  p.nTimeoutMs = timeoutMs;
  return p;
}

UDTSOCKET udtConnect(const sockaddr_in& peer, const UdtConnectOptions& o) {
  UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  if (o.mss != 0) {
    int mss = o.mss;
    UDT::setsockopt(u, 0, UDT_MSS, &mss, sizeof mss);
  }
  if (o.fd >= 0 && UDT::bind2(u, o.fd, 0) != 0) return -1;
  UDT_CONNECT_PARAM p = udtConnectParam(u, peer, o.timeoutMs);
  // Runs after the defaults are filled in, so an edit can also replace the address, versions or
  // time-out.
  if (o.edit) o.edit(p);
  if (UDT::connect(p) != 0) {
    UDT::close(u);
    return -1;
  }
  return u;
}

}  // namespace tk
