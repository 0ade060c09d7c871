#include "testkit/channel/fake_punch_peers.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "testkit/net/udp.h"
#include "testkit/udt/scripted_peer.h"

namespace tk {

namespace punchwire {

namespace {
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void putAddr(std::vector<uint8_t>& v, const sockaddr_in& a) {
  auto img = addrImage(a);
  v.insert(v.end(), img.begin(), img.end());
}
}  // namespace

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> addrImage(const sockaddr_in& a, uint8_t family) {
  std::vector<uint8_t> v(16, 0);
  v[0] = 16;
  v[1] = family;
  const uint16_t port = ntohs(a.sin_port);
  v[2] = uint8_t(port >> 8);
  v[3] = uint8_t(port);
  const uint32_t ip = ntohl(a.sin_addr.s_addr);
  v[4] = uint8_t(ip >> 24);
  v[5] = uint8_t(ip >> 16);
  v[6] = uint8_t(ip >> 8);
  v[7] = uint8_t(ip);
  return v;
}

std::vector<uint8_t> answer256(int32_t nbr, const sockaddr_in& a, const sockaddr_in& b, int32_t upnp) {
  std::vector<uint8_t> v;
  put32(v, 256);
  put32(v, uint32_t(nbr));
  putAddr(v, a);
  putAddr(v, b);
  if (upnp >= 0) put32(v, uint32_t(upnp));
  return v;
}

std::vector<uint8_t> answer135(int32_t nbr, const sockaddr_in& a, const sockaddr_in& b, uint8_t lan, int32_t upnp) {
  std::vector<uint8_t> v;
  put32(v, 135);
  put32(v, uint32_t(nbr));
  putAddr(v, a);
  putAddr(v, b);
  v.push_back(lan);
  if (upnp >= 0) put32(v, uint32_t(upnp));
  return v;
}

std::vector<uint8_t> msg8(uint32_t type, int32_t nbr) {
  std::vector<uint8_t> v;
  put32(v, type);
  put32(v, uint32_t(nbr));
  return v;
}

std::vector<uint8_t> ownAddrReply(const sockaddr_in& seen, uint32_t value) {
  std::vector<uint8_t> v;
  put32(v, 177);
  put32(v, 0);
  put32(v, 0);
  const uint32_t ip = ntohl(seen.sin_addr.s_addr);
  v.push_back(uint8_t(ip >> 24));
  v.push_back(uint8_t(ip >> 16));
  v.push_back(uint8_t(ip >> 8));
  v.push_back(uint8_t(ip));
  const uint16_t port = ntohs(seen.sin_port);
  v.push_back(uint8_t(port));
  v.push_back(uint8_t(port >> 8));
  put32(v, value);
  return v;
}

}  // namespace punchwire

// ---- server -------------------------------------------------------------------------------------------------

FakePunchServer::FakePunchServer(const std::string& ip) : peer_(ip) {
  peer_.setHandler([this](const LanDatagram& d) -> std::vector<std::vector<uint8_t>> {
    if (d.data.size() < 8) return {};
    const uint32_t type = punchwire::le32(d.data.data());
    if (type == 177 && d.data.size() == 12) {
      auto r = punchwire::ownAddrReply(d.from, 0x01020304);
      if (editOwnAddr) editOwnAddr(r);
      if (r.empty()) return {};
      return {r};
    }
    if (type == 265 && onDevRequest) return onDevRequest(d);
    return {};
  });
}

sockaddr_in FakePunchServer::address() const { return loopbackAddr(peer_.ip(), peer_.port()); }

std::vector<LanDatagram> FakePunchServer::devRequests() {
  std::vector<LanDatagram> out;
  for (auto& d : peer_.received())
    if (d.data.size() >= 8 && punchwire::le32(d.data.data()) == 265) out.push_back(d);
  return out;
}

bool FakePunchServer::waitDevRequests(size_t n, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (devRequests().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return devRequests().size() >= n;
}

// ---- device -------------------------------------------------------------------------------------------------

FakePunchDevice::FakePunchDevice(const std::string& ip) : peer_(ip) {
  peer_.setHandler([this](const LanDatagram& d) { return onDatagram(d); });
}

sockaddr_in FakePunchDevice::address() const { return loopbackAddr(peer_.ip(), peer_.port()); }

namespace {
// The transport's control header: first byte has the top bit set, type 0 is the handshake.
bool isHandshake(const std::vector<uint8_t>& b, size_t& prefix) {
  prefix = 0;
  if (b.size() >= udtwire::kAddressPrefixBytes + udtwire::kHeaderBytes && b[0] == 0x90 && !b[1] && !b[2] && !b[3])
    prefix = udtwire::kAddressPrefixBytes;
  else if (b.size() >= udtwire::kNumberPrefixBytes + udtwire::kHeaderBytes && b[0] == 0x8D && !b[1] && !b[2] && !b[3])
    prefix = udtwire::kNumberPrefixBytes;
  if (b.size() < prefix + udtwire::kHeaderBytes + udtwire::kHandshakeBytes) return false;
  return b[prefix] == 0x80 && b[prefix + 1] == 0;
}
}  // namespace

std::vector<LanDatagram> FakePunchDevice::connectRequests() {
  std::vector<LanDatagram> out;
  size_t prefix = 0;
  for (auto& d : peer_.received())
    if (isHandshake(d.data, prefix)) out.push_back(d);
  return out;
}

bool FakePunchDevice::waitReceived(const std::function<bool(const std::vector<LanDatagram>&)>& pred, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pred(peer_.received())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred(peer_.received());
}

std::vector<std::vector<uint8_t>> FakePunchDevice::onDatagram(const LanDatagram& d) {
  size_t prefix = 0;
  if (!acceptTransport || !isHandshake(d.data, prefix)) return {};
  udtwire::Handshake req;
  const uint8_t* body = d.data.data() + prefix + udtwire::kHeaderBytes;
  if (!udtwire::parseHandshake(body, d.data.size() - prefix - udtwire::kHeaderBytes, req)) return {};
  if (req.reqType != udtwire::kReqFirst && req.reqType != udtwire::kReqSecond) return {};
  udtwire::Handshake a = req;
  a.version = 4;
  a.flowWindow = 8192;
  a.socketId = 0x00D3C1CE;
  a.cookie = 0x0C00C1E5;
  std::memset(a.peerAddr, 0, sizeof a.peerAddr);
  a.peerAddr[0] = udtwire::ipv4Word(d.from);
  std::memset(a.addrA, 0, sizeof a.addrA);
  std::memset(a.addrB, 0, sizeof a.addrB);
  a.portA = a.portB = 0;
  a.respVersion = 20130116;
  a.respVersion2 = peerVersion.load();
  a.respFlag = 1;
  const bool final = req.reqType == udtwire::kReqSecond;
  a.reqType = final ? udtwire::kReqSecond : udtwire::kReqFirst;
  if (final) ++finals_;
  auto bytes = udtwire::header(0x80000000u, 0, uint32_t(req.socketId));
  auto rec = udtwire::encodeHandshake(a);
  bytes.insert(bytes.end(), rec.begin(), rec.end());
  return {bytes};
}

}  // namespace tk
