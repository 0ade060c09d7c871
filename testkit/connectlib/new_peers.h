// Peers of the device connect library's new engine, written from its byte layouts from the other side:
// 9-byte heads (type letter, u32 head value, u32 body length), little-endian bodies, texts as a u16
// length and the bytes. The look-up server answers type and relay look-ups; the device serves as its
// own relay and home server; a device can log in to the phone's listener. All record what they get.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testkit/connectlib/peers.h"

namespace tk::hv {

// A whole new-engine message.
Bytes nmsg(uint8_t type, const Bytes& body, uint32_t headValue = 100);
// Cuts whole new-engine messages off the front of `buf`.
std::vector<Msg> cutNew(Bytes& buf);

class NewLookupServer : public TcpPeer {
 public:
  explicit NewLookupServer(const std::string& ip = "127.0.0.7") : TcpPeer(ip) {}
  ~NewLookupServer() override;
  void setType(const std::string& nbrno, uint32_t type);
  void setRelay(const std::string& nbrno, const std::string& text);
  void setSilent(bool s);
  // Requests that carry this number (empty: none) are taken and never answered.
  void setSilentFor(const std::string& nbrno);
  uint8_t result = 0;
  struct Request {
    uint8_t type;
    std::string user, text;
    std::vector<std::string> numbers;
  };
  std::vector<Request> requests();
  size_t count(uint8_t type);

 protected:
  void onBytes(int conn, Bytes& buf) override;

 private:
  std::map<std::string, uint32_t> types_;
  std::map<std::string, std::string> relays_;
  bool silent_ = false;
  std::string silentFor_;
  std::vector<Request> requests_;
};

// A camera that is also its own relay and home server.
class NewDevice : public TcpPeer {
 public:
  explicit NewDevice(const std::string& ip = "127.0.0.8") : TcpPeer(ip) {}
  ~NewDevice() override;
  // Script, guarded by the peer's lock (set through the setters while running).
  void setLogin(uint8_t result, const std::string& info = "");
  void setLoginSilent(bool silent);                        // logins go unanswered
  void setPlayResult(int result);                          // -1: never answer
  void setRequestResult(int result, const Bytes& answer);  // '|'/'z'; -1: never answer
  // Answers each direct transmit ('{') from its data (a u32 length, then the bytes) instead of with the fixed
  // answer (called on the peer's thread, under its lock: it must not call back into this peer).
  void setTransmitScript(std::function<Bytes(const Bytes& data)> script);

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
  Bytes last(uint8_t type);
  int lastConn(uint8_t type);
  uint32_t lastHplayer();
  std::string clientId();
  // The device number each link logged in (`i`) and asked to play (`u`) under; -1 / "" when none.
  int connOf(const std::string& nbrno);
  std::string playNumber(int conn);
  bool sendMsg(uint8_t type, const Bytes& body, int conn = 0) { return send(nmsg(type, body), conn); }
  // Body helpers.
  static Bytes frame(uint32_t value, uint64_t ts, const Bytes& data);
  static Bytes normal(const Bytes& data);

 protected:
  void onBytes(int conn, Bytes& buf) override;

 private:
  uint8_t loginResult_ = 0;
  bool loginSilent_ = false;
  std::string info_;
  int playResult_ = 1;
  int requestResult_ = 0;
  static constexpr char kDefaultAnswer[] = "ok";
  Bytes requestAnswer_ = Bytes(kDefaultAnswer, kDefaultAnswer + 2);
  std::function<Bytes(const Bytes& data)> transmitScript_;
  ReceivedLog<Got> got_;
  std::array<size_t, 256> counts_{};  // by type
  uint32_t lastHplayer_ = 0;
  std::string clientId_;
  std::map<int, std::string> loginNumbers_, playNumbers_;
};

// A device that opens a connection to the phone's listener; sends raw bytes or a login `A`.
class NewListenerDevice {
 public:
  NewListenerDevice(const std::string& fromIp, uint16_t phonePort);
  ~NewListenerDevice();
  static Bytes login(const std::string& nbrno, size_t textLen = 0);
  bool sendRaw(const Bytes& b);
  // True once the phone closed the link (bounded real-time wait).
  bool closedByPhone(int limitMs = 5000);
  std::vector<Msg> received(int waitMs = 0);

 private:
  int fd_ = -1;
  Bytes buf_;
  std::vector<Msg> got_;
};

}  // namespace tk::hv
