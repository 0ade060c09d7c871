/*
 * Pins the datagram layout byte by byte and the sequence arithmetic, with no socket involved.
 * Packets built with CPacket and CHandShake go through onWire() and are compared with literal
 * bytes or decoded by the separate codec in tk::rudp. Other tests go the opposite way and feed
 * that codec's bytes to fromWire and deserialize. A mistake made symmetrically in packing and
 * parsing would thus still show.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "VtlSDK/src/rudp/common.h"
#include "VtlSDK/src/rudp/packet.h"
#include "testkit/vtl/rudp_wire.h"

using namespace VTL_UDT;
namespace wire = tk::rudp;

namespace {
// A failed toWire yields an empty vector, so the caller's comparison fails instead of looking at
// leftover bytes.
std::vector<uint8_t> onWire(const CPacket& p) {
  std::vector<uint8_t> out(4096);
  int n = p.toWire(out.data(), int(out.size()));
  out.resize(size_t(n < 0 ? 0 : n));
  return out;
}
}  // namespace

TEST(RudpPacket, KeepAliveIs32BytesWithRestLength24) {
  CPacket p;
  p.pack(kKeepAlive);
  p.m_iID = 0x01020304;
  // Rest length 0x18 is 24, the 32 bytes less the first 8. Type 1 follows the control bit at byte
  // 12, the destination ID is at byte 24, and the 28-byte header is followed by one zero word
  // because the packet has no payload.
  std::vector<uint8_t> golden = {0x01, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x18, 0, 0, 0, 0, 0x80, 0x01, 0x00, 0x00,
                                 0,    0,    0,    0,    0,    0,    0,    0,    1, 2, 3, 4, 0,    0,    0,    0};
  EXPECT_EQ(onWire(p), golden);
}

TEST(RudpPacket, RecognitionByPrefix) {
  // The second byte may be 0 or 9, while the other three must match exactly.
  struct Case {
    uint8_t b[4];
    bool rudp;
  } cases[] = {{{1, 0, 2, 0xFF}, true},  {{1, 9, 2, 0xFF}, true},  {{1, 5, 2, 0xFF}, false},
               {{1, 0, 2, 0xFE}, false}, {{2, 0, 2, 0xFF}, false}, {{1, 9, 3, 0xFF}, false}};
  for (const Case& c : cases) EXPECT_EQ(CPacket::isRudpPrefix(c.b, 4), c.rudp) << int(c.b[1]);
  // These bytes are a correct start, but fewer than four are never recognised.
  uint8_t three[3] = {1, 0, 2};
  EXPECT_FALSE(CPacket::isRudpPrefix(three, 3));
}

TEST(RudpPacket, HandshakeLengthsAndReversedAddressBytes) {
  CHandShake hs;
  hs.m_iVersion = 100;
  hs.m_iType = 1;
  hs.m_iISN = 0x12345678;
  hs.m_iMSS = 1500;
  hs.m_iFlightFlagSize = 25600;
  hs.m_iReqType = -1;
  hs.m_iID = 77;
  hs.m_iCookie = int32_t(0xDEADBEEF);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "192.168.1.20", &a.sin_addr);
  addressToWords(reinterpret_cast<sockaddr*>(&a), hs.m_piPeerIP);
  EXPECT_EQ(hs.m_piPeerIP[0], 0x1401A8C0u);

  char buf[52] = {};
  int size = 48;
  ASSERT_EQ(hs.serialize(buf, size), 0);
  CPacket p;
  p.pack(kHandshake, nullptr, buf, 48);
  p.m_iID = 9;
  std::vector<uint8_t> bytes = onWire(p);
  // 28 header bytes and 48 of handshake; the rest length is 76 - 8 = 68.
  ASSERT_EQ(bytes.size(), 76u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 68}));
  // Eight words precede the address in the handshake, so it starts at 28 + 32 = 60.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 60, bytes.begin() + 64),
            (std::vector<uint8_t>{0x14, 0x01, 0xA8, 0xC0}));

  // Read back by the independent codec: every field where the layout puts it.
  wire::Datagram d;
  ASSERT_TRUE(wire::decode(bytes, d));
  EXPECT_TRUE(d.control());
  EXPECT_EQ(d.type(), 0);
  EXPECT_EQ(d.dest, 9u);
  wire::Handshake h;
  ASSERT_TRUE(wire::decodeHandshake(d.payload, h));
  EXPECT_EQ(h.isn, 0x12345678);
  EXPECT_EQ(h.reqType, -1);
  EXPECT_EQ(uint32_t(h.cookie), 0xDEADBEEFu);
  EXPECT_EQ(std::vector<uint8_t>(h.peerIp, h.peerIp + 4), (std::vector<uint8_t>{192, 168, 1, 20}));

  // The answer of a connected socket to a repeated request: 48 bytes and 4 zero bytes.
  size = 52;
  // buf was zeroed at its declaration, which supplies the four trailing zero bytes. The rest
  // length becomes 28 + 52 - 8 = 72.
  hs.serialize(buf, size);
  p.pack(kHandshake, nullptr, buf, 52);
  bytes = onWire(p);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 72}));
}

TEST(RudpPacket, HandshakeParsingFromThePeersBytes) {
  wire::Handshake h;
  h.version = 356;
  h.isn = 5;
  h.id = 1234;
  h.ipv6 = true;
  for (int i = 0; i < 16; ++i) h.peerIp[i] = uint8_t(0x20 + i);
  wire::Bytes payload = wire::encodeHandshake(h);
  payload.resize(52, 0);
  CPacket p;
  std::vector<char> room(1500);
  // fromWire writes the payload where m_pcData points, so the storage must be attached first and
  // its capacity passed along.
  p.m_pcData = room.data();
  wire::Bytes dg = wire::encode(wire::control(0, 0, 0, payload));
  ASSERT_EQ(p.fromWire(dg.data(), int(dg.size()), int(room.size())), 52);
  CHandShake hs;
  // One byte short of the 48 needed: the call must fail before it stores any field.
  EXPECT_EQ(hs.deserialize(p.m_pcData, 47), -1);
  EXPECT_EQ(hs.m_iID, 0);  // unchanged
  ASSERT_EQ(hs.deserialize(p.m_pcData, 52), 0);
  EXPECT_EQ(hs.m_iVersion, 356);
  // The session flag is derived from the version: 356 is 0x100 above the plain 100.
  EXPECT_TRUE(hs.m_bSession);
  EXPECT_EQ(hs.m_iID, 1234);
  sockaddr_in6 a6{};
  wordsToAddress(hs.m_piPeerIP, AF_INET6, reinterpret_cast<sockaddr*>(&a6));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a6.sin6_addr.s6_addr[i], 0x20 + i);
}

TEST(RudpPacket, ControlFormsFromPack) {
  // Word 0 is the control bit, the type in the upper half and zero below, so type 7 gives
  // 0x80070000. The user-defined form differs: its upper half is 0xFFFF, and word1 goes into the
  // lower half while header word 1 stays zero. An empty payload is sent as one zero word.
  struct Case {
    int type;
    uint32_t word1;
    std::vector<uint32_t> payload;
    std::vector<uint32_t> wantPayload;
    uint32_t wantW0;
    uint32_t wantW1;
  } cases[] = {
      {kAck, 7, {100, 2000, 300, 64}, {100, 2000, 300, 64}, 0x80020000u, 7},
      {kLossReport, 0, {0x80000005u, 9, 12}, {0x80000005u, 9, 12}, 0x80030000u, 0},
      {kShutdown, 0, {}, {0}, 0x80050000u, 0},
      {kAckOfAck, 42, {}, {0}, 0x80060000u, 42},
      {kMsgDropRequest, 0x1234, {10, 20}, {10, 20}, 0x80070000u, 0x1234},
      {kPeerError, 4000, {}, {0}, 0x80080000u, 4000},
      {kUserDefined, 0x0005, {}, {0}, 0xFFFF0005u, 0},
  };
  for (Case& c : cases) {
    CPacket p;
    p.pack(c.type, &c.word1, c.payload.empty() ? nullptr : c.payload.data(), int(c.payload.size() * 4));
    wire::Datagram d;
    ASSERT_TRUE(wire::decode(onWire(p), d)) << c.type;
    EXPECT_EQ(d.w0, c.wantW0) << c.type;
    EXPECT_EQ(d.w1, c.wantW1) << c.type;
    EXPECT_EQ(wire::toWords(d.payload), c.wantPayload) << c.type;
  }
}

TEST(RudpPacket, DataSessionIdConversionsAndClone) {
  std::vector<char> payload = {'a', 'b', 'c'};
  CPacket p;
  p.m_iSeqNo = 0x7FFFFFFF;
  // The top two bits are both set, giving boundary 3; bit 29 is the order flag and the low 29 bits
  // hold the number 1.
  p.m_iMsgNo = 0xE0000001u;  // first and last of a message, in order, number 1
  p.m_iTimeStamp = 99;
  p.m_iID = 5;
  // The packet only points at the vector here, which is what makes the later clone check
  // meaningful.
  p.m_pcData = payload.data();
  p.setLength(3);
  uint8_t sid[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  p.setSessionId(1, sid, 4);
  EXPECT_TRUE(p.hasSessionId());
  EXPECT_EQ(p.getMsgBoundary(), 3);
  EXPECT_TRUE(p.getMsgOrderFlag());
  EXPECT_EQ(p.getMsgSeq(), 1);
  std::vector<uint8_t> bytes = onWire(p);
  wire::Datagram d;
  ASSERT_TRUE(wire::decode(bytes, d));
  EXPECT_TRUE(d.session);
  EXPECT_EQ(d.sessionId, 0xAABBCCDDu);
  EXPECT_EQ(d.w0, 0x7FFFFFFFu);
  EXPECT_EQ(d.payload, (wire::Bytes{'a', 'b', 'c'}));

  // The in-place conversion around a gathered send leaves the record as it was.
  p.hostToWire();
  EXPECT_EQ(p.m_nHeader[0], htonl(0x7FFFFFFF));
  p.wireToHost();
  EXPECT_EQ(p.m_iSeqNo, 0x7FFFFFFFu);
  EXPECT_EQ(payload[0], 'a');

  std::unique_ptr<CPacket> c(p.clone());
  // Changing the source after cloning shows that the clone has its own copy of the payload.
  payload[0] = 'z';
  EXPECT_EQ(c->getLength(), 3);
  EXPECT_EQ(c->m_pcData[0], 'a');
  uint8_t out[4];
  // With room for only 3 of the 4 bytes nothing is returned, not a shortened ID.
  EXPECT_EQ(c->getSessionId(out, 3), 0);
  EXPECT_EQ(c->getSessionId(out, 4), 4);
  EXPECT_EQ(out[3], 0xDD);

  // Hostile sizes: too short, wrong prefix, longer than the room.
  CPacket q;
  std::vector<char> room(8);
  q.m_pcData = room.data();
  // 27 is one byte less than the header.
  EXPECT_EQ(q.fromWire(bytes.data(), 27, 8), -1);
  std::vector<uint8_t> other = bytes;
  other[1] = 5;
  EXPECT_EQ(q.fromWire(other.data(), int(other.size()), 8), -1);
  // Nine payload bytes for a room of eight are refused, not cut to fit.
  std::vector<uint8_t> longer = wire::encode(wire::data(1, 0, 1, wire::Bytes(9, 1)));
  EXPECT_EQ(q.fromWire(longer.data(), int(longer.size()), 8), -1);
}

// Sequence numbers use 31 bits, so 0 follows 0x7FFFFFFF. seqoff is the signed distance from the
// first to the second, while seqlen counts both ends: 0x7FFFFFFE, 0x7FFFFFFF, 0 and 1 make 4. For
// distant numbers only the sign of seqcmp is checked.
TEST(RudpSeqNo, ArithmeticAcrossTheWrap) {
  EXPECT_LT(CSeqNo::seqcmp(0x7FFFFFFF, 0), 0);
  EXPECT_EQ(CSeqNo::seqoff(0x7FFFFFFF, 0), 1);
  EXPECT_EQ(CSeqNo::seqoff(0, 0x7FFFFFFF), -1);
  EXPECT_EQ(CSeqNo::seqlen(0x7FFFFFFE, 1), 4);
  EXPECT_EQ(CSeqNo::seqlen(3, 3), 1);
  EXPECT_EQ(CSeqNo::incseq(0x7FFFFFFF), 0);
  EXPECT_EQ(CSeqNo::decseq(0), 0x7FFFFFFF);
  EXPECT_EQ(CSeqNo::incseq(0x7FFFFFFE, 3), 1);
  EXPECT_EQ(CSeqNo::seqcmp(10, 5), 5);
}
