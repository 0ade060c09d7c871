// The transport object of one socket: options, connection set-up, data path, timers.
#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "buffer.h"
#include "cache.h"
#include "ccc.h"
#include "common.h"
#include "list.h"
#include "packet.h"
#include "queue.h"
#include "udt.h"
#include "window.h"

namespace tk {
class UdtResponder;
}

class CUDT {
  friend class CUDTSocket;
  friend class CUDTUnited;
  friend class CCC;
  friend class CSndQueue;
  friend class CRcvQueue;
  friend class CSndUList;
  friend class CRcvUList;
  friend class tk::UdtResponder;

 public:
  CUDT();
  ~CUDT();
  CUDT(const CUDT&) = delete;
  CUDT& operator=(const CUDT&) = delete;

  void setOpt(UDTOpt optName, const void* optval, int optlen);
  void getOpt(UDTOpt optName, void* optval, int& optlen);
  void open();
  void connect(const sockaddr* peer, int channel, const char relayGroup[4], int relayNbr, int res1, int res2, int res3,
               const char group[4], int nbr, int newVersion, int oldVersion, int timeoutMs, unsigned char uchVirtual,
               int localChannel, unsigned char flag);
  void close();
  void releaseSynch();

  int sendmsg(const char* data, int& len, bool wholeOnly);
  int recv(char* data, int& len);
  int recvmsg(char* data, int& len);

  int packData(CPacket& packet, uint64_t& ts);
  // `arrival`: the clock time the datagram came in; `joined`: it came in one joined train with the datagram
  // this socket took just before it (one system stamp for both); `taken`: the clock time the receive worker
  // read it from the system (0: now).
  int processData(CUnit* unit, uint64_t arrival, bool joined = false, uint64_t taken = 0);
  void processCtrl(CPacket& ctrlpkt);
  void sendCtrl(int pkttype, void* lparam = nullptr, void* rparam = nullptr, int size = 0);
  void checkTimers();
  void CCUpdate();
  // Wakes a reader or sender blocked on this socket when the data path made data readable or freed send
  // buffer room since the last call. The receive worker calls it once per batch of datagrams rather than
  // once per message or ACK, so one wake-up covers everything the batch brought.
  void wakeWaiters();
  // Registers an eventfd (-1: none) that gets 1 added wherever a blocked reader would be woken: a message
  // became readable, or the connection broke or closed. A reader that polls with recvmsg can so wait on it
  // beside its own descriptors. Refused (-1) on a socket that is closing or was never opened; close drops
  // the registration, and no signal is written once this call returned with -1.
  int setRecvNotify(int fd);
  bool wakePending() const {
    return m_bWakeReader.load(std::memory_order_relaxed) || m_bWakeSender.load(std::memory_order_relaxed);
  }

  int32_t socketID() const { return m_SocketID; }
  bool connected() const { return m_bConnected; }
  bool broken() const { return m_bBroken; }
  bool closing() const { return m_bClosing; }
  int peerVersion() const { return m_iPeerVersion; }
  int peerVersion2() const { return m_iPeerVersion2; }
  bool peerFlag() const { return m_bPeerFlag; }
  const sockaddr* forwardRecord() const { return m_pForwardAddr; }
  int payloadSize() const { return m_iPayloadSize; }
  int expCount() const { return m_iEXPCount; }
  // Ticks between two new data packets, as the congestion control last set it.
  uint64_t sendInterval() const { return m_ullInterval; }
  // The link capacity the peer reported, averaged (packets a second).
  int bandwidth() const { return m_iBandwidth; }
  // True when the ACK time has come but no ACK went out: a packet that ended a message made the ACK due in
  // the tick the timer check also ran in, and it leaves with the first check in a later tick.
  bool ackPending(uint64_t now) const { return m_ullNextACKTime != 0 && m_ullNextACKTime <= now; }
  int32_t initialSeq() const { return m_iISN; }
  // System calls this socket's port has made to send so far (for all the sockets on it).
  uint64_t portSendCalls() const;
  // Lowers the segment size to `mss` when it is larger (a socket joining a multiplexer whose receive units
  // are that size). Only before connecting.
  void capMSS(int mss) {
    if (m_iMSS <= mss) return;
    m_iMSS = mss;
    m_iPktSize = mss - 28;
    m_iPayloadSize = mss - 40;
  }

