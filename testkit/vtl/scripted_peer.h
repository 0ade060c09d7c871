// A raw-UDP reliable-UDP peer that a test drives step by step, written from the datagram layouts: it
// sends exactly the datagrams the test builds (well-formed or hostile) and hands back what arrives.
// It plays listener or initiator only as far as the test scripts it. Binds 127.0.0.1 on port 0.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "testkit/vtl/rudp_wire.h"

namespace tk::rudp {

class ScriptedPeer {
 public:
  explicit ScriptedPeer(const char* ip = "127.0.0.1");
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  sockaddr_in address() const { return self_; }
  uint16_t port() const;
  int fd() const { return fd_; }

  void sendRaw(const Bytes& b, const sockaddr_in& to);
  void send(const Datagram& d, const sockaddr_in& to) { sendRaw(encode(d), to); }
  // Waits (real time) up to `ms` for a datagram; false on time-out. `raw` gets the bytes as they came.
  bool receive(Datagram& d, sockaddr_in* from, int ms, Bytes* raw = nullptr);
  // Receives until a datagram matches `pred` or `ms` pass; other datagrams are dropped.
  template <class P>
  bool receiveUntil(Datagram& d, sockaddr_in* from, int ms, P pred, Bytes* raw = nullptr) {
    for (int waited = 0; waited < ms; waited += 20)
      if (receive(d, from, 20, raw) && pred(d)) return true;
    return false;
  }

  // Handshake helpers: a request (type 1 or -1) from this peer's socket id and ISN.
  Datagram request(int32_t reqType, int32_t cookie, int sockType = 1, uint32_t dest = 0) const;
  int32_t id = 0x01020304;
  int32_t isn = 1000;

 private:
  int fd_ = -1;
  sockaddr_in self_{};
};

}  // namespace tk::rudp
