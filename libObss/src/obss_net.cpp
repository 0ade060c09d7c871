#define OBSS_SRC "libObss/src/obss_net.cpp"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"
#include "platform/base/clock.h"
#include "platform/base/resolve.h"

namespace {
constexpr int kLookupBoundMs = 10000;
constexpr int kSendFailures = 4;
constexpr int kRecvAttempts = 4;

// Waits for the socket to be readable or writable; 1 ready, 0 expired, -1 error.
int waitFor(int fd, short events, int timeoutSec) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeoutSec * 1000);
  } while (r < 0 && errno == EINTR);
  return r;
}
}  // namespace

int tcp_GetHostIp(const char* hostName, char* out, size_t outSize) {
  if (hostName == NULL || out == NULL || outSize == 0) return -1;
  // Through the process's resolver with a bound, so a DNS server that never answers holds no upload or stop.
  const tv::ResolvedAddresses found = tv::resolveHost(hostName, AF_INET, SOCK_STREAM, kLookupBoundMs);
  if (found.empty()) {
    OBSS_LOG_ERR("\"hostName = %s, no address\"", hostName);
    return -1;
  }
  // The last address of the answer is the one kept.
  for (const tv::ResolvedAddress& a : found) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(&a.addr);
    ::inet_ntop(AF_INET, &sin->sin_addr, out, static_cast<socklen_t>(outSize));
  }
  return 0;
}

int tcp_Connect(const char* hostIp, uint16_t port, int timeout) {
  if (hostIp == NULL || port == 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, hostIp, &addr.sin_addr) != 1) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{timeout, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int ret = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  if (ret != 0) {
    int e = errno;
    if (e != EINPROGRESS) {
      OBSS_LOG_ERR("\"hostip=%s, port=%d, ret=%d, error: [%d] %s\"", hostIp, port, ret, e, std::strerror(e));
      ::close(fd);
      return -1;
    }
    ret = waitFor(fd, POLLOUT, timeout);
    if (ret <= 0) {
      e = ret == 0 ? ETIMEDOUT : errno;
      OBSS_LOG_ERR("\"hostip=%s, port=%d, fd=%d, ret=%d, error: [%d] %s\"", hostIp, port, fd, ret, e, std::strerror(e));
      ::close(fd);
      return -1;
    }
    // Writable also means a connect that failed (refused, unreachable): the pending error tells which.
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      OBSS_LOG_ERR("\"hostip=%s, port=%d, fd=%d, ret=%d, error: [%d] %s\"", hostIp, port, fd, ret, err,
                   std::strerror(err));
      ::close(fd);
      return -1;
    }
  }
  ::fcntl(fd, F_SETFL, flags);
  // Descriptor 0 never counts as an open socket here.
  if (fd == 0) {
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    fd = moved;
  }
  return fd;
}

int tcp_Send(int socket, const void* data, size_t length, int timeout) {
  if (socket <= 0) {
    OBSS_LOG_ERR("\"fd=%d\"", socket);
    return -1;
  }
  const char* p = static_cast<const char*>(data);
  size_t sent = 0;
  int failures = 0;
  while (sent < length) {
    int w = waitFor(socket, POLLOUT, timeout);
    if (w < 0) {
      int e = errno;
      OBSS_LOG_ERR("\"fd=%d, ret=%d, error: [%d] %s\"", socket, w, e, std::strerror(e));
      return -1;
    }
    ssize_t n = ::send(socket, p + sent, length - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      failures = 0;
    } else if (++failures > kSendFailures) {
      int e = errno;
      OBSS_LOG_ERR("\"fd=%d, ret=%d, error: [%d] %s, retry[%d]!\"", socket, static_cast<int>(n), e, std::strerror(e),
                   failures);
      return -1;
    }
  }
  return static_cast<int>(sent);
}

int tcp_Recv(int socket, void* buffer, size_t size, int timeout) {
  int w = waitFor(socket, POLLIN, timeout);
  if (w < 0) {
    int e = errno;
    OBSS_LOG_ERR("\"fd=%d, ret=%d, error: [%d] %s\"", socket, w, e, std::strerror(e));
    return -1;
  }
  ssize_t n = -1;
  for (int attempt = 1; attempt <= kRecvAttempts; ++attempt) {
    n = ::recv(socket, buffer, size, 0);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    int e = errno;
    OBSS_LOG_ERR("\"fd=%d, ret=%d, error: [%d] %s, Retry[%d]!\"", socket, static_cast<int>(n), e, std::strerror(e),
                 attempt);
    if (attempt < kRecvAttempts) tv::defaultClock().sleepFor(1000000);
  }
  return static_cast<int>(n);
}

void tcp_Close(int socket) {
  if (socket > 0) ::close(socket);
}
