#include "core.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/crypto.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"

#define QLUDT_CORE_SRC "qlmsdk/QLUDT/core"

namespace {
const int kSelfClockInterval = 64;
// Largest flow window accepted from a peer: bounds the sender's loss list whatever a peer claims.
const int kMaxPeerFlowWindow = 65536;
// Smallest segment size the socket takes (the segment-size option's own floor): the headers leave a
// payload of 128 bytes, and a payload of 0 or less would divide by zero in the send buffer.
const int kMinMSS = 168;
// Largest RTT sample taken (10 s). No live link answers slower; a peer's word near 2^31 would overflow the
// smoothing and stretch the expiry interval until broken-link detection never fires.
const int kMaxRttSample = 10000000;

int addrLen(int ver) { return ver == AF_INET ? int(sizeof(sockaddr_in)) : int(sizeof(sockaddr_in6)); }
}  // namespace

CUDT::CUDT() { m_pCCFactory = new CCCFactory<CUDTCC>; }

CUDT::~CUDT() {
  delete m_pSndBuffer;
  delete m_pRcvBuffer;
  delete m_pSndLossList;
  delete m_pRcvLossList;
  delete m_pACKWindow;
  delete m_pRcvTimeWindow;
  delete m_pCCFactory;
  delete m_pCC;
  delete[] reinterpret_cast<char*>(m_pPeerAddr);
  delete[] reinterpret_cast<char*>(m_pForwardAddr);
  delete m_pSNode;
  delete m_pRNode;
}

void CUDT::setOpt(UDTOpt optName, const void* optval, int) {
  CGuard cg(m_ConnectionLock);
  CGuard sendguard(m_SendLock);
  CGuard recvguard(m_RecvLock);

  switch (optName) {
    case UDT_MSS: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = *static_cast<const int*>(optval);
      if (v < 168) throw CUDTException(5, 3, 0);
      m_iMSS = v;
      if (m_iMSS > m_iUDPSndBufSize) m_iMSS = m_iUDPSndBufSize;
      if (m_iMSS > m_iUDPRcvBufSize) m_iMSS = m_iUDPRcvBufSize;
      break;
    }
    case UDT_SNDSYN:
      m_bSynSending = *static_cast<const bool*>(optval);
      break;
    case UDT_RCVSYN:
      m_bSynRecving = *static_cast<const bool*>(optval);
      break;
    case UDT_CC: {
      if (m_bConnected) throw CUDTException(5, 1, 0);
      CCCVirtualFactory* f = const_cast<CCCVirtualFactory*>(static_cast<const CCCVirtualFactory*>(optval));
      CCCVirtualFactory* c = f->clone();
      delete m_pCCFactory;
      m_pCCFactory = c;
      break;
    }
    case UDT_FC: {
      if (m_bConnected) throw CUDTException(5, 2, 0);
      int v = *static_cast<const int*>(optval);
      if (v < 1) throw CUDTException(5, 3, 0);
      m_iFlightFlagSize = v < 32 ? 32 : v;
      break;
    }
    case UDT_SNDBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = *static_cast<const int*>(optval);
      if (v <= 0) throw CUDTException(5, 3, 0);
      m_iSndBufSize = v / (m_iMSS - 28);
      break;
    }
    case UDT_RCVBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = *static_cast<const int*>(optval);
      if (v < 1) throw CUDTException(5, 3, 0);
      if (v > (m_iMSS - 28) * 32)
        m_iRcvBufSize = v / (m_iMSS - 28);
      else
        m_iRcvBufSize = 32;
      if (m_iRcvBufSize > m_iFlightFlagSize) m_iRcvBufSize = m_iFlightFlagSize;
      break;
    }
    case UDT_LINGER:
      m_Linger = *static_cast<const UDT_LINGER_VALUE*>(optval);
      break;
    case UDP_SNDBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      m_iUDPSndBufSize = *static_cast<const int*>(optval);
      if (m_iUDPSndBufSize < m_iMSS) m_iUDPSndBufSize = m_iMSS;
      break;
    }
    case UDP_RCVBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      m_iUDPRcvBufSize = *static_cast<const int*>(optval);
      if (m_iUDPRcvBufSize < m_iMSS) m_iUDPRcvBufSize = m_iMSS;
      break;
    }
    case UDT_RENDEZVOUS:
      if (m_bConnected) throw CUDTException(5, 1, 0);
      m_bRendezvous = *static_cast<const bool*>(optval);
      break;
    case UDT_SNDTIMEO:
      m_iSndTimeOut = *static_cast<const int*>(optval);
      break;
    case UDT_RCVTIMEO:
      m_iRcvTimeOut = *static_cast<const int*>(optval);
      break;
    case UDT_REUSEADDR:
      if (m_bOpened) throw CUDTException(5, 1, 0);
      m_bReuseAddr = *static_cast<const bool*>(optval);
      break;
    case UDT_MAXBW:
      if (m_bConnected) throw CUDTException(5, 1, 0);
      m_llMaxBW = *static_cast<const int64_t*>(optval);
      break;
    case UDT_RCVUNIT: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = *static_cast<const int*>(optval);
      if (v < 1) throw CUDTException(5, 3, 0);
      m_iRcvUnit = (v > (m_iMSS - 28) * 32) ? v / (m_iMSS - 28) : 32;
      break;
    }
    case UDT_PACING1: {
      int v = *static_cast<const int*>(optval);
      if (v < 0) throw CUDTException(5, 3, 0);
      m_bPacing1 = v >= 1;
      break;
    }
    case UDT_VERSION:
      m_iVersion = m_iVersion2 = *static_cast<const int*>(optval);
      break;
    case UDT_GROUP:
      memcpy(m_chGroup, optval, 4);
      break;
    case UDT_NBR:
      m_iNbr = *static_cast<const int*>(optval);
      break;
    case UDT_FLAG: {
      int v = *static_cast<const int*>(optval);
      if (v < 0) throw CUDTException(5, 3, 0);
      m_bFlag = v >= 1;
      break;
    }
    case UDT_PACING2: {
      int v = *static_cast<const int*>(optval);
      if (v < 0) throw CUDTException(5, 3, 0);
      m_bPacing2 = v >= 1;
      break;
    }
    case UDT_SPARE: {
      int v = *static_cast<const int*>(optval);
      if (v < 0) throw CUDTException(5, 3, 0);
      m_bSpare = v >= 1;
      break;
    }
    case UDT_OPTBLOCK:
      memcpy(m_cOptBlock, optval, sizeof m_cOptBlock);
      break;
    default:
      throw CUDTException(5, 0, 0);
  }
}

