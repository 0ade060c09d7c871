#include "testkit/udt/scripted_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/base/byteorder.h"
#include "testkit/net/udp.h"

namespace tk {

namespace udtwire {

namespace {
int32_t rd(const uint8_t* p, size_t off) { return int32_t(tv::getBE32(p + off)); }
void wr(uint8_t* p, size_t off, uint32_t v) { tv::putBE32(p + off, v); }
}  // namespace

uint32_t ipv4Word(const sockaddr_in& a) {
  const auto* b = reinterpret_cast<const uint8_t*>(&a.sin_addr.s_addr);  // network order: p q r s
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool parseHandshake(const uint8_t* p, size_t n, Handshake& h) {
  if (n < kHandshakeBytes) return false;
  h.version = rd(p, 0);
  h.socketType = rd(p, 4);
  h.isn = rd(p, 8);
  h.mss = rd(p, 12);
  h.flowWindow = rd(p, 16);
  h.reqType = rd(p, 20);
  h.socketId = rd(p, 24);
  h.cookie = rd(p, 28);
  for (int i = 0; i < 4; ++i) h.peerAddr[i] = uint32_t(rd(p, 32 + 4 * i));
  h.channel = rd(p, 48);
  for (int i = 0; i < 4; ++i) h.addrB[i] = uint32_t(rd(p, 52 + 4 * i));
  for (int i = 0; i < 4; ++i) h.addrA[i] = uint32_t(rd(p, 68 + 4 * i));
  h.portB = rd(p, 84);
  h.portA = rd(p, 88);
  for (int i = 0; i < 3; ++i) h.reserved[i] = rd(p, 92 + 4 * i);
  // The group word holds the first letter in its least significant byte, so on the wire it comes last.
  for (int i = 0; i < 4; ++i) h.group[i] = char(p[107 - i]);
  h.number = rd(p, 108);
  h.reqVersion = rd(p, 112);
  h.respVersion = rd(p, 116);
  h.virtualLink = p[123];
  h.localChannel = rd(p, 124);
  h.respFlag = p[130];
  h.reqFlag = p[131];
  h.reqVersion2 = rd(p, 132);
  h.respVersion2 = rd(p, 136);
  return true;
}

std::vector<uint8_t> encodeHandshake(const Handshake& h) {
  std::vector<uint8_t> b(kHandshakeBytes, 0);
  uint8_t* p = b.data();
  wr(p, 0, uint32_t(h.version));
  wr(p, 4, uint32_t(h.socketType));
  wr(p, 8, uint32_t(h.isn));
  wr(p, 12, uint32_t(h.mss));
  wr(p, 16, uint32_t(h.flowWindow));
  wr(p, 20, uint32_t(h.reqType));
  wr(p, 24, uint32_t(h.socketId));
  wr(p, 28, uint32_t(h.cookie));
  for (int i = 0; i < 4; ++i) wr(p, 32 + 4 * i, h.peerAddr[i]);
  wr(p, 48, uint32_t(h.channel));
  for (int i = 0; i < 4; ++i) wr(p, 52 + 4 * i, h.addrB[i]);
  for (int i = 0; i < 4; ++i) wr(p, 68 + 4 * i, h.addrA[i]);
  wr(p, 84, uint32_t(h.portB));
  wr(p, 88, uint32_t(h.portA));
  for (int i = 0; i < 3; ++i) wr(p, 92 + 4 * i, uint32_t(h.reserved[i]));
  for (int i = 0; i < 4; ++i) p[107 - i] = uint8_t(h.group[i]);
  wr(p, 108, uint32_t(h.number));
  wr(p, 112, uint32_t(h.reqVersion));
  wr(p, 116, uint32_t(h.respVersion));
  p[123] = h.virtualLink;
  wr(p, 124, uint32_t(h.localChannel));
  p[130] = h.respFlag;
  p[131] = h.reqFlag;
  wr(p, 132, uint32_t(h.reqVersion2));
  wr(p, 136, uint32_t(h.respVersion2));
  return b;
}

std::vector<uint8_t> header(uint32_t w0, uint32_t w1, uint32_t w2) {
  std::vector<uint8_t> b(kHeaderBytes);
  wr(b.data(), 0, w0);
  wr(b.data(), 4, w1);
  wr(b.data(), 8, w2);
  return b;
}

std::vector<uint8_t> control(uint16_t type, uint32_t addInfo, int32_t destId, const std::vector<uint32_t>& words) {
  auto b = header(0x80000000u | uint32_t(type & 0x7FFF) << 16, addInfo, uint32_t(destId));
  size_t off = b.size();
  b.resize(off + 4 * words.size());
  for (size_t i = 0; i < words.size(); ++i) wr(b.data(), off + 4 * i, words[i]);
  return b;
}

std::vector<uint8_t> data(int32_t seq, uint32_t msgWord, int32_t destId, const std::vector<uint8_t>& payload) {
  auto b = header(uint32_t(seq) & 0x7FFFFFFFu, msgWord, uint32_t(destId));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

}  // namespace udtwire

uint32_t PeerDatagram::word(size_t i) const { return i < 3 && isTransport() ? tv::getBE32(packet() + 4 * i) : 0; }

uint32_t PeerDatagram::payloadWord(size_t i) const {
  size_t off = udtwire::kHeaderBytes + 4 * i;
  return off + 4 <= packetLen() ? tv::getBE32(packet() + off) : 0;
}

ScriptedPeer::ScriptedPeer(const Script& script, const std::string& ip) : script_(script), ip_(ip) {}

ScriptedPeer::~ScriptedPeer() { stop(); }

bool ScriptedPeer::start() {
  if (fd_ >= 0) return true;
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  int buf = 4 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in a = loopbackAddr(ip_, 0);
  socklen_t len = sizeof addr_;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len) != 0) {
    stop();
    return false;
  }
  stop_ = false;
  if (!thread_.start("tk-udt-peer", 0, [this] { run(); })) {
    ::close(fd_);
    ::close(wakeFd_);
    fd_ = wakeFd_ = -1;
    return false;
  }
  return true;
}

void ScriptedPeer::stop() {
  if (fd_ < 0 && wakeFd_ < 0) return;
  stop_ = true;
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
  }
  thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  fd_ = wakeFd_ = -1;
}

