#include "app/adddevice/wifi/signals/signal_out.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

namespace wifisig {

namespace {

// One socket per (family, type of service), opened on first use and kept for the process.
class SystemOut final : public DatagramOut {
 public:
  ~SystemOut() override {
    for (auto& [k, fd] : sockets_) ::close(fd);
  }

  bool send(const Datagram& d) override {
    const bool v6 = d.host.find(':') != std::string::npos;
    std::lock_guard lock(mu_);
    const int fd = socketFor(v6, d.tos);
    if (fd < 0) return false;
    if (v6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(d.port);
      if (inet_pton(AF_INET6, d.host.c_str(), &a.sin6_addr) != 1) return false;
      if (!d.interface.empty()) a.sin6_scope_id = if_nametoindex(d.interface.c_str());
      return ::sendto(fd, d.payload.data(), d.payload.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                      sizeof a) == ssize_t(d.payload.size());
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(d.port);
    if (inet_pton(AF_INET, d.host.c_str(), &a.sin_addr) != 1) return false;
    return ::sendto(fd, d.payload.data(), d.payload.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           ssize_t(d.payload.size());
  }

 private:
  int socketFor(bool v6, int tos) {  // with mu_ held
    const int key = (v6 ? 0x10000 : 0) | (tos & 0xFFFF);
    auto it = sockets_.find(key);
    if (it != sockets_.end()) return it->second;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1, zero = 0, buf = 1024;
    if (!v6) {
      ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
      ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero);
      if (tos >= 0) {
        ::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
      }
    }
    sockets_[key] = fd;
    return fd;
  }

  std::mutex mu_;
  std::map<int, int> sockets_;  // guarded by mu_
};

std::mutex g_outMu;
std::shared_ptr<DatagramOut> g_out;  // guarded by g_outMu

}  // namespace

std::shared_ptr<DatagramOut> datagramOut() {
  std::lock_guard lock(g_outMu);
  if (!g_out) g_out = std::make_shared<SystemOut>();
  return g_out;
}

void setDatagramOut(std::shared_ptr<DatagramOut> out) {
  std::lock_guard lock(g_outMu);
  g_out = std::move(out);
}

uint16_t internetChecksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i < len; i += 2) {
    const uint32_t hi = data[i];
    const uint32_t lo = i + 1 < len ? data[i + 1] : 0;
    sum += (hi << 8) | lo;
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum & 0xFFFF);
}

}  // namespace wifisig
