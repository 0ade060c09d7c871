#include "platform/base/own_port.h"

#include <netinet/in.h>

namespace tv {

namespace {
bool asksAnyPort(const sockaddr* addr, socklen_t len) {
  if (addr->sa_family == AF_INET && len >= socklen_t(sizeof(sockaddr_in)))
    return reinterpret_cast<const sockaddr_in*>(addr)->sin_port == 0;
  if (addr->sa_family == AF_INET6 && len >= socklen_t(sizeof(sockaddr_in6)))
    return reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port == 0;
  return false;
}
}  // namespace

int bindOwnPort(int fd, const sockaddr* addr, socklen_t len) {
  if (!addr || !asksAnyPort(addr, len)) return ::bind(fd, addr, len);
  // Turned back on after the bind, the option would let the next reusing bind to any port land here.
  const int off = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off);
  return ::bind(fd, addr, len);
}

}  // namespace tv
