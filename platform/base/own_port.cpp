#include "platform/base/own_port.h"

#include <netinet/in.h>

#include <cerrno>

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
  int reuse = 0;
  socklen_t optLen = sizeof reuse;
  const bool had = getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &optLen) == 0 && reuse != 0;
  if (had) {
    const int off = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off);
  }
  const int rc = ::bind(fd, addr, len);
  const int saved = errno;
  if (had) {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  errno = saved;
  return rc;
}

}  // namespace tv
