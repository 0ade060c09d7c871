#include "testkit/net/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tk {
namespace {

constexpr int kEchoMs = 2000;

std::string probe() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("no UDP socket: ") + std::strerror(errno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  std::string problem;
  const char mark[] = "loopback?";
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    problem = std::string("cannot bind 127.0.0.1: ") + std::strerror(errno);
  } else if (::sendto(fd, mark, sizeof mark, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) != ssize_t(sizeof mark)) {
    problem = std::string("a datagram to 127.0.0.1 cannot be sent: ") + std::strerror(errno);
  } else {
    pollfd p{fd, POLLIN, 0};
    char back[sizeof mark] = {};
    int ready;
    while ((ready = ::poll(&p, 1, kEchoMs)) < 0 && errno == EINTR) {
    }
    if (ready <= 0 || ::recv(fd, back, sizeof back, MSG_DONTWAIT) != ssize_t(sizeof mark) ||
        std::memcmp(back, mark, sizeof mark) != 0)
      problem = "a datagram sent to 127.0.0.1 did not come back within 2 s";
  }
  ::close(fd);
  return problem;
}

}  // namespace

const std::string& loopbackProblem() {
  static const std::string problem = probe();
  return problem;
}

}  // namespace tk
