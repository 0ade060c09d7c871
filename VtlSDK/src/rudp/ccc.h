// Congestion control of the reliable-UDP transport (the controller interface, the default rate-based
// controller CUDTCC and its factory), the per-peer cache of RTT and bandwidth, and the transport's
// error record.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "VtlSDK/src/rudp/common.h"
#include "VtlSDK/src/rudp/window.h"

namespace VTL_UDT {

class CPacket;
struct CDeliveryRecord;

// One delivery-rate sample, built while one ACK or loss report is processed.
struct CRateSample {
  uint64_t priorTime = 0;
  uint64_t priorDelivered = 0;
  int32_t delivered = 0;
  int32_t interval = 0;
  int32_t rtt = -1;
  int32_t losses = 0;
  uint32_t acked = 0;
  uint32_t priorInFlight = 0;
  uint8_t appLimited = 0;
};

// Delivery-rate sampler of one connection: stamps each transmission with the delivery state and turns
// acknowledgements into (delivered, interval) samples for the bandwidth estimate.
class CRateSampler {
 public:
  CRateSampler() { reset(); }
  void reset();
  void onPacketSent(int32_t inflight, CDeliveryRecord* rec, uint64_t now);
  void onPacketDelivered(CDeliveryRecord* rec, CRateSample* rs, bool byRange);
  void generateSample(uint32_t acked, int32_t losses, CRateSample* rs);
  void checkAppLimited(int count, int32_t inflight, int cwnd, bool noLoss);

  uint64_t m_FirstSentTime = 0;
  uint64_t m_DeliveredTime = 0;
  uint64_t m_Delivered = 0;
  uint64_t m_AppLimited = 0;
  uint32_t m_Acked = 0;
  uint64_t m_LostTotal = 0;
  CWinFilter m_MinRTT;
  int32_t m_InFlight = 0;
  uint64_t m_CurrTime = 0;
};

class CUDTException {
 public:
  CUDTException(int major = 0, int minor = 0, int err = -1);
  CUDTException(const CUDTException& e);
  CUDTException& operator=(const CUDTException& e);
  virtual ~CUDTException() = default;

  virtual const char* getErrorMessage();
  virtual int getErrorCode() const { return m_iMajor * 1000 + m_iMinor; }
  virtual void clear();
  virtual void set(int major, int minor, int err = -1);
  virtual bool isSet() const { return m_bSet; }
  virtual int getMajor() const { return m_iMajor; }
  virtual int getMinor() const { return m_iMinor; }
  virtual int getErrno() const { return m_iErrno; }

 private:
  int m_iMajor;
  int m_iMinor;
  int m_iErrno;
  std::string m_strMsg;
  bool m_bSet = false;
};

class CCC {
 public:
  CCC();
  virtual ~CCC() = default;
  virtual void init() {}
  virtual void close() {}
  virtual void onACK(int32_t, const CRateSample* = nullptr) {}
  virtual void onLoss(const int32_t*, int, const CRateSample* = nullptr) {}
  virtual void onTimeout() {}
  virtual void onPktSent(const CPacket*) {}
  virtual void onPktReceived(const CPacket*) {}
  virtual void processCustomMsg(const CPacket*) {}
  virtual int getType() const { return m_iType; }
  virtual int getRTT() const { return m_iRTT; }

  void setACKTimer(int msINT) { m_iACKPeriod = msINT > m_iSYNInterval ? m_iSYNInterval : msINT; }
  void setACKInterval(int pktINT) { m_iACKInterval = pktINT; }
  void setMSS(int mss) { m_iMSS = mss; }
  void setBandwidth(int bw) { m_iBandwidth = bw; }
  void setSndCurrSeqNo(int32_t s) { m_iSndCurrSeqNo = s; }
  void setRcvRate(int r) { m_iRcvRate = r; }
  void setMaxCWndSize(int w) { m_dMaxCWndSize = w; }
  void setRTT(int rtt) { m_iRTT = rtt; }
  void setRateSampler(CRateSampler* s) { m_pSampler = s; }

  const int m_iSYNInterval = 10000;
  double m_dPktSndPeriod = 1.0;
  double m_dCWndSize = 16.0;
  int m_iBandwidth = 0;
  double m_dMaxCWndSize = 0;
  int m_iMSS = 0;
  int32_t m_iSndCurrSeqNo = 0;
  int m_iRcvRate = 0;
  int m_iRTT = 0;
  CRateSampler* m_pSampler = nullptr;
  int m_iType = 0;
  int m_UDT = 0;
  int m_iACKPeriod = 0;
  int m_iACKInterval = 0;
};

class CCCVirtualFactory {
 public:
  virtual ~CCCVirtualFactory() = default;
  virtual CCC* create() = 0;
  virtual CCCVirtualFactory* clone() = 0;
};

template <class T>
class CCCFactory : public CCCVirtualFactory {
 public:
  CCC* create() override { return new T; }
  CCCVirtualFactory* clone() override { return new CCCFactory<T>; }
};

// The default rate-based controller: slow start on ACKs, then rate increase by the estimated spare
// bandwidth, and a multiplicative decrease on loss reports.
class CUDTCC : public CCC {
 public:
  CUDTCC() { m_iType = 1; }
  void init() override;
  void onACK(int32_t ack, const CRateSample* = nullptr) override;
  void onLoss(const int32_t* losslist, int size, const CRateSample* = nullptr) override;
  void onTimeout() override;

