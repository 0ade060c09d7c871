// A UDP server of the relay service on its own loopback address (status index, device management, relay,
// or a device answering the local probe): each datagram's 8-byte head is read from the wire bytes and a
// script answers it with any datagrams (hostile ones included), sent back to the sender.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/received_log.h"

namespace tk::vtlsrv {

struct Datagram {
  uint8_t version = 0, kind = 0, number = 0, direction = 0;
  uint32_t bodyLen = 0;
  std::string body;  // the bytes after the head (whatever their length)
  std::string raw;
  sockaddr_in from{};
};

class FakeUdp {
 public:
  using Script = std::function<std::vector<std::string>(const Datagram&)>;
  explicit FakeUdp(const std::string& host);
  ~FakeUdp();
  int port() const { return port_; }
  const std::string& host() const { return host_; }
  // Replaces the script; returns once a call of the old one in progress has ended, so what it captured may go.
  void setScript(Script s);
  // The datagrams kept (every one, unless a bound was set) and how many came since the start.
  std::vector<Datagram> received();
  size_t count();
  // Keeps only about the newest `n` datagrams, for a server that a world keeps up for hours.
  void keepAtMost(size_t n);
  // Sends raw bytes from this server's socket.
  void sendTo(const sockaddr_in& to, const std::string& bytes);

 private:
  void run();
  std::string host_;
  int port_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex callMu_;  // held across a script call
  std::mutex mu_;
  Script script_;              // guarded by mu_ and callMu_
  ReceivedLog<Datagram> got_;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tk::vtlsrv
