/*
 * Carries UDP datagrams between phone sockets and one device on a background thread that the
 * constructor starts once the listening socket is bound. The thread polls that socket and one
 * connected upstream socket per phone socket. A matching number prefix makes upstreamFor open or
 * reuse the upstream; unprefixed datagrams need one already open, and replies find their phone
 * through clientOf_. The mutex covers upstream_ because clients() may read it from another thread.
 */
#include "testkit/world/world_turn.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "testkit/servers/server_farm.h"

namespace tk::world {
namespace {
// Phone sockets one relay carries at most: a world has one phone, which may start again a few times.
constexpr size_t kMaxClients = 64;
constexpr size_t kNumberPrefix = 12;

// The casts come before the shifts, so a top byte of 0x80 or more does not overflow a signed int.
// Bytes 8D 00 00 00 give 141.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

TurnRelay::TurnRelay(const std::string& group, uint32_t number, const sockaddr_in& device)
    : number_(number), device_(device) {
  std::memcpy(group_, group.data(), std::min<size_t>(group.size(), sizeof group_));
  const std::string host = NextLoopbackHost();
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  // Port 0 lets the system pick a free port; getsockname then writes the real one into the address
  // that callers get.
  sockaddr_in a = LoopbackAddr(host, 0);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return;
  }
  // Set only after bind and getsockname succeed, since ok() tests it; the thread starts last
  // because run() reads these members.
  listen_ = s;
  address_ = a;
  thread_ = std::thread([this] { run(); });
}

TurnRelay::~TurnRelay() {
  stop_ = true;
  // Joining precedes the closes so the thread no longer uses the descriptors; poll's 100 ms
  // timeout lets it notice stop_ without traffic.
  if (thread_.joinable()) thread_.join();
  for (const auto& [key, fd] : upstream_) ::close(fd);
  if (listen_ >= 0) ::close(listen_);
}

size_t TurnRelay::clients() const {
  std::lock_guard<std::mutex> lk(mu_);
  return upstream_.size();
}

int TurnRelay::upstreamFor(const sockaddr_in& client) {
  const Key key{client.sin_addr.s_addr, client.sin_port};
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = upstream_.find(key);
    if (it != upstream_.end()) return it->second;
    // Checked after the lookup, so phones already known keep their upstream when the table is
    // full.
    if (upstream_.size() >= kMaxClients) return -1;
  }
  const int u = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (u < 0) return -1;
  sockaddr_in local = address_;
  local.sin_port = 0;
  if (::bind(u, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(u, reinterpret_cast<const sockaddr*>(&device_), sizeof device_) != 0) {
    ::close(u);
    return -1;
  }
  clientOf_[u] = client;
  std::lock_guard<std::mutex> lk(mu_);
  upstream_[key] = u;
  return u;
}

void TurnRelay::run() {
  std::vector<uint8_t> buf(65536);
  while (!stop_) {
    // Rebuilt each round, so an upstream opened while handling this one is polled in the next.
    std::vector<pollfd> fds{{listen_, POLLIN, 0}};
    for (const auto& [fd, client] : clientOf_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (const pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      if (p.fd == listen_) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(listen_, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0 || len != sizeof from) continue;
        size_t skip = 0;
        int u = -1;
        // The length test guards the reads up to byte 11. A 20-byte request reaches the device as
        // 8 bytes.
        if (size_t(n) >= kNumberPrefix && le32(buf.data()) == 141) {
          // A handshake request on its way to a device: the way opens only for the device this relay serves.
          if (le32(buf.data() + 4) == number_ && std::memcmp(buf.data() + 8, group_, 4) == 0) u = upstreamFor(from);
          skip = kNumberPrefix;
        } else {
          std::lock_guard<std::mutex> lk(mu_);
          auto it = upstream_.find(Key{from.sin_addr.s_addr, from.sin_port});
          if (it != upstream_.end()) u = it->second;
        }
        if (u < 0) {
          ++refused_;
          continue;
        }
        ::send(u, buf.data() + skip, size_t(n) - skip, MSG_DONTWAIT);
      } else {
        const ssize_t n = ::recv(p.fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0) continue;
        const sockaddr_in& to = clientOf_[p.fd];
        ::sendto(listen_, buf.data(), size_t(n), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      }
    }
  }
}

}  // namespace tk::world
