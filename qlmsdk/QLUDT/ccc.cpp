/*
 * Paces a sender through two values, the gap between packets in microseconds and the window in
 * packets. In slow start only the window grows; passing its maximum, a loss or a timeout ends that
 * phase until the next init. Afterwards ACKs shorten the gap at most once per control interval,
 * and loss reports lengthen it. The current sequence number must be set before init, which takes
 * its starting points from it.
 */
#include "ccc.h"

#include <cmath>
#include <cstring>

#include "common.h"

CCC::CCC()
    : m_iSYNInterval(s_iSYNInterval),
      m_dPktSndPeriod(1.0),
      m_dCWndSize(16.0),
      m_iBandwidth(0),
      m_dMaxCWndSize(0.0),
      m_iMSS(0),
      m_iSndCurrSeqNo(0),
      m_iRcvRate(0),
      m_iRTT(0),
      m_pcParam(nullptr),
      m_iPSize(0),
      m_UDT(0),
      m_iACKPeriod(0),
      m_iACKInterval(0),
      m_bUserDefinedRTO(false),
      m_iRTO(-1) {}

CCC::~CCC() { delete[] m_pcParam; }

void CCC::setACKTimer(int msINT) { m_iACKPeriod = msINT > m_iSYNInterval ? m_iSYNInterval : msINT; }

void CCC::setACKInterval(int pktINT) { m_iACKInterval = pktINT; }

void CCC::setUserParam(const char* param, int size) {
  delete[] m_pcParam;
  m_pcParam = nullptr;
  m_iPSize = 0;
  if (!param || size <= 0) return;
  m_pcParam = new char[size_t(size)];
  memcpy(m_pcParam, param, size_t(size));
  m_iPSize = size;
}

// ---------------------------------------------------------------------------------------------------------

CUDTCC::CUDTCC()
    : m_iRCInterval(0),
      m_LastRCTime(0),
      m_bSlowStart(false),
      m_iLastAck(0),
      m_bLoss(false),
      m_iLastDecSeq(0),
      m_dLastDecPeriod(1),
      m_iNAKCount(0),
      m_iDecRandom(1),
      m_iAvgNAKNum(0),
      m_iDecCount(0) {}

void CUDTCC::init() {
  m_iRCInterval = m_iSYNInterval;
  m_LastRCTime = CTimer::getTime();
  setACKTimer(m_iRCInterval);
  setACKInterval(5);
  m_bSlowStart = true;
  m_iLastAck = m_iSndCurrSeqNo;
  m_bLoss = false;
  // One before the first sequence number, so that a loss of the very first packet already counts
  // as new in onLoss.
  m_iLastDecSeq = CSeqNo::decseq(m_iLastAck);
  m_dLastDecPeriod = 1;
  m_iAvgNAKNum = 0;
  m_iNAKCount = 0;
  m_iDecRandom = 1;
  m_dCWndSize = 16;
  m_dPktSndPeriod = 1;
}

void CUDTCC::leaveSlowStart() {
  m_bSlowStart = false;
  if (m_iRcvRate > 0)
    m_dPktSndPeriod = 1000000.0 / m_iRcvRate;
  else
    m_dPktSndPeriod = m_dCWndSize / (m_iRTT + m_iRCInterval);
}

void CUDTCC::onACK(int32_t ack) {
  uint64_t now = CTimer::getTime();
  if (now - m_LastRCTime < uint64_t(m_iRCInterval)) return;
  m_LastRCTime = now;

  if (m_bSlowStart) {
    m_dCWndSize += CSeqNo::seqlen(m_iLastAck, ack);
    m_iLastAck = ack;
    if (m_dCWndSize > m_dMaxCWndSize) leaveSlowStart();
  } else {
    m_dCWndSize = m_iRcvRate / 1000000.0 * (m_iRTT + m_iRCInterval) + 16;
  }

  // Slow start may have ended just above; then this same ACK goes on to the rate step.
  if (m_bSlowStart) return;
  // The first ACK handled after a loss only clears the flag, so the rate is not raised in that
  // interval.
  if (m_bLoss) {
    m_bLoss = false;
    return;
  }

  int64_t B = int64_t(m_iBandwidth - 1000000.0 / m_dPktSndPeriod);
  // While sending slower than before the last decrease, the spare bandwidth counted is at most a
  // ninth of the total.
  if ((m_dPktSndPeriod > m_dLastDecPeriod) && ((m_iBandwidth / 9) < B)) B = m_iBandwidth / 9;

  double inc;
  const double minInc = 1.0 / m_iMSS;
  if (B <= 0) {
    inc = minInc;
  } else {
    // Rounds the spare bits per second up to a power of ten. With B = 1000 and an MSS of 1500,
    // 12,000,000 becomes 10^8 and inc is 0.1 packet per interval; a gap of 1000 then shrinks to
    // about 990.
    inc = std::pow(10.0, std::ceil(std::log10(double(B) * m_iMSS * 8.0))) * 0.0000015 / m_iMSS;
    if (inc < minInc) inc = minInc;
  }
  m_dPktSndPeriod = (m_dPktSndPeriod * m_iRCInterval) / (m_dPktSndPeriod * inc + m_iRCInterval);

  if (m_pcParam && m_iPSize == 8) {
    int64_t maxbw;
    memcpy(&maxbw, m_pcParam, 8);
    if (maxbw > 0) {
      // The parameter acts as a cap in bytes per second: 1,500,000 at an MSS of 1500 allows 1000
      // packets a second, so the gap stays at 1000 or more.
      double minSP = 1000000.0 / (double(maxbw) / m_iMSS);
      if (m_dPktSndPeriod < minSP) m_dPktSndPeriod = minSP;
    }
  }
}

void CUDTCC::onLoss(const int32_t* losslist, int size) {
  if (m_bSlowStart) leaveSlowStart();
  m_bLoss = true;
  if (size <= 0) return;

  int32_t first = losslist[0] & 0x7FFFFFFF;
  // A loss beyond the last decrease point opens a new round: the gap grows by an eighth at once,
  // for example from 1000 to 1125.
  if (CSeqNo::seqcmp(first, m_iLastDecSeq) > 0) {
    m_dLastDecPeriod = m_dPktSndPeriod;
    m_dPktSndPeriod = std::ceil(m_dPktSndPeriod * 1.125);
    m_iAvgNAKNum = int(std::ceil(m_iAvgNAKNum * 0.875 + m_iNAKCount * 0.125));
    m_iNAKCount = 1;
    m_iDecCount = 1;
    m_iLastDecSeq = m_iSndCurrSeqNo;
    m_Random.seed(uint32_t(m_iLastDecSeq) == 0 ? 1u : uint32_t(m_iLastDecSeq));
    double r = double(m_Random() - std::minstd_rand::min()) / double(std::minstd_rand::max() - std::minstd_rand::min());
    m_iDecRandom = int(std::ceil(m_iAvgNAKNum * r));
    // The average starts at 0, which gives 0 here; the modulo below needs at least 1.
    if (m_iDecRandom < 1) m_iDecRandom = 1;
  } else if ((m_iDecCount++ < 5) && (0 == (++m_iNAKCount % m_iDecRandom))) {
    m_dPktSndPeriod = std::ceil(m_dPktSndPeriod * 1.125);
    m_iLastDecSeq = m_iSndCurrSeqNo;
  }
}

void CUDTCC::onTimeout() {
  if (m_bSlowStart) leaveSlowStart();
}
