// One reliable-UDP connection: options, state, the handshake (initiator and listener with cookies, with
// or without a session id), stream send and receive, close, and the running data path (packing,
// processing of data and control packets, ACKs, loss reports, timers).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VtlSDK/src/rudp/buffer.h"
#include "VtlSDK/src/rudp/ccc.h"
#include "VtlSDK/src/rudp/list.h"
#include "VtlSDK/src/rudp/packet.h"
#include "VtlSDK/src/rudp/queue.h"
#include "VtlSDK/src/rudp/window.h"

namespace VTL_UDT {

enum UDTOpt {
  UDT_MSS = 0,
  UDT_SNDSYN = 1,
  UDT_RCVSYN = 2,
  UDT_CC = 3,
  UDT_FC = 4,
  UDT_SNDBUF = 5,
  UDT_RCVBUF = 6,
  UDT_LINGER = 7,
  UDP_SNDBUF = 8,
  UDP_RCVBUF = 9,
  UDT_RENDEZVOUS = 12,
  UDT_SNDTIMEO = 13,
  UDT_RCVTIMEO = 14,
  UDT_REUSEADDR = 15,
  UDT_MAXBW = 16,
  UDT_STATE = 17,
  UDT_EVENT = 18,
  UDT_SNDDATA = 19,
  UDT_RCVDATA = 20,
  UDT_SESSION = 21,
};

struct UDTLinger {
  int l_onoff;
  int l_linger;
};

// The process-wide session option (21): handshakes carry version 356 and both-ends-on means BBR.
bool sessionModeOn();

class CUDT {
 public:
  CUDT();
  CUDT(const CUDT& ancestor);  // an accepted connection inherits the listener's options
  ~CUDT();
  CUDT& operator=(const CUDT&) = delete;

  void setOpt(int opt, const void* val, int len);
  void getOpt(int opt, void* val, int& len);
  void open();
  void listen();
  void connect(const sockaddr* peer);
  int connectResponse(const CPacket& pkt);
  void acceptConnect(const sockaddr* peer, CHandShake* hs, const CPacket& req);
  int listenHandshake(const sockaddr* addr, CPacket* packet);
  void close();
  int send(const char* data, int len, CUDTException* err);
  int sendv(const iovec* vec, int count, CUDTException* err);
  int recv(char* data, int len);

  // Data path, called by the queues.
  int packData(CPacket& packet, uint64_t& ts);
  int processData(CUnit* unit);
  void processCtrl(CPacket& ctrlpkt);
  void sendCtrl(int pkttype, void* lparam = nullptr, void* rparam = nullptr, int size = 0);
  void checkTimers();
  void CCUpdate();

  void setSession(uint32_t id);
  bool isBBR() const { return m_bBBR; }
  // Marks blocks from the last data ACK through q that were sent more than `age` µs ago as lost.
  int markLostByTime(int32_t q, uint64_t age);

  // Identity and state (read by the manager and queues).
  int32_t m_SocketID = 0;
  int m_iSockType = 1;
  int32_t m_PeerID = 0;
  int m_iIPversion = AF_INET;
  int m_iPktSize = 0;
  int m_iPayloadSize = 0;

  // Options.
  int m_iMSS = 1500;
  bool m_bSynSending = true;
  bool m_bSynRecving = true;
  int m_iFlightFlagSize = 25600;
  int m_iSndBufSize = 8192;
  int m_iRcvBufSize = 8192;
  UDTLinger m_Linger{1, 180};
  int m_iUDPSndBufSize = 65536;
  int m_iUDPRcvBufSize = 12288000;
  bool m_bRendezvous = false;
  int m_iSndTimeOut = -1;
  int m_iRcvTimeOut = -1;
  bool m_bReuseAddr = true;
  int64_t m_llMaxBW = -1;

  std::unique_ptr<CCCVirtualFactory> m_pCCFactory;
  std::unique_ptr<CCC> m_pCC;
  CCache* m_pCache = nullptr;

  // State flags: read by the application's calls, the two queue workers and the collector alike.
  std::atomic<bool> m_bOpened{false};
  std::atomic<bool> m_bListening{false};
  std::atomic<bool> m_bConnecting{false};
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bClosing{false};
  std::atomic<bool> m_bShutdown{false};
  std::atomic<bool> m_bBroken{false};
  std::atomic<bool> m_bPeerHealth{true};
  std::atomic<int> m_iBrokenCounter{0};
  std::atomic<uint64_t> m_ullLingerExpiration{0};