 private:
  void fillAckWords(int32_t ack, int32_t* data, int& size);
  void setExpInterval();
  bool answerAcceptable(const CHandShake& res) const;
  // Smooths one RTT sample into the RTT and its variance; false (nothing changed) for a sample out of range.
  bool takeRttSample(int rtt);

  // Identity and handshake extras.
  int32_t m_SocketID = 0;
  int m_iSockType = 1;
  int32_t m_PeerID = 0;
  int m_iVersion = 0;
  int m_iPeerVersion = 0;
  int m_iVersion2 = 0;
  int m_iPeerVersion2 = 0;
  char m_chGroup[4] = {0, 0, 0, 0};
  int m_iNbr = 0;
  char m_cOptBlock[64] = {};
  bool m_bFlag = false;
  bool m_bPeerFlag = false;

  // Sizes and options.
  int m_iPktSize = 0;
  int m_iPayloadSize = 0;
  int m_iMSS = 1280;
  bool m_bSynSending = false;
  bool m_bSynRecving = false;
  int m_iFlightFlagSize = 25600;
  int m_iSndBufSize = 8192;
  int m_iRcvBufSize = 8192;
  UDT_LINGER_VALUE m_Linger{1, 180};
  int m_iUDPSndBufSize = 65536;
  int m_iUDPRcvBufSize = 8192 * 1280;
  int m_iIPversion = AF_INET;
  bool m_bRendezvous = false;
  int m_iSndTimeOut = -1;
  int m_iRcvTimeOut = -1;
  bool m_bReuseAddr = true;
  int64_t m_llMaxBW = -1;
  int m_iRcvUnit = 32;
  bool m_bPacing1 = true;
  bool m_bPacing2 = true;
  bool m_bSpare = true;

  // Congestion control and cache.
  CCCVirtualFactory* m_pCCFactory = nullptr;
  CCC* m_pCC = nullptr;
  CCache* m_pCache = nullptr;

  // Status.
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bClosing{false};
  std::atomic<bool> m_bShutdown{false};
  std::atomic<bool> m_bBroken{false};
  std::atomic<bool> m_bOpened{false};

  // Counters and estimates.
  std::atomic<int> m_iEXPCount{1};
  // Anything from the peer restarts the expiry count. Written only when it changes: the count shares its
  // cache line with the status flags that the send worker and the sender's thread read for every packet, and
  // a store for every packet received took that line from them each time (the receive worker's costliest
  // instruction in a bulk transfer).
  void noteResponse() {
    if (m_iEXPCount.load(std::memory_order_relaxed) != 1) m_iEXPCount.store(1, std::memory_order_relaxed);
  }
  // Written by the receive worker, read by close on the caller's thread.
  std::atomic<int> m_iBandwidth{1};
  std::atomic<int> m_iRTT{100000};
  std::atomic<int> m_iRTTVar{50000};
  std::atomic<int> m_iDeliveryRate{16};
  // Set by the first ACK that carries a measured delivery rate. Until then the congestion control is told the
  // rate is unknown (0): the start-up value of 16 packets per second is a placeholder, and a loss early in a
  // transfer would otherwise slow the link to it.
  bool m_bDeliveryRateReported = false;
  int reportedDeliveryRate() const { return m_bDeliveryRateReported ? int(m_iDeliveryRate) : 0; }

  // Sending.
  CSndBuffer* m_pSndBuffer = nullptr;
  CSndLossList* m_pSndLossList = nullptr;
  std::atomic<uint64_t> m_ullInterval{0};
  uint64_t m_ullTimeDiff = 0;
  std::atomic<int> m_iFlowWindowSize{0};
  int m_iMaxFlowWindow = 0;  // the flow window granted in the handshake; later grants never exceed it
  std::atomic<double> m_dCongestionWindow{16.0};
  std::atomic<int32_t> m_iSndLastAck{0};
  std::atomic<int32_t> m_iSndLastDataAck{0};
  std::atomic<int32_t> m_iSndCurrSeqNo{0};
  int32_t m_iLastDecSeq = 0;
  int32_t m_iSndLastAck2 = 0;
  uint64_t m_ullSndLastAck2Time = 0;
  int32_t m_iISN = 0;

