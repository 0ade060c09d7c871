#include "VtlSDK/src/rudp/ccc.h"

#include <errno.h>
#include <netinet/in.h>

#include <cmath>
#include <cstring>

#include "platform/base/crypto.h"

namespace VTL_UDT {

// ---- error record

CUDTException::CUDTException(int major, int minor, int err)
    : m_iMajor(major), m_iMinor(minor), m_iErrno(err == -1 ? errno : err) {}

CUDTException::CUDTException(const CUDTException& e)
    : m_iMajor(e.m_iMajor), m_iMinor(e.m_iMinor), m_iErrno(e.m_iErrno), m_bSet(e.m_bSet) {}

CUDTException& CUDTException::operator=(const CUDTException& e) {
  m_iMajor = e.m_iMajor;
  m_iMinor = e.m_iMinor;
  m_iErrno = e.m_iErrno;
  m_bSet = e.m_bSet;
  m_strMsg.clear();
  return *this;
}

void CUDTException::clear() {
  m_iMajor = m_iMinor = m_iErrno = 0;
  m_bSet = false;
}

void CUDTException::set(int major, int minor, int err) {
  m_iMajor = major;
  m_iMinor = minor;
  m_iErrno = err == -1 ? errno : err;
  m_bSet = true;
}

const char* CUDTException::getErrorMessage() {
  static const char* const kSetup[] = {"", ": connection time out", ": connection rejected",
                                       ": unable to create/configure UDP socket", ": abort for security reasons"};
  static const char* const kResource[] = {"", ": unable to create new threads", ": unable to allocate buffers"};
  static const char* const kFile[] = {"", ": cannot seek read position", ": failure in read",
                                      ": cannot seek write position", ": failure in write"};
  static const char* const kNotSup[] = {
      "",
      ": Cannot do this operation on a BOUND socket",
      ": Cannot do this operation on a CONNECTED socket",
      ": Bad parameters",
      ": Invalid socket ID",
      ": Cannot do this operation on an UNBOUND socket",
      ": Socket is not in listening state",
      ": Listen/accept is not supported in rendezous connection setup",
      ": Cannot call connect on UNBOUND socket in rendezvous connection setup",
      ": This operation is not supported in SOCK_STREAM mode",
      ": This operation is not supported in SOCK_DGRAM mode",
      ": Another socket is already listening on the same port",
      ": Message is too large to send (it must be less than the UDT send buffer size)",
      ": Invalid epoll ID"};
  static const char* const kNonBlock[] = {"", ": no buffer available for sending", ": no data available for reading"};
  auto pick = [&](const char* const* t, int n) { return (m_iMinor > 0 && m_iMinor < n) ? t[m_iMinor] : ""; };
  switch (m_iMajor) {
    case 0:
      m_strMsg = "Success";
      break;
    case 1:
      m_strMsg = std::string("Connection setup failure") + pick(kSetup, 5);
      break;
    case 2:
      m_strMsg = m_iMinor == 1 ? "Connection was broken" : (m_iMinor == 2 ? "Connection does not exist" : "");
      break;
    case 3:
      m_strMsg = std::string("System resource failure") + pick(kResource, 3);
      break;
    case 4:
      m_strMsg = std::string("File system failure") + pick(kFile, 5);
      break;
    case 5:
      m_strMsg = std::string("Operation not supported") + pick(kNotSup, 14);
      break;
    case 6:
      m_strMsg = std::string("Non-blocking call failure") + pick(kNonBlock, 3);
      break;
    case 7:
      m_strMsg = "The peer side has signalled an error";
      break;
    default:
      m_strMsg = "Unknown error";
      break;
  }
  if (m_iMajor != 0 && m_iErrno > 0) {
    m_strMsg += ": ";
    m_strMsg += strerror(m_iErrno);
  }
  m_strMsg += ".";
  return m_strMsg.c_str();
}

// ---- controllers

CCC::CCC() = default;

void CUDTCC::init() {
  m_iRCInterval = m_iSYNInterval;
  m_LastRCTime = CTimer::getTime();
  setACKTimer(m_iRCInterval);
  m_bSlowStart = true;
  m_iLastAck = m_iSndCurrSeqNo;
  m_bLoss = false;
  m_iLastDecSeq = CSeqNo::decseq(m_iLastAck);
  m_dLastDecPeriod = 1;
  m_iAvgNAKNum = 0;
  m_iNAKCount = 0;
  m_iDecRandom = 1;
  m_dCWndSize = 16;
  m_dPktSndPeriod = 1;
}

void CUDTCC::onACK(int32_t ack) {
  uint64_t now = CTimer::getTime();
  if (now - m_LastRCTime < uint64_t(m_iRCInterval)) return;
  m_LastRCTime = now;

  if (m_bSlowStart) {
    m_dCWndSize += CSeqNo::seqlen(m_iLastAck, ack);
    m_iLastAck = ack;
    if (m_dCWndSize > m_dMaxCWndSize) {
      m_bSlowStart = false;
      if (m_iRcvRate > 0)
        m_dPktSndPeriod = 1000000.0 / m_iRcvRate;
      else
        m_dPktSndPeriod = (m_iRTT + m_iRCInterval) / m_dCWndSize;
    }
  } else {
    m_dCWndSize = m_iRcvRate / 1000000.0 * (m_iRTT + m_iRCInterval) + 16;
  }
  if (m_bSlowStart) return;
  if (m_bLoss) {
    m_bLoss = false;
    return;
  }

  double B = m_iBandwidth - 1000000.0 / m_dPktSndPeriod;
  if (m_dPktSndPeriod > m_dLastDecPeriod && m_iBandwidth / 9 < B) B = m_iBandwidth / 9;
  double inc;
  if (B <= 0) {
    inc = 0.01;
  } else {
    inc = std::pow(10.0, std::ceil(std::log10(B * m_iMSS * 8.0))) * 0.0000015 / m_iMSS;
    if (inc < 0.01) inc = 0.01;
  }
  m_dPktSndPeriod = (m_dPktSndPeriod * m_iRCInterval) / (m_dPktSndPeriod * inc + m_iRCInterval);
}

void CUDTCC::leaveSlowStart() {
  m_bSlowStart = false;
  if (m_iRcvRate > 0)
    m_dPktSndPeriod = 1000000.0 / m_iRcvRate;
  else
    m_dPktSndPeriod = (m_iRTT + m_iRCInterval) / m_dCWndSize;  // time per packet, not its inverse
}

void CUDTCC::onLoss(const int32_t* losslist, int size) {
  if (m_bSlowStart) {
    leaveSlowStart();
    if (m_iRcvRate > 0) return;
  }
  m_bLoss = true;
  if (!losslist || size <= 0) return;
  int32_t first = losslist[0] & 0x7FFFFFFF;
  if (CSeqNo::seqcmp(first, m_iLastDecSeq) > 0) {
    m_dLastDecPeriod = m_dPktSndPeriod;
    m_dPktSndPeriod = std::ceil(m_dPktSndPeriod * 1.125);
    m_iAvgNAKNum = int(std::ceil(m_iAvgNAKNum * 0.875 + m_iNAKCount * 0.125));
    m_iNAKCount = 1;
    m_iDecCount = 1;
    m_iLastDecSeq = m_iSndCurrSeqNo;
    // A per-call draw from the OS source: no process-wide generator is seeded.
    m_iDecRandom = int(std::ceil(m_iAvgNAKNum * (double(tv::randomU32() & 0x7FFFFFFF) / 2147483647.0)));
    if (m_iDecRandom < 1) m_iDecRandom = 1;
  } else if ((m_iDecCount++ < 5) && (0 == (++m_iNAKCount % m_iDecRandom))) {
    m_dPktSndPeriod = std::ceil(m_dPktSndPeriod * 1.125);
    m_iLastDecSeq = m_iSndCurrSeqNo;
  }
}

void CUDTCC::onTimeout() {
  if (m_bSlowStart) leaveSlowStart();
}

// ---- peer cache

void CInfoBlock::convert(const void* addr, int ver, uint32_t ip[4]) {
  memset(ip, 0, 16);
  if (ver == AF_INET) {
    memcpy(&ip[0], static_cast<const uint8_t*>(addr) + 4, 4);  // sin_addr
  } else {
    memcpy(ip, static_cast<const uint8_t*>(addr) + 8, 16);  // sin6_addr
  }
}

bool CInfoBlock::equals(const CInfoBlock& o) const {
  if (m_iIPversion != o.m_iIPversion) return false;
  if (m_iIPversion == AF_INET) return m_piIP[0] == o.m_piIP[0];
  return memcmp(m_piIP, o.m_piIP, 16) == 0;
}

int CInfoBlock::key() const {
  if (m_iIPversion == AF_INET) return int(m_piIP[0]);
  return int(m_piIP[0] + m_piIP[1] + m_piIP[2] + m_piIP[3]);
}

int CCache::lookup(CInfoBlock* data) {
  std::lock_guard<std::mutex> g(m_Lock);
  int k = data->key();
  if (k < 0) return -1;
  for (auto it : m_vHashPtr[size_t(bucketOf(k))])
    if (it->equals(*data)) {
      *data = *it;
      return 0;
    }
  return -1;
}

int CCache::update(CInfoBlock* data) {
  std::lock_guard<std::mutex> g(m_Lock);
  int k = data->key();
  if (k < 0) return -1;
  auto& bucket = m_vHashPtr[size_t(bucketOf(k))];
  for (auto bi = bucket.begin(); bi != bucket.end(); ++bi) {
    if (!(*bi)->equals(*data)) continue;
    **bi = *data;
    m_StorageList.splice(m_StorageList.begin(), m_StorageList, *bi);
    auto pos = *bi;
    bucket.erase(bi);
    bucket.push_front(pos);
    return 0;
  }
  m_StorageList.push_front(*data);
  bucket.push_front(m_StorageList.begin());
  if (++m_iCurrSize >= m_iMaxSize) {
    auto last = std::prev(m_StorageList.end());
    auto& lb = m_vHashPtr[size_t(bucketOf(last->key()))];
    lb.remove(last);
    m_StorageList.erase(last);
    --m_iCurrSize;
  }
  return 0;
}

}  // namespace VTL_UDT
