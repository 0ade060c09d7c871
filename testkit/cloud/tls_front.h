// A TLS front for the fake object store: accepts TLS on a loopback port (a certificate made at test time
// by openssl) and relays the plain bytes to the store, so the client's HTTPS setting can be exercised.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::cloud {

// Writes a self-signed certificate for `commonName` and its key into `dir` (cert.pem, key.pem).
bool makeTestCertificate(const std::string& dir, const std::string& commonName);

class TlsFront {
 public:
  TlsFront(uint16_t upstreamPort, const std::string& certFile, const std::string& keyFile);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;
  uint16_t port() const { return port_; }
  bool ok() const { return ok_; }

 private:
  struct Config;
  void loop();
  void relay(int fd);

  uint16_t upstream_;
  std::unique_ptr<Config> config_;
  bool ok_ = false;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::thread> conns_;
};

}  // namespace tk::cloud