void CUDT::getOpt(UDTOpt optName, void* optval, int& optlen) {
  CGuard cg(m_ConnectionLock);
  auto putInt = [&](int v) {
    *static_cast<int*>(optval) = v;
    optlen = sizeof(int);
  };
  auto putBool = [&](bool v) {
    *static_cast<bool*>(optval) = v;
    optlen = sizeof(bool);
  };
  switch (optName) {
    case UDT_MSS:
      putInt(m_iMSS);
      break;
    case UDT_SNDSYN:
      putBool(m_bSynSending);
      break;
    case UDT_RCVSYN:
      putBool(m_bSynRecving);
      break;
    case UDT_FC:
      putInt(m_iFlightFlagSize);
      break;
    case UDT_SNDBUF:
      putInt(m_iSndBufSize * (m_iMSS - 28));
      break;
    case UDT_RCVBUF:
      putInt(m_iRcvBufSize * (m_iMSS - 28));
      break;
    case UDT_LINGER:
      *static_cast<UDT_LINGER_VALUE*>(optval) = m_Linger;
      optlen = sizeof(UDT_LINGER_VALUE);
      break;
    case UDP_SNDBUF:
      putInt(m_iUDPSndBufSize);
      break;
    case UDP_RCVBUF:
      putInt(m_iUDPRcvBufSize);
      break;
    case UDT_RENDEZVOUS:
      putBool(m_bRendezvous);
      break;
    case UDT_SNDTIMEO:
      putInt(m_iSndTimeOut);
      break;
    case UDT_RCVTIMEO:
      putInt(m_iRcvTimeOut);
      break;
    case UDT_REUSEADDR:
      putBool(m_bReuseAddr);
      break;
    case UDT_MAXBW:
      *static_cast<int64_t*>(optval) = m_llMaxBW;
      optlen = sizeof(int64_t);
      break;
    case UDT_RCVUNIT:
      putInt(m_iRcvUnit);
      break;
    case UDT_PACING1:
      putInt(m_bPacing1 ? 1 : 0);
      break;
    case UDT_VERSION:
      putInt(m_iVersion);
      break;
    case UDT_GROUP:
      memcpy(optval, m_chGroup, 4);
      optlen = 4;
      break;
    case UDT_NBR:
      putInt(m_iNbr);
      break;
    case UDT_FLAG:
      putInt(m_bFlag ? 1 : 0);
      break;
    case UDT_PACING2:
      putInt(m_bPacing2 ? 1 : 0);
      break;
    case UDT_SPARE:
      putInt(m_bSpare ? 1 : 0);
      break;
    case UDT_OPTBLOCK:
      memcpy(optval, m_cOptBlock, sizeof m_cOptBlock);
      optlen = sizeof m_cOptBlock;
      break;
    default:
      throw CUDTException(5, 0, 0);
  }
}

void CUDT::open() {
  CGuard cg(m_ConnectionLock);
  m_iPktSize = m_iMSS - 28;
  m_iPayloadSize = m_iMSS - 40;

  m_iEXPCount = 1;
  m_iBandwidth = 1;
  m_iDeliveryRate = 16;
  m_bDeliveryRateReported = false;
  m_iAckSeqNo = 0;
  m_ullLastAckTime = 0;

  m_StartTime = CTimer::getTime();
  m_llSentTotal = m_llRecvTotal = 0;
  m_iSndLossTotal = m_iRcvLossTotal = m_iRetransTotal = 0;
  m_iSentACKTotal = m_iRecvACKTotal = m_iSentNAKTotal = m_iRecvNAKTotal = 0;
  m_llSndDurationTotal = 0;
  m_LastSampleTime = CTimer::getTime();
  m_llTraceSent = m_llTraceRecv = 0;
  m_iTraceSndLoss = m_iTraceRcvLoss = m_iTraceRetrans = 0;
  m_iSentACK = m_iRecvACK = m_iSentNAK = m_iRecvNAK = 0;
  m_llSndDuration = m_llSndDurationCounter = 0;

  if (!m_pSNode) m_pSNode = new CSNode;
  m_pSNode->m_pUDT = this;
  m_pSNode->m_llTimeStamp = 1;
  m_pSNode->m_iHeapLoc = -1;
  if (!m_pRNode) m_pRNode = new CRNode;
  m_pRNode->m_pUDT = this;
  m_pRNode->m_llTimeStamp = 1;
  m_pRNode->m_pPrev = m_pRNode->m_pNext = nullptr;
  m_pRNode->m_bOnList = false;

  m_iRTT = 10 * 10000;
  m_iRTTVar = m_iRTT >> 1;
  m_ullCPUFrequency = CTimer::getCPUFrequency();
  m_ullSYNInt = 10000 * m_ullCPUFrequency;
  m_ullACKInt = m_ullSYNInt;
  m_ullNAKInt = uint64_t(m_iRTT + 4 * m_iRTTVar) * m_ullCPUFrequency;
  m_ullEXPInt = 100000 * m_ullCPUFrequency;

  uint64_t now;
  CTimer::rdtsc(now);
  m_ullLastRspTime = CTimer::getTime();
  m_ullNextACKTime = now + m_ullSYNInt;
  m_ullNextNAKTime = now + m_ullNAKInt;
  m_ullNextEXPTime = now + m_ullEXPInt;

  m_iPktCount = 0;
  m_iLightACKCount = 1;
  m_ullTargetTime = 0;
  m_ullTimeDiff = 0;

  m_bOpened = true;
}

