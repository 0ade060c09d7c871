// The UDP side of the old engine's direct paths, written from the datagram layouts: the play server's
// external-address service (151 in, 152 out), and a device end that sends punch probes (153) and then
// speaks KCP segments on the same socket, carrying old-engine messages.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/connectlib/wire.h"
#include "testkit/kcp/kcp_peer.h"
#include "testkit/net/udp.h"

namespace tk::hv {

// A 151 request as the layout gives it (session id zero-padded to 40, kind, n, 4n padding bytes).
Bytes addrRequest(const std::string& session, int n = 1);
// A 152 answer: session, kind, address as in a socket address, port (little-endian), n, padding.
Bytes addrAnswer(const std::string& session, uint32_t netIp, uint16_t port, int n = 2);
// A 153 probe: session, kind, 20-byte number field, probe kind, value, n, padding.
Bytes punchProbe(const std::string& session, const std::string& nbrno, uint32_t kind, uint32_t value, int n = 1);
struct Request151 {
  std::string session;
  sockaddr_in from{};
};
// Parses a 151 request; false when it is not one.
bool parseAddrRequest(const Bytes& d, Request151* r);

// The play server's UDP service on its own address and port: answers each 151 with the sender's address
// and port as it saw them.
class AddrServer {
 public:
  AddrServer(const std::string& ip, uint16_t port);
  ~AddrServer();
  bool ok() const { return sock_.ok(); }
  uint16_t port() const { return sock_.port(); }
  std::atomic<bool> silent{false};
  std::vector<Request151> requests();

 private:
  void run();
  UdpSocket sock_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<Request151> got_;  // guarded by mu_
  std::thread thread_;
};

// One KCP conversation seen from the device: segments of `conv` acknowledged and reassembled in order
// (loopback and the lab lose nothing, so no retransmission), whole byte blocks cut into segments.
class KcpEnd {
 public:
  uint32_t conv = 0;
  // A datagram that came in: false when it is not KCP of this conversation; `reply` gets the
  // acknowledgements and window answers to send back (empty when none).
  bool input(const Bytes& d, Bytes* reply);
  // The datagrams that carry `whole` (one segment each, at most `mss` bytes of data).
  std::vector<Bytes> output(const Bytes& whole, size_t mss = 1376);
  // What arrived in order so far; the caller cuts messages off its front.
  Bytes& stream() { return stream_; }

 private:
  uint32_t nextSn_ = 0;
  uint32_t rcvNext_ = 0;
  Bytes partial_;
  Bytes stream_;
};

// The device's end of a direct path, served by the test thread (no thread of its own): punch probes,
// then one KCP conversation whose messages are old-engine messages. Loopback loses nothing, so segments
// are acknowledged and reassembled in order without retransmission.
class KcpDevice {
 public:
  explicit KcpDevice(const std::string& ip = "127.0.0.4");
  sockaddr_in address() const { return sock_.address(); }
  uint16_t port() const { return sock_.port(); }
  void setPhone(const sockaddr_in& phone) { phone_ = phone; }
  // Asks the play server's address service what it sees (151 out, 152 back; bounded real-time wait).
  bool learnExternal(const sockaddr_in& server, const std::string& session, sockaddr_in* external, int waitMs = 2000);
  bool sendProbe(const std::string& session, const std::string& nbrno, uint32_t conv, uint32_t kind = 2);
  // Reads what is waiting (bounded by `waitMs` for the first datagram): probes are counted, segments of
  // conversation `conv` acknowledged and their messages collected.
  void serve(int waitMs = 5);
  bool sendMsg(uint8_t type, const Bytes& body, uint32_t headWord = 100);
  std::vector<Msg> received();
  size_t count(uint8_t type);
  int probesReceived() const { return probes_; }
  // Where the last punch probe came from (the phone's mapping towards this end).
  sockaddr_in lastProbeFrom() const { return probeFrom_; }
  // Datagrams of 1 to 8 bytes: the low-TTL spray that opens the phone's NAT towards predicted ports.
  int junkReceived() const { return junk_; }
  uint32_t& conv = kcp_.conv;

 private:
  UdpSocket sock_;
  sockaddr_in phone_{};
  KcpEnd kcp_;
  std::vector<Msg> got_;
  int probes_ = 0;
  sockaddr_in probeFrom_{};
  int junk_ = 0;
};

}  // namespace tk::hv
