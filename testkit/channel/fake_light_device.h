// The light channel's peers, written from the byte layouts from the other side: a device that speaks the
// channel frames over the transport (behind the test transport responder) or over any message link (a
// SOCK_SEQPACKET pair, for tests on the virtual clock), and the index and relay (TURN) query servers over UDP.
// Each records what it received and sends whatever bytes a test gives it, hostile ones included.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

class UdtResponder;

namespace light {
// [type][length:4 LE][payload]
std::vector<uint8_t> Frame(uint8_t type, const std::vector<uint8_t>& payload = {});
// A frame whose length field says `announced` whatever the payload.
std::vector<uint8_t> FrameWithLength(uint8_t type, uint32_t announced, const std::vector<uint8_t>& payload);
// A video frame: stamp (4 bytes LE), sequence (2 bytes LE), 4 bytes of zeros, then `data`.
std::vector<uint8_t> VideoFrame(uint8_t type, uint32_t stamp, uint16_t seq, const std::vector<uint8_t>& data);
// Index reply: 'A', byte count (big-endian; `announced` < 0 means 16 per address), 16-byte socket addresses
// (length 16 and family 2 as BSD stores them, port and address in network order, 8 zero bytes).
std::vector<uint8_t> IndexReply(const std::vector<sockaddr_in>& addrs, int64_t announced = -1);
struct Relay {
  std::string ip;
  int port = 0;
  uint8_t load = 0;
  uint8_t last = 0;
};
// Relay reply: 532 LE, 4 unread bytes, count LE (`announced` < 0: the entries' count), 8-byte entries.
std::vector<uint8_t> TurnReply(const std::vector<Relay>& relays, int64_t announced = -1);
sockaddr_in Addr(const std::string& ip, int port);
}  // namespace light

// One message the device received, split by its own reading of the frame header.
struct LightMsg {
  uint8_t type = 0;
  uint32_t length = 0;         // the length field as sent
  std::vector<uint8_t> bytes;  // the whole message
};

class FakeLightDevice {
 public:
  // Listens on the transport (test responder) at `host`; announces `version` in its handshake answer.
  explicit FakeLightDevice(int version = 20170518, const char* host = "127.0.0.1");
  // Serves one end of a message link (SOCK_SEQPACKET); the other end is the client's. Takes the fd.
  struct Link {
    int fd;
  };
  explicit FakeLightDevice(Link link);
  ~FakeLightDevice();
  FakeLightDevice(const FakeLightDevice&) = delete;
  FakeLightDevice& operator=(const FakeLightDevice&) = delete;

  int port() const;
  int accepted();
  // What the last accepted handshake carried.
  int requestChannel();
  std::string requestRelayGroup();
  int requestRelayNbr();

  std::vector<LightMsg> messages();
  std::vector<uint8_t> types();
  size_t count();
  bool waitCount(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  bool send(const std::vector<uint8_t>& bytes);
  // Sends nothing more and reads nothing more; the client sees silence.
  void goSilent();

 private:
  void serve();
  void record(const uint8_t* p, int n);

  std::unique_ptr<UdtResponder> resp_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<LightMsg> msgs_;
  void* conn_ = nullptr;  // guarded by mu_
  int accepted_ = 0;
  int reqChannel_ = 0;
  std::string reqGroup_;
  int reqNbr_ = 0;
  std::thread thread_;
};

// A UDP server on a loopback address that records each datagram and answers with what `reply` returns for
// it (nothing when empty). Index and relay servers both.
class FakeQueryServer {
 public:
  using Reply = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>& request)>;
  explicit FakeQueryServer(Reply reply, const char* host = "127.0.0.1");
  ~FakeQueryServer();
  FakeQueryServer(const FakeQueryServer&) = delete;
  FakeQueryServer& operator=(const FakeQueryServer&) = delete;

  sockaddr_in address() const { return addr_; }
  int port() const;
  std::vector<std::vector<uint8_t>> requests();
  bool waitRequests(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));

 private:
  void serve();
  Reply reply_;
  int fd_ = -1;
  sockaddr_in addr_{};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::vector<uint8_t>> reqs_;
  std::thread thread_;
};

}  // namespace tk
