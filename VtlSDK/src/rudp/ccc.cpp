/*
 * Decides how fast one connection may send and keeps the error and per-peer records beside it. A
 * controller gets its inputs through setters, then init(); afterwards ACKs, loss reports and
 * time-outs move m_dPktSndPeriod (microseconds between packets) and m_dCWndSize (packets in
 * flight), which the connection reads back. CRateSampler stamps packets as they are sent and turns
 * their acknowledgement into delivery-rate samples for CBBRCC, while CUDTCC works from receive
 * rate, bandwidth and loss lists. CCache carries RTT and bandwidth over to a later connection with
 * the same host.
 */
#include "VtlSDK/src/rudp/ccc.h"

#include <errno.h>
#include <netinet/in.h>

#include <cmath>
#include <cstring>

#include "VtlSDK/src/rudp/buffer.h"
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
  // The text is not copied because getErrorMessage() rebuilds it from the codes.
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
  // An err of -1 picks up errno, so call this before another library call can overwrite it; 0 adds
  // no system text.
  m_iErrno = err == -1 ? errno : err;
  m_bSet = true;
}

// Builds the text from major and minor on each call, so the returned pointer holds only until the
// next call, an assignment or the object's end. Codes 1 and 2 with errno 0 give "Connection setup
// failure: connection rejected.".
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
  // The n passed in must equal the table's length; a minor outside 1 to n-1 adds nothing.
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
  // One before the last sent number, so a loss among the first packets compares as newer and
  // triggers a decrease.
  m_iLastDecSeq = CSeqNo::decseq(m_iLastAck);
  m_dLastDecPeriod = 1;
  m_iAvgNAKNum = 0;
  m_iNAKCount = 0;
  m_iDecRandom = 1;
  m_dCWndSize = 16;
  m_dPktSndPeriod = 1;
}

