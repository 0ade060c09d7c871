#include "testkit/channel/fake_lan_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace tk {

namespace {
void le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
}  // namespace

FakeLanPeer::FakeLanPeer(const std::string& ip, uint16_t port) : ip_(ip) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  socklen_t l = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

FakeLanPeer::~FakeLanPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void FakeLanPeer::setHandler(Handler h) {
  std::lock_guard<std::mutex> lk(mu_);
  handler_ = std::move(h);
}

std::vector<LanDatagram> FakeLanPeer::received() {
  std::lock_guard<std::mutex> lk(mu_);
  return got_;
}

bool FakeLanPeer::waitReceived(size_t n, int limitMs) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(limitMs), [&] { return got_.size() >= n; });
}

bool FakeLanPeer::sendTo(const sockaddr_in& to, const std::vector<uint8_t>& data) {
  return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         ssize_t(data.size());
}

void FakeLanPeer::run() {
  std::vector<uint8_t> buf(65536);
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    LanDatagram d;
    socklen_t l = sizeof d.from;
    ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&d.from), &l);
    if (n < 0) continue;
    d.data.assign(buf.begin(), buf.begin() + n);
    Handler h;
    {
      std::lock_guard<std::mutex> lk(mu_);
      got_.push_back(d);
      h = handler_;
    }
    cv_.notify_all();
    if (!h) continue;
    for (auto& reply : h(d)) sendTo(d.from, reply);
  }
}

std::vector<uint8_t> lanReplyBytes(const LanReply& r) {
  std::vector<uint8_t> v;
  le32(v, 2);
  le32(v, 0);
  le32(v, 0);
  le32(v, uint32_t(r.type));
  le32(v, uint32_t(r.number));
  le32(v, uint32_t(r.channels));
  le32(v, uint32_t(r.port));
  for (size_t i = 0; i < 4; ++i) v.push_back(i < r.group.size() ? uint8_t(r.group[i]) : 0);
  v.push_back(r.variety);
  v.push_back(uint8_t(r.nameLen < 0 ? r.name.size() : size_t(r.nameLen)));
  v.insert(v.end(), r.name.begin(), r.name.end());
  if (r.tail) {
    le32(v, uint32_t(r.netMode));
    le32(v, uint32_t(r.curMode));
    le32(v, uint32_t(r.privLen == -1 ? int32_t(r.priv.size()) : r.privLen));
    v.insert(v.end(), r.priv.begin(), r.priv.end());
    le32(v, uint32_t(r.textLen == -1 ? int32_t(r.numberText.size()) : r.textLen));
    v.insert(v.end(), r.numberText.begin(), r.numberText.end());
  }
  if (r.cutAt > 0 && r.cutAt < v.size()) v.resize(r.cutAt);
  return v;
}

std::vector<uint8_t> lanCompactReply(int8_t channels) {
  std::vector<uint8_t> v;
  le32(v, 1u | (uint32_t(uint8_t(channels)) << 5));
  return v;
}

}  // namespace tk
