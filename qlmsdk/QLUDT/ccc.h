// Congestion control: the base class with neutral reactions, the default rate control, and the factories.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>

// Holds the state and event hooks through which a connection's sending is steered: measurements go
// in through the setters, events through the virtual methods, and the resulting period and window
// are read back. The base hooks do nothing, so a plain CCC keeps its starting period and window.
// CUDTCC overrides some of them to adapt both values. The factories let code create a controller
// without knowing its concrete type.
class CPacket;
class CUDT;

class CCC {
  friend class CUDT;

 public:
  CCC();
  // Virtual because create() hands out derived objects as CCC pointers, which may be deleted
  // through that type.
  virtual ~CCC();
  CCC(const CCC&) = delete;
  CCC& operator=(const CCC&) = delete;

  virtual void init() {}
  virtual void close() {}
  virtual void onACK(int32_t) {}
  virtual void onLoss(const int32_t*, int) {}
  virtual void onTimeout() {}
  virtual void onPktSent(const CPacket*) {}
  virtual void onPktReceived(const CPacket*) {}
  virtual void processCustomMsg(const CPacket*) {}

  void setACKTimer(int msINT);
  void setACKInterval(int pktINT);
  void setUserParam(const char* param, int size);
  void setMSS(int mss) { m_iMSS = mss; }
  void setMaxCWndSize(int cwnd) { m_dMaxCWndSize = cwnd; }
  void setSndCurrSeqNo(int32_t seq) { m_iSndCurrSeqNo = seq; }
  void setRcvRate(int rcvrate) { m_iRcvRate = rcvrate; }
  void setRTT(int rtt) { m_iRTT = rtt; }
  void setBandwidth(int bw) { m_iBandwidth = bw; }
  void setSocketID(int id) { m_UDT = id; }

  double getPktSndPeriod() const { return m_dPktSndPeriod; }
  double getCWndSize() const { return m_dCWndSize; }
  int getACKPeriod() const { return m_iACKPeriod; }
  int getACKInterval() const { return m_iACKInterval; }
  bool hasUserDefinedRTO() const { return m_bUserDefinedRTO; }
  int getRTO() const { return m_iRTO; }

 protected:
  // Bound to the class constant below, so it stays valid for the life of any object.
  const int32_t& m_iSYNInterval;
  double m_dPktSndPeriod;
  double m_dCWndSize;
  int m_iBandwidth;
  double m_dMaxCWndSize;
  int m_iMSS;
  std::atomic<int32_t> m_iSndCurrSeqNo;  // set by the send worker, read by the receive worker
  int m_iRcvRate;
  int m_iRTT;
  // Owned copy of the caller's bytes, replaced by each setUserParam and null when none are set.
  char* m_pcParam;
  int m_iPSize;
  int m_UDT;
  int m_iACKPeriod;
  int m_iACKInterval;
  bool m_bUserDefinedRTO;
  int m_iRTO;

 private:
  static constexpr int32_t s_iSYNInterval = 10000;
};

class CUDTCC : public CCC {
 public:
  CUDTCC();
  void init() override;
  void onACK(int32_t ack) override;
  void onLoss(const int32_t* losslist, int size) override;
  void onTimeout() override;

  bool inSlowStart() const { return m_bSlowStart; }
  int decRandom() const { return m_iDecRandom; }
  int lossCount() const { return m_iNAKCount; }
  int decCount() const { return m_iDecCount; }

 private:
  void leaveSlowStart();

  int m_iRCInterval;
  uint64_t m_LastRCTime;
  bool m_bSlowStart;
  // Moves only during slow start, where the distance to the new ACK widens the window.
  int32_t m_iLastAck;
  bool m_bLoss;
  int32_t m_iLastDecSeq;
  // Gap in force just before the latest round of decreases began; onACK compares against it to
  // limit its increase.
  double m_dLastDecPeriod;
  int m_iNAKCount;
  int m_iDecRandom;
  // Smoothed count of loss reports per round: seven eighths old value, one eighth latest count,
  // rounded up.
  int m_iAvgNAKNum;
  int m_iDecCount;
  // This object's own generator for the decrease randomiser (never the process-wide rand).
  std::minstd_rand m_Random;
};

class CCCVirtualFactory {
 public:
  virtual ~CCCVirtualFactory() {}
  virtual CCC* create() = 0;
  virtual CCCVirtualFactory* clone() = 0;
};

template <class T>
class CCCFactory : public CCCVirtualFactory {
 public:
  ~CCCFactory() override {}
  // The factory keeps no pointer to what it makes, so the caller owns the result; T needs a
  // default constructor.
  CCC* create() override { return new T; }
  CCCVirtualFactory* clone() override { return new CCCFactory<T>; }
};