  // The handshake of a connect in progress: the connecting thread answers responses while the receive
  // worker repeats the request.
  std::mutex m_HandshakeLock;
  CHandShake m_ConnReq;  // guarded by m_HandshakeLock
  CHandShake m_ConnRes;  // guarded by m_HandshakeLock
  std::atomic<uint64_t> m_llLastReqTime{0};

  std::unique_ptr<CSndBuffer> m_pSndBuffer;
  std::unique_ptr<CRcvBuffer> m_pRcvBuffer;
  std::unique_ptr<CSndLossList> m_pSndLossList;
  std::unique_ptr<CRcvLossList> m_pRcvLossList;
  std::unique_ptr<CACKWindow> m_pACKWindow;
  std::unique_ptr<CPktTimeWindow> m_pRcvTimeWindow;

  int32_t m_iSndLastAck = 0, m_iSndLastDataAck = 0, m_iSndCurrSeqNo = 0, m_iLastDecSeq = 0, m_iSndLastAck2 = 0;
  uint64_t m_ullSndLastAck2Time = 0;
  int32_t m_iISN = 0;
  int32_t m_iPeerISN = 0, m_iRcvLastAck = 0, m_iRcvLastAckAck = 0, m_iRcvCurrSeqNo = 0, m_iAckSeqNo = 0;

  int m_iFlowWindowSize = 0;
  double m_dCongestionWindow = 0;
  uint64_t m_ullInterval = 0;
  uint64_t m_ullTimeDiff = 0;
  uint64_t m_ullTargetTime = 0;

  int m_iRTT = 100000, m_iRTTVar = 50000, m_iBandwidth = 1, m_iDeliveryRate = 16;

  int m_iEXPCount = 1;
  uint64_t m_ullLastRspTime = 0, m_ullNextACKTime = 0, m_ullSYNInt = 0, m_ullACKInt = 0, m_ullMinExpInt = 0;
  int m_iPktCount = 0, m_iLightACKCount = 1;
  uint64_t m_ullLastFullAckTime = 0;
  uint64_t m_ullCPUFrequency = 1;
  uint64_t m_ullNextStatTime = 0;

  uint64_t m_StartTime = 0;
  int64_t m_llSentTotal = 0, m_llRecvTotal = 0;
  int m_iSndLossTotal = 0, m_iRcvLossTotal = 0, m_iRetransTotal = 0;
  int m_iSentACKTotal = 0, m_iRecvACKTotal = 0, m_iSentNAKTotal = 0, m_iRecvNAKTotal = 0;

  sockaddr_storage m_PeerAddr{};
  uint32_t m_piSelfIP[4] = {};

  CSndQueue* m_pSndQueue = nullptr;
  CRcvQueue* m_pRcvQueue = nullptr;
  CSNode m_SNode;
  CRNode m_RNode;

  // BBR support: the controller's delivery samples and the extended ACK and loss-report state.
  bool m_bBBR = false;
  CRateSampler m_RateSampler;
  int m_iLastRawRTT = 0;
  std::vector<int32_t> m_ExtLossBuf;
  uint64_t m_ullNextExtLossTime = 0;  // µs
  bool m_bNewData = false;
  uint64_t m_ullLastAckNakTime = 0;  // ticks
  int m_iBackoffCount = 1;

  int m_iSessionMode = 0;
  uint32_t m_iSessionId = 0;
  uint8_t m_SessionIdNet[4] = {};

  // The running connection's data-path state (sequence numbers, windows, loss lists, controller, rate
  // samples, timers) is shared by the send worker, the receive worker and the application's send and
  // close; they take the multiplexer's state lock, which is always taken before the send list's lock.
  std::mutex& stateLock() { return m_pSndQueue->m_StateLock; }

  // Called by the manager when a handshake completes (set by the manager at start-up).
  static void (*s_connectComplete)(int32_t id);
  static int (*s_newConnection)(int32_t listener, const sockaddr* peer, CHandShake* hs, const CPacket& pkt);

  std::mutex m_ConnectionLock;
  std::mutex m_SendLock;
  std::mutex m_RecvLock;
  std::mutex m_AckLock;
  std::mutex m_SendBlockLock;
  std::condition_variable m_SendBlockCond;
  std::mutex m_RecvDataLock;
  std::condition_variable m_RecvDataCond;

 private:
  void prepareBuffers();  // after the handshake: buffers, lists, windows, controller
  void stampSession(CPacket& p) const;
  void sendExtLossReport();
  int32_t inFlight() const;  // packets sent and not yet acknowledged
  void updateDelivered(int32_t hi, int32_t lo);
  void releaseWaiters();
  uint32_t cookie(const sockaddr* addr, int64_t minute) const;
  void sendHandshake(CHandShake& hs, int32_t dest, int size);
};

}  // namespace VTL_UDT
