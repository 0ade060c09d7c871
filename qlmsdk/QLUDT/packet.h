// Transport packets: the 12-byte header, control types and their payloads, the loss-list encoding and the
// 140-byte handshake record.
#pragma once

#include <sys/uio.h>

#include <cstdint>

enum UDTControlType {
  UDT_HANDSHAKE = 0,
  UDT_KEEPALIVE = 1,
  UDT_ACK = 2,
  UDT_LOSSREPORT = 3,
  UDT_CGWARNING = 4,
  UDT_SHUTDOWN = 5,
  UDT_ACKACK = 6,
  UDT_MSGDROPREQ = 7,
  UDT_USERDEFINED = 0x7FFF,
};

// Magic of the engine's tagged datagrams (first little-endian word; the second is the datagram length).
const uint32_t UDT_TAGGED_MAGIC = 0x1A2F3E4D;
// Forwarding prefixes put in front of the header.
const int UDT_ADDR_PREFIX_SIZE = 20;
const int UDT_NBR_PREFIX_SIZE = 12;
const uint32_t UDT_ADDR_PREFIX_TAG = 144;  // 0x90
const uint32_t UDT_NBR_PREFIX_TAG = 141;   // 0x8D

class CPacket {
 public:
  CPacket();
  ~CPacket();
  CPacket(const CPacket&) = delete;
  CPacket& operator=(const CPacket&) = delete;

  // Payload length; -1 marks that nothing was received.
  int getLength() const;
  void setLength(int len);

  void pack(int pkttype, void* lparam = nullptr, void* rparam = nullptr, int size = 0);

  int getFlag() const;
  int getType() const;
  int getExtendedType() const;
  int32_t getAckSeqNo() const;
  int getMsgBoundary() const;
  bool getMsgOrderFlag() const;
  int32_t getMsgSeq() const;

  // A copy with its own payload buffer (freed by the copy's destructor).
  CPacket* clone() const;

  char* data() const { return static_cast<char*>(m_PacketVector[2].iov_base); }
  void setData(char* p) { m_PacketVector[2].iov_base = p; }

  // Header words in host order while in memory.
  uint32_t m_nHeader[3];
  // [0] optional prefix, [1] header, [2] payload.
  iovec m_PacketVector[3];
  // Payload of the control types that carry no data.
  uint32_t m_nZero;

  int32_t& m_iSeqNo;  // word 0 (sequence number, or control word)
  int32_t& m_iMsgNo;  // word 1 (message word or additional information)
  int32_t& m_iID;     // word 2 (destination socket id)

  static const int m_iPktHdrSize = 12;

 private:
  bool m_bOwnsData = false;
};

// Handshake record, 35 words carried in host order in the packet payload (the channel converts them).
class CHandShake {
 public:
  CHandShake();

  // Writes the record into buf (at least 140 bytes); size receives 140. Gives 0, or -1 when buf is too small.
  int serialize(char* buf, int& size) const;
  int deserialize(const char* buf, int size);

  static const int m_iContentSize = 140;

  int32_t m_iVersion;
  int32_t m_iType;
  int32_t m_iISN;
  int32_t m_iMSS;
  int32_t m_iFlightFlagSize;
  int32_t m_iReqType;
  int32_t m_iID;
  int32_t m_iCookie;
  uint32_t m_piPeerIP[4];
  int32_t m_iChannel;
  uint32_t m_piAddrB[4];
  uint32_t m_piAddrA[4];
  int32_t m_iPortB;
  int32_t m_iPortA;
  int32_t m_iReserved[3];
  char m_chGroup[4];
  int32_t m_iNbr;
  int32_t m_iReqVersion;
  int32_t m_iRspVersion;
  uint8_t m_uchVirtual;
  int32_t m_iLocalChannel;
  uint8_t m_uchReqFlag;
  uint8_t m_uchRspFlag;
  int32_t m_iReqVersion2;
  int32_t m_iRspVersion2;
};

// Handshake words for an IPv4 address: first word holds the address bytes p.q.r.s as p + q<<8 + r<<16 + s<<24.
uint32_t UDTAddrWord(const uint8_t addrBytes[4]);
void UDTAddrBytes(uint32_t word, uint8_t addrBytes[4]);
// The device group word: first letter in the least significant byte.
uint32_t UDTGroupWord(const char group[4]);

// Loss-list encoding helpers (words in host order).
inline bool UDTLossIsRangeStart(uint32_t w) { return (w & 0x80000000u) != 0; }

// Full ACK payload sizes.
const int UDT_ACK_LIGHT_SIZE = 4;
const int UDT_ACK_FULL_SIZE = 16;
const int UDT_ACK_FULL_EXT_SIZE = 24;

// Whether a received datagram goes to the engine's hook: by its length, or tagged (magic + own length).
bool UDTIsHookLength(int len);
bool UDTIsTagged(const uint8_t* data, int len);
