// Fake LAN devices that answer the SDK's device search on the device port. One UDP socket receives every
// request (it learns each request's destination address), and each device answers from its own address,
// so the SDK sees distinct senders as on a real network. Requests to the broadcast address are answered
// by every device; requests to a device's address by that device only.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/vtllan/lan_wire.h"

namespace tk {

struct FakeLanDevice {
  std::string address;  // IPv4 text; must be local to the host or namespace
  LanDeviceInfo info;
};

struct LanRequest {
  std::string destination;  // the request's destination address
  sockaddr_in from{};
  SearchRequest request;
  Bytes raw;
};

class FakeLan {
 public:
  // Listens on `bindAddr` and `port` (0: a free port); with `device`, only on that interface (in a
  // network namespace, so the sender's own looped-back copy of a broadcast is not taken for a request).
  explicit FakeLan(const std::string& bindAddr = "0.0.0.0", int port = 0, const std::string& device = "");
  ~FakeLan();
  FakeLan(const FakeLan&) = delete;
  FakeLan& operator=(const FakeLan&) = delete;

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  void setBroadcastAddress(const std::string& a);  // default "255.255.255.255"
  void addDevice(const FakeLanDevice& d);
  void setAutoReply(bool on);  // default on
  // Extra bytes every device sends after its reply (hostile tails, duplicate datagrams...).
  void setExtraDatagram(const Bytes& bytes);

  int requestCount();
  std::vector<LanRequest> requests();
  // Waits (bounded, real time) until `n` requests have arrived.
  bool waitRequests(int n, int ms);
  // Sends `bytes` from `fromAddr` (a local address) to `to`.
  bool sendFrom(const std::string& fromAddr, const sockaddr_in& to, const Bytes& bytes);

 private:
  void loop();
  void answer(const LanRequest& r);

  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<FakeLanDevice> devices_;         // guarded by mu_
  std::vector<LanRequest> requests_;           // guarded by mu_
  std::string broadcast_ = "255.255.255.255";  // guarded by mu_
  bool autoReply_ = true;                      // guarded by mu_
  Bytes extra_;                                // guarded by mu_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tk
