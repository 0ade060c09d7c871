#include "testkit/channel/partner_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tk {

PeerBytes PeerLE32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

PeerBytes PeerFrame(uint8_t type, const PeerBytes& payload) {
  PeerBytes f{type};
  PeerBytes n = PeerLE32(uint32_t(payload.size()));
  f.insert(f.end(), n.begin(), n.end());
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

int ListenLoopbackTcp(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  *port = ntohs(a.sin_port);
  return fd;
}

PeerBytes DirectPartnerList(const std::vector<std::pair<int32_t, int>>& idAndPort) {
  PeerBytes p = PeerLE32(uint32_t(idAndPort.size()));
  for (auto [id, port] : idAndPort) {
    PeerBytes e = PeerLE32(uint32_t(id));
    e.resize(24, 0);
    e[7] = 1;  // direct
    e[8] = 2;
    e[10] = uint8_t(port >> 8);
    e[11] = uint8_t(port);
    e[12] = 127;
    e[15] = 1;
    p.insert(p.end(), e.begin(), e.end());
  }
  return PeerFrame(0x98, p);
}

void PartnerLinkHostFake::DeviceGroup(char out[4]) { std::memcpy(out, "A\0\0\0", 4); }

int PartnerLinkHostFake::SendToDevice(const uint8_t* d, int n) {
  toDevice.emplace_back(d, d + n);
  return n;
}

void PartnerLinkHostFake::EngineVersion(int16_t parts[4]) {
  const int16_t mine[4] = {2, 0, 0, 22};
  std::memcpy(parts, mine, sizeof mine);
}

PartnerPeer::PartnerPeer() { listen_ = ListenLoopbackTcp(&port_); }

PartnerPeer::~PartnerPeer() {
  if (conn_ >= 0) ::close(conn_);
  if (listen_ >= 0) ::close(listen_);
}

bool PartnerPeer::accept(int waitMs) {
  pollfd p{listen_, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  conn_ = ::accept(listen_, nullptr, nullptr);
  return conn_ >= 0;
}

bool PartnerPeer::readExact(uint8_t* out, size_t n, int waitMs) {
  size_t got = 0;
  while (got < n) {
    pollfd p{conn_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    ssize_t r = ::recv(conn_, out + got, n - got, 0);
    if (r <= 0) return false;
    got += size_t(r);
  }
  return true;
}

bool PartnerPeer::readFrame(uint8_t* type, PeerBytes* payload, int waitMs) {
  uint8_t h[5];
  if (conn_ < 0 || !readExact(h, 5, waitMs)) return false;
  *type = h[0];
  uint32_t n = uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
  if (n > 1 << 20) return false;
  payload->assign(n, 0);
  return n == 0 || readExact(payload->data(), n, waitMs);
}

void PartnerPeer::send(const PeerBytes& b) {
  if (conn_ >= 0) (void)::send(conn_, b.data(), b.size(), MSG_NOSIGNAL);
}

bool PartnerPeer::closedWithin(int waitMs) {
  uint8_t c;
  while (true) {
    pollfd p{conn_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    ssize_t r = ::recv(conn_, &c, 1, 0);
    if (r <= 0) return true;
  }
}

int HelperLinkFake::SendData(const uint8_t* data, int len) {
  std::lock_guard<std::mutex> g(mu_);
  if (!open_) return -1;
  out_.insert(out_.end(), data, data + len);
  return len;
}

int HelperLinkFake::SendKeepAlive() {
  std::lock_guard<std::mutex> g(mu_);
  ++keepAlives_;
  return 5;
}

int HelperLinkFake::RecvData(uint8_t* buf, int len) {
  std::lock_guard<std::mutex> g(mu_);
  if (!open_) return -1;
  int n = std::min<int>(len, int(in_.size()));
  for (int i = 0; i < n; ++i) {
    buf[i] = in_.front();
    in_.pop_front();
  }
  return n;
}

void HelperLinkFake::DisConnect() {
  std::lock_guard<std::mutex> g(mu_);
  open_ = false;
}

int HelperLinkFake::Socket() const {
  std::lock_guard<std::mutex> g(mu_);
  return open_ ? 77 : 0;
}

void HelperLinkFake::push(const PeerBytes& b) {
  std::lock_guard<std::mutex> g(mu_);
  in_.insert(in_.end(), b.begin(), b.end());
}

PeerBytes HelperLinkFake::written() {
  std::lock_guard<std::mutex> g(mu_);
  return out_;
}

int HelperLinkFake::keepAlives() {
  std::lock_guard<std::mutex> g(mu_);
  return keepAlives_;
}

}  // namespace tk

namespace tk {

RelayProbeServer::RelayProbeServer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { loop(); });
}

RelayProbeServer::~RelayProbeServer() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

sockaddr_in RelayProbeServer::addr() const {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port_));
  return a;
}

void RelayProbeServer::grant(const sockaddr_in& relay) {
  // [141][family as the device writes it][port, network order][IPv4][8 zero bytes]
  PeerBytes r = PeerLE32(141);
  PeerBytes e(16, 0);
  e[0] = 2;
  std::memcpy(e.data() + 2, &relay.sin_port, 2);
  std::memcpy(e.data() + 4, &relay.sin_addr, 4);
  r.insert(r.end(), e.begin(), e.end());
  reply(r);
}

void RelayProbeServer::refuse() { reply(PeerLE32(136)); }

void RelayProbeServer::reply(const PeerBytes& raw) {
  std::lock_guard<std::mutex> g(mu_);
  reply_ = raw;
}

std::vector<PeerBytes> RelayProbeServer::probes() {
  std::lock_guard<std::mutex> g(mu_);
  return probes_;
}

void RelayProbeServer::loop() {
  uint8_t buf[2048];
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n <= 0) continue;
    PeerBytes out;
    {
      std::lock_guard<std::mutex> g(mu_);
      probes_.emplace_back(buf, buf + n);
      out = reply_;
    }
    if (n == 8 && !out.empty()) ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
  }
}

}  // namespace tk