  int m_iRCInterval = 0;
  uint64_t m_LastRCTime = 0;
  bool m_bSlowStart = true;
  int32_t m_iLastAck = 0;
  bool m_bLoss = false;
  int32_t m_iLastDecSeq = 0;
  double m_dLastDecPeriod = 1;
  int m_iNAKCount = 0;
  int m_iDecRandom = 1;
  int m_iAvgNAKNum = 0;
  int m_iDecCount = 0;

 private:
  // After a loss (or time-out) that ends slow start: by the receive rate, else window per round trip.
  void leaveSlowStart();
};

// BBR (version 1): paces at the filtered maximum delivery rate times a gain and caps the window at a
// multiple of the bandwidth-delay product. Gains are fixed point, 256 = 1.0; bandwidth is packets per
// microsecond times 2^24.
class CBBRCC : public CCC {
 public:
  enum Mode { STARTUP = 1, DRAIN = 2, PROBE_BW = 3, PROBE_RTT = 4 };
  static constexpr uint32_t kHighGain = 739, kDrainGain = 88, kCwndGain = 512;
  static constexpr uint32_t kPacingGain[8] = {320, 192, 256, 256, 256, 256, 256, 256};

  CBBRCC() { m_iType = 2; }
  void init() override;
  void onACK(int32_t ack, const CRateSample* rs = nullptr) override;
  void onLoss(const int32_t* losslist, int size, const CRateSample* rs = nullptr) override;
  void onTimeout() override {}
  int getRTT() const override { return int(m_MinRTT); }

  // Window for bandwidth w at gain g, in packets, rounded up to an even count.
  uint32_t targetCwnd(uint32_t w, uint32_t gain) const;
  uint32_t maxBw() const { return m_BwFilter.get(); }

  int32_t m_iLastAck = 0;
  uint32_t m_MaxPacingRate = 0xFFFFFFFFu;
  uint32_t m_PacingRate = 0;
  int m_BwWindow = 26;
  bool m_bMinRTTSeeded = false;
  uint32_t m_MinRTT = 500000;
  uint64_t m_MinRTTStamp = 0;
  CWinFilter m_BwFilter;
  uint32_t m_RoundCount = 0;
  uint64_t m_NextRoundDelivered = 0;
  uint64_t m_ProbeRTTDoneStamp = 0;
  uint64_t m_CycleStamp = 0;
  uint32_t m_Mode = STARTUP;
  bool m_bRestoreCwnd = false;
  bool m_bRoundStart = false;
  bool m_bProbeRTTRoundDone = false;
  uint32_t m_PacingGain = kHighGain;
  uint32_t m_CwndGain = kHighGain;
  uint32_t m_FullBwCount = 0;
  uint32_t m_CycleIdx = 0;
  uint32_t m_PriorCwnd = 0;
  uint32_t m_FullBw = 0;

 private:
  void main(const CRateSample* rs);
  void setPacingRate(uint32_t bw, uint32_t gain);
  void enterProbeBW();
  bool fullBwReached() const { return m_FullBwCount >= 3; }
};

struct CInfoBlock {
  uint32_t m_piIP[4] = {};
  int m_iIPversion = 0;
  int m_iRTT = 0;
  int m_iBandwidth = 0;
  bool equals(const CInfoBlock& o) const;
  int key() const;
  static void convert(const void* addr, int ver, uint32_t ip[4]);
};

class CCache {
 public:
  explicit CCache(int size = 1024) : m_iMaxSize(size), m_iHashSize(size * 3), m_vHashPtr(size_t(size * 3)) {}
  int lookup(CInfoBlock* data);
  int update(CInfoBlock* data);
  int size() {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_iCurrSize;
  }

 private:
  int bucketOf(int key) const { return key < m_iMaxSize ? key : key % m_iHashSize; }
  int m_iMaxSize;
  int m_iHashSize;
  std::list<CInfoBlock> m_StorageList;  // most recent first
  std::vector<std::list<std::list<CInfoBlock>::iterator>> m_vHashPtr;
  int m_iCurrSize = 0;
  std::mutex m_Lock;
};

}  // namespace VTL_UDT
