#include "testkit/connectlib/nat_test_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "testkit/connectlib/punch_peers.h"

namespace tk::hv {

namespace {

enum { kMain, kMainPort, kChanged, kChangedPort, kAlt, kAltPort, kStranger };

int bindUdp(const std::string& host, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  a.sin_port = htons(port);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  return ntohs(a.sin_port);
}

// Binds a port and the one above it on `host`, and on `other` (when given) the same pair.
uint16_t bindPair(const std::string& host, const std::string& other, int* fds) {
  for (int t = 0; t < 64; ++t) {
    const int a = bindUdp(host, 0);
    const uint16_t p = boundPort(a);
    const int b = p < 65535 ? bindUdp(host, uint16_t(p + 1)) : -1;
    const int c = other.empty() ? 0 : bindUdp(other, p);
    const int d = other.empty() ? 0 : bindUdp(other, uint16_t(p + 1));
    if (a >= 0 && b >= 0 && c >= 0 && d >= 0) {
      fds[0] = a;
      fds[1] = b;
      if (!other.empty()) {
        fds[2] = c;
        fds[3] = d;
      }
      return p;
    }
    for (int fd : {a, b, c, d})
      if (fd > 0) ::close(fd);
  }
  return 0;
}

void putLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

NatTestServer::NatTestServer(const std::string& host, const std::string& changedHost, const std::string& altHost,
                             NatScript script)
    : script_(std::move(script)), host_(host), changedHost_(changedHost), altHost_(altHost) {
  port_ = bindPair(host, changedHost, fds_);
  altPort_ = bindPair(altHost, "", fds_ + kAlt);
  fds_[kStranger] = bindUdp("127.0.0.1", 0);
  thread_ = std::thread([this] { serve(); });
}

NatTestServer::~NatTestServer() {
  stop_ = true;
  thread_.join();
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

uint32_t NatTestServer::ip() const {
  in_addr a{};
  inet_pton(AF_INET, host_.c_str(), &a);
  return a.s_addr;
}

int NatTestServer::received(uint8_t id) {
  std::lock_guard<std::mutex> g(mu_);
  return received_[id];
}

int NatTestServer::eipRequests() {
  std::lock_guard<std::mutex> g(mu_);
  return eipRequests_;
}

int NatTestServer::malformed() {
  std::lock_guard<std::mutex> g(mu_);
  return malformed_;
}

void NatTestServer::serve() {
  pollfd pf[6];
  for (int i = 0; i < 6; ++i) pf[i] = {fds_[i], POLLIN, 0};
  while (!stop_) {
    if (::poll(pf, 6, 20) <= 0) continue;
    for (int i = 0; i < 6; ++i) {
      if (!(pf[i].revents & POLLIN)) continue;
      uint8_t buf[256];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = ::recvfrom(fds_[i], buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) answer(i, buf, size_t(n), from);
    }
  }
}

void NatTestServer::answer(int sock, const uint8_t* in, size_t len, const sockaddr_in& from) {
  // The test server also tells a port-guessing socket its external address ('2' in, 13-byte '3' out).
  if (len == 6 && in[0] == '2' && (sock == kMain || sock == kMainPort)) {
    {
      std::lock_guard<std::mutex> g(mu_);
      ++eipRequests_;
    }
    const Bytes a = eipAnswer(from.sin_addr.s_addr, ntohs(from.sin_port), script_.net);
    ::sendto(fds_[sock], a.data(), a.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    return;
  }
  bool form = len == 42 && in[0] == 1;
  for (size_t i = 2; form && i < len; ++i) form = in[i] == 0x01;
  const uint8_t id = len >= 2 ? in[1] : 0;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!form) {
      ++malformed_;
      return;
    }
    ++received_[id];
  }
  if (script_.silent.count(id)) return;
  const sockaddr_in seen = script_.mapping ? script_.mapping(id, from) : from;
  auto ipOf = [](const std::string& h) {
    in_addr a{};
    inet_pton(AF_INET, h.c_str(), &a);
    return a.s_addr;
  };
  std::vector<uint8_t> out(42, 0);
  out[0] = 2;
  out[1] = id;
  int replyFrom = -1;
  if (id == 1 && sock == kMain && script_.routerLayout) {
    out.resize(52, 0);
    std::memcpy(&out[42], &seen.sin_addr.s_addr, 4);
    putLE16(&out[46], ntohs(seen.sin_port));
    const uint32_t changed = ipOf(changedHost_);
    std::memcpy(&out[48], &changed, 4);
    replyFrom = script_.wrongSender ? kStranger : kMain;
  } else if (id == 1 && sock == kMain) {
    out.resize(61, 0);
    out[42] = script_.net;
    std::memcpy(&out[43], &seen.sin_addr.s_addr, 4);
    putLE16(&out[47], ntohs(seen.sin_port));
    const uint32_t changed = ipOf(changedHost_), alt = ipOf(altHost_);
    std::memcpy(&out[49], &changed, 4);
    std::memcpy(&out[55], &alt, 4);
    putLE16(&out[59], altPort_);
    replyFrom = script_.wrongSender ? kStranger : kMain;
  } else if (id == 2 && sock == kMain) {
    replyFrom = kChangedPort;
  } else if (id == 3 && sock == kMain) {
    replyFrom = kMainPort;
  } else if ((id == 10 && sock == kChanged) || (id >= 20 && id <= 25 && (sock == kAlt || sock == kAltPort))) {
    out.resize(48, 0);
    std::memcpy(&out[42], &seen.sin_addr.s_addr, 4);
    putLE16(&out[46], ntohs(seen.sin_port));
    replyFrom = sock;
  }
  if (replyFrom < 0) return;
  if (script_.shortAnswers && out.size() > 42) out.resize(out.size() - 1);
  ::sendto(fds_[replyFrom], out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
}

}  // namespace tk::hv
