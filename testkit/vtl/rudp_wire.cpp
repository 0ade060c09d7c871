/*
 * Turns datagrams, handshakes and reports into big-endian bytes and back. The structured payloads
 * are built first, from words or by encodeHandshake; control() or data() then sets the header
 * words around a payload, and encode() adds the prefix. Reading runs the other way: decode()
 * checks the prefix and cuts out the payload, which the payload decoders then take apart.
 */
#include "testkit/vtl/rudp_wire.h"

namespace tk::rudp {

namespace {
void put32(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 24));
  b.push_back(uint8_t(v >> 16));
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

Bytes encode(const Datagram& d) {
  Bytes b{0x01, uint8_t(d.session ? 9 : 0), 0x02, 0xFF};
  // The 20 bytes are the session id and the four header words: a 5-byte payload gives 25 here and
  // a datagram of 33 bytes.
  put32(b, uint32_t(20 + d.payload.size()));
  put32(b, d.session ? d.sessionId : 0);
  put32(b, d.w0);
  put32(b, d.w1);
  put32(b, d.ts);
  put32(b, d.dest);
  b.insert(b.end(), d.payload.begin(), d.payload.end());
  return b;
}

bool decode(const Bytes& b, Datagram& d) {
  if (b.size() < 28 || b[0] != 1 || (b[1] != 0 && b[1] != 9) || b[2] != 2 || b[3] != 0xFF) return false;
  // The length must fit exactly, so trailing bytes are refused too; d is still untouched at this
  // point.
  if (get32(&b[4]) != b.size() - 8) return false;
  d.session = b[1] == 9;
  d.sessionId = get32(&b[8]);
  d.w0 = get32(&b[12]);
  d.w1 = get32(&b[16]);
  d.ts = get32(&b[20]);
  d.dest = get32(&b[24]);
  d.payload.assign(b.begin() + 28, b.end());
  return true;
}

Bytes words(const std::vector<uint32_t>& w) {
  Bytes b;
  for (uint32_t v : w) put32(b, v);
  return b;
}

std::vector<uint32_t> toWords(const Bytes& b) {
  std::vector<uint32_t> w;
  // One to three bytes left over at the end are dropped: 10 bytes give two words.
  for (size_t i = 0; i + 4 <= b.size(); i += 4) w.push_back(get32(&b[i]));
  return w;
}

Bytes encodeHandshake(const Handshake& h) {
  Bytes b;
  for (int32_t v : {h.version, h.sockType, h.isn, h.mss, h.flightWindow, h.reqType, h.id, h.cookie})
    put32(b, uint32_t(v));
  // Each group of four address bytes travels reversed: a3 a2 a1 a0.
  for (int k = 0; k < 4; ++k) {
    // An IPv4 address fills the first group only; the other twelve bytes go out as zeros.
    bool used = h.ipv6 || k == 0;
    for (int i = 3; i >= 0; --i) b.push_back(used ? h.peerIp[4 * k + i] : 0);
  }
  return b;
}

bool decodeHandshake(const Bytes& p, Handshake& h) {
  // Eight words and 16 address bytes make 48. The wire does not tell the address family, so h.ipv6
  // stays as the caller set it.
  if (p.size() < 48) return false;
  int32_t* f[] = {&h.version, &h.sockType, &h.isn, &h.mss, &h.flightWindow, &h.reqType, &h.id, &h.cookie};
  for (int i = 0; i < 8; ++i) *f[i] = int32_t(get32(&p[size_t(4 * i)]));
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) h.peerIp[4 * k + i] = p[size_t(32 + 4 * k + 3 - i)];
  return true;
}

Datagram control(int type, uint32_t dest, uint32_t word1, Bytes payload) {
  Datagram d;
  // The top bit marks control and the type sits below it: type 2 gives 0x80020000.
  d.w0 = 0x80000000u | (uint32_t(type) << 16);
  d.w1 = word1;
  d.dest = dest;
  d.payload = std::move(payload);
  return d;
}

Datagram data(uint32_t seq, uint32_t msgWord, uint32_t dest, Bytes payload) {
  Datagram d;
  // The top bit has to be clear, or control() would take the datagram for a control one.
  d.w0 = seq & 0x7FFFFFFF;
  d.w1 = msgWord;
  d.dest = dest;
  d.payload = std::move(payload);
  return d;
}

Bytes encodeExtAck(const ExtAck& a) {
  return words({a.ack, a.rtt, a.rttVar, a.space, 0, 0, uint32_t(a.received >> 32), uint32_t(a.received),
                uint32_t(a.timeUs >> 32), uint32_t(a.timeUs), a.largest, 0});
}

Bytes encodeExtLoss(const ExtLoss& l) {
  std::vector<uint32_t> w = {uint32_t(l.received >> 32),
                             uint32_t(l.received),
                             uint32_t(l.timeUs >> 32),
                             uint32_t(l.timeUs),
                             l.largest,
                             l.lostCount};
  w.insert(w.end(), l.list.begin(), l.list.end());
  return words(w);
}

bool decodeExtLoss(const Bytes& payload, ExtLoss& l) {
  // Six fixed words come before the list, so 24 bytes mean an empty list.
  if (payload.size() < 24 || payload.size() % 4) return false;
  std::vector<uint32_t> w = toWords(payload);
  l.received = uint64_t(w[0]) << 32 | w[1];
  l.timeUs = uint64_t(w[2]) << 32 | w[3];
  l.largest = w[4];
  l.lostCount = w[5];
  l.list.assign(w.begin() + 6, w.end());
  return true;
}

}  // namespace tk::rudp
