#include "CPartner.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/base/byteorder.h"

STPTLI STPTLI::Read(const uint8_t* p) {
  STPTLI e;
  e.nID = int32_t(tv::getLE32(p));
  e.bPreferred = p[4] == 1;
  e.bSpare = p[5] == 1;
  e.bNoRemote = p[6] == 1;
  e.bDirect = p[7] == 1;
  e.addr.sin_family = AF_INET;
  memcpy(&e.addr.sin_port, p + 10, 2);
  memcpy(&e.addr.sin_addr, p + 12, 4);
  return e;
}

CCPartner::CCPartner(const STPTLI& info) : m_info(info), m_nIP(ntohl(info.addr.sin_addr.s_addr)) {}

CCPartner::~CCPartner() = default;

void CCPartner::Connect() {
  // No link can be opened yet: the attempt ends closed, like a failed connect.
  if (m_nState == PTS_NEW || m_nState == PTS_CLOSED) {
    m_nState = PTS_CLOSED;
    m_nDropCount += 1;
  }
}

int CCPartner::CheckState() {
  return m_nState == PTS_CONNECTED ? 1 : (m_nState == PTS_NEW || m_nState == PTS_CLOSED ? -1 : 0);
}
bool CCPartner::Recv() { return true; }
void CCPartner::Flush() {}
bool CCPartner::QueueData(const uint8_t*, int) { return false; }
bool CCPartner::RequestChunk(uint32_t, CCPartnerCtrl*) { return false; }
bool CCPartner::HasChunk(uint32_t, bool) { return false; }

void CCPartner::Disconnect() {
  if (m_nState != PTS_NEW && m_nState != PTS_CLOSED) {
    m_nState = PTS_CLOSED;
    m_nDropCount += 1;
  }
}

float CCPartner::GetRate() { return 0.0f; }

void CCPartner::GetInfo(uint8_t* out, int* len) {
  uint8_t* r = out + *len;
  memset(r, 0, 36);
  char ip[16] = {};
  in_addr a{};
  a.s_addr = m_info.addr.sin_addr.s_addr;
  inet_ntop(AF_INET, &a, ip, sizeof ip);
  memcpy(r, ip, 16);
  tv::putLE32(r + 16, m_info.bRelay ? 0 : ntohs(m_info.addr.sin_port));
  r[20] = m_nState == PTS_CONNECTED ? 1 : 0;
  r[21] = m_info.bRelay ? 6 : (m_bIncoming ? 2 : (m_info.bDirect ? 1 : 0));
  *len += 36;
}
