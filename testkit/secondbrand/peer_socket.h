// Small blocking-socket helpers for the second brand's fake servers: a listener on a chosen loopback
// address, and a connection whose reads are bounded in real time so a wrong client fails a test
// instead of hanging it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::sb {

class PeerConn {
 public:
  explicit PeerConn(int fd) : fd_(fd) {}
  ~PeerConn();
  PeerConn(const PeerConn&) = delete;
  PeerConn& operator=(const PeerConn&) = delete;

  // Reads exactly n bytes within timeoutMs; false on close, error or time-out.
  bool readExact(uint8_t* out, size_t n, int timeoutMs = 5000);
  bool sendAll(const std::vector<uint8_t>& bytes);
  // True when the other side closed (or reset) within timeoutMs; bytes that arrive meanwhile are dropped.
  bool waitClosed(int timeoutMs = 5000);
  void close();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Accepts on addr:port and runs `onConn` on a thread of its own for each connection; all joined by stop().
class PeerListener {
 public:
  using Handler = std::function<void(PeerConn&)>;
  PeerListener() = default;
  ~PeerListener();
  // port 0 lets the kernel choose.
  bool listen(const std::string& addr, uint16_t port, Handler onConn);
  uint16_t port() const { return port_; }
  void stop();
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  Handler handler_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;  // guarded by mu_
};

}  // namespace tk::sb
