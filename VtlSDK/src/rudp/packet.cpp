/*
 * Builds, copies and converts RUDP datagrams and the connection handshake. The four iovec entries
 * point at the prefix, session id, header words and payload, so one gathered system call can move
 * a packet without assembling it first. hostToWire() and wireToHost() swap the packet in place
 * around such a call, while toWire() and fromWire() go through a separate flat buffer. The payload
 * memory belongs to the caller, except in a packet made by clone(), which frees its own copy.
 */
#include "VtlSDK/src/rudp/packet.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/base/byteorder.h"

namespace VTL_UDT {

// The named fields are references into m_nHeader, and m_pcData refers to the iov_base of the last
// vector entry, so assigning m_pcData also redirects the gathered send. The vector holds addresses
// inside this object, hence clone() fills a fresh packet field by field.
CPacket::CPacket()
    : m_iSeqNo(m_nHeader[0]),
      m_iMsgNo(m_nHeader[1]),
      m_iTimeStamp(m_nHeader[2]),
      m_iID(m_nHeader[3]),
      m_pcData(reinterpret_cast<char*&>(m_PacketVector[3].iov_base)) {
  m_Prefix[0] = 1;
  m_Prefix[1] = 0;
  m_Prefix[2] = 2;
  m_Prefix[3] = 0xFF;
  memset(m_Prefix + 4, 0, 4);
  memset(m_SessionId, 0, sizeof m_SessionId);
  memset(m_nHeader, 0, sizeof m_nHeader);
  m_PacketVector[0] = {m_Prefix, kPrefixBytes};
  m_PacketVector[1] = {m_SessionId, kSessionBytes};
  m_PacketVector[2] = {m_nHeader, 16};
  m_PacketVector[3] = {nullptr, 0};
}

CPacket::~CPacket() { delete[] m_pcOwned; }

void CPacket::setLength(int n) {
  m_iPayloadLen = n;
  // A length of -1 empties the vector entry but leaves the prefix as it was. For a 48-byte
  // handshake the prefix gets 48 + 20 = 68; the 20 covers the session id and the header words.
  m_PacketVector[3].iov_len = n > 0 ? size_t(n) : 0;
  if (n >= 0) tv::putBE32(m_Prefix + 4, uint32_t(n) + 20);
}

void CPacket::pack(int type, const void* lparam, void* rparam, int size) {
  // Replaces the whole word, so an old extended type is cleared; type 2 gives 0x80020000.
  m_nHeader[0] = 0x80000000u | (uint32_t(type & 0x7FFF) << 16);
  auto word = [&] { return lparam ? *static_cast<const uint32_t*>(lparam) : 0u; };
  auto payload = [&](void* p, int n) {
    m_pcData = static_cast<char*>(p);
    setLength(n);
  };
  switch (type) {
    case kHandshake:
    case kLossReport:
      payload(rparam, size);
      break;
    case kAck:
      // Without lparam an ack keeps whatever word 1 already holds, unlike the other types that use
      // the word, which then get 0.
      if (lparam) m_nHeader[1] = word();
      payload(rparam, size);
      break;
    case kMsgDropRequest:
      m_nHeader[1] = word();
      payload(rparam, size);
      break;
    case kAckOfAck:
    case kPeerError:
      m_nHeader[1] = word();
      // Types with no payload of their own carry one zero word. It is a member, so the pointer
      // stays valid as long as the packet does.
      payload(&m_ZeroWord, 4);
      break;
    case kKeepAlive:
    case kCongestionWarning:
    case kShutdown:
      payload(&m_ZeroWord, 4);
      break;
    case kUserDefined:
      m_nHeader[0] |= word() & 0xFFFF;
      if (rparam)
        payload(rparam, size);
      else
        payload(&m_ZeroWord, 4);
      break;
    default:
      setLength(m_iPayloadLen);
      break;
  }
}

void CPacket::setSessionId(int mode, const void* bytes, int len) {
  if (mode == 1) m_Prefix[1] = 9;
  // A shorter id is padded with zeros; one longer than four bytes leaves the stored id unchanged.
  if (len <= 4) {
    memset(m_SessionId, 0, sizeof m_SessionId);
    if (bytes && len > 0) memcpy(m_SessionId, bytes, size_t(len));
  }
}

int CPacket::getSessionId(void* out, int size) const {
  if (!out || size < 4) return 0;
  memcpy(out, m_SessionId, 4);
  return 4;
}

CPacket* CPacket::clone() const {
  auto* p = new CPacket();
  memcpy(p->m_Prefix, m_Prefix, sizeof m_Prefix);
  memcpy(p->m_SessionId, m_SessionId, sizeof m_SessionId);
  memcpy(p->m_nHeader, m_nHeader, sizeof m_nHeader);
  int n = m_iPayloadLen > 0 ? m_iPayloadLen : 0;
  // The destructor frees this through m_pcOwned, so pointing m_pcData elsewhere later does not
  // lose the copy.
  p->m_pcOwned = new char[size_t(n) + 1];
  if (n) memcpy(p->m_pcOwned, m_pcData, size_t(n));
  p->m_pcData = p->m_pcOwned;
  p->m_iPayloadLen = m_iPayloadLen;
  p->m_PacketVector[3].iov_len = size_t(n);
  return p;
}

namespace {
void swapWords(void* data, int bytes, bool toWire) {
  auto* p = static_cast<uint8_t*>(data);
  // One to three bytes left over at the end stay unswapped. Copying through v avoids unaligned
  // access.
  for (int i = 0; i + 4 <= bytes; i += 4) {
    uint32_t v;
    memcpy(&v, p + i, 4);
    v = toWire ? htonl(v) : ntohl(v);
    memcpy(p + i, &v, 4);
  }
}
}  // namespace

void CPacket::hostToWire() {
  swapWords(m_nHeader, 16, true);
  // The header is already in network order here, so the control bit is tested against a swapped
  // mask. Data payloads are plain bytes and are not touched.
  if (m_nHeader[0] & htonl(0x80000000u)) swapWords(m_pcData, m_iPayloadLen, true);
}

void CPacket::wireToHost() {
  swapWords(m_nHeader, 16, false);
  // Works only after the header swap, because getFlag() expects host order.
  if (getFlag()) swapWords(m_pcData, m_iPayloadLen, false);
}

int CPacket::toWire(uint8_t* out, int cap) const {
  int n = m_iPayloadLen > 0 ? m_iPayloadLen : 0;
  if (cap < kHeaderBytes + n) return -1;
  memcpy(out, m_Prefix, kPrefixBytes);
  memcpy(out + 8, m_SessionId, kSessionBytes);
  for (int i = 0; i < 4; ++i) tv::putBE32(out + 12 + 4 * i, m_nHeader[i]);
  if (n) memcpy(out + kHeaderBytes, m_pcData, size_t(n));
  // Swaps the copy in the output buffer, so this packet stays in host order.
  if (getFlag()) swapWords(out + kHeaderBytes, n, true);
  return kHeaderBytes + n;
}

int CPacket::fromWire(const uint8_t* in, int len, int payloadRoom) {
  if (!in || len < kHeaderBytes || !isRudpPrefix(in, len)) return -1;
  // The payload length comes from the bytes received; the rest length in the prefix is not
  // consulted. Checks precede the first write, so -1 leaves the packet unchanged.
  int n = len - kHeaderBytes;
  if (n > payloadRoom || (n > 0 && !m_pcData)) return -1;
  memcpy(m_Prefix, in, kPrefixBytes);
  memcpy(m_SessionId, in + 8, kSessionBytes);
  for (int i = 0; i < 4; ++i) m_nHeader[i] = tv::getBE32(in + 12 + 4 * i);
  if (n) memcpy(m_pcData, in + kHeaderBytes, size_t(n));
  m_iPayloadLen = n;
  m_PacketVector[3].iov_len = size_t(n);
  if (getFlag()) swapWords(m_pcData, n, false);
  return n;
}

int CHandShake::serialize(char* buf, int& size) const {
  if (!buf || size < kHandshakeBytes) return -1;
  const int32_t words[8] = {m_iVersion, m_iType, m_iISN, m_iMSS, m_iFlightFlagSize, m_iReqType, m_iID, m_iCookie};
  memcpy(buf, words, sizeof words);
  memcpy(buf + 32, m_piPeerIP, 16);
  size = kHandshakeBytes;
  return 0;
}

int CHandShake::deserialize(const char* buf, int size) {
  if (!buf || size < kHandshakeBytes) return -1;
  int32_t words[8];
  memcpy(words, buf, sizeof words);
  m_iVersion = words[0];
  m_iType = words[1];
  m_iISN = words[2];
  m_iMSS = words[3];
  m_iFlightFlagSize = words[4];
  m_iReqType = words[5];
  m_iID = words[6];
  m_iCookie = words[7];
  memcpy(m_piPeerIP, buf + 32, 16);
  // A version word of 0x104, for instance, sets the flag, and 4 does not.
  m_bSession = (m_iVersion & 0x100) != 0;
  return 0;
}

// Bytes 1, 2, 3, 4 become 0x04030201 on a host of either byte order, since the word is built by
// shifts.
static uint32_t groupToWord(const uint8_t* b) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
static void wordToGroup(uint32_t w, uint8_t* b) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(w >> (8 * i));
}

void addressToWords(const sockaddr* addr, uint32_t words[4]) {
  // Cleared first, so a null address or another family yields four zero words, and IPv4 leaves the
  // last three zero.
  memset(words, 0, 16);
  if (!addr) return;
  if (addr->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(addr);
    words[0] = groupToWord(reinterpret_cast<const uint8_t*>(&a->sin_addr));
  } else if (addr->sa_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(addr);
    for (int k = 0; k < 4; ++k) words[k] = groupToWord(a->sin6_addr.s6_addr + 4 * k);
  }
}

void wordsToAddress(const uint32_t words[4], int family, sockaddr* addr) {
  if (!addr) return;
  if (family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(addr);
    a->sin_family = AF_INET;
    wordToGroup(words[0], reinterpret_cast<uint8_t*>(&a->sin_addr));
  } else if (family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(addr);
    a->sin6_family = AF_INET6;
    for (int k = 0; k < 4; ++k) wordToGroup(words[k], a->sin6_addr.s6_addr + 4 * k);
  }
}

}  // namespace VTL_UDT