void CUDT::connect(const sockaddr* peer, int channel, const char relayGroup[4], int relayNbr, int res1, int res2,
                   int res3, const char group[4], int nbr, int newVersion, int oldVersion, int timeoutMs,
                   unsigned char uchVirtual, int localChannel, unsigned char flag) {
  CGuard cg(m_ConnectionLock);
  if (!m_bOpened) throw CUDTException(5, 0, 0);
  if (m_bConnected) throw CUDTException(5, 2, 0);

  m_pRcvQueue->insertConnector(m_SocketID, m_iIPversion, peer);

  CPacket request;
  char* reqdata = new char[size_t(m_iPayloadSize)];
  memset(reqdata, 0, size_t(m_iPayloadSize));
  request.pack(UDT_HANDSHAKE, nullptr, reqdata, CHandShake::m_iContentSize);

  CHandShake req;
  req.m_iVersion = 4;
  req.m_iType = m_iSockType;
  req.m_iMSS = m_iMSS;
  req.m_iFlightFlagSize = (m_iRcvBufSize < m_iFlightFlagSize) ? m_iRcvBufSize : m_iFlightFlagSize;
  req.m_iReqType = (!m_bRendezvous) ? 1 : 0;
  req.m_iID = m_SocketID;
  CIPAddress::ntop(peer, req.m_piPeerIP, m_iIPversion);
  req.m_iChannel = channel;
  req.m_iReserved[0] = res1;
  req.m_iReserved[1] = res2;
  req.m_iReserved[2] = res3;
  if (group) memcpy(req.m_chGroup, group, 4);
  req.m_iNbr = nbr;
  req.m_iReqVersion = oldVersion;
  req.m_iReqVersion2 = newVersion;
  req.m_uchVirtual = uchVirtual;
  req.m_iLocalChannel = localChannel;
  req.m_uchReqFlag = flag;

  // Initial sequence number from the OS random source.
  m_iISN = int32_t(tv::randomU32() & 0x7FFFFFFFu);
  req.m_iISN = m_iISN;
  m_iSndLastAck = m_iISN;
  m_iSndLastDataAck = m_iISN;
  m_iSndLastAck2 = m_iISN;
  m_iLastDecSeq = CSeqNo::decseq(m_iISN);
  m_iSndCurrSeqNo = CSeqNo::decseq(m_iISN);
  m_ullSndLastAck2Time = CTimer::getTime();

  request.m_iID = 0;

  int timeo = (timeoutMs >= 1 && timeoutMs <= 30000) ? timeoutMs : 3000;
  uint64_t entertime = CTimer::getTimeMs();

  g_DbgLog.Log(40, QLUDT_CORE_SRC, __LINE__, "connect",
               "...befor udtcon while ,size handshake: %d ,m_SocketID: %d,req id: %d!", CHandShake::m_iContentSize,
               m_SocketID, request.m_iID);

  CPacket response;
  char* resdata = new char[size_t(m_iPayloadSize)];
  memset(resdata, 0, size_t(m_iPayloadSize));
  response.pack(UDT_HANDSHAKE, nullptr, resdata, m_iPayloadSize);

  char* savedAnswer = nullptr;
  CHandShake res;
  CUDTException e(0, 0);
  char ip[64] = {};
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(peer)->sin_addr, ip, sizeof ip);
  int peerPort = ntohs(reinterpret_cast<const sockaddr_in*>(peer)->sin_port);
  char relayText[5] = {};
  if (relayGroup) memcpy(relayText, relayGroup, 4);

  while (!m_bClosing) {
    int hs = CHandShake::m_iContentSize;
    req.serialize(reqdata, hs);
    request.setLength(hs);
    int sent = m_pSndQueue->sendto(peer, request, nullptr, relayNbr, relayGroup);

    response.setLength(m_iPayloadSize);
    if (g_DbgLog.m_nCategoryFlags & 0x800)
      g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "connect", "....sendqueue sendto handshake return:%d,m_SocketID: %d",
                   sent, m_SocketID);

    if (m_pRcvQueue->recvfrom(m_SocketID, response) > 0) {
      g_DbgLog.Log(40, QLUDT_CORE_SRC, __LINE__, "connect",
                   "udt connect recvfrom ok, ip[%s:%d] nbr:%s%d, CH_%d, uchVirtual:%d, ret:%d", ip, peerPort, relayText,
                   relayNbr, channel, int(uchVirtual), response.getLength());

      if (m_bRendezvous && savedAnswer &&
          ((0 == response.getFlag()) || (1 == response.getType() && response.getFlag()))) {
        memcpy(resdata, savedAnswer, CHandShake::m_iContentSize);
        response.setLength(CHandShake::m_iContentSize);
        res.deserialize(resdata, CHandShake::m_iContentSize);
        memcpy(m_piSelfIP, res.m_piPeerIP, sizeof m_piSelfIP);
        memcpy(m_piAddrB, res.m_piAddrB, sizeof m_piAddrB);
        memcpy(m_piAddrA, res.m_piAddrA, sizeof m_piAddrA);
        m_iPortB = res.m_iPortB;
        m_iPortA = res.m_iPortA;
        break;
      }

      if ((1 != response.getFlag()) || (0 != response.getType())) {
        response.setLength(-1);
      } else if (response.getLength() < CHandShake::m_iContentSize) {
        response.setLength(-1);
      }

      if (response.getLength() > 0) {
        res.deserialize(resdata, response.getLength());
        if (m_bRendezvous) {
          if (res.m_iReqType == 1) {
            response.setLength(-1);
          } else if (res.m_iReqType == 0 || req.m_iReqType == 0) {
            if (!savedAnswer) savedAnswer = new char[CHandShake::m_iContentSize];
            memcpy(savedAnswer, resdata, CHandShake::m_iContentSize);
            req.m_iReqType = -1;
            request.m_iID = res.m_iID;
            response.setLength(-1);
          }
        } else {
          timeo = 6000;
          if (res.m_iReqType == 1) {
            req.m_iReqType = -1;
            req.m_iCookie = res.m_iCookie;
            response.setLength(-1);
            g_DbgLog.Log(40, QLUDT_CORE_SRC, __LINE__, "connect", ".......................set reqType -1 !");
          }
        }
      } else if (!m_bRendezvous) {
        timeo = 6000;
      }
    }

    if (response.getLength() > 0) {
      memcpy(m_piSelfIP, res.m_piPeerIP, sizeof m_piSelfIP);
      memcpy(m_piAddrB, res.m_piAddrB, sizeof m_piAddrB);
      memcpy(m_piAddrA, res.m_piAddrA, sizeof m_piAddrA);
      m_iPortB = res.m_iPortB;
      m_iPortA = res.m_iPortA;
      g_DbgLog.Log(40, QLUDT_CORE_SRC, __LINE__, "connect", ".......................break here !");
      break;
    }

    if (CTimer::getTimeMs() > entertime + uint64_t(timeo)) {
      e = CUDTException(1, 1, 0);
      break;
    }
  }

  g_DbgLog.Log(40, QLUDT_CORE_SRC, __LINE__, "connect", ".............after udtcon while !,this_%p",
               static_cast<void*>(this));
  delete[] savedAnswer;
  delete[] reqdata;

  if (e.getErrorCode() == 0) {
    if (m_bClosing)
      e = CUDTException(1, 0, errno);
    else if (res.m_iReqType == 1002)
      e = CUDTException(1, 2, 0);
    else if (!m_bRendezvous && res.m_iISN != m_iISN)
      e = CUDTException(1, 4, 0);
    else if (!answerAcceptable(res))
      e = CUDTException(1, 4, 0);
  }

  if (e.getErrorCode() != 0) {
    delete[] resdata;
    m_pRcvQueue->removeConnector(m_SocketID);
    throw e;
  }

  // Take over the answer.
  m_iMSS = res.m_iMSS;
  m_iPeerVersion = res.m_iRspVersion;
  m_iPeerVersion2 = res.m_iRspVersion2;
  m_iVersion = oldVersion;
  m_iVersion2 = newVersion;
  m_bPeerFlag = (res.m_uchRspFlag == 1);
  m_bFlag = (flag == 1);
  int fw = res.m_iFlightFlagSize;
  if (fw > kMaxPeerFlowWindow) fw = kMaxPeerFlowWindow;
  if (fw < 2) fw = 2;  // a window of 1 still moves, one packet per round trip: keep the loss list usable
  m_iFlowWindowSize = fw;
  m_iMaxFlowWindow = fw;
  m_iPktSize = m_iMSS - 28;
  m_iPayloadSize = m_iMSS - 40;
  m_iPeerISN = res.m_iISN;
  m_iRcvLastAck = res.m_iISN;
  m_iRcvLastAckAck = res.m_iISN;
  m_iRcvCurrSeqNo = CSeqNo::decseq(res.m_iISN);
  m_PeerID = res.m_iID;
  delete[] resdata;

  try {
    m_pSndBuffer = new CSndBuffer(32, m_iPayloadSize);
    m_pRcvBuffer = new CRcvBuffer(&(m_pRcvQueue->m_UnitQueue), m_iRcvBufSize);
    m_pRcvBuffer->setInOrderReadAhead(true);
    m_pSndLossList = new CSndLossList(m_iFlowWindowSize * 2);
    m_pRcvLossList = new CRcvLossList(m_iFlightFlagSize);
    m_pACKWindow = new CACKWindow(4096);
    m_pRcvTimeWindow = new CPktTimeWindow(16, 64);
  } catch (...) {
    delete m_pSndBuffer;
    m_pSndBuffer = nullptr;
    delete m_pRcvBuffer;
    m_pRcvBuffer = nullptr;
    delete m_pSndLossList;
    m_pSndLossList = nullptr;
    delete m_pRcvLossList;
    m_pRcvLossList = nullptr;
    delete m_pACKWindow;
    m_pACKWindow = nullptr;
    delete m_pRcvTimeWindow;
    m_pRcvTimeWindow = nullptr;
    m_pRcvQueue->removeConnector(m_SocketID);
    throw CUDTException(3, 2, 0);
  }

  m_pCC = m_pCCFactory->create();
  m_pCC->m_UDT = m_SocketID;
  m_ullInterval = uint64_t(m_pCC->m_dPktSndPeriod * m_ullCPUFrequency);
  m_dCongestionWindow = m_pCC->m_dCWndSize;

  CInfoBlock ib;
  if (m_pCache && m_pCache->lookup(peer, m_iIPversion, &ib) > 0) {
    m_iRTT = ib.m_iRTT;
    m_iBandwidth = ib.m_iBandwidth;
  }
  m_pCC->setMSS(m_iMSS);
  m_pCC->setMaxCWndSize(m_iFlowWindowSize);
  m_pCC->setSndCurrSeqNo(m_iSndCurrSeqNo);
  m_pCC->setRcvRate(reportedDeliveryRate());
  m_pCC->setRTT(m_iRTT);
  m_pCC->setBandwidth(m_iBandwidth);
  if (m_llMaxBW > 0) m_pCC->setUserParam(reinterpret_cast<const char*>(&m_llMaxBW), 8);
  m_pCC->init();

  m_pPeerAddr = reinterpret_cast<sockaddr*>(new char[size_t(addrLen(m_iIPversion))]);
  memcpy(m_pPeerAddr, peer, size_t(addrLen(m_iIPversion)));

  if (m_piAddrA[0] != 0 || m_piAddrA[1] != 0 || m_piAddrA[2] != 0 || (m_piAddrA[3] != 0 && m_iPortA > 0)) {
    sockaddr_in* f = reinterpret_cast<sockaddr_in*>(new char[sizeof(sockaddr_in6)]);
    memset(f, 0, sizeof(sockaddr_in6));
    uint8_t b[4];
    UDTAddrBytes(m_piAddrA[0], b);
    memcpy(&f->sin_addr, b, 4);
    f->sin_port = htons(uint16_t(m_iPortA));
    m_pForwardAddr = reinterpret_cast<sockaddr*>(f);
  }

  m_bConnected = true;
  m_pRNode->m_bOnList = true;
  m_pRcvQueue->setNewEntry(this);
  m_pRcvQueue->removeConnector(m_SocketID);
}

