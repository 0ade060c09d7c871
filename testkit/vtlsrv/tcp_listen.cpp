/*
 * Opens listening sockets on ports the system picks, and reads fixed-size pieces in short polls so
 * that a stop flag is noticed soon.
 */
#include "testkit/vtlsrv/tcp_listen.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tk::vtlsrv {

int listenTcp(const std::string& host, uint16_t* port, const char* who) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
    close(fd);
    throw std::runtime_error(std::string(who) + ": bind failed");
  }
  // sin_port was left 0 for the bind, so the port actually given has to be read back.
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  *port = ntohs(a.sin_port);
  return fd;
}

bool readExactly(int fd, std::string* out, size_t n, const std::atomic<bool>& stop) {
  size_t want = out->size() + n;
  // Only empty polls count: 100 of 20 ms make the 2 s, and arriving data does not reset them.
  for (int waits = 0; out->size() < want && waits < 100 && !stop;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) {
      ++waits;
      continue;
    }
    char buf[4096];
    // Never asks for more than is missing, so bytes of a following message stay in the socket.
    size_t k = want - out->size() < sizeof buf ? want - out->size() : sizeof buf;
    ssize_t got = recv(fd, buf, k, 0);
    if (got <= 0) return false;
    out->append(buf, size_t(got));
  }
  return out->size() == want;
}

}  // namespace tk::vtlsrv
