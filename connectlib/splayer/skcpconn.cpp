#include "connectlib/splayer/skcpconn.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <bitset>
#include <cerrno>
#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"

namespace {

constexpr size_t kDatagramMax = 2000;
constexpr size_t kPoleHead = 43;  // marker, kind, 40-byte text, count
constexpr size_t kPoleText = 40;
constexpr uint8_t kPoleMarker = 0x3C;
constexpr size_t kLateProbeLen = 13;

struct NumberPool {
  std::bitset<65536> used;
  uint16_t last = 0;
};
NumberPool& pool() {
  static auto* p = new NumberPool;
  return *p;
}

}  // namespace

uint16_t skcp_take_number() {
  NumberPool& p = pool();
  uint16_t n = p.last;
  for (int i = 0; i < 65535; ++i) {
    n = uint16_t(n == 65535 ? 1 : n + 1);
    if (!p.used[n]) {
      p.used[n] = true;
      p.last = n;
      return n;
    }
  }
  return 0;
}

void skcp_release_number(uint16_t n) {
  if (n != 0) pool().used[n] = false;
}

std::string skcp_pack_pole(uint8_t subtype, const std::string& pole, const uint32_t* values, uint8_t n) {
  std::string out(kPoleHead + 4 * size_t(n), '\0');
  out[0] = char(kPoleMarker);
  out[1] = char(subtype);
  std::memcpy(&out[2], pole.data(), std::min(pole.size(), kPoleText - 1));
  out[42] = char(n);
  for (uint8_t i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) out[kPoleHead + 4 * i + size_t(b)] = char(values[i] >> (8 * b));
  return out;
}

SKcpConnection::SKcpConnection(const sp::SAddr& peer, int fd, uint32_t conv, const std::string& pole, int id,
                               int64_t v1, int64_t v2, int mtu, int sndWnd, int rcvWnd)
    : SConnection(NoTcp{}, fd, id, peer),
      peerIp_(peer.ip),
      peerPort_(peer.port),
      conv_(conv),
      pole_(pole),
      v1_(v1),
      v2_(v2) {
  hv_log(HV_LOG_INFO, "connect=%d, mtu_size=%d", id, mtu);
  timeoutMs = 30000;
  local = sp::makeAddr(localIp(), localPort(), 'l', 0);
  kcp_ = ikcp_create(conv, this);
  if (kcp_ != nullptr) {
    kcp_->output = &SKcpConnection::output;
    ikcp_setmtu(kcp_, mtu);
    ikcp_wndsize(kcp_, sndWnd, rcvWnd);
    ikcp_nodelay(kcp_, 0, 40, 0, 0);
  }
  if (fd_ >= 0) {
    hv_set_nonblock(fd_);
    snet_watch_read(fd_, this);
  }
}

SKcpConnection::~SKcpConnection() {
  if (fd_ >= 0) {
    snet_unwatch(fd_);
    hv_close_fd(fd_);
    fd_ = -1;
  }
  if (conv_ > 0xFFFF) skcp_release_number(uint16_t(conv_ >> 16));
  if (kcp_ != nullptr) ikcp_release(kcp_);
  kcp_ = nullptr;
  if (notify_ && owner != nullptr) {
    hv_log(HV_LOG_INFO, "connect=%d, conn destroy", id_);
    notify_ = false;
    owner->onClosed(this);
  }
}