void ScriptedPeer::run() {
  std::vector<uint8_t> buf(65536);
  while (!stop_) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno != EINTR) break;
    if (stop_) break;
    if (r <= 0 || !(p[0].revents & POLLIN)) continue;
    for (;;) {
      sockaddr_in src{};
      socklen_t len = sizeof src;
      ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&src), &len);
      if (n < 0) {
        if (errno == EINTR || errno == ECONNREFUSED) continue;
        break;
      }
      PeerDatagram d;
      d.bytes.assign(buf.begin(), buf.begin() + n);
      d.from = src;
      // 0x90 and 0x8D in the first byte would be control types no packet uses, so the prefixes are unambiguous.
      static const uint8_t kAddr[4] = {0x90, 0, 0, 0};
      static const uint8_t kNbr[4] = {0x8D, 0, 0, 0};
      if (size_t(n) >= udtwire::kAddressPrefixBytes + udtwire::kHeaderBytes && std::memcmp(buf.data(), kAddr, 4) == 0)
        d.prefixLen = udtwire::kAddressPrefixBytes;
      else if (size_t(n) >= udtwire::kNumberPrefixBytes + udtwire::kHeaderBytes &&
               std::memcmp(buf.data(), kNbr, 4) == 0)
        d.prefixLen = udtwire::kNumberPrefixBytes;
      onDatagram(std::move(d));
    }
  }
}

