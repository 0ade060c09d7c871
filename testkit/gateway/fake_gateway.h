// The older gateway family's server, from the other side of the wire: a TCP listener on a loopback address (a
// port the kernel picks) that asks a connecting phone to log in (kind 80), reads its answer (kind 81 "user
// pass"), answers with status texts (kind 10), records every gateway command (kind 12) and sends gateway
// messages (kind 11) of its own encoding. It can split its records, stall, close, refuse logins and send any
// bytes. With the gateway model on, a small gateway behind it answers the commands: the device list, the
// gateway information, joining, renaming, deleting and the door lock (checking the PIN).
//
// Written from the byte layouts alone; it shares no code with the client. One connection at a time (a new one
// replaces the old). Its thread is joined by the destructor; every wait is bounded.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::gw {

// The build's PIN scramble (the same build setting the client uses).
std::array<uint8_t, 6> buildPinScramble();

// One sub-device as the fake gateway announces it.
struct FakeSubDevice {
  uint16_t address = 0;
  uint8_t endpoint = 1;
  uint16_t profile = 0x0104;
  uint16_t deviceId = 0;
  uint8_t state = 0;
  std::string name;  // empty: the gateway sends no name
  uint8_t status = 1;
  std::array<uint8_t, 8> ieee{};
  bool serialLength = true;  // the serial length byte is there
  std::vector<uint8_t> serial;
  uint16_t zone = 0;
  uint32_t sensorData = 0;
  // The door lock's PIN as digit values (a lock only).
  std::vector<uint8_t> pin;
};

// --- The server's own encoding ----------------------------------------------------------------------------------
std::vector<uint8_t> record(uint16_t kind, const std::vector<uint8_t>& payload);
std::vector<uint8_t> newDeviceMessage(const FakeSubDevice& d);
std::vector<uint8_t> gatewayInfoMessage(uint8_t deviceCount, const std::string& version = "1.0.2",
                                        const std::array<uint8_t, 4>& serial = {0x01, 0x02, 0x03, 0x04},
                                        const std::string& user = "gw", const std::string& password = "");
// A sensor report of one cluster: `entries` are whole attribute entries (id, type, value bytes).
std::vector<uint8_t> sensorReport(uint16_t address, uint8_t endpoint, uint16_t cluster,
                                  const std::vector<std::vector<uint8_t>>& entries, int count = -1);
// The lock maker's operation result: attribute 0xF0F5, a character string of operation and status.
std::vector<uint8_t> lockResultEntry(uint8_t operation, uint8_t status);

// One command the phone sent, as it arrived in a kind-12 record.
struct ReceivedCommand {
  std::vector<uint8_t> record;  // the whole record
  std::vector<uint8_t> bytes;   // the command after the unit header
  bool unitOk = false;          // the unit's length, the serial field 0xFFFFFFFF and 0xFE were right
};

class FakeGatewayServer {
 public:
  struct Behaviour {
    bool askLogin = true;                                        // kind 80 once a phone connects
    std::vector<std::string> statusTexts = {"OK Control Mode"};  // kind-10 texts after the login answer
    std::string acceptedLogin;                                   // when set, any other login answer hears "Pass Error"
    bool closeOnAccept = false;                                  // closes every connection at once
    bool closeAfterLoginAnswer = false;                          // closes instead of answering the login
    size_t splitBytes = 0;                                       // sends records in pieces this long (0: whole)
    int splitDelayMs = 0;                                        // between the pieces
    bool model = false;                                          // the gateway answers the commands
  };

  explicit FakeGatewayServer(const std::string& host = "127.0.0.1");
  ~FakeGatewayServer();
  FakeGatewayServer(const FakeGatewayServer&) = delete;
  FakeGatewayServer& operator=(const FakeGatewayServer&) = delete;

  bool ok() const { return listenFd_ >= 0; }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }

  void setBehaviour(const Behaviour& b);
  // The gateway's sub-devices, and those that join on the next permit joining.
  void setDevices(std::vector<FakeSubDevice> devices);
  std::vector<FakeSubDevice> devices() const;
  void setJoining(std::vector<FakeSubDevice> devices);

  // What the phone sent so far.
  std::vector<std::string> logins() const;
  std::vector<ReceivedCommand> commands() const;
  // The commands whose first byte is `code`.
  size_t count(uint8_t code) const;
  size_t connections() const;
  // When each of those connections was accepted, in order.
  std::vector<std::chrono::steady_clock::time_point> acceptTimes() const;
  bool connected() const;
  // Waits (real time, at most `limitMs`) until `done` holds; checked whenever the phone sent something.
  bool waitUntil(const std::function<bool()>& done, int limitMs = 5000) const;

  // Sends to the phone on the open connection (false when there is none or writing failed).
  bool sendRecord(uint16_t kind, const std::vector<uint8_t>& payload);
  bool sendMessage(const std::vector<uint8_t>& message) { return sendRecord(11, message); }
  bool sendRaw(const std::vector<uint8_t>& bytes);
  void closeConnection();

 private:
  void loop();
  void onRecord(int fd, uint16_t kind, const std::vector<uint8_t>& payload);
  void answerCommand(int fd, const std::vector<uint8_t>& c);
  bool writeTo(int fd, const std::vector<uint8_t>& bytes);
  bool sendRecordTo(int fd, uint16_t kind, const std::vector<uint8_t>& payload);

  std::string host_;
  uint16_t port_ = 0;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stop_ = false;                                           // guarded by mu_
  int conn_ = -1;                                               // guarded by mu_
  size_t connections_ = 0;                                      // guarded by mu_
  std::vector<std::chrono::steady_clock::time_point> accepts_;  // guarded by mu_
  Behaviour behaviour_;                                         // guarded by mu_
  std::vector<FakeSubDevice> devices_;                          // guarded by mu_
  std::vector<FakeSubDevice> joining_;                          // guarded by mu_
  std::vector<std::string> logins_;                             // guarded by mu_
  std::vector<ReceivedCommand> commands_;                       // guarded by mu_
  std::mutex sendMu_;                                           // one writer at a time on the connection
};

}  // namespace tk::gw
