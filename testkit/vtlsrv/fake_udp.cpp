#include "testkit/vtlsrv/fake_udp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tk::vtlsrv {

FakeUdp::FakeUdp(const std::string& host) : host_(host) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("fake udp: bind failed");
  socklen_t l = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

FakeUdp::~FakeUdp() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

void FakeUdp::setScript(Script s) {
  std::lock_guard<std::mutex> c(callMu_);
  std::lock_guard<std::mutex> g(mu_);
  script_ = std::move(s);
}

std::vector<Datagram> FakeUdp::received() {
  std::lock_guard<std::mutex> g(mu_);
  return got_.kept();
}

size_t FakeUdp::count() {
  std::lock_guard<std::mutex> g(mu_);
  return got_.total();
}

void FakeUdp::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  got_.keepAtMost(n);
}

void FakeUdp::sendTo(const sockaddr_in& to, const std::string& bytes) {
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void FakeUdp::run() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[65536];
    Datagram d;
    socklen_t l = sizeof d.from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&d.from), &l);
    if (n <= 0) continue;
    d.raw.assign(buf, size_t(n));
    if (n >= 8) {
      const auto* u = reinterpret_cast<const uint8_t*>(buf);
      d.version = u[0];
      d.kind = u[1];
      d.number = u[2];
      d.direction = u[3];
      d.bodyLen = (uint32_t(u[4]) << 24) | (uint32_t(u[5]) << 16) | (uint32_t(u[6]) << 8) | u[7];
      d.body.assign(buf + 8, size_t(n - 8));
    }
    std::lock_guard<std::mutex> c(callMu_);
    Script s;
    {
      std::lock_guard<std::mutex> g(mu_);
      got_.add(d);
      s = script_;
    }
    if (s)
      for (auto& out : s(d)) sendTo(d.from, out);
  }
}

}  // namespace tk::vtlsrv
