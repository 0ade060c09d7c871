// A scriptable fake device that speaks the channel protocol from the device's side, over TCP on loopback.
// It reads the TCP link opening, gives its first answer, answers the version recheck and the password
// check as scripted, and records every message the client sends, in order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

// A message the device received: a channel frame, or the password request (type 0x71, payload = user and
// password as sent, lengths in `userLen`/`passLen`).
struct DeviceMsg {
  uint8_t type = 0;
  int32_t n = 0;
  std::vector<uint8_t> payload;
  int connection = 0;  // 1 for the first link the client opened, 2 for the second, ...
};

struct DeviceScript {
  // Bytes sent right after the TCP link opening (0x74 or 0x7B refuse the link); empty: nothing.
  std::vector<uint8_t> firstAnswer;
  // Bytes sent when the recheck request arrives; empty: no answer. Per connection when given as a list.
  std::vector<std::vector<uint8_t>> recheckReplies;
  // Bytes sent when the password request arrives; empty: no answer.
  std::vector<uint8_t> passReply;
  // Accept the password only when it matches (the reply is then passReply with result 1, else result 0
  // with passValue); used when `checkPassword` is set.
  bool checkPassword = false;
  std::string user;
  std::string password;
  int32_t passValue = 0;
  // Stop reading the client's link once the password answer is out (a device whose link is full).
  bool stallAfterPassword = false;
  // Answer each empty keep-alive (0x96, length 0) with an empty one of the device's own, as a camera keeps a
  // helper's link up; a keep-alive of any other length gets nothing. Transport device only.
  bool answerKeepAlive = false;
};

// Builders of the device's answers, byte by byte as the wire has them.
std::vector<uint8_t> RecheckAnswer(uint8_t result, const int16_t parts[4], uint8_t partnerMode, uint8_t partner2,
                                   int payloadLen = 25, int8_t play = 0, int8_t video = 0,
                                   int32_t peerProtocol = 20170518, const std::vector<uint8_t>& userData = {});
std::vector<uint8_t> OldRecheckAnswer(uint8_t result, const int16_t parts[4]);
std::vector<uint8_t> Frame(uint8_t type, const std::vector<uint8_t>& payload = {});
std::vector<uint8_t> PassAnswer(uint8_t result, bool withValue, int32_t value = 0);
// A device in partner mode of the client's own version that accepts `user` and `password` only.
DeviceScript PartnerModeDevice(const std::string& user, const std::string& password);

// What a fake device received, shared by the TCP and the transport fakes: the messages in order and the
// number of links the client opened, under one lock the owner also uses for its own link state.
class DeviceLog {
 public:
  std::vector<DeviceMsg> messages();
  std::vector<uint8_t> types();
  int connections();
  // Waits (real time) until `pred` holds over the received messages.
  bool waitFor(const std::function<bool(const std::vector<DeviceMsg>&)>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  bool waitForType(uint8_t type, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  // While set the device reads nothing more of the client's link, so the client's sends back up.
  void stallReading(bool on) { stall_ = on; }
  // Keeps only the newest messages (from `n` to twice `n`, n at least 1), and of the transport fake its raw
  // messages alike: a device of a world that runs for hours then holds no more than that. Unbounded by default.
  void keepAtMost(size_t n);
  // The messages from number `next` on (numbered from 0 since the start, those let go included) and `next` moved
  // past them, so a reader that looks every few milliseconds copies only what is new. A reader loses nothing while
  // it looks before more than the bound's worth of messages have come since its last look; messages let go before
  // it looked are skipped, counted in missed() and said on stderr, so a reader too slow for its log shows.
  std::vector<DeviceMsg> messagesFrom(size_t& next);
  // The messages let go before a reader of messagesFrom had them, over every reader since the start.
  size_t missed();
  // Waits (real time) until a message numbered `next` or later has come.
  bool waitPast(size_t next, std::chrono::milliseconds limit);

 protected:
  DeviceLog() = default;
  ~DeviceLog() = default;
  // Adds a received message, mu_ held, letting the oldest go beyond the bound.
  void record(DeviceMsg m);

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<DeviceMsg> msgs_;  // guarded by mu_: the newest messages, msgs_[0] numbered dropped_
  size_t keep_ = SIZE_MAX;       // guarded by mu_
  size_t dropped_ = 0;           // guarded by mu_: messages let go
  size_t missed_ = 0;            // guarded by mu_: of them, those a reader had not had
  int conns_ = 0;
  std::atomic<bool> stall_{false};
};

class FakeDevice : public DeviceLog {
 public:
  explicit FakeDevice(DeviceScript script);
  ~FakeDevice();
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  int port() const { return port_; }
  std::vector<std::vector<uint8_t>> openings();
  // True once the client closed the current link.
  bool waitClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  // Sends bytes on the current link, whole; false when the link ends first or the client reads none of them
  // for `kSendLimit`.
  bool send(const std::vector<uint8_t>& bytes);
  static constexpr std::chrono::milliseconds kSendLimit{30000};
  // Closes the current link from the device's side.
  void closeLink();

 private:
  void serve();
  void handle(int fd, int conn);
  bool readExact(int fd, uint8_t* buf, size_t len);

  DeviceScript script_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex sendMu_;  // taken before mu_, never the other way
  std::vector<std::vector<uint8_t>> openings_;
  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace tk