  // Receiving.
  CRcvBuffer* m_pRcvBuffer = nullptr;
  CRcvLossList* m_pRcvLossList = nullptr;
  CACKWindow* m_pACKWindow = nullptr;
  CPktTimeWindow* m_pRcvTimeWindow = nullptr;
  int32_t m_iRcvLastAck = 0;
  uint64_t m_ullLastAckTime = 0;
  int32_t m_iRcvLastAckAck = 0;
  int32_t m_iAckSeqNo = 0;
  int32_t m_iRcvCurrSeqNo = 0;
  uint64_t m_ullLastWarningTime = 0;
  int32_t m_iPeerISN = 0;

  // Set by the receive worker when a blocked reader or sender has something new; see wakeWaiters.
  std::atomic<bool> m_bWakeReader{false};
  std::atomic<bool> m_bWakeSender{false};
  // See setRecvNotify; the lock keeps a signal from reaching a descriptor after its registration ended.
  bool readerWaits() const { return m_bSynRecving || m_iRecvNotifyFd.load(std::memory_order_relaxed) >= 0; }
  void signalRecvNotify();
  // Free send-buffer blocks at which an ACK wakes a sender blocked on a full buffer.
  int sendWakeRoom() const { return m_iSndBufSize / 8 > 1 ? m_iSndBufSize / 8 : 1; }
  std::mutex m_RecvNotifyLock;
  std::atomic<int> m_iRecvNotifyFd{-1};

  // Locks.
  std::mutex m_ConnectionLock;
  std::condition_variable m_SendBlockCond;
  std::mutex m_SendBlockLock;
  std::mutex m_AckLock;
  std::condition_variable m_RecvDataCond;
  std::mutex m_RecvDataLock;
  std::mutex m_SendLock;
  std::mutex m_RecvLock;

  // Statistics.
  uint64_t m_StartTime = 0;
  int64_t m_llSentTotal = 0;
  int64_t m_llRecvTotal = 0;
  int m_iSndLossTotal = 0;
  int m_iRcvLossTotal = 0;
  int m_iRetransTotal = 0;
  int m_iSentACKTotal = 0;
  int m_iRecvACKTotal = 0;
  int m_iSentNAKTotal = 0;
  int m_iRecvNAKTotal = 0;
  int dbgExp = 0;
  int64_t m_llSndDurationTotal = 0;
  uint64_t m_LastSampleTime = 0;
  int64_t m_llTraceSent = 0;
  int64_t m_llTraceRecv = 0;
  int m_iTraceSndLoss = 0;
  int m_iTraceRcvLoss = 0;
  int m_iTraceRetrans = 0;
  int m_iSentACK = 0;
  int m_iRecvACK = 0;
  int m_iSentNAK = 0;
  int m_iRecvNAK = 0;
  int64_t m_llSndDuration = 0;
  std::atomic<int64_t> m_llSndDurationCounter{0};  // set by sendmsg, read by ACK handling

  // Timers.
  uint64_t m_ullCPUFrequency = 1;
  uint64_t m_ullNextACKTime = 0;
  uint64_t m_ullNextNAKTime = 0;
  std::atomic<uint64_t> m_ullNextEXPTime{0};
  uint64_t m_ullSYNInt = 10000;
  uint64_t m_ullACKInt = 10000;
  uint64_t m_ullNAKInt = 0;
  uint64_t m_ullEXPInt = 100000;
  std::atomic<uint64_t> m_ullLastRspTime{0};
  int m_iPktCount = 0;
  int m_iLightACKCount = 1;
  uint64_t m_ullTargetTime = 0;
  // The earliest time of this socket's next new packet after a lone message sent on the caller's thread.
  std::atomic<uint64_t> m_ullPacedUntil{0};

  // Multiplexing.
  CSndQueue* m_pSndQueue = nullptr;
  CRcvQueue* m_pRcvQueue = nullptr;
  sockaddr* m_pPeerAddr = nullptr;
  uint32_t m_piSelfIP[4] = {0, 0, 0, 0};
  CSNode* m_pSNode = nullptr;
  CRNode* m_pRNode = nullptr;

  // Forwarding pair.
  uint32_t m_piAddrB[4] = {0, 0, 0, 0};
  uint32_t m_piAddrA[4] = {0, 0, 0, 0};
  int m_iPortB = 0;
  int m_iPortA = 0;
  sockaddr* m_pForwardAddr = nullptr;
};
