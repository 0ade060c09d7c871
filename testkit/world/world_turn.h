// The maker's relay (TURN) server of the world: a phone that finds a device by number and has no link to it yet
// connects to this relay, which carries the datagrams both ways to the one device behind it. The phone's handshake
// requests come with the 12-byte number prefix (141 little-endian, the device number little-endian, the four group
// letters): the relay takes it off, and opens the way only for the number it serves. Each phone socket gets an
// upstream socket of its own, so the device sees one peer per phone socket.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace tk::world {

class TurnRelay {
 public:
  // Listens on a fresh loopback address; forwards to `device`, the device `group``number`. ok() is false when no
  // socket could be bound.
  TurnRelay(const std::string& group, uint32_t number, const sockaddr_in& device);
  ~TurnRelay();  // stops the thread and closes every socket
  TurnRelay(const TurnRelay&) = delete;
  TurnRelay& operator=(const TurnRelay&) = delete;

  bool ok() const { return listen_ >= 0; }
  sockaddr_in address() const { return address_; }
  // Phone sockets the relay has opened the way for.
  size_t clients() const;
  // Datagrams it did not carry: a prefix for another device, or no prefix from a phone it has no way open for.
  size_t refused() const { return refused_.load(); }

 private:
  struct Key {
    uint32_t ip;
    uint16_t port;
    bool operator<(const Key& o) const { return std::tie(ip, port) < std::tie(o.ip, o.port); }
  };
  void run();
  int upstreamFor(const sockaddr_in& client);  // on the relay's thread only

  char group_[4] = {};
  uint32_t number_ = 0;
  sockaddr_in device_{};
  std::atomic<size_t> refused_{0};
  sockaddr_in address_{};
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::map<Key, int> upstream_;          // guarded by mu_ (written on the relay's thread only)
  std::map<int, sockaddr_in> clientOf_;  // upstream socket -> phone socket; the relay's thread only
  std::thread thread_;
};

}  // namespace tk::world