// The fields of a final answer that size this side's structures or address its packets, checked before any
// is taken over: a segment size outside 168..our own (no larger segments fit our receive units), a flow
// window below 1, a socket id that no socket has (0 would read as a connection request, negative ids are
// dropped) or a forwarding port outside 0..65535.
bool CUDT::answerAcceptable(const CHandShake& res) const {
  if (res.m_iMSS < kMinMSS || res.m_iMSS > m_iMSS) return false;
  if (res.m_iFlightFlagSize < 1) return false;
  if (res.m_iID <= 0) return false;
  if (res.m_iPortA < 0 || res.m_iPortA > 65535) return false;
  return true;
}

void CUDT::close() {
  if (!m_bOpened) {
    setRecvNotify(-1);
    return;
  }
  if (!m_bConnected) m_bClosing = true;

  // The send buffer exists only once a connect has finished; a close that races a connect still in its
  // handshake must not look at it before the connected flag says it was published.
  // Another thread may set the linger option while this one closes: take it under the lock options are set
  // under.
  UDT_LINGER_VALUE linger;
  {
    CGuard cg(m_ConnectionLock);
    linger = m_Linger;
  }
  if (linger.l_onoff != 0 && m_bConnected && m_pSndBuffer) {
    uint64_t entertime = CTimer::getTime();
    while (!m_bBroken && m_bConnected && (m_pSndBuffer->getCurrBufSize() > 0) &&
           (CTimer::getTime() - entertime < uint64_t(linger.l_linger) * 1000000ULL)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  if (m_bConnected) m_pSndQueue->m_pSndUList->remove(this);

  {
    CGuard cg(m_ConnectionLock);
    m_bClosing = true;
    releaseSynch();
    if (m_bConnected) {
      if (!m_bShutdown) sendCtrl(UDT_SHUTDOWN);
      m_pCC->close();
      if (m_pCache) m_pCache->update(m_pPeerAddr, m_iIPversion, m_iRTT, m_iBandwidth);
      m_bConnected = false;
    }
  }

  CGuard sendguard(m_SendLock);
  CGuard recvguard(m_RecvLock);
  m_bOpened = false;
  setRecvNotify(-1);
}

uint64_t CUDT::portSendCalls() const { return m_pSndQueue ? m_pSndQueue->sendCalls() : 0; }

void CUDT::wakeWaiters() {
  // An empty critical section, then the signal outside it: a waiter is either still before its check (and
  // sees the new state) or already waiting (and gets the signal), and it never wakes into a held lock.
  if (m_bWakeReader.exchange(false)) {
    { std::lock_guard<std::mutex> g(m_RecvDataLock); }
    m_RecvDataCond.notify_all();
    signalRecvNotify();
  }
  if (m_bWakeSender.exchange(false)) {
    { std::lock_guard<std::mutex> g(m_SendBlockLock); }
    m_SendBlockCond.notify_all();
  }
}

void CUDT::releaseSynch() {
  {
    std::lock_guard<std::mutex> g(m_SendBlockLock);
    m_SendBlockCond.notify_all();
  }
  { std::lock_guard<std::mutex> g(m_SendLock); }
  {
    std::lock_guard<std::mutex> g(m_RecvDataLock);
    m_RecvDataCond.notify_all();
  }
  { std::lock_guard<std::mutex> g(m_RecvLock); }
  signalRecvNotify();
}

int CUDT::setRecvNotify(int fd) {
  std::lock_guard<std::mutex> g(m_RecvNotifyLock);
  if (fd >= 0 && (m_bClosing || !m_bOpened)) return -1;
  m_iRecvNotifyFd = fd < 0 ? -1 : fd;
  return 0;
}

void CUDT::signalRecvNotify() {
  if (m_iRecvNotifyFd.load(std::memory_order_relaxed) < 0) return;
  std::lock_guard<std::mutex> g(m_RecvNotifyLock);
  const int fd = m_iRecvNotifyFd;
  if (fd < 0) return;
  uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

// ---------------------------------------------------------------------------------------------------------

int CUDT::sendmsg(const char* data, int& len, bool wholeOnly) {
  if (m_iSockType == 2 || m_bBroken || m_bClosing || !m_bConnected) return -1;
  if (len <= 0) return 0;

  CGuard sendguard(m_SendLock);
  tv::Clock& clock = tv::defaultClock();

  // The buffer's fill is read once (its lock taken once) for the whole call, and again only after a wait:
  // only this call adds to it (under the send lock), so what an ACK frees meanwhile at most leaves room unused.
  int used = m_pSndBuffer->getCurrBufSize();
  if (used >= m_iSndBufSize) {
    if (!m_bSynSending) return 0;
    std::unique_lock<std::mutex> lk(m_SendBlockLock);
    if (m_iSndTimeOut < 0) {
      while (m_bConnected && !m_bBroken && !m_bClosing && m_pSndBuffer->getCurrBufSize() >= m_iSndBufSize)
        clock.waitFor(m_SendBlockCond, lk, 100000);
    } else {
      int64_t deadline = clock.steadyUs() + int64_t(m_iSndTimeOut) * 1000;
      while (m_bConnected && !m_bBroken && !m_bClosing && m_pSndBuffer->getCurrBufSize() >= m_iSndBufSize &&
             clock.steadyUs() < deadline)
        clock.waitUntil(m_SendBlockCond, lk, deadline);
    }
    if (m_bBroken || m_bClosing || !m_bConnected) return -1;
    used = m_pSndBuffer->getCurrBufSize();
  }

  if (used < m_iSndBufSize) {
    int room = (m_iSndBufSize - used) * m_iPayloadSize;
    int take;
    if (room > len) {
      take = len;
    } else if (wholeOnly) {
      return 0;
    } else {
      take = room;
    }
    if (used == 0) m_llSndDurationCounter = int64_t(CTimer::getTime());
    m_pSndBuffer->addBuffer(data, take, -1, false);
    if (!m_pSndQueue->sendNow(this)) {
      // A socket that sent a lone message on this thread is out of the schedule; its next packet joins it
      // at the time pacing gives it rather than at the head.
      uint64_t now, paced = m_ullPacedUntil;
      CTimer::rdtsc(now);
      m_pSndQueue->m_pSndUList->update(this, false, paced > now ? paced : 0);
    }
    len = take;
    return take;
  }
  return 0;
}

int CUDT::recv(char* data, int& len) {
  if (m_iSockType == 2 || !m_bConnected) return -1;
  if ((m_bBroken || m_bClosing) && m_pRcvBuffer->getRcvDataSize() <= 0) return -1;
  if (len <= 0) return 0;

  CGuard recvguard(m_RecvLock);
  tv::Clock& clock = tv::defaultClock();
  if (m_pRcvBuffer->getRcvDataSize() == 0) {
    if (!m_bSynRecving) return 0;
    std::unique_lock<std::mutex> lk(m_RecvDataLock);
    if (m_iRcvTimeOut < 0) {
      while (!m_bBroken && m_bConnected && !m_bClosing && m_pRcvBuffer->getRcvDataSize() == 0)
        clock.waitFor(m_RecvDataCond, lk, 100000);
    } else {
      int64_t deadline = clock.steadyUs() + int64_t(m_iRcvTimeOut) * 1000;
      while (!m_bBroken && m_bConnected && !m_bClosing && m_pRcvBuffer->getRcvDataSize() == 0 &&
             clock.steadyUs() < deadline)
        clock.waitUntil(m_RecvDataCond, lk, deadline);
    }
  }
  if (!m_bConnected) return -1;
  if (m_bBroken || m_bClosing) {
    if (m_pRcvBuffer->getRcvDataSize() <= 0) return -1;
    int r = m_pRcvBuffer->readBuffer(data, len);
    return r > 0 ? r : -1;
  }
  return m_pRcvBuffer->readBuffer(data, len);
}

int CUDT::recvmsg(char* data, int& len) {
  if (m_iSockType == 2) return -1;
  if (len <= 0) return 0;
  if (!m_bConnected) return -1;

  CGuard recvguard(m_RecvLock);
  if (m_bBroken || m_bClosing) {
    int res = m_pRcvBuffer->readMsg(data, len);
    return res > 0 ? res : -1;
  }
  return m_pRcvBuffer->readMsg(data, len);
}

// ---------------------------------------------------------------------------------------------------------

bool CUDT::takeRttSample(int rtt) {
  if (rtt <= 0 || rtt > kMaxRttSample) return false;
  int cur = m_iRTT;
  m_iRTTVar = (m_iRTTVar * 3 + std::abs(rtt - cur)) >> 2;
  m_iRTT = (cur * 7 + rtt) >> 3;
  return true;
}

void CUDT::setExpInterval() {
  uint64_t v = uint64_t(m_iRTT + 4 * m_iRTTVar) * m_ullCPUFrequency + m_ullSYNInt;
  uint64_t floor = 100000 * m_ullCPUFrequency;
  m_ullEXPInt = v < floor ? floor : v;
  // The loss-report interval follows the measured RTT like the expiry interval does; left at its value from
  // open (300 ms with the initial RTT guess) every lost loss report or lost resend stalls the link for that
  // long. It is kept at one SYN interval or more so that a short RTT does not repeat reports faster than
  // the timers can act on them.
  uint64_t nak = uint64_t(m_iRTT + 4 * m_iRTTVar) * m_ullCPUFrequency;
  m_ullNAKInt = nak < m_ullSYNInt ? m_ullSYNInt : nak;
}

void CUDT::CCUpdate() {
  m_ullInterval = uint64_t(m_pCC->m_dPktSndPeriod * m_ullCPUFrequency);
  m_dCongestionWindow = m_pCC->m_dCWndSize;
}

void CUDT::sendCtrl(int pkttype, void* lparam, void* rparam, int size) {
  CPacket ctrlpkt;
  uint64_t currtime;
  CTimer::rdtsc(currtime);

  switch (pkttype) {
    case UDT_ACK: {
      int32_t ack =
          (m_pRcvLossList->getLossLength() == 0) ? CSeqNo::incseq(m_iRcvCurrSeqNo) : m_pRcvLossList->getFirstLostSeq();
      if (ack == m_iRcvLastAckAck) break;

      if (size == 4) {
        ctrlpkt.pack(UDT_ACK, nullptr, &ack, 4);
        ctrlpkt.m_iID = m_PeerID;
        m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
        break;
      }

      if (CSeqNo::seqcmp(ack, m_iRcvLastAck) > 0) {
        int acksize = CSeqNo::seqoff(m_iRcvLastAck, ack);
        m_iRcvLastAck = ack;
        m_pRcvBuffer->ackData(acksize);
        if (readerWaits()) m_bWakeReader = true;  // the receive worker wakes the reader after its batch
      } else if (ack == m_iRcvLastAck) {
        if ((currtime - m_ullLastAckTime) < uint64_t(m_iRTT + 4 * m_iRTTVar) * m_ullCPUFrequency) break;
      } else {
        break;
      }

      if (CSeqNo::seqcmp(m_iRcvLastAck, m_iRcvLastAckAck) > 0) {
        int32_t data[6];
        m_iAckSeqNo = CAckNo::incack(m_iAckSeqNo);
        data[0] = m_iRcvLastAck;
        data[1] = m_iRTT;
        data[2] = m_iRTTVar;
        data[3] = m_pRcvBuffer->getAvailBufSize();
        if (data[3] < 2) data[3] = 2;
        int len;
        if (currtime - m_ullLastAckTime > m_ullSYNInt) {
          // 0 tells the sender the speed is not known yet; a speed made of the window's start-up fill would
          // read as one packet per second and pin the sender's rate there at its first loss.
          data[4] = m_pRcvTimeWindow->speedMeasured() ? m_pRcvTimeWindow->getPktRcvSpeed() : 0;
          data[5] = m_pRcvTimeWindow->getBandwidth();
          len = UDT_ACK_FULL_EXT_SIZE;
          m_ullLastAckTime = currtime;
        } else {
          len = UDT_ACK_FULL_SIZE;
        }
        ctrlpkt.pack(UDT_ACK, &m_iAckSeqNo, data, len);
        ctrlpkt.m_iID = m_PeerID;
        // Remembered before it leaves: a peer close by may answer before this thread runs on.
        m_pACKWindow->store(m_iAckSeqNo, m_iRcvLastAck);
        m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
        ++m_iSentACK;
        ++m_iSentACKTotal;
      }
      break;
    }

    case UDT_ACKACK:
      ctrlpkt.pack(UDT_ACKACK, lparam);
      ctrlpkt.m_iID = m_PeerID;
      m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
      break;

    case UDT_LOSSREPORT: {
      if (rparam) {
        int32_t* pair = static_cast<int32_t*>(rparam);
        if (size == 1) {
          ctrlpkt.pack(UDT_LOSSREPORT, nullptr, pair + 1, 4);
        } else {
          ctrlpkt.pack(UDT_LOSSREPORT, nullptr, pair, 8);
        }
        ctrlpkt.m_iID = m_PeerID;
        m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
        ++m_iSentNAK;
        ++m_iSentNAKTotal;
      } else if (m_pRcvLossList->getLossLength() > 0) {
        int limit = m_iPayloadSize / 4;
        int32_t* data = new int32_t[size_t(limit > 0 ? limit : 1)];
        int losslen = 0;
        m_pRcvLossList->getLossArray(data, losslen, limit, uint64_t(m_iRTT + 4 * m_iRTTVar));
        if (losslen > 0) {
          ctrlpkt.pack(UDT_LOSSREPORT, nullptr, data, losslen * 4);
          ctrlpkt.m_iID = m_PeerID;
          m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
          ++m_iSentNAK;
          ++m_iSentNAKTotal;
        }
        delete[] data;
      }
      break;
    }

    case UDT_CGWARNING:
      ctrlpkt.pack(UDT_CGWARNING);
      ctrlpkt.m_iID = m_PeerID;
      m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
      CTimer::rdtsc(m_ullLastWarningTime);
      break;

    case UDT_KEEPALIVE:
    case UDT_SHUTDOWN:
      ctrlpkt.pack(pkttype);
      ctrlpkt.m_iID = m_PeerID;
      m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
      break;

    case UDT_HANDSHAKE:
      ctrlpkt.pack(UDT_HANDSHAKE, nullptr, rparam, CHandShake::m_iContentSize);
      ctrlpkt.m_iID = m_PeerID;
      m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
      break;

    case UDT_MSGDROPREQ:
      ctrlpkt.pack(UDT_MSGDROPREQ, lparam, rparam, 8);
      ctrlpkt.m_iID = m_PeerID;
      m_pSndQueue->sendto(m_pPeerAddr, ctrlpkt, m_pForwardAddr);
      break;

    default:
      break;
  }
}

int CUDT::packData(CPacket& packet, uint64_t& ts) {
  // The packet comes with room for a copy of a block sent again (the send worker's payload buffer), which an
  // ACK of its first copy may free while it is on its way; a block sent for the first time goes as it is,
  // held until the sender releases it (CSndBuffer::releaseHeld).
  const int copyRoom = m_iPayloadSize < CSndQueue::m_iMaxPayload ? m_iPayloadSize : CSndQueue::m_iMaxPayload;
  int payload = 0;
  bool probe = false;
  uint64_t entertime;
  CTimer::rdtsc(entertime);

  if ((0 != m_ullTargetTime) && (entertime > m_ullTargetTime)) m_ullTimeDiff += entertime - m_ullTargetTime;

  int32_t lost = m_pSndLossList->getLostSeq();
  if (lost >= 0) {
    CGuard ackguard(m_AckLock);
    int offset = CSeqNo::seqoff(m_iSndLastDataAck, lost);
    if (offset < 0) return 0;
    int msglen = 0;
    char* data = nullptr;
    int32_t msgno = 0;
    payload = m_pSndBuffer->readData(&data, offset, msgno, msglen, packet.data(), copyRoom);
    if (-1 == payload) {
      int32_t seqpair[2];
      seqpair[0] = lost;
      seqpair[1] = CSeqNo::incseq(lost, msglen <= 1 ? 0 : msglen - 1);
      uint32_t word = uint32_t(msgno);
      sendCtrl(UDT_MSGDROPREQ, &word, seqpair, 8);
      g_DbgLog.Trace(0, QLUDT_CORE_SRC, __LINE__, "packData", "........................dropmsg from %d to %d",
                     seqpair[0], seqpair[1]);
      m_pSndLossList->remove(seqpair[1]);
      if (CSeqNo::seqcmp(m_iSndCurrSeqNo, CSeqNo::incseq(seqpair[1])) < 0) m_iSndCurrSeqNo = seqpair[1];
      return 0;
    }
    if (0 == payload) return 0;
    packet.m_iSeqNo = lost;
    packet.m_iMsgNo = msgno;
    packet.setData(data);
    ++m_iTraceRetrans;
    ++m_iRetransTotal;
  } else {
    int fw = m_iFlowWindowSize;
    int cw = int(m_dCongestionWindow.load());
    int cwnd = (fw < cw) ? fw : cw;
    char* data = nullptr;
    int32_t msgno = 0;
    if (cwnd >= CSeqNo::seqlen(m_iSndLastAck, CSeqNo::incseq(m_iSndCurrSeqNo)) &&
        (payload = m_pSndBuffer->readDataHeld(&data, msgno)) != 0) {
      int32_t seq = CSeqNo::incseq(m_iSndCurrSeqNo);
      m_iSndCurrSeqNo = seq;
      m_pCC->setSndCurrSeqNo(seq);
      packet.m_iSeqNo = seq;
      packet.m_iMsgNo = msgno;
      packet.setData(data);
      if (0 == (seq & 0xF)) probe = true;
    } else {
      m_ullTargetTime = 0;
      m_ullTimeDiff = 0;
      ts = 0;
      return 0;
    }
  }

  packet.m_iID = m_PeerID;
  packet.setLength(payload);
  m_pCC->onPktSent(&packet);
  ++m_llTraceSent;
  ++m_llSentTotal;

  uint64_t interval = m_ullInterval;
  if (probe) {
    ts = entertime;
  } else if (m_ullTimeDiff >= interval) {
    ts = entertime;
    m_ullTimeDiff -= interval;
  } else {
    ts = entertime + interval - m_ullTimeDiff;
    m_ullTimeDiff = 0;
  }
  m_ullTargetTime = ts;
  return payload;
}

int CUDT::processData(CUnit* unit, uint64_t arrival, bool joined, uint64_t taken) {
  CPacket& packet = unit->m_Packet;

  noteResponse();
  uint64_t currtime;
  CTimer::rdtsc(currtime);
  m_ullLastRspTime.store(currtime, std::memory_order_relaxed);
  setExpInterval();
  if (CSeqNo::incseq(m_iSndCurrSeqNo) == m_iSndLastAck) {
    if (m_pCC->m_bUserDefinedRTO)
      m_ullNextEXPTime.store(currtime + uint64_t(m_pCC->m_iRTO) * m_ullCPUFrequency, std::memory_order_relaxed);
    else
      m_ullNextEXPTime.store(currtime + m_ullEXPInt, std::memory_order_relaxed);
  }

  m_pCC->onPktReceived(&packet);
  ++m_iPktCount;
  m_pRcvTimeWindow->onPktArrival(arrival);
  // A probe pair is timed by when the receive worker read its packets from the system, not by their receive
  // stamps: the two leave the sender together, and a hop that forwards datagrams one at a time stamps the
  // second a send's cost after the first however fast the link is (on loopback a capacity of some 60,000
  // packets a second, which held the rate increase after each loss to a crawl). A pair read in one batch
  // counts the clock's unit apart, as a joined pair does, whatever the batch's handling put between them.
  if (0 == (packet.m_iSeqNo & 0xF)) {
    m_pRcvTimeWindow->probe1Arrival(taken != 0 ? taken : CTimer::getTime());
  } else if (1 == (packet.m_iSeqNo & 0xF)) {
    const uint64_t at = taken != 0 ? taken : CTimer::getTime();
    m_pRcvTimeWindow->probe2Arrival(at, joined || at <= m_pRcvTimeWindow->probeTime());
  }
  ++m_llTraceRecv;
  ++m_llRecvTotal;

  if (g_DbgLog.traceudt == m_SocketID)
    g_DbgLog.Trace(0, QLUDT_CORE_SRC, __LINE__, "processData", ".............processData, traceudt: %d",
                   g_DbgLog.traceudt);

  int32_t offset = CSeqNo::seqoff(m_iRcvLastAck, packet.m_iSeqNo);
  if ((offset < 0) || (offset >= m_pRcvBuffer->getAvailBufSize())) {
    m_ullNextACKTime = 0;
    return -1;
  }
  if (m_pRcvBuffer->addData(unit, offset) < 0) {
    m_ullNextACKTime = 0;
    return -1;
  }

  if (CSeqNo::seqcmp(packet.m_iSeqNo, CSeqNo::incseq(m_iRcvCurrSeqNo)) > 0) {
    int32_t first = CSeqNo::incseq(m_iRcvCurrSeqNo);
    int32_t last = CSeqNo::decseq(packet.m_iSeqNo);
    m_pRcvLossList->insert(first, last);
    int32_t lossdata[2];
    lossdata[0] = int32_t(uint32_t(first) | 0x80000000u);
    lossdata[1] = last;
    sendCtrl(UDT_LOSSREPORT, nullptr, lossdata, (first == last) ? 1 : 2);
    int loss = CSeqNo::seqlen(m_iRcvCurrSeqNo, packet.m_iSeqNo) - 2;
    m_iTraceRcvLoss += loss;
    m_iRcvLossTotal += loss;
  }

  if (packet.getLength() != m_iPayloadSize) m_ullNextACKTime = currtime;

  // The last packet of a message, with nothing missing before it: the message is readable now (ahead of
  // its ACK), so a blocked reader is woken at once instead of at the ACK.
  const bool inOrder = packet.m_iSeqNo == CSeqNo::incseq(m_iRcvCurrSeqNo) && m_pRcvLossList->getLossLength() == 0;
  if (CSeqNo::seqcmp(packet.m_iSeqNo, m_iRcvCurrSeqNo) > 0)
    m_iRcvCurrSeqNo = packet.m_iSeqNo;
  else
    m_pRcvLossList->remove(packet.m_iSeqNo);
  if (inOrder && (packet.getMsgBoundary() & 1) && readerWaits()) m_bWakeReader = true;
  return 0;
}

void CUDT::processCtrl(CPacket& ctrlpkt) {
  noteResponse();
  uint64_t currtime;
  CTimer::rdtsc(currtime);
  m_ullLastRspTime.store(currtime, std::memory_order_relaxed);
  setExpInterval();

  int type = ctrlpkt.getType();
  if ((CSeqNo::incseq(m_iSndCurrSeqNo) == m_iSndLastAck) || (UDT_ACK == type) || (UDT_LOSSREPORT == type))
    m_ullNextEXPTime.store(currtime + m_ullEXPInt, std::memory_order_relaxed);

  if (g_DbgLog.traceudt == m_SocketID)
    g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "processCtrl", ".............processCtrl,get type: %d, traceudt: %d",
                 type, g_DbgLog.traceudt);

  const int len = ctrlpkt.getLength();
  const int32_t* words = reinterpret_cast<const int32_t*>(ctrlpkt.data());

  switch (type) {
    case UDT_HANDSHAKE: {
      if (len < CHandShake::m_iContentSize) break;
      CHandShake req;
      req.deserialize(ctrlpkt.data(), len);
      if ((req.m_iReqType > 0) || (m_bRendezvous && (req.m_iReqType != -2))) {
        CHandShake initdata;
        initdata.m_iISN = m_iISN;
        initdata.m_iMSS = m_iMSS;
        initdata.m_iFlightFlagSize = m_iFlightFlagSize;
        initdata.m_iReqType = (!m_bRendezvous) ? -1 : -2;
        initdata.m_iID = m_SocketID;
        char hs[CHandShake::m_iContentSize];
        int size = CHandShake::m_iContentSize;
        initdata.serialize(hs, size);
        sendCtrl(UDT_HANDSHAKE, nullptr, hs, size);
      }
      break;
    }

    case UDT_KEEPALIVE:
      break;

    case UDT_ACK: {
      if (len < 4) break;
      if (len == UDT_ACK_LIGHT_SIZE) {
        int32_t ack = words[0];
        // A light ACK for a number not yet sent is ignored: it could only shrink the window to nothing.
        if (CSeqNo::seqcmp(ack, CSeqNo::incseq(m_iSndCurrSeqNo)) > 0) break;
        if (CSeqNo::seqcmp(ack, m_iSndLastAck) >= 0) {
          m_iFlowWindowSize -= CSeqNo::seqoff(m_iSndLastAck, ack);
          m_iSndLastAck = ack;
        }
        break;
      }
      if (len < UDT_ACK_FULL_SIZE) break;

      int32_t ackno = ctrlpkt.getAckSeqNo();
      if ((currtime - m_ullSndLastAck2Time > 10000) || (ackno == m_iSndLastAck2)) {
        uint32_t a = uint32_t(ackno);
        sendCtrl(UDT_ACKACK, &a);
        m_iSndLastAck2 = ackno;
        m_ullSndLastAck2Time = currtime;
      }

      int32_t ack = words[0];
      if (CSeqNo::seqcmp(ack, CSeqNo::incseq(m_iSndCurrSeqNo)) > 0) {
        m_bBroken = true;
        m_bWakeReader = true;
        break;
      }

      if (CSeqNo::seqcmp(ack, m_iSndLastAck) >= 0) {
        int fw = words[3];
        if (fw > m_iMaxFlowWindow) fw = m_iMaxFlowWindow;
        if (fw < 2) fw = 2;
        m_iFlowWindowSize = fw;
        m_iSndLastAck = ack;
      }

      {
        CGuard ackguard(m_AckLock);
        int offset = CSeqNo::seqoff(m_iSndLastDataAck, ack);
        if (offset <= 0) break;
        m_pSndBuffer->ackData(offset);
        int64_t now = int64_t(CTimer::getTime());
        m_llSndDuration += now - m_llSndDurationCounter;
        m_llSndDurationTotal += now - m_llSndDurationCounter;
        m_llSndDurationCounter = now;
        m_iSndLastDataAck = ack;
        m_pSndLossList->remove(CSeqNo::decseq(m_iSndLastDataAck));
      }

      // The receive worker wakes a blocked sender after its batch, once the buffer has room for a good part
      // of it again, or once everything sent is acknowledged: woken for every ACK, the sender would add the
      // few blocks that ACK freed and block again, a wake-up (and a pass through the schedule) for every few
      // packets sent.
      if (m_bSynSending &&
          (m_iSndBufSize - m_pSndBuffer->getCurrBufSize() >= sendWakeRoom() || ack == CSeqNo::incseq(m_iSndCurrSeqNo)))
        m_bWakeSender = true;
      // Scheduled only when there is something to send: a socket with nothing unsent and nothing to resend
      // would wake the send worker just to find no packet (on a round trip, at every ACK). Whoever adds
      // data or losses later schedules the socket itself.
      if (m_pSndBuffer->hasUnsent() || m_pSndLossList->getLossLength() > 0)
        m_pSndQueue->m_pSndUList->update(this, false);

      if (takeRttSample(words[1])) {
        m_pCC->setRTT(m_iRTT);
        setExpInterval();
      }

      if (len > UDT_ACK_FULL_SIZE && len >= UDT_ACK_FULL_EXT_SIZE) {
        // Until a peer reports a rate the congestion control is told none (0), so a loss before that keeps the
        // window's pace rather than the start-up guess. The average itself is what peers expect of us.
        if (words[4] > 0) {
          m_iDeliveryRate = int((int64_t(m_iDeliveryRate) * 7 + words[4]) >> 3);
          m_bDeliveryRateReported = true;
        }
        if (words[5] > 0) m_iBandwidth = int((int64_t(m_iBandwidth) * 7 + words[5]) >> 3);
        m_pCC->setRcvRate(reportedDeliveryRate());
        m_pCC->setBandwidth(m_iBandwidth);
      }

      m_pCC->onACK(ack);
      CCUpdate();
      ++m_iRecvACK;
      ++m_iRecvACKTotal;
      break;
    }

    case UDT_ACKACK: {
      int32_t ack = 0;
      int rtt = m_pACKWindow->acknowledge(ctrlpkt.getAckSeqNo(), ack);
      if (!takeRttSample(rtt)) break;
      m_pCC->setRTT(m_iRTT);
      setExpInterval();
      if (CSeqNo::seqcmp(ack, m_iRcvLastAckAck) > 0) m_iRcvLastAckAck = ack;
      break;
    }

    case UDT_LOSSREPORT: {
      g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "processCtrl", "......................rcv loss report !");
      int n = len / 4;
      if (n <= 0) break;
      m_pCC->onLoss(words, n);
      CCUpdate();

      bool secure = true;
      for (int i = 0; i < n; ++i) {
        if (uint32_t(words[i]) & 0x80000000u) {
          int32_t a = int32_t(uint32_t(words[i]) & 0x7FFFFFFFu);
          if (i + 1 >= n) {
            secure = false;
            break;
          }
          int32_t b = words[i + 1];
          if ((CSeqNo::seqcmp(a, b) > 0) || (CSeqNo::seqcmp(b, m_iSndCurrSeqNo) > 0) || b < 0) {
            secure = false;
            break;
          }
          int num = 0;
          if (CSeqNo::seqcmp(a, m_iSndLastAck) >= 0)
            num = m_pSndLossList->insert(a, b);
          else if (CSeqNo::seqcmp(b, m_iSndLastAck) >= 0)
            num = m_pSndLossList->insert(m_iSndLastAck, b);
          m_iTraceSndLoss += num;
          m_iSndLossTotal += num;
          ++i;
        } else if (CSeqNo::seqcmp(words[i], m_iSndLastAck) >= 0) {
          if (CSeqNo::seqcmp(words[i], m_iSndCurrSeqNo) > 0) {
            secure = false;
            break;
          }
          int num = m_pSndLossList->insert(words[i], words[i]);
          m_iTraceSndLoss += num;
          m_iSndLossTotal += num;
        }
      }
      if (!secure) {
        m_bBroken = true;
        m_bWakeReader = true;
        break;
      }
      m_pSndQueue->m_pSndUList->update(this, true);
      ++m_iRecvNAK;
      ++m_iRecvNAKTotal;
      break;
    }

    case UDT_CGWARNING:
      m_ullInterval = uint64_t(std::ceil(double(m_ullInterval) * 1.125));
      m_iLastDecSeq = m_iSndCurrSeqNo;
      break;

    case UDT_SHUTDOWN: {
      // What arrived in order before the peer's shutdown is still the reader's to take. Reads stop at the
      // acknowledged position, and a closing connection sends no more acknowledgements, so data that came
      // within one acknowledgement interval of the shutdown would otherwise never become readable.
      int32_t ack =
          (m_pRcvLossList->getLossLength() == 0) ? CSeqNo::incseq(m_iRcvCurrSeqNo) : m_pRcvLossList->getFirstLostSeq();
      if (CSeqNo::seqcmp(ack, m_iRcvLastAck) > 0) {
        m_pRcvBuffer->ackData(CSeqNo::seqoff(m_iRcvLastAck, ack));
        m_iRcvLastAck = ack;
      }
      m_bShutdown = true;
      m_bClosing = true;
      m_bBroken = true;
      releaseSynch();
      CTimer::triggerEvent();
      break;
    }

    case UDT_MSGDROPREQ: {
      g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "processCtrl", "......................rcv dropmsg report !");
      if (len < 8) break;
      int32_t first = words[0];
      int32_t last = words[1];
      m_pRcvBuffer->dropMsg(first, last);
      m_pRcvLossList->remove(first, last);
      // The range can only move the largest received number within the receive window: anything further is
      // not something the peer could have sent, and acknowledging it would run past the buffer.
      if ((CSeqNo::seqcmp(first, CSeqNo::incseq(m_iRcvCurrSeqNo)) <= 0) &&
          (CSeqNo::seqcmp(last, m_iRcvCurrSeqNo) > 0) &&
          (CSeqNo::seqoff(m_iRcvLastAck, last) < m_pRcvBuffer->getAvailBufSize()))
        m_iRcvCurrSeqNo = last;
      break;
    }

    case UDT_USERDEFINED:
      m_pCC->processCustomMsg(&ctrlpkt);
      CCUpdate();
      break;

    default:
      break;
  }
}

