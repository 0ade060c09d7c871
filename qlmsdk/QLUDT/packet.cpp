/*
 * Builds and reads the 12-byte packet header and converts the handshake record to and from 35
 * words. A packet is laid out as a scatter list: the header entry points at the packet's own
 * words, and the payload entry at a buffer given by setData or pack, or at one allocated by clone.
 * pack writes the control fields that the get methods later pick out of the same words. The free
 * functions convert between bytes and words and sort datagrams by length or leading words.
 */
#include "packet.h"

#include <cstring>
#include <new>

// The three references are other names for the header words, so a write through either shows in
// both. The payload pointer is null until setData or pack sets it.
CPacket::CPacket()
    : m_nHeader{0, 0, 0},
      m_PacketVector{},
      m_nZero(0),
      m_iSeqNo(reinterpret_cast<int32_t&>(m_nHeader[0])),
      m_iMsgNo(reinterpret_cast<int32_t&>(m_nHeader[1])),
      m_iID(reinterpret_cast<int32_t&>(m_nHeader[2])) {
  m_PacketVector[0].iov_base = nullptr;
  m_PacketVector[0].iov_len = 0;
  m_PacketVector[1].iov_base = m_nHeader;
  m_PacketVector[1].iov_len = m_iPktHdrSize;
  m_PacketVector[2].iov_base = nullptr;
  m_PacketVector[2].iov_len = 0;
}

// Only a clone owns its payload. Do not call setData or pack on a clone, because this would then
// free the buffer they put there.
CPacket::~CPacket() {
  if (m_bOwnsData) delete[] static_cast<char*>(m_PacketVector[2].iov_base);
}

// The length passes through a signed type so that the -1 stored by setLength in an unsigned field
// comes back as -1.
int CPacket::getLength() const { return int(static_cast<int64_t>(static_cast<ssize_t>(m_PacketVector[2].iov_len))); }

void CPacket::setLength(int len) { m_PacketVector[2].iov_len = static_cast<size_t>(static_cast<ssize_t>(len)); }

// Fills word 0 and the payload entry for a control packet; UDT_ACK (2) gives 0x80020000. Word 2,
// the destination, is left for the caller. rparam is stored and not copied, so its buffer must
// outlive the sending.
void CPacket::pack(int pkttype, void* lparam, void* rparam, int size) {
  m_nHeader[0] = 0x80000000u | (uint32_t(pkttype & 0xFFFF) << 16);
  switch (pkttype) {
    case UDT_HANDSHAKE:
    case UDT_LOSSREPORT:
      m_PacketVector[2].iov_base = rparam;
      m_PacketVector[2].iov_len = size_t(size);
      break;
    case UDT_KEEPALIVE:
    case UDT_CGWARNING:
    case UDT_SHUTDOWN:
      // The four-byte payload lies inside this packet and stays valid as long as the packet does.
      m_PacketVector[2].iov_base = &m_nZero;
      m_PacketVector[2].iov_len = 4;
      break;
    case UDT_ACK:
      // Without lparam, word 1 keeps its earlier value. The ACKACK and MSGDROPREQ cases below read
      // lparam unconditionally, so there it must not be null.
      if (lparam) m_nHeader[1] = *static_cast<uint32_t*>(lparam);
      m_PacketVector[2].iov_base = rparam;
      m_PacketVector[2].iov_len = size_t(size);
      break;
    case UDT_ACKACK:
      m_nHeader[1] = *static_cast<uint32_t*>(lparam);
      m_PacketVector[2].iov_base = &m_nZero;
      m_PacketVector[2].iov_len = 4;
      break;
    case UDT_MSGDROPREQ:
      m_nHeader[1] = *static_cast<uint32_t*>(lparam);
      m_PacketVector[2].iov_base = rparam;
      m_PacketVector[2].iov_len = size_t(size);
      break;
    case 0xFFFF:
      // The upper 16 bits are all set already, so only the low 16 bits of lparam have an effect;
      // getExtendedType reads them back. getType gives 0x7FFF for this packet, as the top bit
      // belongs to the flag.
      if (lparam) m_nHeader[0] |= *static_cast<uint32_t*>(lparam);
      if (rparam) {
        m_PacketVector[2].iov_base = rparam;
        m_PacketVector[2].iov_len = size_t(size);
      } else {
        m_PacketVector[2].iov_base = &m_nZero;
        m_PacketVector[2].iov_len = 4;
      }
      break;
    default:
      break;
  }
}