void ScriptedPeer::onDatagram(PeerDatagram d) {
  std::vector<uint8_t> out;
  sockaddr_in to = d.from;
  {
    std::lock_guard<std::mutex> g(mu_);
    udtwire::Handshake h;
    bool handshake = d.isControl() && d.type() == 0 &&
                     udtwire::parseHandshake(d.packet() + udtwire::kHeaderBytes, d.payloadLen(), h);
    // After the final answer, a handshake addressed to this peer's socket answers a probe; it is no request.
    if (handshake && finalSent_ && d.word(2) == uint32_t(script_.socketId)) handshake = false;
    if (handshake && h.reqType != udtwire::kReqFirst && h.reqType != udtwire::kReqSecond) {
      problems_.push_back("handshake with request type " + std::to_string(h.reqType));
      handshake = false;
    }
    if (handshake) {
      checkRequest(d, h);
      requests_.push_back(h);
      if (!haveRequester_) {
        haveRequester_ = true;
        requester_ = d.from;
        requesterId_ = h.socketId;
        requesterIsn_ = h.isn;
      }
      bool wantsCookie = script_.cookieRound && h.reqType == udtwire::kReqFirst;
      if (wantsCookie) {
        out = answer(h, udtwire::kReqFirst, false);
      } else if (script_.cookieRound && h.cookie != script_.cookie) {
        problems_.push_back("second request carries cookie " + std::to_string(h.cookie) + ", not " +
                            std::to_string(script_.cookie));
      } else {
        switch (script_.final) {
          case Final::Accept:
          case Final::WrongIsn:
            out = answer(h, udtwire::kReqSecond, true);
            break;
          case Final::Reject:
            out = answer(h, udtwire::kReqRejected, true);
            break;
          case Final::Silent:
            break;
        }
        if (!out.empty()) finalSent_ = true;
      }
      if (!out.empty()) answers_.push_back(out);
    }
    received_.push_back(std::move(d));
  }
  cv_.notify_all();
  if (!out.empty()) reply(out, to);
}

void ScriptedPeer::checkRequest(const PeerDatagram& d, const udtwire::Handshake& h) {
  auto bad = [this](const std::string& s) { problems_.push_back(s); };
  if (d.word(1) != 0) bad("request header word 1 is not 0");
  if (d.word(2) != 0) bad("request destination socket id is not 0");
  if (d.payloadLen() != udtwire::kHandshakeBytes)
    bad("request payload is " + std::to_string(d.payloadLen()) + " bytes");
  if (h.version != 4) bad("version " + std::to_string(h.version));
  if (h.socketType != 1 && h.socketType != 2) bad("socket type " + std::to_string(h.socketType));
  if (h.isn < 0) bad("initial sequence number above 31 bits");
  if (h.mss <= 0 || h.flowWindow <= 0) bad("segment size or flow window not positive");
  if (h.socketId <= 0) bad("socket id not positive");
  if (h.reqType == udtwire::kReqFirst && h.cookie != 0) bad("first request carries a cookie");
  if (h.reqType == udtwire::kReqSecond && !script_.cookieRound) bad("second request without a cookie round");
  if (h.peerAddr[0] != udtwire::ipv4Word(addr_) || h.peerAddr[1] || h.peerAddr[2] || h.peerAddr[3])
    bad("peer address field does not name the address sent to");
  const uint8_t* p = d.packet() + udtwire::kHeaderBytes;
  for (size_t off = 52; off < 92; ++off)
    if (p[off]) {
      bad("forwarding fields of a request are not 0");
      break;
    }
  if (h.respVersion || h.respVersion2 || h.respFlag) bad("responder fields of a request are not 0");
  if (p[120] || p[121] || p[122] || p[128] || p[129]) bad("spare bytes of the flag words are not 0");
  if (h.reqFlag > 1 || h.virtualLink > 1) bad("flag byte above 1");
  if (haveRequester_) {
    if (h.isn != requesterIsn_) bad("initial sequence number changed between requests");
    if (h.socketId != requesterId_) bad("socket id changed between requests");
  }
}

