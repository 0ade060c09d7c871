// The far side of the new engine's punched UDP path, written from its datagram and route layouts (integers
// little-endian): the external-address server ('2' request of 6 bytes, '3' answer of 13 bytes with the
// address it saw), and a device that answers the phone's '~' route messages, poles the phone, agrees on
// an MTU and then speaks KCP segments carrying new-engine messages on the same socket.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/connectlib/udp_peers.h"
#include "testkit/connectlib/wire.h"
#include "testkit/net/udp.h"

namespace tk::hv {

// The 13-byte answer: '3', five unread bytes, IPv4 as in a socket address, u16 port, network letter.
Bytes eipAnswer(uint32_t netIp, uint16_t port, uint8_t letter);
// A pole: '<', sub-type, the process id zero-padded to 40 bytes, count n, n u32 values.
Bytes poleOf(uint8_t sub, const std::string& pid, const std::vector<uint32_t>& values);

// Route bodies as the device reads and writes them.
struct RouteBody {
  std::string pid;
  uint32_t ip = 0;  // network order
  uint16_t port = 0;
  uint8_t kind = 'k', net = 'b';
  uint64_t nat = 0;
  uint16_t connKind = 1;
  std::vector<uint32_t> handles;
};
// A whole '~' message: route type, u32 length, the body.
Bytes routeMsg(uint8_t type, const Bytes& body);
Bytes routeBody0(const RouteBody& r);
// Parses the route type and body 0 of a whole '~' message; false when a field is missing.
bool parseRoute0(const Bytes& whole, uint8_t* type, RouteBody* r);

// Answers every '2' request with the address and port it came from, on `ip` port P and P + 1 (the
// second port lets a counting NAT's step be seen). Its own thread.
class EipServer {
 public:
  explicit EipServer(const std::string& ip = "127.0.0.1", uint8_t letter = 'a');
  ~EipServer();
  EipServer(const EipServer&) = delete;
  EipServer& operator=(const EipServer&) = delete;
  bool ok() const { return ok_; }
  sockaddr_in address() const { return main_->address(); }
  uint16_t port() const { return main_->port(); }
  int requests() const { return requests_; }

 private:
  void run();
  uint8_t letter_;
  std::unique_ptr<UdpSocket> main_, next_;
  bool ok_ = false;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The device's end of a punched path, served by the calling thread (no thread of its own).
class PunchDevice {
 public:
  // `ip` is what its UDP socket binds; `nat` the NAT type value it announces.
  explicit PunchDevice(const std::string& ip = "127.0.0.1", uint64_t nat = 6);
  bool ok() const { return sock_.ok(); }
  int fd() const { return sock_.fd(); }
  sockaddr_in address() const { return sock_.address(); }
  // Asks the server what it sees (bounded real-time wait); until then its own address is announced.
  bool learnExternal(const sockaddr_in& server, int waitMs = 2000);
  sockaddr_in external() const { return external_; }
  // A whole '~' message from the phone; returns the whole '~' messages to send back to it.
  std::vector<Bytes> onRoute(const Bytes& whole);
  // Reads what is waiting (the first datagram waited for up to `waitMs`): poles are answered, segments of
  // the agreed conversation acknowledged and cut into messages.
  void serve(int waitMs = 5);
  bool linked() const { return kcp_.conv != 0; }
  uint32_t conv() const { return kcp_.conv; }
  sockaddr_in phone() const { return phone_; }
  bool sendMsg(uint8_t type, const Bytes& body);
  // Several messages whose KCP segments all travel in one datagram.
  bool sendMsgsInOneDatagram(const std::vector<std::pair<uint8_t, Bytes>>& msgs);
  std::vector<Msg> received() const { return got_; }
  size_t count(uint8_t type) const;
  int datagramsSent() const { return sent_; }
  int polesReceived() const { return polesIn_; }

  uint16_t lowHandle = 0x0007;  // the low half the device puts into each handle
  uint32_t mtu = 1400;          // the MTU it offers

 private:
  struct Process {
    uint32_t handle = 0;
    sockaddr_in to{};
    bool done = false;
  };
  bool send(const sockaddr_in& to, const Bytes& d);
  void onPole(const Bytes& d, const sockaddr_in& from);

  UdpSocket sock_;
  uint64_t nat_;
  sockaddr_in external_{};
  sockaddr_in phone_{};
  std::map<std::string, Process> procs_;
  KcpEnd kcp_;
  std::vector<Msg> got_;
  int sent_ = 0;
  int polesIn_ = 0;
};

}  // namespace tk::hv
