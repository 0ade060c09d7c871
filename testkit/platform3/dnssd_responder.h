// A DNS-SD responder on loopback for tests of the querier, written from the multicast DNS byte layout: it
// answers PTR questions for its services' type with the instance (PTR), its SRV, TXT and A records, and
// SRV/TXT questions for an instance, each by unicast to the asker. It can also say goodbye (TTL 0), send any
// bytes to every asker, and stay silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

class DnsSdResponder {
 public:
  struct Service {
    std::string instance;  // "EasyLink_AB12CD"
    std::string type;      // "_easylink._tcp"
    std::string host;      // "device-1"  (".local" is added)
    uint16_t port = 0;
    std::string address;           // "127.0.0.9"
    std::vector<std::string> txt;  // "key=value" entries
  };

  DnsSdResponder();
  ~DnsSdResponder();
  uint16_t port() const { return port_; }
  void addService(const Service& s);
  // Stops answering (the querier's time-outs can then be seen).
  void setSilent(bool silent) { silent_ = silent; }
  // Compresses names in answers with pointers back to earlier ones.
  void setCompress(bool on) { compress_ = on; }
  // Sends a PTR of TTL 0 for the instance to every asker so far (as a multicast goodbye reaches all).
  void sayGoodbye(const Service& s);
  // Sends these bytes to every asker so far.
  void sendRaw(const std::vector<uint8_t>& bytes);
  // Questions received so far (each "name type").
  std::vector<std::string> questions();
  // Waits (real time, bounded) until `n` questions have come.
  bool waitForQuestions(size_t n, int limitMs = 5000);
  // The answer message for a PTR question of `type` (for golden bytes).
  std::vector<uint8_t> answerFor(const std::string& type, uint32_t ttl = 120);

 private:
  void run();
  std::vector<uint8_t> build(const std::vector<Service>& services, bool withPtr, uint32_t ttl);
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> quit_{false}, silent_{false}, compress_{false};
  std::mutex mu_;
  std::vector<Service> services_;             // guarded by mu_
  std::vector<std::string> questions_;        // guarded by mu_
  std::vector<std::vector<uint8_t>> askers_;  // guarded by mu_; each a sockaddr_in
  std::thread thread_;
};

}  // namespace tk
