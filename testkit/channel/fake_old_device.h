// A device of older firmware, seen from its side of a link the client already opened: it reads the legacy
// password message and the channel frames that follow, answers the password as scripted and sends any
// bytes a test asks for (hostile lengths and types included). Over TCP on loopback, or over the transport
// behind the transport responder with a chosen handshake version.
#pragma once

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

// One thing the device read from the client: the password message (type 0x71, with the user and the
// password as announced) or a channel frame [type][length:4 LE][payload].
struct OldDeviceMsg {
  uint8_t type = 0;
  uint32_t announced = 0;  // the length field as sent
  std::vector<uint8_t> payload;
  std::string user, password;
};

// Little-endian 32-bit value as four bytes.
std::vector<uint8_t> Le32(uint32_t v);
// A channel frame [type][length][payload]; `declared` overrides the length field (a lie).
std::vector<uint8_t> OldFrame(uint8_t type, const std::vector<uint8_t>& payload = {}, int64_t declared = -1);
// A video payload with the 10-byte header: stamp, sequence, a value, then `dataLen` data bytes (i % 251).
std::vector<uint8_t> VideoPayload(uint32_t stamp, uint16_t seq, int dataLen);

class FakeOldDevice {
 public:
  enum class Link { kTcp, kUdt };
  struct Script {
    // Sent as they are right after the password message arrives; empty: no answer.
    std::vector<uint8_t> verdict;
    // Answer every keep-alive probe (0x96) with one of its own.
    bool answerProbes = false;
  };

  // `version`: the protocol version the transport handshake announces (transport links only).
  FakeOldDevice(Link link, Script script, int version = 20140319);
  ~FakeOldDevice();
  FakeOldDevice(const FakeOldDevice&) = delete;
  FakeOldDevice& operator=(const FakeOldDevice&) = delete;

  int port() const;
  // Sends bytes as they are (over the transport: as one message).
  bool send(const std::vector<uint8_t>& bytes);
  // Stops answering and reading (the link stays open).
  void goSilent();
  // Closes the device's end of the link.
  void closeLink();

  std::vector<OldDeviceMsg> messages();
  // What arrived, as the link delivered it (transport: one entry per message).
  std::vector<std::vector<uint8_t>> raw();
  int count(uint8_t type);
  bool waitForType(uint8_t type, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  bool waitForCount(uint8_t type, int n, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  // True once the client closed its end (TCP: end of stream; transport: the link broke).
  bool waitClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(8000));

 private:
  void serveTcp();
  void serveUdt();
  void take(const uint8_t* p, size_t n, std::vector<std::vector<uint8_t>>& replies);

  Link link_;
  Script script_;
  std::atomic<bool> stop_{false}, silent_{false}, closed_{false}, closeAsked_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<OldDeviceMsg> msgs_;
  std::vector<std::vector<uint8_t>> raw_;
  std::vector<uint8_t> pending_;  // bytes not yet a whole message
  std::vector<std::vector<uint8_t>> outbox_;
  int listenFd_ = -1;
  int port_ = 0;
  std::unique_ptr<UdtResponder> resp_;
  std::thread thread_;
};

}  // namespace tk
