/*
 * Talks to a log service over one UDP socket, without a thread. registerAt() sends from the same
 * bound socket that receive() reads, so the service can answer to the sender's address.
 * receiveUntil() repeats receive() until a text matches or time runs out.
 */
#include "testkit/vtllan/log_viewer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tk {

LogViewer::LogViewer(const std::string& bindAddr) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, bindAddr.c_str(), &a.sin_addr);
  socklen_t al = sizeof a;
  // The port was left zero, so the system picks a free one and getsockname() reads it back for
  // port().
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) < 0) {
    close(fd);
    return;
  }
  fd_ = fd;
  port_ = ntohs(a.sin_port);
}

LogViewer::~LogViewer() {
  if (fd_ >= 0) close(fd_);
}

bool LogViewer::sendRaw(int servicePort, const Bytes& bytes, const std::string& host) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(servicePort));
  inet_pton(AF_INET, host.c_str(), &to.sin_addr);
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         ssize_t(bytes.size());
}

bool LogViewer::registerAt(int servicePort, uint32_t level, const std::string& host) {
  return sendRaw(servicePort, logRegister(level), host);
}

bool LogViewer::receive(LogLine* line, int ms) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  uint8_t buf[8192];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n < 0) return false;
  *line = parseLogLine(buf, size_t(n));
  return true;
}

bool LogViewer::receiveUntil(const std::string& needle, LogLine* line, int ms, std::vector<LogLine>* skipped) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // All reads share one deadline: with 1000 ms, a line that doesn't match after 300 ms leaves
    // 700 for the next, so steady chatter cannot prolong the wait.
    int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    LogLine l;
    if (!receive(&l, left)) return false;
    // `ok` is not consulted here, so an empty needle accepts the first datagram of any kind.
    if (l.text.find(needle) != std::string::npos) {
      *line = l;
      return true;
    }
    if (skipped) skipped->push_back(l);
  }
}

}  // namespace tk
