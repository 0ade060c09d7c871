// A stream server seen from its side: accepts one transport link, reads the client's pass information and
// stream messages (one transport message each), accepts the pass when told to, and sends whatever a test
// asks for, hostile lengths and types included.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tk {

class UdtResponder;

class FakeStreamServer {
 public:
  using Bytes = std::vector<uint8_t>;
  struct Script {
    // Answer the first (44-byte) pass information with the acceptance [0xD5][0,0,0,0].
    bool acceptPass = true;
  };

  explicit FakeStreamServer(Script script);
  ~FakeStreamServer();
  FakeStreamServer(const FakeStreamServer&) = delete;
  FakeStreamServer& operator=(const FakeStreamServer&) = delete;

  int port() const;
  // Sends one message as it is; false before a client linked up.
  bool send(const Bytes& msg);
  // Stops answering altogether (the client sees silence, then a broken link).
  void goSilent();
  bool linked();
  // The device channel number the client's transport handshake carried.
  int32_t handshakeChannel();

  // Every message the client sent, in order.
  std::vector<Bytes> received();
  // Waits (real time) until the received messages satisfy `pred`.
  bool waitFor(const std::function<bool(const std::vector<Bytes>&)>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  // Messages whose first byte is `type` (and, when `size` >= 0, of exactly that size).
  int count(uint8_t type, int size = -1);
  bool waitCount(uint8_t type, int n, int size = -1, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));

 private:
  void serve();

  Script script_;
  std::unique_ptr<UdtResponder> resp_;
  int port_ = 0;
  std::atomic<bool> stop_{false}, silent_{false}, linked_{false};
  std::atomic<int32_t> channel_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Bytes> in_;
  std::vector<Bytes> outbox_;
  std::thread thread_;
};

}  // namespace tk
