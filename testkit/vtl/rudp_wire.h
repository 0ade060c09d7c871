// The reliable-UDP datagram written and read byte by byte from its layout, independent of the SDK's own
// packet code: 8-byte prefix (01, session marker 0 or 9, 02, FF, rest length big-endian), session id,
// four big-endian header words, payload (control information as big-endian words).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk::rudp {

using Bytes = std::vector<uint8_t>;

struct Datagram {
  bool session = false;
  uint32_t sessionId = 0;
  uint32_t w0 = 0, w1 = 0, ts = 0, dest = 0;
  Bytes payload;
  bool control() const { return (w0 >> 31) != 0; }
  int type() const { return int((w0 >> 16) & 0x7FFF); }
};

// Whole datagram; the rest length is 20 + payload bytes.
Bytes encode(const Datagram& d);
// False when the bytes are not a well-formed datagram (wrong prefix, too short, rest length off).
bool decode(const Bytes& b, Datagram& d);

Bytes words(const std::vector<uint32_t>& w);  // big-endian words
std::vector<uint32_t> toWords(const Bytes& b);

struct Handshake {
  int32_t version = 100, sockType = 1, isn = 0, mss = 1500, flightWindow = 25600, reqType = 1, id = 0, cookie = 0;
  uint8_t peerIp[16] = {};  // address bytes as they stand (IPv4: the first four)
  bool ipv6 = false;
};
Bytes encodeHandshake(const Handshake& h);  // 48 bytes, each four address bytes reversed on the wire
bool decodeHandshake(const Bytes& payload, Handshake& h);

// A control datagram of `type` with word 1 and the payload.
Datagram control(int type, uint32_t dest, uint32_t word1 = 0, Bytes payload = Bytes(4, 0));
Datagram data(uint32_t seq, uint32_t msgWord, uint32_t dest, Bytes payload);

// Extended full ACK (48 bytes), words: ack, raw RTT, RTT variance, buffer space, 0, 0, received total
// (high, low), receiver time µs (high, low), largest received, 0.
struct ExtAck {
  uint32_t ack = 0, rtt = 0, rttVar = 0, space = 0;
  uint64_t received = 0, timeUs = 0;
  uint32_t largest = 0;
};
Bytes encodeExtAck(const ExtAck& a);
// Extended loss report: received total (high, low), receiver time µs (high, low), largest received, lost
// count, then the loss list as it stands (a range is first | 0x80000000 followed by last).
struct ExtLoss {
  uint64_t received = 0, timeUs = 0;
  uint32_t largest = 0, lostCount = 0;
  std::vector<uint32_t> list;
};
Bytes encodeExtLoss(const ExtLoss& l);
bool decodeExtLoss(const Bytes& payload, ExtLoss& l);

}  // namespace tk::rudp
