#include "testkit/channel/fake_help_group.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tk {

namespace {
void le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}
void group4(std::vector<uint8_t>& v, const char* g) {
  char b[4] = {};
  std::strncpy(b, g, 3);
  v.insert(v.end(), b, b + 4);
}
// The 16-byte socket-address record as the servers store it: length 16, family 2, then port and address in
// network order, zero fill.
void record(std::vector<uint8_t>& v, const sockaddr_in& a) {
  v.push_back(16);
  v.push_back(2);
  const auto* p = reinterpret_cast<const uint8_t*>(&a.sin_port);
  v.insert(v.end(), p, p + 2);
  const auto* q = reinterpret_cast<const uint8_t*>(&a.sin_addr);
  v.insert(v.end(), q, q + 4);
  v.insert(v.end(), 8, 0);
}
}  // namespace

FakeGroupServer::FakeGroupServer(const char* host) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  addr_.sin_family = AF_INET;
  inet_pton(AF_INET, host, &addr_.sin_addr);
  bind(fd_, reinterpret_cast<sockaddr*>(&addr_), sizeof addr_);
  socklen_t l = sizeof addr_;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &l);
  thread_ = std::thread([this] { run(); });
}

FakeGroupServer::~FakeGroupServer() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

void FakeGroupServer::run() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t r = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (r < 0) continue;
    Bytes got(buf, buf + r);
    std::vector<Bytes> answers;
    if (Handler h = onDatagram.get()) answers = h(got);
    {
      std::lock_guard<std::mutex> lk(mu_);
      last_ = from;
      got_.push_back(got);
    }
    cv_.notify_all();
    for (const Bytes& a : answers) sendto(fd_, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
  }
}

std::vector<FakeGroupServer::Bytes> FakeGroupServer::received() {
  std::lock_guard<std::mutex> lk(mu_);
  return got_;
}

bool FakeGroupServer::waitReceived(const std::function<bool(const std::vector<Bytes>&)>& pred,
                                   std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return pred(got_); });
}

void FakeGroupServer::sendToLast(const Bytes& b) {
  sockaddr_in to;
  {
    std::lock_guard<std::mutex> lk(mu_);
    to = last_;
  }
  sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

FakeGroupServer::Bytes FakeGroupServer::IndexAnswer(const std::vector<sockaddr_in>& servers, int32_t lengthOverride) {
  Bytes v{'A'};
  be32(v, uint32_t(lengthOverride >= 0 ? lengthOverride : int32_t(servers.size() * 16)));
  for (const auto& s : servers) record(v, s);
  return v;
}

FakeGroupServer::Bytes FakeGroupServer::OnlineAnswer(uint8_t kind, const char* group, int32_t nbr, int32_t value,
                                                     uint8_t online) {
  Bytes v;
  le32(v, 172);
  le32(v, 14);
  v.push_back(kind);
  group4(v, group);
  le32(v, uint32_t(nbr));
  le32(v, uint32_t(value));
  v.push_back(online);
  return v;
}

FakeGroupServer::Bytes FakeGroupServer::NatAnswer(uint8_t natType, const uint8_t ip[4], uint16_t port) {
  Bytes v;
  le32(v, 182);
  v.push_back(natType);
  v.insert(v.end(), ip, ip + 4);
  v.push_back(uint8_t(port));
  v.push_back(uint8_t(port >> 8));
  return v;
}

FakeGroupServer::Bytes FakeGroupServer::IndexQuery(const char* group, int32_t nbr) {
  Bytes v{'A', 0, 0, 0, 8};
  group4(v, group);
  be32(v, uint32_t(nbr));
  return v;
}

FakeGroupServer::Bytes FakeGroupServer::OnlineQuery(const char* group, int32_t nbr) {
  Bytes v;
  le32(v, 172);
  le32(v, 9);
  v.push_back(0);
  group4(v, group);
  le32(v, uint32_t(nbr));
  return v;
}

FakeGroupServer::Bytes FakeGroupServer::NatQuery(int32_t nbr) {
  Bytes v;
  le32(v, 182);
  le32(v, uint32_t(nbr));
  return v;
}

FakeGroupServer::Bytes FakeGroupServer::DevAddrAnswer(uint32_t type, const sockaddr_in& pub, const sockaddr_in& lan) {
  Bytes v;
  le32(v, type);
  le32(v, 0);
  record(v, pub);
  record(v, lan);
  return v;
}

}  // namespace tk
