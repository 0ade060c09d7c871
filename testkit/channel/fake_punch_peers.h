// The other side of the classic library's NAT hole punch, written from the datagram layouts: a group server
// that tells the client its public address and answers device-address requests with whatever a test gives
// it, and a device that sends probes and punch handshakes and accepts the transport's connect. Both record
// every datagram and can send any bytes, hostile ones included.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/channel/fake_lan_peer.h"

namespace tk {

namespace punchwire {
// A 16-byte IPv4 socket-address image: length byte, family byte, port and address in network order, 8 zeros.
std::vector<uint8_t> addrImage(const sockaddr_in& a, uint8_t family = 2);
// Device-address answers: type 256 (40 bytes, 44 with the UPnP port) and 135 (41, 45 with the UPnP port).
std::vector<uint8_t> answer256(int32_t nbr, const sockaddr_in& a, const sockaddr_in& b, int32_t upnp = -1);
std::vector<uint8_t> answer135(int32_t nbr, const sockaddr_in& a, const sockaddr_in& b, uint8_t lan, int32_t upnp = -1);
// An 8-byte message: type, then the device number (punch handshakes, and the short probe form of type 120).
std::vector<uint8_t> msg8(uint32_t type, int32_t nbr);
// Own-address reply: type 177, the address and port the server saw, then the 4-byte value.
std::vector<uint8_t> ownAddrReply(const sockaddr_in& seen, uint32_t value);
uint32_t le32(const uint8_t* p);
}  // namespace punchwire

// A group server. Own-address requests (type 177) are answered with the sender's address as seen, unless
// `editOwnAddr` changes or empties the reply; device-address requests (type 265) are answered with what
// `onDevRequest` returns, sent back to the requester.
class FakePunchServer {
 public:
  explicit FakePunchServer(const std::string& ip);
  bool ok() const { return peer_.ok(); }
  sockaddr_in address() const;
  const std::string& ip() const { return peer_.ip(); }

  std::function<void(std::vector<uint8_t>&)> editOwnAddr;  // set before traffic starts
  std::function<std::vector<std::vector<uint8_t>>(const LanDatagram&)> onDevRequest;

  std::vector<LanDatagram> received() { return peer_.received(); }
  // The type-265 requests received, in order.
  std::vector<LanDatagram> devRequests();
  bool waitDevRequests(size_t n, int limitMs = 5000);
  bool sendTo(const sockaddr_in& to, const std::vector<uint8_t>& d) { return peer_.sendTo(to, d); }

 private:
  FakeLanPeer peer_;
};

// A device. Transport connect requests are accepted (cookie round, then the final answer carrying
// `peerVersion`) unless `acceptTransport` is false; anything else is only recorded.
class FakePunchDevice {
 public:
  explicit FakePunchDevice(const std::string& ip);
  bool ok() const { return peer_.ok(); }
  sockaddr_in address() const;
  const std::string& ip() const { return peer_.ip(); }

  std::atomic<bool> acceptTransport{true};
  std::atomic<int32_t> peerVersion{20170518};

  std::vector<LanDatagram> received() { return peer_.received(); }
  // Transport connect requests received (first requests and cookie answers), with the sender.
  std::vector<LanDatagram> connectRequests();
  int finalAnswers() const { return finals_.load(); }
  bool waitReceived(const std::function<bool(const std::vector<LanDatagram>&)>& pred, int limitMs = 8000);
  bool sendTo(const sockaddr_in& to, const std::vector<uint8_t>& d) { return peer_.sendTo(to, d); }

 private:
  std::vector<std::vector<uint8_t>> onDatagram(const LanDatagram& d);
  FakeLanPeer peer_;
  std::atomic<int> finals_{0};
};

}  // namespace tk
