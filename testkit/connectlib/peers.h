// Fake peers of the device connect library over loopback, each on its own 127.0.0.x address and a port
// the system picks. They speak the wire formats from the other side, record what they receive and send
// what a test scripts, hostile values included.
#pragma once

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/connectlib/wire.h"
#include "testkit/core/received_log.h"

namespace tk::hv {

// Waits (bounded, real time) until `pred` holds; true when it did.
bool waitUntil(const std::function<bool()>& pred, int limitMs = 10000);

// A TCP listener with one thread serving every accepted link.
class TcpPeer {
 public:
  explicit TcpPeer(const std::string& ip);
  virtual ~TcpPeer();
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  const std::string& ip() const { return ip_; }
  uint16_t port() const { return port_; }
  int connections() const { return accepted_; }
  // Sends bytes on link `conn` (1 = first accepted; 0 = the latest). False when the link is gone.
  bool send(const Bytes& b, int conn = 0);
  // Closes link `conn` (0 = latest).
  void closeLink(int conn = 0);
  int openLinks();
  // Stops the peer's thread; every derived destructor calls it first.
  void stop();

 protected:
  // Called on the peer's thread with the link's unread bytes; consume what was handled.
  virtual void onBytes(int conn, Bytes& buf) = 0;
  virtual void onAccepted(int) {}
  std::mutex mu_;
  std::condition_variable cv_;

 private:
  void run();
  std::string ip_;
  uint16_t port_ = 0;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  struct Link {
    int fd;
    Bytes buf;
  };
  std::map<int, Link> links_;  // guarded by linksMu_
  std::mutex linksMu_;
  std::mutex sendMu_;
  std::thread thread_;
};

// The look-up server: answers request 3 with a scripted address text per number.
class LookupServer : public TcpPeer {
 public:
  explicit LookupServer(const std::string& ip = "127.0.0.2") : TcpPeer(ip) {}
  ~LookupServer() override;
  std::map<std::string, std::string> texts;  // set before use
  bool silent = false;
  struct Request {
    std::string userId;
    std::vector<std::string> numbers;
  };
  std::vector<Request> requests();
  size_t requestCount();

 protected:
  void onBytes(int conn, Bytes& buf) override;

 private:
  std::vector<Request> requests_;
};

// The play server and device behind it, as one peer: answers logins, heartbeats, play requests and
// direct transmits as scripted and records every message, in order.
class PlayDevice : public TcpPeer {
 public:
  explicit PlayDevice(const std::string& ip = "127.0.0.3") : TcpPeer(ip) {}
  ~PlayDevice() override;
  // Script (set before the library connects).
  uint32_t loginResult = 0;
  std::string property;
  int requestResult = 1;                            // 108 result; -1: never answer
  std::string user = "admin", password = "secret";  // 108 answers 3 when the credentials differ
  int transmitResult = 0;                           // 118/122 result; -1: never answer
  Bytes transmitAnswer = {'o', 'k'};
  // Answers each direct transmit from its data instead of with `transmitAnswer` (called on the peer's thread,
  // outside its lock); may be set while the peer runs.
  void setTransmitScript(std::function<Bytes(const Bytes& data)> script);
  bool answerHeartbeat = true;

  struct Got {
    int conn;
    Msg m;
  };
  // The messages it keeps (all of them unless bounded).
  std::vector<Got> received();
  // Keeps only the newest messages (ReceivedLog); counts go on counting every message.
  void keepAtMost(size_t n);
  // The messages numbered `next` on (from 0 since the start) and `next` moved past them.
  std::vector<Got> receivedFrom(size_t& next);
  // Messages of that type since the start.
  size_t count(uint8_t type);
  // The body of the last message of that type.
  Bytes last(uint8_t type);
  // Frames and messages towards the phone.
  bool sendMsg(uint8_t type, const Bytes& body, uint32_t headWord = 100, int conn = 0) {
    return send(msg(type, body, headWord), conn);
  }
  uint32_t lastHplayer() { return lastHplayer_; }

 protected:
  void onBytes(int conn, Bytes& buf) override;

 private:
  ReceivedLog<Got> got_;              // guarded by mu_
  std::array<size_t, 256> counts_{};  // by type; guarded by mu_
  uint32_t lastHplayer_ = 0;
  std::function<Bytes(const Bytes& data)> transmitScript_;  // guarded by mu_
};

// A device that logs in to the phone's listener (53) and records the answers.
class ListenerDevice {
 public:
  ListenerDevice(const std::string& fromIp, uint16_t phonePort);
  ~ListenerDevice();
  bool login(const std::string& userId, const std::string& nbrno);
  bool sendRaw(const Bytes& b);
  // True once the phone closed the link.
  bool closedByPhone(int limitMs = 10000);
  std::vector<Msg> received();

 private:
  int fd_ = -1;
  Bytes buf_;
  std::vector<Msg> got_;
};

// The cat-eye media server: 8-byte framing, 210-byte login, commands and data.
class CatEyeServer : public TcpPeer {
 public:
  explicit CatEyeServer(const std::string& ip = "127.0.0.5") : TcpPeer(ip) {}
  ~CatEyeServer() override;
  // After the login: send command 49 and then the credentials answer with this result (-1: nothing).
  int credentialsResult = 0;
  struct Frame {
    uint32_t kind;
    Bytes body;
  };
  // The frames it keeps (all of them unless bounded).
  std::vector<Frame> received();
  // Keeps only the newest frames (ReceivedLog).
  void keepAtMost(size_t n);
  // The frames numbered `next` on (from 0 since the start) and `next` moved past them.
  std::vector<Frame> receivedFrom(size_t& next);
  bool sendFrame(uint32_t kind, const Bytes& body, int conn = 0);
  // The first login frame (empty before any).
  Bytes login();
  // Logins received so far (one per play).
  size_t logins() const { return logins_.load(); }

 protected:
  void onBytes(int conn, Bytes& buf) override;

 private:
  ReceivedLog<Frame> got_;  // guarded by mu_
  Bytes firstLogin_;        // guarded by mu_
  std::atomic<size_t> logins_{0};
};

// LAN responder for both search probes: answers each probe with the scripted datagrams.
class LanResponder {
 public:
  explicit LanResponder(const std::string& ip = "127.0.0.6");
  ~LanResponder();
  uint16_t port() const { return port_; }
  void setAnswers(std::vector<Bytes> catEye, std::vector<Bytes> hipc);
  int probes(const std::string& which);  // "cateye" or "hipc"
  std::vector<Bytes> probeBytes();

 private:
  void run();
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<Bytes> catEye_, hipc_;
  std::vector<Bytes> probes_;
  std::thread thread_;
};

// Answers of the cat-eye search, forms 1 and 2.
Bytes catEyeAnswer1(const std::string& nbrno, const std::string& info, const std::string& prefix = "");
Bytes catEyeAnswer2(const std::string& nbrno, const std::string& info);
// A 91-byte answer of the old engine's device search.
Bytes hipcAnswer(const std::string& header, const std::string& nbrno, const std::string& identity);

}  // namespace tk::hv