void CUDTCC::onACK(int32_t ack, const CRateSample*) {
  uint64_t now = CTimer::getTime();
  // At most one adjustment per 10 ms. An ACK skipped here leaves m_iLastAck alone, so slow start
  // still counts its packets at the next accepted one.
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
    // Packets arriving during one RTT plus one control interval, plus 16: at 5000 packets/s and an
    // RTT of 40 ms, 0.005 * 50000 + 16 = 266.
    m_dCWndSize = m_iRcvRate / 1000000.0 * (m_iRTT + m_iRCInterval) + 16;
  }
  if (m_bSlowStart) return;
  // A loss since the last adjustment cancels one increase.
  if (m_bLoss) {
    m_bLoss = false;
    return;
  }

  // Spare capacity in packets per second. While the period is still above its value before the
  // last decrease, at most a ninth of the bandwidth is claimed.
  double B = m_iBandwidth - 1000000.0 / m_dPktSndPeriod;
  if (m_dPktSndPeriod > m_dLastDecPeriod && m_iBandwidth / 9 < B) B = m_iBandwidth / 9;
  double inc;
  if (B <= 0) {
    inc = 0.01;
  } else {
    // Extra packets per control interval, by the decimal order of the spare bits per second. With
    // B = 1000 and an MSS of 1500, 12 Mbit/s rounds up to 10^8 and gives 0.1; a period of 1000
    // then becomes 10000000 / 10100, about 990.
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

void CUDTCC::onLoss(const int32_t* losslist, int size, const CRateSample*) {
  if (m_bSlowStart) {
    leaveSlowStart();
    // The period just taken from the receive rate is already the reaction to this loss; no 12.5%
    // goes on top.
    if (m_iRcvRate > 0) return;
  }
  m_bLoss = true;
  if (!losslist || size <= 0) return;
  int32_t first = losslist[0] & 0x7FFFFFFF;
  // A loss beyond the last decrease opens a new congestion period and slows sending at once (a
  // period of 200 becomes 225). Older losses belong to the current one and go to the branch below.
  if (CSeqNo::seqcmp(first, m_iLastDecSeq) > 0) {
    m_dLastDecPeriod = m_dPktSndPeriod;
    m_dPktSndPeriod = std::ceil(m_dPktSndPeriod * 1.125);
    m_iAvgNAKNum = int(std::ceil(m_iAvgNAKNum * 0.875 + m_iNAKCount * 0.125));
    m_iNAKCount = 1;
    // Starting at 1 lets four more reports of this congestion period be weighed. Each
    // m_iDecRandom-th one slows sending again: with 2, NAK counts 2 and 4 do, 3 and 5 do not.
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

// ---- delivery-rate sampler

void CRateSampler::reset() {
  m_FirstSentTime = m_DeliveredTime = m_Delivered = m_AppLimited = 0;
  m_Acked = 0;
  m_LostTotal = 0;
  m_MinRTT.reset(0, 0xFFFFFFFFu);
  m_InFlight = 0;
  m_CurrTime = CTimer::getTime();
}

void CRateSampler::onPacketSent(int32_t inflight, CDeliveryRecord* rec, uint64_t now) {
  if (inflight <= 0) m_FirstSentTime = m_DeliveredTime = now;
  if (!rec) return;
  rec->sentTime = now;
  rec->firstSentTime = m_FirstSentTime;
  rec->appLimited = m_AppLimited != 0;
  rec->deliveredTime = m_DeliveredTime;
  rec->delivered = m_Delivered;
  rec->transmissions++;
}

void CRateSampler::onPacketDelivered(CDeliveryRecord* rec, CRateSample* rs, bool byRange) {
  // A packet first reported inside a received range and later covered by an ACK counts once.
  if (!rec || !rs || rec->byAck || rec->byRange) return;
  (byRange ? rec->byRange : rec->byAck) = 1;
  m_Acked++;
  // Only a packet sent once gives an RTT; after a resend it is unknown which copy was
  // acknowledged.
  if (rec->transmissions == 1 && rs->rtt < 0) {
    int32_t rtt = m_CurrTime > rec->sentTime ? int32_t(uint32_t(m_CurrTime - rec->sentTime)) : -1;
    if (rtt >= 1 && rtt < 1000) rtt = 1000;
    rs->rtt = rtt;
  }
  // Of the packets one report covers, the one sent with the highest delivered count sets the
  // sample's starting point.
  if (rs->priorDelivered == 0 || rec->delivered > rs->priorDelivered) {
    rs->priorDelivered = rec->delivered;
    rs->priorTime = rec->deliveredTime;
    rs->appLimited = rec->appLimited;
    rs->interval = int32_t(uint32_t(rec->sentTime - rec->firstSentTime));
    m_FirstSentTime = rec->sentTime;
  }
  rec->deliveredTime = 0;
}

void CRateSampler::generateSample(uint32_t acked, int32_t losses, CRateSample* rs) {
  if (m_AppLimited && m_Delivered > m_AppLimited) m_AppLimited = 0;
  rs->losses = losses;
  rs->acked = acked;
  // No acknowledged packet supplied a start time, so the sample is marked unusable with -1.
  if (rs->priorTime == 0) {
    rs->delivered = -1;
    rs->interval = -1;
    return;
  }
  rs->delivered = int32_t(uint32_t(m_Delivered - rs->priorDelivered));
  // The longer of the send and ACK spans is used, so ACKs arriving in a bunch do not inflate the
  // rate.
  int32_t ack = int32_t(uint32_t(m_DeliveredTime - rs->priorTime));
  if (ack > rs->interval) rs->interval = ack;
  uint32_t minrtt = m_MinRTT.get();
  // An interval shorter than the path's round trip would overstate the rate.
  if (rs->interval >= 0 && uint32_t(rs->interval) < minrtt) rs->interval = -1;
  if (minrtt < 5000 && rs->interval >= 1) rs->interval = 2 * rs->interval / 3;
}

void CRateSampler::checkAppLimited(int count, int32_t inflight, int cwnd, bool noLoss) {
  if (count <= 0 && inflight < cwnd && noLoss) {
    // Samples stay marked until the data now in flight is delivered. 0 means "not limited", hence
    // the 1 below.
    m_AppLimited = m_Delivered + uint64_t(inflight > 0 ? inflight : 0);
    if (m_AppLimited == 0) m_AppLimited = 1;
  }
}

// ---- BBR

constexpr uint32_t CBBRCC::kPacingGain[8];

uint32_t CBBRCC::targetCwnd(uint32_t w, uint32_t gain) const {
  // Bandwidth times minimum RTT times gain, rounded up, then made even. At 16777 (one packet per
  // ms), 50000 µs and gain 512 this is 99.999, so 100.
  uint64_t x = ((((uint64_t(w) * m_MinRTT * gain) >> 8) + (1ull << 24) - 1) >> 24);
  return uint32_t((x + 1) & ~uint64_t(1));
}

void CBBRCC::setPacingRate(uint32_t bw, uint32_t gain) {
  uint64_t rate = ((((uint64_t(bw) * gain) >> 8) * uint64_t(m_iMSS)) * 1000000ull) >> 24;
  if (rate > m_MaxPacingRate) rate = m_MaxPacingRate;
  // STARTUP only raises the rate, so a low early sample cannot slow it; other modes follow it both
  // ways. The rate is in bytes per second: 1500000 with an MSS of 1500 spaces packets 1000 µs
  // apart.
  if ((rate != 0 && m_Mode != STARTUP) || rate > m_PacingRate) {
    m_PacingRate = uint32_t(rate);
    m_dPktSndPeriod = double(m_iMSS) * 1000000.0 / double(rate);
  }
}

void CBBRCC::init() {
  m_dPktSndPeriod = 0;
  m_dCWndSize = 10;
  setACKInterval(5);
  setACKTimer(1000);
  m_iLastAck = m_iSndCurrSeqNo;
  m_PriorCwnd = 0;
  m_RoundCount = 0;
  m_NextRoundDelivered = 0;
  m_ProbeRTTDoneStamp = 0;
  m_bRestoreCwnd = m_bRoundStart = m_bProbeRTTRoundDone = false;
  m_bMinRTTSeeded = false;
  m_MinRTT = 500000;
  m_MinRTTStamp = CTimer::getTime();
  m_BwFilter.reset(0, 0);
  m_MaxPacingRate = 0xFFFFFFFFu;
  m_BwWindow = 26;
  m_PacingRate = 0;
  m_CycleStamp = 0;
  m_FullBwCount = m_CycleIdx = m_FullBw = 0;
  m_Mode = STARTUP;
  m_PacingGain = m_CwndGain = kHighGain;
  // First estimate: the initial window over one round trip (the cached or default RTT).
  uint64_t rtt = m_iRTT > 0 ? uint64_t(m_iRTT) : 100000;
  // Ten packets over the default 100000 µs give 1677. Mode and m_PacingRate are set before this,
  // since setPacingRate() reads both.
  uint64_t bw = (uint64_t(m_dCWndSize) << 24) / rtt;
  if (bw == 0) bw = 1000;
  setPacingRate(uint32_t(bw > 0xFFFFFFFFu ? 0xFFFFFFFFu : bw), kHighGain);
}

void CBBRCC::onACK(int32_t ack, const CRateSample* rs) {
  if (ack != m_iLastAck) main(rs);
  m_iLastAck = ack;
}

void CBBRCC::onLoss(const int32_t*, int, const CRateSample* rs) { main(rs); }

void CBBRCC::enterProbeBW() {
  m_Mode = PROBE_BW;
  m_PacingGain = 256;
  m_CwndGain = kCwndGain;
  // Any phase but the draining one (index 1) may start the cycle.
  uint32_t r = tv::randomU32() % 7;
  // r of 0 gives index 0, and 1 to 6 give 7 down to 2.
  m_CycleIdx = (8 - r) % 8;
  m_CycleStamp = m_pSampler ? m_pSampler->m_DeliveredTime : 0;
  m_PacingGain = kPacingGain[m_CycleIdx];
}

void CBBRCC::main(const CRateSample* rs) {
  if (!rs || !m_pSampler) return;
  CRateSampler& smp = *m_pSampler;
  if (m_MinRTT < 2000)
    m_BwWindow = 722;
  else if (m_MinRTT < 5000)
    m_BwWindow = 482;

  // Bandwidth, counted in packet-timed round trips.
  m_bRoundStart = false;
  if (rs->delivered >= 0 && rs->interval > 0) {
    // The newest acknowledged packet was sent after the mark, so one round trip has passed.
    if (rs->priorDelivered >= m_NextRoundDelivered) {
      m_NextRoundDelivered = smp.m_Delivered;
      m_RoundCount++;
      m_bRoundStart = true;
    }
    uint64_t b = (uint64_t(uint32_t(rs->delivered)) << 24) / uint64_t(rs->interval);
    if (b > 0xFFFFFFFFu) b = 0xFFFFFFFFu;
    // A sample limited by the application shows only how little was offered, so it counts only
    // when it reaches the current maximum.
    if (!rs->appLimited || b >= maxBw()) m_BwFilter.runningMax(uint32_t(m_BwWindow), m_RoundCount, uint32_t(b));
  }

  // Gain cycle.
  if (m_Mode == PROBE_BW) {
    // A phase lasts about one minimum RTT. Probing up also waits for a loss or a filled pipe, and
    // draining ends early once one bandwidth-delay product is left in flight.
    bool full = smp.m_DeliveredTime - m_CycleStamp > m_MinRTT;
    bool next;
    if (m_PacingGain == 256)
      next = full;
    else if (m_PacingGain > 256)
      next = full && (rs->losses > 0 || rs->priorInFlight >= targetCwnd(maxBw(), m_PacingGain));
    else
      next = full || rs->priorInFlight <= targetCwnd(maxBw(), 256);
    if (next) {
      m_CycleIdx = (m_CycleIdx + 1) % 8;
      m_CycleStamp = smp.m_DeliveredTime;
      m_PacingGain = kPacingGain[m_CycleIdx];
    }
  }

  // Full pipe: three round trips without 25% growth.
  if (!fullBwReached() && m_bRoundStart && !rs->appLimited) {
    if (maxBw() >= uint32_t((uint64_t(m_FullBw) * 320) >> 8)) {
      m_FullBw = maxBw();
      m_FullBwCount = 0;
    } else {
      m_FullBwCount++;
    }
  }

  if (m_Mode == STARTUP && fullBwReached()) {
    m_Mode = DRAIN;
    m_PacingGain = kDrainGain;
    m_CwndGain = kHighGain;
  }
  if (m_Mode == DRAIN && smp.m_InFlight >= 0 && uint32_t(smp.m_InFlight) <= targetCwnd(maxBw(), 256)) enterProbeBW();

  // Minimum RTT and its periodic probe.
  uint64_t now = CTimer::getTime();
  // Taken before the stamp is renewed, so a new RTT accepted below still leads into PROBE_RTT
  // after ten seconds without a lower or equal one.
  bool expired = now > m_MinRTTStamp + 10000000;
  if (!m_bMinRTTSeeded && rs->interval >= 1) {
    m_MinRTT = uint32_t(rs->interval < 1000 ? 1000 : rs->interval);
    m_bMinRTTSeeded = true;
  } else if (rs->rtt >= 1 && (expired || uint32_t(rs->rtt) <= m_MinRTT)) {
    m_MinRTT = uint32_t(rs->rtt);
    m_MinRTTStamp = now;
  }
  if (expired && m_Mode != PROBE_RTT) {
    m_Mode = PROBE_RTT;
    m_PacingGain = m_CwndGain = 256;
    uint32_t cw = uint32_t(m_dCWndSize);
    if (cw > m_PriorCwnd) m_PriorCwnd = cw;
    m_ProbeRTTDoneStamp = 0;
  }
  if (m_Mode == PROBE_RTT) {
    // Samples taken with the window held at 4 are marked limited, so they do not drag the
    // bandwidth estimate down.
    smp.m_AppLimited = smp.m_Delivered + uint64_t(smp.m_InFlight > 0 ? smp.m_InFlight : 0);
    if (smp.m_AppLimited == 0) smp.m_AppLimited = 1;
    // The 200 ms start once at most 4 packets are in flight, and a full round must pass as well
    // before the saved window returns.
    if (m_ProbeRTTDoneStamp == 0 && smp.m_InFlight <= 4) {
      m_ProbeRTTDoneStamp = now + 200000;
      m_bProbeRTTRoundDone = false;
      m_NextRoundDelivered = smp.m_Delivered;
    } else if (m_ProbeRTTDoneStamp != 0) {
      if (m_bRoundStart) m_bProbeRTTRoundDone = true;
      if (m_bProbeRTTRoundDone && now > m_ProbeRTTDoneStamp) {
        m_MinRTTStamp = now;
        m_bRestoreCwnd = true;
        if (fullBwReached()) {
          enterProbeBW();
        } else {
          m_Mode = STARTUP;
          m_PacingGain = m_CwndGain = kHighGain;
        }
      }
    }
  }

  uint32_t w = maxBw();
  setPacingRate(w, m_PacingGain);

  // Window.
  uint32_t acked = rs->acked;
  if (acked == 0) return;
  uint64_t c = uint64_t(m_dCWndSize);
  if (rs->losses > 0) c = c > uint64_t(rs->losses) + 1 ? c - uint64_t(rs->losses) : 1;
  if (m_bRestoreCwnd) {
    if (c < m_PriorCwnd) c = m_PriorCwnd;
    m_bRestoreCwnd = false;
  }
  uint64_t t = targetCwnd(w, m_CwndGain);
  // Once the pipe is known to be full the window grows by what was acknowledged, up to the target:
  // 90 + 5 stays 95 under a target of 100, while 120 drops to 100. Before that it is not cut to
  // the target.
  if (fullBwReached()) {
    c = c + acked < t ? c + acked : t;
  } else if (c < t || smp.m_Delivered <= 9) {
    c += acked;
  }
  if (c < 4) c = 4;
  double cw = double(c);
  if (m_dMaxCWndSize > 0 && cw > m_dMaxCWndSize) cw = m_dMaxCWndSize;
  if (m_Mode == PROBE_RTT && cw > 4) cw = 4;
  m_dCWndSize = cw;
}

// ---- peer cache

void CInfoBlock::convert(const void* addr, int ver, uint32_t ip[4]) {
  // Unused words stay 0 for IPv4. The port is left out, so connections to one host share an entry.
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
    // splice() moves the node without invalidating iterators, so those held in the buckets stay
    // good.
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
    // The bucket entry goes first: finding it needs the node's key, and an iterator to an erased
    // node must not stay behind.
    auto& lb = m_vHashPtr[size_t(bucketOf(last->key()))];
    lb.remove(last);
    m_StorageList.erase(last);
    --m_iCurrSize;
  }
  return 0;
}

}  // namespace VTL_UDT