int CPacket::getFlag() const { return int(m_nHeader[0] >> 31); }

int CPacket::getType() const { return int((m_nHeader[0] >> 16) & 0x7FFF); }

int CPacket::getExtendedType() const { return int(m_nHeader[0] & 0xFFFF); }

int32_t CPacket::getAckSeqNo() const { return int32_t(m_nHeader[1]); }

// On data packets word 1 holds the message fields: 0xE0000005 reads as boundary 3, order flag set,
// message 5. Control packets use the same word differently, so check getFlag first.
int CPacket::getMsgBoundary() const { return int(m_nHeader[1] >> 30); }

bool CPacket::getMsgOrderFlag() const { return ((m_nHeader[1] >> 29) & 1) != 0; }

int32_t CPacket::getMsgSeq() const { return int32_t(m_nHeader[1] & 0x1FFFFFFF); }

// Copies header and payload but not the prefix entry. A length of -1 is treated as an empty
// payload. The caller must delete the result.
CPacket* CPacket::clone() const {
  CPacket* pkt = new CPacket;
  memcpy(pkt->m_nHeader, m_nHeader, sizeof m_nHeader);
  int len = getLength();
  if (len < 0) len = 0;
  char* buf = new char[size_t(len) + 1];
  if (len > 0) memcpy(buf, data(), size_t(len));
  pkt->m_PacketVector[2].iov_base = buf;
  pkt->m_PacketVector[2].iov_len = size_t(len);
  pkt->m_bOwnsData = true;
  return pkt;
}

// ---------------------------------------------------------------------------------------------------------

CHandShake::CHandShake()
    : m_iVersion(0),
      m_iType(0),
      m_iISN(0),
      m_iMSS(0),
      m_iFlightFlagSize(0),
      m_iReqType(0),
      m_iID(0),
      m_iCookie(0),
      m_piPeerIP{0, 0, 0, 0},
      m_iChannel(0),
      m_piAddrB{0, 0, 0, 0},
      m_piAddrA{0, 0, 0, 0},
      m_iPortB(0),
      m_iPortA(0),
      m_iReserved{0, 0, 0},
      m_chGroup{0, 0, 0, 0},
      m_iNbr(0),
      m_iReqVersion(0),
      m_iRspVersion(0),
      m_uchVirtual(0),
      m_iLocalChannel(0),
      m_uchReqFlag(0),
      m_uchRspFlag(0),
      m_iReqVersion2(0),
      m_iRspVersion2(0) {}

// The cast to uint8_t keeps a negative char from spreading its sign over the higher bytes. "abcd"
// gives 0x64636261.
uint32_t UDTGroupWord(const char group[4]) {
  return uint32_t(uint8_t(group[0])) | (uint32_t(uint8_t(group[1])) << 8) | (uint32_t(uint8_t(group[2])) << 16) |
         (uint32_t(uint8_t(group[3])) << 24);
}

uint32_t UDTAddrWord(const uint8_t b[4]) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// Reverses UDTAddrWord: 0x04030201 gives the bytes 1, 2, 3, 4 whatever the host's byte order.
void UDTAddrBytes(uint32_t w, uint8_t b[4]) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(w >> (8 * i));
}