std::vector<uint8_t> ScriptedPeer::answer(const udtwire::Handshake& req, int32_t reqType, bool final) {
  udtwire::Handshake a = req;
  a.version = 4;
  a.isn = req.isn;
  if (final && script_.final == Final::WrongIsn) a.isn = req.isn == 0x7FFFFFFF ? 0 : req.isn + 1;
  if (script_.mss > 0) a.mss = script_.mss;
  a.flowWindow = script_.flowWindow;
  a.reqType = reqType;
  a.socketId = script_.socketId;
  a.cookie = script_.cookie;
  std::memset(a.peerAddr, 0, sizeof a.peerAddr);
  a.peerAddr[0] = udtwire::ipv4Word(requester_);
  std::memset(a.addrA, 0, sizeof a.addrA);
  std::memset(a.addrB, 0, sizeof a.addrB);
  a.portA = a.portB = 0;
  if (final && script_.forwardA.sin_family == AF_INET) {
    a.addrA[0] = udtwire::ipv4Word(script_.forwardA);
    a.portA = ntohs(script_.forwardA.sin_port);
  }
  if (final && script_.forwardB.sin_family == AF_INET) {
    a.addrB[0] = udtwire::ipv4Word(script_.forwardB);
    a.portB = ntohs(script_.forwardB.sin_port);
  }
  a.respVersion = script_.respVersion;
  a.respVersion2 = script_.respVersion2;
  a.respFlag = script_.respFlag;
  if (final && script_.editFinal) script_.editFinal(a);
  auto bytes = udtwire::header(0x80000000u, 0, uint32_t(req.socketId));
  auto rec = udtwire::encodeHandshake(a);
  bytes.insert(bytes.end(), rec.begin(), rec.end());
  return bytes;
}

void ScriptedPeer::reply(const std::vector<uint8_t>& bytes, const sockaddr_in& to) {
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::vector<PeerDatagram> ScriptedPeer::received() const {
  std::lock_guard<std::mutex> g(mu_);
  return received_;
}

std::vector<udtwire::Handshake> ScriptedPeer::requests() const {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

std::vector<std::vector<uint8_t>> ScriptedPeer::answers() const {
  std::lock_guard<std::mutex> g(mu_);
  return answers_;
}

std::vector<std::string> ScriptedPeer::problems() const {
  std::lock_guard<std::mutex> g(mu_);
  return problems_;
}

bool ScriptedPeer::finalSent() const {
  std::lock_guard<std::mutex> g(mu_);
  return finalSent_;
}

sockaddr_in ScriptedPeer::requester() const {
  std::lock_guard<std::mutex> g(mu_);
  return requester_;
}

int32_t ScriptedPeer::requesterSocketId() const {
  std::lock_guard<std::mutex> g(mu_);
  return requesterId_;
}

int32_t ScriptedPeer::requesterIsn() const {
  std::lock_guard<std::mutex> g(mu_);
  return requesterIsn_;
}

bool ScriptedPeer::waitFor(const std::function<bool(const std::vector<PeerDatagram>&)>& pred, int timeoutMs) const {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pred(received_); });
}

bool ScriptedPeer::send(const std::vector<uint8_t>& datagram) {
  sockaddr_in to = requester();
  if (fd_ < 0 || to.sin_family != AF_INET) return false;
  ssize_t n = ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return n == ssize_t(datagram.size());
}

bool ScriptedPeer::sendData(int32_t seq, uint32_t msgWord, const std::vector<uint8_t>& payload) {
  return send(udtwire::data(seq, msgWord, requesterSocketId(), payload));
}

bool ScriptedPeer::sendControl(uint16_t type, uint32_t addInfo, const std::vector<uint32_t>& words) {
  return send(udtwire::control(type, addInfo, requesterSocketId(), words));
}

bool ScriptedPeer::probeServed(int timeoutMs) {
  udtwire::Handshake h;
  h.socketType = 1;
  h.isn = requesterIsn();
  h.mss = 1500;
  h.flowWindow = script_.flowWindow;
  h.reqType = udtwire::kReqFirst;
  h.socketId = script_.socketId;
  auto rec = udtwire::encodeHandshake(h);
  auto pkt = udtwire::header(0x80000000u, 0, uint32_t(requesterSocketId()));
  pkt.insert(pkt.end(), rec.begin(), rec.end());
  auto answered = [this](const std::vector<PeerDatagram>& all) {
    for (const auto& d : all)
      if (d.type() == 0 && d.word(2) == uint32_t(script_.socketId)) return true;
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!send(pkt)) return false;
    if (waitFor(answered, 20)) return true;
  }
  return false;
}

}  // namespace tk
