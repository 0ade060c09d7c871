// Fake servers of a device-number group as a helper's pre-connection asks them, written from the
// datagram layouts: an index server, online servers and NAT-type servers on their own loopback addresses
// (127.0.0.x, port 0). Each records what it received and answers from a script, hostile bytes included.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

class FakeGroupServer {
 public:
  using Bytes = std::vector<uint8_t>;
  explicit FakeGroupServer(const char* host = "127.0.0.1");
  ~FakeGroupServer();
  FakeGroupServer(const FakeGroupServer&) = delete;
  FakeGroupServer& operator=(const FakeGroupServer&) = delete;

  sockaddr_in addr() const { return addr_; }
  using Handler = std::function<std::vector<Bytes>(const Bytes&)>;
  // Answers to each datagram received; empty: none. Assigned like a plain field, taken under a lock.
  class Script {
   public:
    explicit Script(std::mutex& mu) : mu_(mu) {}
    Script& operator=(Handler h) {
      std::lock_guard<std::mutex> lk(mu_);
      fn_ = std::move(h);
      return *this;
    }
    Handler get() {
      std::lock_guard<std::mutex> lk(mu_);
      return fn_;
    }

   private:
    std::mutex& mu_;
    Handler fn_;
  };
  Script onDatagram{scriptMu_};
  std::vector<Bytes> received();
  // The first 4 bytes of every datagram received (little-endian), or the first byte for index queries.
  bool waitReceived(const std::function<bool(const std::vector<Bytes>&)>& pred,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  // Sends bytes to the last sender.
  void sendToLast(const Bytes& b);

  // Builders, byte by byte as the wire has them.
  static Bytes IndexAnswer(const std::vector<sockaddr_in>& servers, int32_t lengthOverride = -1);
  static Bytes OnlineAnswer(uint8_t kind, const char* group, int32_t nbr, int32_t value, uint8_t online);
  static Bytes NatAnswer(uint8_t natType, const uint8_t ip[4], uint16_t port);
  static Bytes IndexQuery(const char* group, int32_t nbr);
  static Bytes OnlineQuery(const char* group, int32_t nbr);
  static Bytes NatQuery(int32_t nbr);
  // A server-relayed device answer (type 135 or 256): public and LAN address records.
  static Bytes DevAddrAnswer(uint32_t type, const sockaddr_in& pub, const sockaddr_in& lan);

 private:
  std::mutex scriptMu_;
  void run();
  int fd_ = -1;
  sockaddr_in addr_{};
  sockaddr_in last_{};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Bytes> got_;
};

}  // namespace tk
