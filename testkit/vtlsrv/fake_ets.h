// An information server over TCP on its own loopback address: each connection carries one message behind
// the 8-byte common head; device-information requests (kind 5, number 1) are recorded and a script
// answers them with any bytes (hostile ones included), or with nothing (the connection is closed).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::vtlsrv {

class FakeEts {
 public:
  struct Request {
    uint8_t kind = 0, number = 0, direction = 0;
    uint32_t msgId = 0;
    std::vector<std::string> eids;
    std::string body;
  };
  // The reply bytes for a request; empty closes the connection unanswered.
  using Script = std::function<std::string(const Request&)>;

  explicit FakeEts(const std::string& host);
  ~FakeEts();
  int port() const { return port_; }
  const std::string& host() const { return host_; }
  void setScript(Script s);
  std::vector<Request> requests();

 private:
  void run();
  void serve(int fd);
  std::string host_;
  int port_ = 0;
  int lfd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  Script script_;                  // guarded by mu_
  std::vector<Request> requests_;  // guarded by mu_
  std::thread thread_;
};

// A device-information reply {msg_id, one entry per (eid, name)} behind head {1, 5, 1, 2}.
std::string etsInfoReply(uint32_t msgId, const std::vector<std::pair<std::string, std::string>>& devices);

}  // namespace tk::vtlsrv