int SKcpConnection::output(const char* buf, int len, ikcp_block*, void* user) {
  auto* self = static_cast<SKcpConnection*>(user);
  if (self->fd_ < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = self->peerIp_;
  to.sin_port = htons(self->peerPort_);
  ::sendto(self->fd_, buf, size_t(len), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return 0;
}

bool SKcpConnection::takePole(const uint8_t* d, size_t n) {
  if (n < kPoleHead || d[0] != kPoleMarker || d[1] > 1) return false;
  const size_t count = d[42];
  if (n < kPoleHead + 4 * count) return false;
  const char* text = reinterpret_cast<const char*>(d + 2);
  const size_t len = strnlen(text, kPoleText);
  if (len == kPoleText || std::string(text, len) != pole_) return false;
  hv_log(HV_LOG_VERB, "connect=%d, recv pole in kcp conn", id_);
  if (d[1] == 0 && fd_ >= 0) {
    const std::string answer = skcp_pack_pole(1, pole_, &conv_, 1);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = peerIp_;
    to.sin_port = htons(peerPort_);
    ::sendto(fd_, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  return true;
}

int SKcpConnection::read(uint8_t* buf, int size) {
  lastRecv_ = snet_now();
  if (kcp_ == nullptr) return kWouldBlockRead;
  // A message completed by an earlier datagram is handed out before the socket is read again: otherwise it
  // would wait for the peer's next datagram.
  int r = ikcp_recv(kcp_, reinterpret_cast<char*>(buf), size);
  if (r >= 0) return r;
  uint8_t d[kDatagramMax];
  for (;;) {
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    const ssize_t n = fd_ >= 0 ? ::recvfrom(fd_, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&from), &fl) : -1;
    if (n < 0) return kWouldBlockRead;
    // Only the peer speaks on this path.
    if (from.sin_addr.s_addr != peerIp_ || ntohs(from.sin_port) != peerPort_) continue;
    const size_t len = size_t(n);
    if (len < 200) {
      if (len == kLateProbeLen && d[0] == '3') continue;
      if (takePole(d, len)) continue;
    }
    ikcp_input(kcp_, reinterpret_cast<const char*>(d), long(len));
    r = ikcp_recv(kcp_, reinterpret_cast<char*>(buf), size);
    if (r >= 0) return r;
  }
}

int SKcpConnection::write(const uint8_t* data, int len) {
  if (kcp_ == nullptr) return 0;
  // A refused message (too many fragments) is dropped, as the link has no way to report it.
  ikcp_send(kcp_, reinterpret_cast<const char*>(data), len);
  lastSend_ = snet_now();
  return ikcp_waitsnd(kcp_) < kMaxWaiting ? len : 0;
}

bool SKcpConnection::isWritable() const { return kcp_ != nullptr && ikcp_waitsnd(kcp_) < kMaxWaiting; }

int SKcpConnection::checkTimeout(uint64_t now) {
  const uint64_t last = lastSend_ > lastRecv_ ? lastSend_ : lastRecv_;
  if (now >= last + timeoutMs + 10000) {
    hv_log(HV_LOG_INFO, "connect=%d, check timeout", id_);
    return -1;
  }
  return 0;
}

void SKcpConnection::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  hv_log(HV_LOG_VERB, "connect=%d, call destroy", id_);
  notify_ = false;
  owner = nullptr;
  if (fd_ >= 0) snet_unwatch(fd_);
  snet_defer([this] {
    hv_log(HV_LOG_VERB, "connect=%d, delete this", id_);
    delete this;
  });
}

uint32_t SKcpConnection::localIp() const { return fd_ >= 0 ? hv_sock_local_ip(fd_) : 0; }

// The path has no TCP peer to ask: the local address stands in, as devices expect.
uint32_t SKcpConnection::peerIp() const { return localIp(); }

uint16_t SKcpConnection::localPort() const { return fd_ >= 0 ? hv_sock_local_port(fd_) : 0; }

std::string SKcpConnection::describe() const {
  char buf[96];
  auto c = [](uint8_t v) { return v != 0 ? static_cast<char>(v) : '0'; };
  snprintf(buf, sizeof buf, "k, %c%c, %lld-%lld", c(remote.kind), c(local.kind), static_cast<long long>(v1_),
           static_cast<long long>(v2_));
  return buf;
}

void SKcpConnection::update(uint64_t now) {
  if (kcp_ != nullptr) ikcp_update(kcp_, uint32_t(now));
}
