// The datagram of the reliable-UDP transport: an 8-byte prefix that marks it (01, session marker, 02, FF,
// rest length big-endian), a 4-byte session id, four 32-bit header words and the payload; and the
// 48-byte connection handshake. In memory the header words and control payload words are in host
// order; toWire/fromWire convert around the system send and receive.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdint>

namespace VTL_UDT {

constexpr int kPrefixBytes = 8;
constexpr int kSessionBytes = 4;
constexpr int kHeaderBytes = 28;  // prefix + session id + four header words
constexpr int kHandshakeBytes = 48;
constexpr int kMaxHookDatagram = 2048;  // other datagrams longer than this are dropped, not hooked

enum ControlType : int {
  kHandshake = 0,
  kKeepAlive = 1,
  kAck = 2,
  kLossReport = 3,
  kCongestionWarning = 4,
  kShutdown = 5,
  kAckOfAck = 6,
  kMsgDropRequest = 7,
  kPeerError = 8,
  kUserDefined = 0x7FFF,
};

struct CDeliveryRecord;

class CPacket {
 public:
  CPacket();
  ~CPacket();
  CPacket(const CPacket&) = delete;
  CPacket& operator=(const CPacket&) = delete;

  // Payload length; -1 means nothing was received. n >= 0 also rewrites the rest length (n + 20).
  void setLength(int n);
  int getLength() const { return m_iPayloadLen; }

  // Makes this a control packet of `type` (see the type table); `lparam` points at word 1 (or the
  // extended type for 0x7FFF), `rparam`/`size` are the payload.
  void pack(int type, const void* lparam = nullptr, void* rparam = nullptr, int size = 0);

  iovec* getPacketVector() { return m_PacketVector; }

  int getFlag() const { return int(m_nHeader[0] >> 31); }
  int getType() const { return int((m_nHeader[0] >> 16) & 0x7FFF); }
  int getExtendedType() const { return int(m_nHeader[0] & 0xFFFF); }
  int32_t getAckSeqNo() const { return int32_t(m_nHeader[1]); }
  int getMsgBoundary() const { return int(m_nHeader[1] >> 30); }
  bool getMsgOrderFlag() const { return ((m_nHeader[1] >> 29) & 1) != 0; }
  int32_t getMsgSeq() const { return int32_t(m_nHeader[1] & 0x1FFFFFFF); }

  void setSessionId(int mode, const void* bytes, int len);
  int getSessionId(void* out, int size) const;
  bool hasSessionId() const { return m_Prefix[1] == 9; }

  bool isRudpPacket() const { return isRudpPrefix(m_Prefix, kPrefixBytes); }
  static bool isRudpPrefix(const uint8_t* p, int len) {
    return len >= 4 && p[0] == 1 && (p[1] == 0 || p[1] == 9) && p[2] == 2 && p[3] == 0xFF;
  }

  // A new packet with the same prefix, session id, header and a private copy of the payload.
  CPacket* clone() const;

  // Whole datagram in wire order (prefix, session id, big-endian header, payload with control words
  // big-endian). Returns the byte count, or -1 when `cap` is too small.
  int toWire(uint8_t* out, int cap) const;
  // Reads a datagram into this packet, whose payload buffer holds `payloadRoom` bytes. Returns the
  // payload length, or -1 when it is not an RUDP packet, shorter than the header, or too long.
  int fromWire(const uint8_t* in, int len, int payloadRoom);

  // Conversions around a gathered send or receive on the packet vector.
  void hostToWire();
  void wireToHost();

  uint32_t& m_iSeqNo;      // header word 0 (data: sequence number)
  uint32_t& m_iMsgNo;      // header word 1
  uint32_t& m_iTimeStamp;  // header word 2
  uint32_t& m_iID;         // header word 3: destination socket id
  char*& m_pcData;         // payload

  CDeliveryRecord* m_pDelivery = nullptr;
  uint8_t m_Prefix[kPrefixBytes];
  uint8_t m_SessionId[kSessionBytes];
  uint32_t m_nHeader[4];
  iovec m_PacketVector[4];
  uint32_t m_ZeroWord = 0;
  int m_iPayloadLen = 0;
  char* m_pcOwned = nullptr;  // payload owned by a clone
};

struct CHandShake {
  int32_t m_iVersion = 0;
  int32_t m_iType = 0;
  int32_t m_iISN = 0;
  int32_t m_iMSS = 0;
  int32_t m_iFlightFlagSize = 0;
  int32_t m_iReqType = 0;
  int32_t m_iID = 0;
  int32_t m_iCookie = 0;
  uint32_t m_piPeerIP[4] = {};
  bool m_bSession = false;  // bit 8 of the version word, not sent on its own

  // 12 words in host order (the channel converts payload words to big-endian); size in/out.
  int serialize(char* buf, int& size) const;
  int deserialize(const char* buf, int size);
};

// Peer IP words: each group of four address bytes a0..a3 becomes a0 + a1·2^8 + a2·2^16 + a3·2^24.
void addressToWords(const sockaddr* addr, uint32_t words[4]);
// Back into an address of `family` (port untouched).
void wordsToAddress(const uint32_t words[4], int family, sockaddr* addr);

}  // namespace VTL_UDT