void CUDT::checkTimers() {
  CCUpdate();
  uint64_t currtime;
  CTimer::rdtsc(currtime);

  if ((currtime > m_ullNextACKTime) || ((m_pCC->m_iACKInterval > 0) && (m_pCC->m_iACKInterval <= m_iPktCount))) {
    sendCtrl(UDT_ACK);
    CTimer::rdtsc(currtime);
    if (m_pCC->m_iACKPeriod > 0)
      m_ullNextACKTime = currtime + uint64_t(m_pCC->m_iACKPeriod) * m_ullCPUFrequency;
    else
      m_ullNextACKTime = currtime + m_ullACKInt;
    m_iPktCount = 0;
    m_iLightACKCount = 1;
  } else if (kSelfClockInterval * m_iLightACKCount <= m_iPktCount) {
    sendCtrl(UDT_ACK, nullptr, nullptr, 4);
    ++m_iLightACKCount;
  }

  if ((m_pRcvLossList->getLossLength() > 0) && (currtime > m_ullNextNAKTime)) {
    sendCtrl(UDT_LOSSREPORT);
    m_ullNextNAKTime = currtime + m_ullNAKInt;
  }

  const bool traced = (g_DbgLog.traceudt == m_SocketID);
  if (traced) {
    g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "checkTimers", "..checktimer, find trace_udt %d,expcnt: %d",
                 g_DbgLog.traceudt, int(m_iEXPCount));
    if (currtime <= m_ullNextEXPTime)
      g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "checkTimers", ".,,,,,,,,,curtime <= NextExpTime !");
  }
  if (currtime <= m_ullNextEXPTime) return;

  uint64_t t = CTimer::getTime();
  uint64_t r = m_ullLastRspTime;
  bool brokenNow = ((m_iEXPCount > 16) && ((t < r) || (t > r + 15000000ULL))) ||
                   ((m_iEXPCount > 1) && (r <= t) && (t < r + 900000000ULL) && (t > r + 90000000ULL));
  if (brokenNow) {
    m_bClosing = true;
    m_bBroken = true;
    m_pSndQueue->m_pSndUList->update(this, true);
    releaseSynch();
    CTimer::triggerEvent();
    g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "checkTimers", "......set udtbroken,sockid: %d ,m_iEXPCount: %d!",
                 m_SocketID, int(m_iEXPCount));
    return;
  }

  if (traced)
    g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "checkTimers", "..checktimer here,trace_udt %d,expcnt: %d",
                 g_DbgLog.traceudt, int(m_iEXPCount));

  if (m_pSndBuffer->getCurrBufSize() <= 0) {
    sendCtrl(UDT_KEEPALIVE);
  } else {
    if (CSeqNo::incseq(m_iSndCurrSeqNo) != m_iSndLastAck) {
      int32_t csn = m_iSndCurrSeqNo;
      int num = m_pSndLossList->insert(m_iSndLastAck, csn);
      m_iTraceSndLoss += num;
      m_iSndLossTotal += num;
    }
    m_pCC->onTimeout();
    CCUpdate();
    m_pSndQueue->m_pSndUList->update(this, true);
    if (traced)
      g_DbgLog.Log(18, QLUDT_CORE_SRC, __LINE__, "checkTimers", "..checktimer here,trace_udt %d,expcnt: %d",
                   g_DbgLog.traceudt, int(m_iEXPCount));
  }

  ++m_iEXPCount;
  uint64_t exp = (uint64_t(m_iEXPCount) * uint64_t(m_iRTT + 4 * m_iRTTVar) + 10000) * m_ullCPUFrequency;
  uint64_t floor = uint64_t(m_iEXPCount) * 100000 * m_ullCPUFrequency;
  m_ullEXPInt = exp < floor ? floor : exp;
  m_ullNextEXPTime = currtime + m_ullEXPInt;
}