// Word positions must match deserialize exactly, so change both together. On failure size keeps
// its value. Going through a local array means buf needs no alignment.
int CHandShake::serialize(char* buf, int& size) const {
  if (size < m_iContentSize) return -1;
  uint32_t w[35];
  w[0] = uint32_t(m_iVersion);
  w[1] = uint32_t(m_iType);
  w[2] = uint32_t(m_iISN);
  w[3] = uint32_t(m_iMSS);
  w[4] = uint32_t(m_iFlightFlagSize);
  w[5] = uint32_t(m_iReqType);
  w[6] = uint32_t(m_iID);
  w[7] = uint32_t(m_iCookie);
  for (int i = 0; i < 4; ++i) w[8 + i] = m_piPeerIP[i];
  w[12] = uint32_t(m_iChannel);
  for (int i = 0; i < 4; ++i) w[13 + i] = m_piAddrB[i];
  for (int i = 0; i < 4; ++i) w[17 + i] = m_piAddrA[i];
  w[21] = uint32_t(m_iPortB);
  w[22] = uint32_t(m_iPortA);
  for (int i = 0; i < 3; ++i) w[23 + i] = uint32_t(m_iReserved[i]);
  w[26] = UDTGroupWord(m_chGroup);
  w[27] = uint32_t(m_iNbr);
  w[28] = uint32_t(m_iReqVersion);
  w[29] = uint32_t(m_iRspVersion);
  w[30] = m_uchVirtual;
  w[31] = uint32_t(m_iLocalChannel);
  // Two one-byte flags share this word: request 1 and response 2 give 0x0201.
  w[32] = uint32_t(m_uchReqFlag) | (uint32_t(m_uchRspFlag) << 8);
  w[33] = uint32_t(m_iReqVersion2);
  w[34] = uint32_t(m_iRspVersion2);
  memcpy(buf, w, sizeof w);
  size = m_iContentSize;
  return 0;
}

// Too short an input gives -1 and leaves the fields as they were; bytes past 140 are ignored.
// Values are taken as they come, without range checks.
int CHandShake::deserialize(const char* buf, int size) {
  if (size < m_iContentSize) return -1;
  uint32_t w[35];
  memcpy(w, buf, sizeof w);
  m_iVersion = int32_t(w[0]);
  m_iType = int32_t(w[1]);
  m_iISN = int32_t(w[2]);
  m_iMSS = int32_t(w[3]);
  m_iFlightFlagSize = int32_t(w[4]);
  m_iReqType = int32_t(w[5]);
  m_iID = int32_t(w[6]);
  m_iCookie = int32_t(w[7]);
  for (int i = 0; i < 4; ++i) m_piPeerIP[i] = w[8 + i];
  m_iChannel = int32_t(w[12]);
  for (int i = 0; i < 4; ++i) m_piAddrB[i] = w[13 + i];
  for (int i = 0; i < 4; ++i) m_piAddrA[i] = w[17 + i];
  m_iPortB = int32_t(w[21]);
  m_iPortA = int32_t(w[22]);
  for (int i = 0; i < 3; ++i) m_iReserved[i] = int32_t(w[23 + i]);
  for (int i = 0; i < 4; ++i) m_chGroup[i] = char(uint8_t(w[26] >> (8 * i)));
  m_iNbr = int32_t(w[27]);
  m_iReqVersion = int32_t(w[28]);
  m_iRspVersion = int32_t(w[29]);
  // Only the low byte is kept; the upper bits of the word are dropped.
  m_uchVirtual = uint8_t(w[30]);
  m_iLocalChannel = int32_t(w[31]);
  m_uchReqFlag = uint8_t(w[32]);
  m_uchRspFlag = uint8_t(w[32] >> 8);
  m_iReqVersion2 = int32_t(w[33]);
  m_iRspVersion2 = int32_t(w[34]);
  return 0;
}

// Looks at the length alone, so a datagram of one of these sizes matches whatever it contains.
bool UDTIsHookLength(int len) {
  switch (len) {
    case 8:
    case 13:
    case 20:
    case 22:
    case 36:
    case 37:
    case 40:
    case 41:
    case 44:
    case 45:
      return true;
    default:
      return false;
  }
}

bool UDTIsTagged(const uint8_t* d, int len) {
  // Must come before the reads below, which need eight bytes.
  if (len <= 8) return false;
  uint32_t w0 = uint32_t(d[0]) | (uint32_t(d[1]) << 8) | (uint32_t(d[2]) << 16) | (uint32_t(d[3]) << 24);
  uint32_t w1 = uint32_t(d[4]) | (uint32_t(d[5]) << 8) | (uint32_t(d[6]) << 16) | (uint32_t(d[7]) << 24);
  // Both words must match: a 32-byte datagram needs the magic and then the bytes 32, 0, 0, 0.
  return w0 == UDT_TAGGED_MAGIC && w1 == uint32_t(len);
}
