// A UDP peer for the classic library's LAN search and server queries, written from the datagram layouts:
// it records every datagram it gets and answers each with what its handler returns (devices answering a
// search, index and online servers answering queries), and can send any bytes, hostile ones included.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

struct LanDatagram {
  std::vector<uint8_t> data;
  sockaddr_in from{};
};

class FakeLanPeer {
 public:
  using Handler = std::function<std::vector<std::vector<uint8_t>>(const LanDatagram&)>;
  // Binds `ip`:`port` (0: the kernel picks) and serves until destroyed.
  explicit FakeLanPeer(const std::string& ip = "127.0.0.1", uint16_t port = 0);
  ~FakeLanPeer();
  FakeLanPeer(const FakeLanPeer&) = delete;
  FakeLanPeer& operator=(const FakeLanPeer&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  const std::string& ip() const { return ip_; }
  void setHandler(Handler h);
  std::vector<LanDatagram> received();
  // Waits (real time, a safety bound) until at least `n` datagrams arrived.
  bool waitReceived(size_t n, int limitMs = 5000);
  bool sendTo(const sockaddr_in& to, const std::vector<uint8_t>& data);

 private:
  void run();
  int fd_ = -1;
  std::string ip_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  Handler handler_;               // guarded by mu_
  std::vector<LanDatagram> got_;  // guarded by mu_
  std::thread thread_;
};

// Search reply of a device (message type 2). The raw length fields are written as given, so a test can
// send sizes the receiver must refuse; `cutAt` (when > 0) cuts the datagram to that many bytes.
struct LanReply {
  int32_t type = 0, number = 0, channels = 0, port = 0;
  std::string group{};  // up to 4 bytes
  uint8_t variety = 0;
  std::string name{};
  int nameLen = -1;  // -1: the name's size
  bool tail = true;  // net mode and the rest follow the name
  int32_t netMode = 0, curMode = 0;
  std::vector<uint8_t> priv{};
  int32_t privLen = -1;  // -1: priv's size
  std::string numberText{};
  int32_t textLen = -1;  // -1: the text's size
  size_t cutAt = 0;
};
std::vector<uint8_t> lanReplyBytes(const LanReply& r);
// The short answer of small devices: one word, low five bits 1, channel count in bits 5 to 12.
std::vector<uint8_t> lanCompactReply(int8_t channels);

}  // namespace tk
