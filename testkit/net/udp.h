// Small loopback UDP helpers for tests: addresses, and a socket that sends and receives whole datagrams.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// An IPv4 address; `ip` in dotted form ("127.0.0.1"), `port` in host order.
sockaddr_in loopbackAddr(const std::string& ip = "127.0.0.1", uint16_t port = 0);
// A distinct loopback host for fake peers that must be told apart by address: 127.0.0.2, 127.0.0.3, ...
// (wraps after 127.0.0.254).
std::string nextLoopbackHost();
std::string addrToString(const sockaddr_in& a);  // "127.0.0.1:5000"
bool sameAddr(const sockaddr_in& a, const sockaddr_in& b);
uint16_t portOf(const sockaddr_in& a);
// Binds a socket the caller owns (of any type) to 127.0.0.1 on a port the kernel picks and gives the address it
// got (port 0 when the bind failed). For sockets handed on to code that takes a descriptor.
sockaddr_in bindLoopback(int fd);

// A blocking UDP socket bound to a loopback address (port 0: the kernel picks one).
class UdpSocket {
 public:
  explicit UdpSocket(const std::string& ip = "127.0.0.1", uint16_t port = 0);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  sockaddr_in address() const { return addr_; }
  uint16_t port() const { return portOf(addr_); }

  bool sendTo(const sockaddr_in& to, const uint8_t* data, size_t len);
  bool sendTo(const sockaddr_in& to, const std::vector<uint8_t>& data) { return sendTo(to, data.data(), data.size()); }
  // Waits up to `timeoutMs` of real time for one datagram; false on time-out. `from` may be null.
  // The wait is a safety bound for datagrams that are expected to come, not a way to wait on time-outs.
  bool recvFrom(std::vector<uint8_t>& out, sockaddr_in* from, int timeoutMs);

 private:
  int fd_ = -1;
  sockaddr_in addr_{};
};

}  // namespace tk
