/*
 * Owns one IPv4 UDP socket through which a test sends raw or encoded datagrams and waits for what
 * comes back. The constructor binds it, receive() polls and decodes one datagram at a time, and
 * request() only builds a handshake, which the test sends itself.
 */
#include "testkit/vtl/scripted_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tk::rudp {

ScriptedPeer::ScriptedPeer(const char* ip) {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  self_.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &self_.sin_addr);
  bind(fd_, reinterpret_cast<sockaddr*>(&self_), sizeof self_);
  // The bind used port 0, so the port the kernel chose has to be read back for address() and
  // port().
  socklen_t l = sizeof self_;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&self_), &l);
}

ScriptedPeer::~ScriptedPeer() {
  if (fd_ >= 0) close(fd_);
}

uint16_t ScriptedPeer::port() const { return ntohs(self_.sin_port); }

void ScriptedPeer::sendRaw(const Bytes& b, const sockaddr_in& to) {
  sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool ScriptedPeer::receive(Datagram& d, sockaddr_in* from, int ms, Bytes* raw) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  // Larger than a UDP datagram can be, so nothing is cut off.
  Bytes b(65536);
  sockaddr_in src{};
  socklen_t l = sizeof src;
  ssize_t n = recvfrom(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&src), &l);
  if (n < 0) return false;
  b.resize(size_t(n));
  if (from) *from = src;
  if (raw) *raw = b;
  // Malformed bytes also give false, but from and raw are filled in by then.
  return decode(b, d);
}

Datagram ScriptedPeer::request(int32_t reqType, int32_t cookie, int sockType, uint32_t dest) const {
  Handshake h;
  h.sockType = sockType;
  h.isn = isn;
  h.reqType = reqType;
  h.id = id;
  h.cookie = cookie;
  h.mss = 1500;
  h.flightWindow = 25600;
  uint8_t lo[4] = {127, 0, 0, 1};
  for (int i = 0; i < 4; ++i) h.peerIp[i] = lo[i];
  return control(0, dest, 0, encodeHandshake(h));
}

}  // namespace tk::rudp
