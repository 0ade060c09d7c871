/*
 * Runs one reliable-UDP connection from options and handshake through data transfer to close.
 * After open(), a socket either connects, listens, or is completed by acceptConnect(); both
 * connecting paths end in prepareBuffers(), which builds the buffers and the congestion controller
 * before the receive queue is given the connection. Callers then move bytes through sendv() and
 * recv(), while packData(), processData(), processCtrl() and checkTimers() do the packet work and
 * wake them. Sequence state, loss lists and the controller are shared between these, guarded in
 * part by the ACK and state locks. Durations between events use the steady clock, protocol
 * timestamps use CTimer::getTime(), and the two must not be mixed.
 */
#include "VtlSDK/src/rudp/core.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/crypto.h"

namespace VTL_UDT {

namespace {
// One switch for the whole process: setting UDT_SESSION on one socket changes the handshake
// version and the choice of BBR for the others too.
std::atomic<bool> g_sessionMode{false};
constexpr int kSynInterval = 10000;

int32_t handshakeVersion() { return g_sessionMode.load() ? 356 : 100; }

// A random per-process secret folded into every listener cookie: peers only echo cookies, so nobody
// outside can compute one for an address they do not receive at.
const std::array<uint8_t, 16>& cookieSecret() {
  // Filled once, at first use, and the same for the life of the process. Cookies therefore stop
  // matching after a restart, and a client has to ask for a new one.
  static const std::array<uint8_t, 16> secret = [] {
    std::array<uint8_t, 16> s{};
    tv::randomBytes(s.data(), s.size());
    return s;
  }();
  return secret;
}

// Anything but AF_INET is sized as IPv6, so m_iIPversion must match the address handed in, or the
// copies into m_PeerAddr read the wrong length.
int addrLen(int version) { return version == AF_INET ? int(sizeof(sockaddr_in)) : int(sizeof(sockaddr_in6)); }

// Timed wait on one of the core's conditions, on the injectable clock.
void waitMs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadlineSteadyUs) {
  tv::defaultClock().waitUntil(cv, lock, deadlineSteadyUs);
}
}  // namespace

bool sessionModeOn() { return g_sessionMode.load(); }

// Both hooks may stay null: a finished connect then notifies nobody, and a listener refuses each
// valid request with 1002.
void (*CUDT::s_connectComplete)(int32_t) = nullptr;
int (*CUDT::s_newConnection)(int32_t, const sockaddr*, CHandShake*, const CPacket&) = nullptr;

CUDT::CUDT() : m_pCCFactory(new CCCFactory<CUDTCC>) {
  // The list nodes point back at this object, so the copy constructor sets them again instead of
  // copying them.
  m_SNode.m_pUDT = this;
  m_RNode.m_pUDT = this;
}

// Takes over the options only. Peer, sequence numbers, buffers and flags start fresh, and the
// controller factory is cloned so that each socket owns its own; the source must therefore have
// one. The cache pointer is shared.
CUDT::CUDT(const CUDT& a) : m_pCCFactory(a.m_pCCFactory->clone()) {
  m_SNode.m_pUDT = this;
  m_RNode.m_pUDT = this;
  m_iMSS = a.m_iMSS;
  m_bSynSending = a.m_bSynSending;
  m_bSynRecving = a.m_bSynRecving;
  m_iFlightFlagSize = a.m_iFlightFlagSize;
  m_iSndBufSize = a.m_iSndBufSize;
  m_iRcvBufSize = a.m_iRcvBufSize;
  m_Linger = a.m_Linger;
  m_iUDPSndBufSize = a.m_iUDPSndBufSize;
  m_iUDPRcvBufSize = a.m_iUDPRcvBufSize;
  m_iSockType = a.m_iSockType;
  m_iIPversion = a.m_iIPversion;
  m_bRendezvous = a.m_bRendezvous;
  m_iSndTimeOut = a.m_iSndTimeOut;
  m_iRcvTimeOut = a.m_iRcvTimeOut;
  m_bReuseAddr = true;
  m_llMaxBW = a.m_llMaxBW;
  m_pCache = a.m_pCache;
  m_iSessionMode = a.m_iSessionMode;
  m_iSessionId = a.m_iSessionId;
  memcpy(m_SessionIdNet, a.m_SessionIdNet, 4);
}

CUDT::~CUDT() = default;

void CUDT::setSession(uint32_t id) {
  m_iSessionMode = 1;
  m_iSessionId = id;
  // Written byte by byte, high byte first, so the wire form does not depend on the host:
  // 0x01020304 becomes 01 02 03 04.
  m_SessionIdNet[0] = uint8_t(id >> 24);
  m_SessionIdNet[1] = uint8_t(id >> 16);
  m_SessionIdNet[2] = uint8_t(id >> 8);
  m_SessionIdNet[3] = uint8_t(id);
}

void CUDT::stampSession(CPacket& p) const {
  // Depends on this socket's own session, not on the process-wide switch, so a socket without
  // setSession() sends unstamped packets.
  if (m_iSessionMode == 1) p.setSessionId(1, m_SessionIdNet, 4);
}

void CUDT::setOpt(int opt, const void* val, int len) {
  if (m_bBroken || m_bClosing) throw CUDTException(2, 1, 0);
  // Locks are taken in the order connection, send, receive. A send or recv that is blocked keeps
  // its lock for the whole wait, so this call waits for it too.
  std::lock_guard<std::mutex> g1(m_ConnectionLock);
  std::lock_guard<std::mutex> g2(m_SendLock);
  std::lock_guard<std::mutex> g3(m_RecvLock);
  auto asInt = [&] {
    if (!val || len < int(sizeof(int))) throw CUDTException(5, 3, 0);
    return *static_cast<const int*>(val);
  };
  auto asBool = [&] {
    if (!val || len < 1) throw CUDTException(5, 3, 0);
    return *static_cast<const bool*>(val);
  };
  switch (opt) {
    case UDT_MSS: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = asInt();
      // The lower bound keeps m_iMSS - 28, a divisor below, at 72 or more, and leaves a payload of
      // at least 44 bytes. The UDP buffer sizes then cap the value, since one packet must fit into
      // them.
      if (v < 100) throw CUDTException(5, 3, 0);
      m_iMSS = v;
      if (m_iMSS > m_iUDPSndBufSize) m_iMSS = m_iUDPSndBufSize;
      if (m_iMSS > m_iUDPRcvBufSize) m_iMSS = m_iUDPRcvBufSize;
      break;
    }
    case UDT_SNDSYN:
      m_bSynSending = asBool();
      break;
    case UDT_RCVSYN:
      m_bSynRecving = asBool();
      break;
    case UDT_CC:
      if (m_bConnecting || m_bConnected) throw CUDTException(5, 1, 0);
      if (!val) throw CUDTException(5, 3, 0);
      // Stores a clone, so the caller keeps its own factory. It must be set before connecting
      // because prepareBuffers() creates the controller from it.
      m_pCCFactory.reset(static_cast<const CCCVirtualFactory*>(val) == nullptr
                             ? nullptr
                             : const_cast<CCCVirtualFactory*>(static_cast<const CCCVirtualFactory*>(val))->clone());
      break;
    case UDT_FC: {
      if (m_bConnecting || m_bConnected) throw CUDTException(5, 2, 0);
      int v = asInt();
      if (v < 1) throw CUDTException(5, 3, 0);
      m_iFlightFlagSize = v < 32 ? 32 : v;
      break;
    }
    case UDT_SNDBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = asInt();
      if (v <= 0) throw CUDTException(5, 3, 0);
      // Bytes become packet slots with the MSS of this moment: 65536 bytes at an MSS of 1500 give
      // 65536 / 1472 = 44. A later MSS change does not recompute it, so set the MSS first.
      m_iSndBufSize = v / (m_iMSS - 28);
      if (m_iSndBufSize < 1) m_iSndBufSize = 1;
      break;
    }
    case UDT_RCVBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = asInt();
      if (v <= 0) throw CUDTException(5, 3, 0);
      // At least 32 slots, but no more than the flight window, so UDT_FC belongs before this
      // option. 1048576 bytes at an MSS of 1500 give 712 slots.
      m_iRcvBufSize = v > (m_iMSS - 28) * 32 ? v / (m_iMSS - 28) : 32;
      if (m_iRcvBufSize > m_iFlightFlagSize) m_iRcvBufSize = m_iFlightFlagSize;
      break;
    }
    case UDT_LINGER:
      if (!val || len < int(sizeof(UDTLinger))) throw CUDTException(5, 3, 0);
      m_Linger = *static_cast<const UDTLinger*>(val);
      break;
    case UDP_SNDBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = asInt();
      m_iUDPSndBufSize = v < m_iMSS ? m_iMSS : v;
      break;
    }
    case UDP_RCVBUF: {
      if (m_bOpened) throw CUDTException(5, 1, 0);
      int v = asInt();
      m_iUDPRcvBufSize = v < m_iMSS ? m_iMSS : v;
      break;
    }
    case UDT_RENDEZVOUS:
      if (m_bConnecting || m_bConnected) throw CUDTException(5, 1, 0);
      m_bRendezvous = asBool();
      break;
    case UDT_SNDTIMEO:
      m_iSndTimeOut = asInt();
      break;
    case UDT_RCVTIMEO:
      m_iRcvTimeOut = asInt();
      break;
    case UDT_REUSEADDR:
      if (m_bOpened) throw CUDTException(5, 1, 0);
      m_bReuseAddr = asBool();
      break;
    case UDT_MAXBW:
      if (!val || len < int(sizeof(int64_t))) throw CUDTException(5, 3, 0);
      m_llMaxBW = *static_cast<const int64_t*>(val);
      break;
    case UDT_SESSION:
      g_sessionMode = asBool();
      break;
    default:
      throw CUDTException(5, 0, 0);
  }
}

// len carries the room in val on entry and the size written on return. Buffer sizes come back
// rounded to whole packets: 65536 set earlier reads as 44 * 1472 = 64768.
void CUDT::getOpt(int opt, void* val, int& len) {
  std::lock_guard<std::mutex> g(m_ConnectionLock);
  auto putInt = [&](int v) {
    if (len < int(sizeof(int))) throw CUDTException(5, 3, 0);
    *static_cast<int*>(val) = v;
    len = sizeof(int);
  };
  auto putBool = [&](bool v) {
    if (len < 1) throw CUDTException(5, 3, 0);
    *static_cast<bool*>(val) = v;
    len = 1;
  };
  if (!val) throw CUDTException(5, 3, 0);
  switch (opt) {
    case UDT_MSS:
      putInt(m_iMSS);
      break;
    case UDT_SNDSYN:
      putBool(m_bSynSending);
      break;
    case UDT_RCVSYN:
      putBool(m_bSynRecving);
      break;
    case UDT_CC:
      // Hands out the live controller, which the connection still owns, so the pointer must not be
      // deleted or kept past the connection. It is null until prepareBuffers() has run.
      if (!m_bOpened) throw CUDTException(5, 5, 0);
      if (len < 8) throw CUDTException(5, 3, 0);
      *static_cast<CCC**>(val) = m_pCC.get();
      len = 8;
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
      if (len < int(sizeof(UDTLinger))) throw CUDTException(5, 3, 0);
      *static_cast<UDTLinger*>(val) = m_Linger;
      len = sizeof(UDTLinger);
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
      if (len < 8) throw CUDTException(5, 3, 0);
      *static_cast<int64_t*>(val) = m_llMaxBW;
      len = 8;
      break;
    case UDT_EVENT: {
      // A bit mask: 1 for data to read, 4 for room to send, 8 for a broken connection. Broken is
      // reported alone, even if data is still waiting.
      int e = 0;
      if (m_bBroken)
        e = 8;
      else {
        if (m_pRcvBuffer && m_pRcvBuffer->getRcvDataSize() > 0) e |= 1;
        if (m_pSndBuffer && m_pSndBuffer->getCurrBufSize() < m_iSndBufSize) e |= 4;
      }
      putInt(e);
      break;
    }
    case UDT_SNDDATA:
      putInt(m_pSndBuffer ? m_pSndBuffer->getCurrBufSize() : 0);
      break;
    case UDT_RCVDATA:
      putInt(m_pRcvBuffer ? m_pRcvBuffer->getRcvDataSize() : 0);
      break;
    case UDT_SESSION:
      putBool(g_sessionMode.load());
      break;
    default:
      throw CUDTException(5, 0, 0);
  }
}

void CUDT::open() {
  std::lock_guard<std::mutex> g(m_ConnectionLock);
  // An MSS of 1500 gives packets of 1472 and payloads of 1444 bytes. prepareBuffers() repeats this
  // once the handshake has settled the MSS.
  m_iPktSize = m_iMSS - 28;
  m_iPayloadSize = m_iPktSize - 28;
  m_iEXPCount = 1;
  m_iBandwidth = 1;
  m_iDeliveryRate = 16;
  m_iAckSeqNo = 0;
  m_ullLastFullAckTime = 0;
  m_StartTime = CTimer::getTime();
  m_llSentTotal = m_llRecvTotal = 0;
  m_iSndLossTotal = m_iRcvLossTotal = m_iRetransTotal = 0;
  m_iSentACKTotal = m_iRecvACKTotal = m_iSentNAKTotal = m_iRecvNAKTotal = 0;
  m_SNode.m_iHeapLoc = -1;
  m_SNode.m_llTimeStamp = 1;
  m_RNode.m_llTimeStamp = 1;
  m_RNode.m_pPrev = m_RNode.m_pNext = nullptr;
  m_RNode.m_bOnList = false;
  // Starting guesses of 100 ms and 50 ms, replaced by cached values for a known peer and then
  // smoothed by measured ones.
  m_iRTT = 100000;
  m_iRTTVar = 50000;
  m_ullCPUFrequency = CTimer::getCPUFrequency();
  // Tick values equal microseconds because getCPUFrequency() returns 1. The product is kept so
  // that timers stay in ticks.
  m_ullSYNInt = kSynInterval * m_ullCPUFrequency;
  m_ullMinExpInt = 300000 * m_ullCPUFrequency;
  m_ullACKInt = m_ullSYNInt;
  uint64_t now = CTimer::rdtsc();
  // Both silence timers start from now; a zero here would look like a peer that has been quiet
  // since the clock began.
  m_ullLastRspTime = now;
  m_ullLastAckNakTime = now;
  m_iBackoffCount = 1;
  m_ullNextACKTime = now + m_ullSYNInt;
  m_iPktCount = 0;
  m_iLightACKCount = 1;
  m_ullTargetTime = 0;
  m_ullTimeDiff = 0;
  m_ullNextStatTime = now;
  m_bOpened = true;
}

void CUDT::listen() {
  std::lock_guard<std::mutex> g(m_ConnectionLock);
  if (!m_bOpened) throw CUDTException(5, 0, 0);
  if (m_bConnecting || m_bConnected) throw CUDTException(5, 2, 0);
  // Listening twice is harmless, while a port whose queue already has a listener is refused with
  // 5/11.
  if (m_bListening) return;
  if (m_pRcvQueue->setListener(this) < 0) throw CUDTException(5, 11, 0);
  m_bListening = true;
}

void CUDT::sendHandshake(CHandShake& hs, int32_t dest, int size) {
  std::vector<char> buf(static_cast<size_t>(size < kHandshakeBytes ? kHandshakeBytes : size), 0);
  int len = int(buf.size());
  hs.serialize(buf.data(), len);
  CPacket p;
  p.pack(kHandshake, nullptr, buf.data(), size);
  // A destination of 0 is used while the peer's socket id is still unknown, as in the first
  // connect request.
  p.m_iID = uint32_t(dest);
  stampSession(p);
  m_pSndQueue->sendto(reinterpret_cast<sockaddr*>(&m_PeerAddr), p);
}

void CUDT::connect(const sockaddr* serv) {
  std::unique_lock<std::mutex> cg(m_ConnectionLock);
  if (!m_bOpened) throw CUDTException(5, 0, 0);
  if (m_bListening || m_bConnecting || m_bConnected) throw CUDTException(5, 2, 0);
  memcpy(&m_PeerAddr, serv, size_t(addrLen(m_iIPversion)));

  // 3 seconds, or 30 for a rendezvous where the other side may start later; a non-blocking connect
  // gets twice as long.
  uint64_t ttl = m_bRendezvous ? 30000000 : 3000000;
  if (!m_bSynRecving) ttl *= 2;
  ttl += CTimer::getTime();
  // Everything the receive worker reads of a connect is set before it can find the connector.
  int32_t isn = int32_t(tv::randomU32() & 0x7FFFFFFF);  // initial sequence number from the OS random source
  CHandShake req;
  {
    std::lock_guard<std::mutex> hg(m_HandshakeLock);
    m_ConnReq = CHandShake{};
    m_ConnReq.m_iVersion = handshakeVersion();
    m_ConnReq.m_iType = m_iSockType;
    m_ConnReq.m_iMSS = m_iMSS;
    m_ConnReq.m_iFlightFlagSize = m_iRcvBufSize < m_iFlightFlagSize ? m_iRcvBufSize : m_iFlightFlagSize;
    m_ConnReq.m_iReqType = m_bRendezvous ? 0 : 1;
    m_ConnReq.m_iID = m_SocketID;
    addressToWords(serv, m_ConnReq.m_piPeerIP);
    m_ConnReq.m_iISN = isn;
    m_ConnRes = CHandShake{};
    req = m_ConnReq;
  }
  m_iISN = isn;
  m_iLastDecSeq = CSeqNo::decseq(m_iISN);
  m_iSndLastAck = m_iSndLastDataAck = m_iSndLastAck2 = m_iISN;
  // The last number sent is one before the initial one, so "next to send equals last acknowledged"
  // means nothing is in flight. An initial number of 0 makes this 2147483647.
  m_iSndCurrSeqNo = CSeqNo::decseq(m_iISN);
  m_ullSndLastAck2Time = CTimer::getTime();
  m_llLastReqTime = CTimer::getTime();
  m_bConnecting = true;
  m_pRcvQueue->registerConnector(m_SocketID, this, m_iIPversion, serv, ttl);

  sendHandshake(req, 0, kHandshakeBytes);
  m_llLastReqTime = CTimer::getTime();
  // A non-blocking connect ends here with m_bConnecting still set; connectResponse() completes it
  // when an answer is handed in.
  if (!m_bSynRecving) return;

  // Released for the wait, so that close() and the option calls can take the lock while the loop
  // below runs; m_bClosing ends it.
  cg.unlock();
  CUDTException e(0, 0, 0);
  std::vector<char> room(static_cast<size_t>(m_iPayloadSize));
  CPacket response;
  response.m_pcData = room.data();
  while (!m_bClosing) {
    // The request is repeated every 250 ms in case it or its answer got lost. It is copied under
    // the handshake lock because connectResponse() may be changing it.
    if (CTimer::getTime() - m_llLastReqTime > 250000) {
      int32_t dest = 0;
      {
        std::lock_guard<std::mutex> hg(m_HandshakeLock);
        req = m_ConnReq;
        if (m_bRendezvous) dest = m_ConnRes.m_iID;
      }
      sendHandshake(req, dest, kHandshakeBytes);
      m_llLastReqTime = CTimer::getTime();
    }
    response.setLength(m_iPayloadSize);
    if (m_pRcvQueue->recvfrom(m_SocketID, response) > 0) {
      int r = connectResponse(response);
      if (r <= 0) break;
      // Zero makes the next pass send at once, so the request with its new type or cookie does not
      // wait out the 250 ms. Progress also earns three more seconds.
      m_llLastReqTime = 0;
      ttl += 3000000;
    }
    if (CTimer::getTime() > ttl) {
      e = CUDTException(1, 1, 0);
      break;
    }
  }
  CHandShake res;
  {
    std::lock_guard<std::mutex> hg(m_HandshakeLock);
    res = m_ConnRes;
  }
  // No time-out occurred, so the stored answer tells the reason: 1002 is a refusal, and an answer
  // that does not return our initial sequence number was not made for this request.
  if (e.getErrorCode() == 0) {
    if (m_bClosing)
      e = CUDTException(1, 0, -1);
    else if (res.m_iReqType == 1002)
      e = CUDTException(1, 2, 0);
    else if (!m_bRendezvous && res.m_iISN != m_iISN)
      e = CUDTException(1, 4, 0);
  }
  if (e.getErrorCode() != 0) {
    m_pRcvQueue->removeConnector(m_SocketID);
    m_bConnecting = false;
    throw e;
  }
}

// Needs the negotiated MSS, flow window, peer address and initial sequence numbers in place.
// Running out of memory surfaces as error 3/2.
void CUDT::prepareBuffers() {
  m_iPktSize = m_iMSS - 28;
  m_iPayloadSize = m_iPktSize - 28;
  try {
    m_pSndBuffer = std::make_unique<CSndBuffer>(32, m_iPayloadSize);
    m_pRcvBuffer = std::make_unique<CRcvBuffer>(&m_pRcvQueue->m_UnitQueue, m_iRcvBufSize);
    // Sized from the peer's window, which is why both handshake paths limit that window to 1048576
    // before coming here.
    m_pSndLossList = std::make_unique<CSndLossList>(m_iFlowWindowSize * 2);
    m_pRcvLossList = std::make_unique<CRcvLossList>(m_iFlightFlagSize);
    m_pACKWindow = std::make_unique<CACKWindow>(1024);
    m_pRcvTimeWindow = std::make_unique<CPktTimeWindow>(16, 64);
  } catch (const std::bad_alloc&) {
    throw CUDTException(3, 2, 0);
  }
  CInfoBlock ib;
  ib.m_iIPversion = m_iIPversion;
  CInfoBlock::convert(&m_PeerAddr, m_iIPversion, ib.m_piIP);
  // A peer seen before lends its last RTT and bandwidth, so the controller starts from those and
  // not from the defaults.
  if (m_pCache && m_pCache->lookup(&ib) >= 0) {
    m_iRTT = ib.m_iRTT;
    m_iBandwidth = ib.m_iBandwidth;
  }
  // The setters come before init(), which reads the sequence number, RTT and MSS to set its first
  // window and pacing. Type 2 also switches the connection to the BBR forms of ACK and loss
  // report.
  m_pCC.reset(m_pCCFactory->create());
  m_bBBR = m_pCC->getType() == 2;
  m_RateSampler.reset();
  m_pCC->setRateSampler(&m_RateSampler);
  m_pCC->m_UDT = m_SocketID;
  m_pCC->setMSS(m_iMSS);
  m_pCC->setMaxCWndSize(m_iFlowWindowSize);
  m_pCC->setSndCurrSeqNo(m_iSndCurrSeqNo);
  m_pCC->setRcvRate(m_iDeliveryRate);
  m_pCC->setRTT(m_iRTT);
  m_pCC->setBandwidth(m_iBandwidth);
  m_pCC->init();
  m_ullInterval = uint64_t(m_pCC->m_dPktSndPeriod * double(m_ullCPUFrequency));
  m_dCongestionWindow = m_pCC->m_dCWndSize;
}

int CUDT::connectResponse(const CPacket& response) {
  // Returns 1 when another request must go out, 0 when the exchange is over (connected or refused)
  // and -1 when the packet does not fit or the buffers cannot be made.
  if (!m_bConnecting) return -1;
  CHandShake res;
  {
    std::lock_guard<std::mutex> hg(m_HandshakeLock);
    // In a rendezvous the peer may connect first, and its data or keep-alive then proves the
    // handshake worked. The answer stored earlier is used, which a nonzero type shows to be
    // present.
    bool done =
        m_bRendezvous && ((response.getFlag() == 0) || (response.getType() == kKeepAlive)) && m_ConnRes.m_iType != 0;
    if (!done) {
      if (response.getFlag() != 1 || response.getType() != kHandshake) return -1;
      if (m_ConnRes.deserialize(response.m_pcData, response.getLength()) < 0) return -1;
      if (m_bRendezvous) {
        if (m_ConnRes.m_iReqType == 1) return -1;
        // Both sides of a rendezvous open with type 0. The first answer turns our request to -1,
        // and only after that can an answer finish the exchange.
        if (m_ConnReq.m_iReqType == 0 || m_ConnRes.m_iReqType == 0) {
          m_ConnReq.m_iReqType = -1;
          m_llLastReqTime = 0;
          return 1;
        }
      } else if (m_ConnRes.m_iReqType == 1) {
        // The listener's cookie round: answer with the cookie it gave.
        m_ConnReq.m_iReqType = -1;
        m_ConnReq.m_iCookie = m_ConnRes.m_iCookie;
        m_llLastReqTime = 0;
        return 1;
      }
      // The refusal stays in m_ConnRes, where a blocking connect() reads it to choose the error.
      if (m_ConnRes.m_iReqType == 1002 || (!m_bRendezvous && m_ConnRes.m_iISN != m_iISN)) return 0;
      // Values from the peer are checked before use.
      if (m_ConnRes.m_iMSS < 100 || m_ConnRes.m_iMSS > 65536 || m_ConnRes.m_iFlightFlagSize < 1) return -1;
    }
    res = m_ConnRes;
  }

  m_pRcvQueue->removeConnector(m_SocketID);
  // The smaller MSS wins: 1500 here and 1400 there give 1400 on both sides.
  m_iMSS = res.m_iMSS < m_iMSS ? res.m_iMSS : m_iMSS;
  m_iFlowWindowSize = res.m_iFlightFlagSize;
  if (m_iFlowWindowSize > 1 << 20) m_iFlowWindowSize = 1 << 20;
  m_iPeerISN = res.m_iISN;
  m_iRcvLastAck = m_iRcvLastAckAck = m_iPeerISN;
  // One before the first expected number, so the first packet in order leaves no gap behind it.
  m_iRcvCurrSeqNo = CSeqNo::decseq(m_iPeerISN);
  m_PeerID = res.m_iID;
  memcpy(m_piSelfIP, res.m_piPeerIP, 16);
  // Both ends in session mode: BBR; one end on keeps the chosen controller.
  if (sessionModeOn() && res.m_bSession) m_pCCFactory = std::make_unique<CCCFactory<CBBRCC>>();
  try {
    prepareBuffers();
  } catch (const CUDTException&) {
    return -1;
  }
  // Buffers, controller and flags are ready before setNewEntry(), because from then on the receive
  // queue may hand packets to this connection.
  m_bConnecting = false;
  m_bConnected = true;
  m_RNode.m_bOnList = true;
  m_pRcvQueue->setNewEntry(this);
  if (s_connectComplete) s_connectComplete(m_SocketID);
  return 0;
}

// Turns the peer's request into the answer in place: hs is read for the peer's values and then
// overwritten with ours. Values out of range throw, and then no answer is sent from here.
void CUDT::acceptConnect(const sockaddr* peer, CHandShake* hs, const CPacket& req) {
  std::lock_guard<std::mutex> g(m_ConnectionLock);
  if (hs->m_iMSS < 100 || hs->m_iFlightFlagSize < 1) throw CUDTException(5, 3, 0);
  if (hs->m_iMSS < m_iMSS) m_iMSS = hs->m_iMSS;
  hs->m_iMSS = m_iMSS;
  m_iFlowWindowSize = hs->m_iFlightFlagSize > (1 << 20) ? (1 << 20) : hs->m_iFlightFlagSize;
  hs->m_iFlightFlagSize = m_iRcvBufSize < m_iFlightFlagSize ? m_iRcvBufSize : m_iFlightFlagSize;
  m_iPeerISN = hs->m_iISN;
  m_iRcvLastAck = m_iRcvLastAckAck = hs->m_iISN;
  m_iRcvCurrSeqNo = CSeqNo::decseq(hs->m_iISN);
  // The peer's id is saved before our own takes its place in the answer.
  m_PeerID = hs->m_iID;
  hs->m_iID = m_SocketID;
  // Both directions start from the requester's number. Returning it unchanged is what lets
  // connect() recognise the answer as its own.
  m_iISN = hs->m_iISN;
  m_iLastDecSeq = CSeqNo::decseq(m_iISN);
  m_iSndLastAck = m_iSndLastDataAck = m_iSndLastAck2 = m_iISN;
  m_iSndCurrSeqNo = CSeqNo::decseq(m_iISN);
  m_ullSndLastAck2Time = CTimer::getTime();
  hs->m_iReqType = -1;
  memcpy(m_piSelfIP, hs->m_piPeerIP, 16);
  addressToWords(peer, hs->m_piPeerIP);
  memcpy(&m_PeerAddr, peer, size_t(addrLen(m_iIPversion)));
  if (sessionModeOn() && hs->m_bSession) m_pCCFactory = std::make_unique<CCCFactory<CBBRCC>>();
  prepareBuffers();
  m_bConnected = true;
  m_RNode.m_bOnList = true;
  // Listed before the answer leaves, so data the peer sends right after receiving it finds this
  // connection.
  m_pRcvQueue->setNewEntry(this);

  hs->m_iVersion = handshakeVersion();
  // Adopts the requester's session id before the answer is sent, so that the answer already
  // carries it.
  if (req.hasSessionId()) {
    uint8_t sid[4];
    req.getSessionId(sid, 4);
    setSession(uint32_t(sid[0]) << 24 | uint32_t(sid[1]) << 16 | uint32_t(sid[2]) << 8 | sid[3]);
  }
  sendHandshake(*hs, m_PeerID, kHandshakeBytes);
}

uint32_t CUDT::cookie(const sockaddr* addr, int64_t minute) const {
  char host[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
  getnameinfo(addr, socklen_t(addrLen(m_iIPversion)), host, sizeof host, port, sizeof port,
              NI_NUMERICHOST | NI_NUMERICSERV);
  // Hashes numeric host, port, minute and the secret, and keeps the first four digest bytes.
  // Nothing is stored per requester: the value can be computed again when the cookie returns.
  std::string text = std::string(host) + ":" + port + ":" + std::to_string(minute);
  std::string keyed = text;
  keyed.append(reinterpret_cast<const char*>(cookieSecret().data()), cookieSecret().size());
  auto d = tv::md5(keyed.data(), keyed.size());
  uint32_t c;
  memcpy(&c, d.data(), 4);
  return c;
}

int CUDT::listenHandshake(const sockaddr* addr, CPacket* packet) {
  if (m_bClosing) return 1002;
  if (packet->getLength() != kHandshakeBytes) return 1004;
  CHandShake hs;
  hs.deserialize(packet->m_pcData, packet->getLength());
  // Whole minutes since this listener opened; 125 seconds give minute 2.
  int64_t minute = int64_t(CTimer::getTime() - m_StartTime) / 60000000;
  uint32_t c = cookie(addr, minute);
  char host[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
  getnameinfo(addr, socklen_t(addrLen(m_iIPversion)), host, sizeof host, port, sizeof port,
              NI_NUMERICHOST | NI_NUMERICSERV);
  std::string text = std::string(host) + ":" + port + ":" + std::to_string(minute);
  // The first request gets only a cookie, written back into the same packet. No socket or buffer
  // is created until the requester returns the cookie.
  if (hs.m_iReqType == 1) {
    hs.m_iCookie = int32_t(c);
    hs.m_iVersion = handshakeVersion();
    packet->m_iID = uint32_t(hs.m_iID);
    int size = packet->getLength();
    hs.serialize(packet->m_pcData, size);
    m_pSndQueue->sendto(addr, *packet);
    logLine("Listen, Create cookie. dest_id=%d, src_id=%d, cookie[%u:%u], cookiestr:%s", int(packet->m_iID), hs.m_iID,
            uint32_t(hs.m_iCookie), c, text.c_str());
    return 0;
  }
  if (uint32_t(hs.m_iCookie) != c) {
    // The minute may have turned since the cookie was handed out, so the previous one is tried as
    // well. A cookie thus works for between one and two minutes.
    c = cookie(addr, minute - 1);
    text = std::string(host) + ":" + port + ":" + std::to_string(minute - 1);
    if (uint32_t(hs.m_iCookie) != c) {
      logLine("Listen, Error: Invalid cookie. dest_id=%d, src_id=%d, cookie[%u:%u], cookiestr:%s", int(packet->m_iID),
              hs.m_iID, uint32_t(hs.m_iCookie), c, text.c_str());
      return -1;
    }
  }
  // Kept aside because the hook receives hs and may replace the id with that of the new socket,
  // while a reply from here must go to the requester.
  int32_t requester = hs.m_iID;
  if (packet->getFlag() == 1 && packet->getType() == kHandshake) {
    int result = 0;
    if (hs.m_iType != m_iSockType) {
      hs.m_iReqType = 1002;
      result = 0;
    } else {
      result = s_newConnection ? s_newConnection(m_SocketID, addr, &hs, *packet) : -1;
      if (result == -1) hs.m_iReqType = 1002;
    }
    // With a result of 1 nothing is sent from here. Other results are answered with hs, which
    // carries 1002 when the socket types differ or the hook returned -1.
    if (result != 1) {
      hs.m_iVersion = handshakeVersion();
      int size = kHandshakeBytes;
      hs.serialize(packet->m_pcData, size);
      packet->setLength(kHandshakeBytes);
      packet->m_iID = uint32_t(requester);
      m_pSndQueue->sendto(addr, *packet);
    }
  }
  logLine("Listen finished processing handshake, dest_id=%d, src_id=%d", int(packet->m_iID), requester);
  return hs.m_iReqType;
}

void CUDT::releaseWaiters() {
  {
    // Notifying under the waiter's lock closes the gap between its check of the flags and its
    // wait. The flags must be set before this is called, or a woken thread goes back to waiting.
    std::lock_guard<std::mutex> g(m_SendBlockLock);
    m_SendBlockCond.notify_all();
  }
  {
    std::lock_guard<std::mutex> g(m_RecvDataLock);
    m_RecvDataCond.notify_all();
  }
}

void CUDT::close() {
  if (!m_bOpened) return;
  // With linger on, a blocking socket waits up to l_linger seconds for the send buffer to empty. A
  // non-blocking one notes the deadline and returns with the socket still open.
  if (m_Linger.l_onoff != 0) {
    uint64_t entertime = CTimer::getTime();
    while (!m_bBroken && m_bConnected && m_pSndBuffer && m_pSndBuffer->getCurrBufSize() > 0 &&
           CTimer::getTime() - entertime < uint64_t(m_Linger.l_linger) * 1000000) {
      if (m_ullLingerExpiration >= entertime) break;
      if (!m_bSynSending) {
        if (m_ullLingerExpiration == 0) m_ullLingerExpiration = entertime + uint64_t(m_Linger.l_linger) * 1000000;
        return;
      }
      tv::defaultClock().sleepFor(1000);
    }
  }
  if (m_pSndQueue) {
    // Taken off the send list and marked closing in one step: no worker or sender schedules it again.
    std::lock_guard<std::mutex> state(stateLock());
    m_pSndQueue->m_pSndUList->remove(this);
    m_bClosing = true;
  }
  m_bClosing = true;
  {
    std::lock_guard<std::mutex> g(m_ConnectionLock);
    releaseWaiters();
    if (m_bListening) {
      m_bListening = false;
      m_pRcvQueue->removeListener(this);
    } else if (m_pRcvQueue) {
      // A connect that timed out is no longer connecting but stays listed until removed here; on a shared
      // multiplexer the queue outlives this socket and must not keep it.
      m_pRcvQueue->removeConnector(m_SocketID);
    }
    if (m_bConnected) {
      // The workers may still be inside this connection until they see it closing.
      std::lock_guard<std::mutex> state(stateLock());
      // Sent while m_bConnected and the peer address still hold, and left out when the peer has
      // shut down first.
      if (!m_bShutdown) sendCtrl(kShutdown);
      if (m_pCC) m_pCC->close();
      CInfoBlock ib;
      ib.m_iIPversion = m_iIPversion;
      CInfoBlock::convert(&m_PeerAddr, m_iIPversion, ib.m_piIP);
      // Saves what this connection learned, so the next one to the same host starts from it in
      // prepareBuffers().
      ib.m_iRTT = m_iRTT;
      ib.m_iBandwidth = m_iBandwidth;
      if (m_pCache) m_pCache->update(&ib);
      m_bConnected = false;
    }
  }
  // Callers woken by releaseWaiters() still hold these locks until they return; taking both means
  // no send or recv is inside when the socket counts as closed.
  std::lock_guard<std::mutex> g1(m_SendLock);
  std::lock_guard<std::mutex> g2(m_RecvLock);
  m_bOpened = false;
}

int CUDT::send(const char* data, int len, CUDTException* err) {
  iovec v{const_cast<char*>(data), size_t(len > 0 ? len : 0)};
  return sendv(&v, 1, err);
}

int CUDT::sendv(const iovec* vec, int count, CUDTException* err) {
  // Errors go into err with a result of -1, unlike recv(), which throws. A positive result may be
  // smaller than the request, and the caller sends the rest.
  if (m_iSockType == 2) {
    err->set(5, 10, 0);
    return -1;
  }
  if (m_bBroken || m_bClosing) {
    err->set(2, 1, 0);
    return -1;
  }
  if (!m_bConnected) {
    err->set(2, 2, 0);
    return -1;
  }
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += int64_t(vec[i].iov_len);
  if (count <= 0 || total <= 0) return 0;
  if (total > 0x7FFFFFFF) total = 0x7FFFFFFF;
  int len = int(total);

  std::lock_guard<std::mutex> sendguard(m_SendLock);
  {
    std::lock_guard<std::mutex> state(stateLock());
    // Nothing was waiting for an answer, so the quiet time so far must not count towards the
    // expiry timer once new data goes out.
    if (m_pSndBuffer->getCurrBufSize() == 0) m_ullLastRspTime = CTimer::rdtsc();
  }
  if (m_iSndBufSize <= m_pSndBuffer->getCurrBufSize()) {
    if (!m_bSynSending) {
      err->set(6, 1, 0);
      return -1;
    }
    std::unique_lock<std::mutex> lock(m_SendBlockLock);
    // A negative time-out becomes 2^50 µs, over 35 years. The wait runs in steps of at most 10 ms,
    // so a changed flag is seen even without a notification.
    int64_t deadline = tv::defaultClock().steadyUs() + (m_iSndTimeOut < 0 ? int64_t(1) << 50 : m_iSndTimeOut * 1000LL);
    while (!m_bBroken && m_bConnected && !m_bClosing && m_iSndBufSize <= m_pSndBuffer->getCurrBufSize() &&
           m_bPeerHealth && tv::defaultClock().steadyUs() < deadline) {
      int64_t step = tv::defaultClock().steadyUs() + 10000;
      waitMs(m_SendBlockCond, lock, step < deadline ? step : deadline);
    }
    if (m_bBroken || m_bClosing) {
      err->set(2, 1, 0);
      return -1;
    }
    if (!m_bConnected) {
      err->set(2, 2, 0);
      return -1;
    }
    if (!m_bPeerHealth) {
      // The peer's error signal is reported once and then cleared, so the next call can send
      // again.
      m_bPeerHealth = true;
      err->set(7, 0, 0);
      return -1;
    }
  }
  // Under the state lock a close that began is seen, so nothing is scheduled on a socket that left the
  // send list for good.
  std::lock_guard<std::mutex> state(stateLock());
  if (m_bBroken || m_bClosing) {
    err->set(2, 1, 0);
    return -1;
  }
  // Still full after the wait: a set time-out gives error 6/3, an unlimited one gives 0 bytes.
  if (m_iSndBufSize <= m_pSndBuffer->getCurrBufSize()) {
    if (m_iSndTimeOut >= 0) {
      err->set(6, 3, 0);
      return -1;
    }
    return 0;
  }
  // Takes only what fits the free slots: 4 free slots of 1444 bytes accept 5776 of 10000 bytes.
  int room = m_iPayloadSize * (m_iSndBufSize - m_pSndBuffer->getCurrBufSize());
  if (len > room) len = room;
  m_pSndBuffer->addBufferVec(vec, count, len, -1, false);
  m_pSndQueue->m_pSndUList->update(this, false);
  return len;
}

int CUDT::recv(char* data, int len) {
  if (m_iSockType == 2) throw CUDTException(5, 10, 0);
  if (!m_bConnected && !m_bBroken) throw CUDTException(2, 2, 0);
  // Data that arrived before the connection broke can still be read; the error comes once the
  // buffer is empty.
  if ((m_bBroken || m_bClosing) && (!m_pRcvBuffer || m_pRcvBuffer->getRcvDataSize() <= 0)) throw CUDTException(2, 1, 0);
  if (len <= 0) return 0;
  std::lock_guard<std::mutex> recvguard(m_RecvLock);
  if (m_pRcvBuffer->getRcvDataSize() == 0) {
    if (!m_bSynRecving) throw CUDTException(6, 2, 0);
    std::unique_lock<std::mutex> lock(m_RecvDataLock);
    int64_t deadline = tv::defaultClock().steadyUs() + (m_iRcvTimeOut < 0 ? int64_t(1) << 50 : m_iRcvTimeOut * 1000LL);
    while (!m_bBroken && m_bConnected && !m_bClosing && m_pRcvBuffer->getRcvDataSize() == 0 &&
           tv::defaultClock().steadyUs() < deadline) {
      int64_t step = tv::defaultClock().steadyUs() + 10000;
      waitMs(m_RecvDataCond, lock, step < deadline ? step : deadline);
    }
  }
  if (!m_bConnected && !m_bBroken) throw CUDTException(2, 2, 0);
  if ((m_bBroken || m_bClosing) && m_pRcvBuffer->getRcvDataSize() == 0) throw CUDTException(2, 1, 0);
  int res = m_pRcvBuffer->readBuffer(data, len);
  if (res <= 0 && m_iRcvTimeOut >= 0) throw CUDTException(6, 3, 0);
  return res;
}

// ---- data path

void CUDT::CCUpdate() {
  if (!m_pCC) return;
  m_ullInterval = uint64_t(m_pCC->m_dPktSndPeriod * double(m_ullCPUFrequency));
  m_dCongestionWindow = m_pCC->m_dCWndSize;
  if (m_llMaxBW > 0) {
    // Turns the byte limit into a least gap between packets: 1500000 bytes per second at an MSS of
    // 1500 is 1000 packets, so at least 1000 µs. The controller's own gap is kept when it is
    // longer.
    double minSP = 1000000.0 / (double(m_llMaxBW) / m_iMSS) * double(m_ullCPUFrequency);
    if (double(m_ullInterval) < minSP) m_ullInterval = uint64_t(minSP);
  }
}

// Fills in the next packet to send and returns its payload size, or 0 when there is none. ts tells
// the send queue when to ask again, with 0 for not until new work arrives.
int CUDT::packData(CPacket& packet, uint64_t& ts) {
  int payload = 0;
  bool probe = false;
  uint64_t entertime = CTimer::rdtsc();
  // Being called later than planned builds up credit, which the pacing at the end pays back by
  // shortening the next gaps.
  if (m_ullTargetTime != 0 && entertime > m_ullTargetTime) m_ullTimeDiff += entertime - m_ullTargetTime;

  int32_t lost = m_pSndLossList->getLostSeq();
  // Lost packets go before new ones and are not held back by the window. The offset into the send
  // buffer counts from m_iSndLastDataAck, so the ACK lock keeps that base still while the data is
  // located.
  if (lost >= 0) {
    std::lock_guard<std::mutex> g(m_AckLock);
    int offset = CSeqNo::seqoff(m_iSndLastDataAck, lost);
    if (offset < 0 || offset >= m_pSndBuffer->getCurrBufSize()) return 0;
    int msglen = 0;
    int32_t msgno = 0;
    payload = m_pSndBuffer->readData(&packet.m_pcData, offset, msgno, msglen, &packet.m_pDelivery);
    if (payload == -1) {
      // The message can no longer be sent, so the peer is told to stop waiting for it: a message
      // length of 3 at lost number 100 names 100 to 102.
      int32_t seqpair[2] = {lost, CSeqNo::incseq(lost, msglen < 2 ? 0 : msglen - 1)};
      sendCtrl(kMsgDropRequest, &msgno, seqpair, 8);
      m_pSndLossList->remove(seqpair[1]);
      if (CSeqNo::seqcmp(m_iSndCurrSeqNo, CSeqNo::incseq(seqpair[1])) < 0) m_iSndCurrSeqNo = CSeqNo::incseq(seqpair[1]);
      return 0;
    }
    if (payload == 0) return 0;
    packet.m_iSeqNo = uint32_t(lost);
    packet.m_iMsgNo = uint32_t(msgno);
    ++m_iRetransTotal;
  } else {
    int cwnd = m_iFlowWindowSize < int(m_dCongestionWindow) ? m_iFlowWindowSize : int(m_dCongestionWindow);
    // Counts the packets in flight plus the one about to go: last acknowledged 100 and last sent
    // 103 give 5. With nothing in flight it is 1, so a window of 1 still sends.
    if (cwnd >= CSeqNo::seqlen(m_iSndLastAck, CSeqNo::incseq(m_iSndCurrSeqNo))) {
      int32_t msgno = 0;
      payload = m_pSndBuffer->readData(&packet.m_pcData, msgno, &packet.m_pDelivery);
      if (payload > 0) {
        m_iSndCurrSeqNo = CSeqNo::incseq(m_iSndCurrSeqNo);
        m_pCC->setSndCurrSeqNo(m_iSndCurrSeqNo);
        packet.m_iSeqNo = uint32_t(m_iSndCurrSeqNo);
        packet.m_iMsgNo = uint32_t(msgno);
        // The packet after a number divisible by 16 follows without a gap. The receiver times such
        // pairs to estimate bandwidth; BBR has its own samples and skips this.
        if (!m_bBBR && (packet.m_iSeqNo & 0xF) == 0) probe = true;
      }
    }
    if (payload <= 0) {
      // Idle time must not count as lateness, or the first packets afterwards would leave in a
      // burst.
      m_ullTargetTime = 0;
      m_ullTimeDiff = 0;
      ts = 0;
      return 0;
    }
  }
  packet.m_iTimeStamp = uint32_t(CTimer::getTime() - m_StartTime);
  packet.m_iID = uint32_t(m_PeerID);
  packet.m_nHeader[0] &= 0x7FFFFFFF;
  packet.setLength(payload);
  packet.m_Prefix[1] = 0;
  memset(packet.m_SessionId, 0, 4);
  stampSession(packet);
  m_pCC->onPktSent(&packet);
  ++m_llSentTotal;
  if (m_bBBR)
    m_RateSampler.onPacketSent(CSeqNo::seqlen(m_iSndLastAck, CSeqNo::incseq(m_iSndCurrSeqNo)) - 1, packet.m_pDelivery,
                               CTimer::getTime());

  // With a gap of 200 and no credit the next packet is due in 200 ticks; 50 ticks of credit make
  // it 150. A credit of 500 sends at once and leaves 300.
  if (probe) {
    ts = entertime;
  } else if (m_ullTimeDiff >= m_ullInterval) {
    ts = entertime;
    m_ullTimeDiff -= m_ullInterval;
  } else {
    ts = entertime + m_ullInterval - m_ullTimeDiff;
    m_ullTimeDiff = 0;
  }
  m_ullTargetTime = ts;
  return payload;
}

int CUDT::processData(CUnit* unit) {
  CPacket& packet = unit->m_Packet;
  // Data from the peer shows it is alive, so the expiry count and its timer start over.
  m_iEXPCount = 1;
  m_ullLastRspTime = CTimer::rdtsc();
  // With nothing in flight no ACK is due, so BBR's loss timer must not age meanwhile.
  if (CSeqNo::incseq(m_iSndCurrSeqNo) == m_iSndLastAck) {
    m_ullLastAckNakTime = m_ullLastRspTime;
    m_iBackoffCount = 1;
  }
  m_pCC->onPktReceived(&packet);
  ++m_iPktCount;
  if (!m_bBBR) {
    m_pRcvTimeWindow->onPktArrival();
    // A sequence number ending in 0 starts a packet pair, its successor ends it.
    if ((packet.m_iSeqNo & 0xF) == 0)
      m_pRcvTimeWindow->probe1Arrival();
    else if ((packet.m_iSeqNo & 0xF) == 1)
      m_pRcvTimeWindow->probe2Arrival();
  }
  // Counted before the checks below, so duplicates and packets outside the window are included in
  // the total reported to the sender.
  ++m_llRecvTotal;

  int32_t seq = int32_t(packet.m_iSeqNo);
  // The position in the receive buffer, counted from the last acknowledged number. Packets already
  // acknowledged, beyond the free room or refused by the buffer end here with -1.
  int offset = CSeqNo::seqoff(m_iRcvLastAck, seq);
  if (offset < 0 || offset >= m_pRcvBuffer->getAvailBufSize()) return -1;
  if (m_pRcvBuffer->addData(unit, offset) < 0) return -1;
  m_bNewData = true;

  if (CSeqNo::seqcmp(seq, CSeqNo::incseq(m_iRcvCurrSeqNo)) > 0 && m_bBBR) {
    // Numbers were skipped. After 100, packet 104 marks 101 to 103 as missing, and the inclusive
    // length 5 less both ends gives 3. With BBR the report follows from sendExtLossReport() below.
    m_pRcvLossList->insert(CSeqNo::incseq(m_iRcvCurrSeqNo), CSeqNo::decseq(seq));
    m_iRcvLossTotal += CSeqNo::seqlen(m_iRcvCurrSeqNo, seq) - 2;
  } else if (CSeqNo::seqcmp(seq, CSeqNo::incseq(m_iRcvCurrSeqNo)) > 0) {
    m_pRcvLossList->insert(CSeqNo::incseq(m_iRcvCurrSeqNo), CSeqNo::decseq(seq));
    int32_t lossdata[2];
    // A range takes two words, the first with its top bit set; a single number takes one plain
    // word.
    lossdata[0] = int32_t(uint32_t(CSeqNo::incseq(m_iRcvCurrSeqNo)) | 0x80000000u);
    lossdata[1] = CSeqNo::decseq(seq);
    if (CSeqNo::incseq(m_iRcvCurrSeqNo) == CSeqNo::decseq(seq)) {
      lossdata[0] = lossdata[1];
      sendCtrl(kLossReport, nullptr, lossdata, 1);
    } else {
      sendCtrl(kLossReport, nullptr, lossdata, 2);
    }
    m_iRcvLossTotal += CSeqNo::seqlen(m_iRcvCurrSeqNo, seq) - 2;
  }
  // A packet below full size often ends a burst, so the next checkTimers() acknowledges it without
  // waiting.
  if (packet.getLength() != m_iPayloadSize) m_ullNextACKTime = CTimer::rdtsc();
  // A number not beyond the highest seen fills a gap, so it leaves the loss list.
  if (CSeqNo::seqcmp(seq, m_iRcvCurrSeqNo) > 0)
    m_iRcvCurrSeqNo = seq;
  else
    m_pRcvLossList->remove(seq);
  if (m_bBBR) sendExtLossReport();
  return 0;
}

void CUDT::sendExtLossReport() {
  uint64_t now = CTimer::getTime();
  uint64_t next = m_ullNextExtLossTime;
  // A report goes out at most once per millisecond while data arrives. Without new data it is
  // repeated after about 11 ms, so a lost report does not stall the resend.
  if (!((now > next && m_bNewData) || now > next + 10000)) return;
  if (m_pRcvLossList->getLossLength() == 0) return;
  int cap = m_iPayloadSize / 4;
  if (cap < 8) return;
  if (int(m_ExtLossBuf.size()) != cap) m_ExtLossBuf.assign(size_t(cap), 0);
  int32_t* w = m_ExtLossBuf.data();
  uint64_t total = uint64_t(m_llRecvTotal);
  uint64_t elapsed = now - m_StartTime;
  // Six leading words, then the gaps: packets received and time since open as high and low halves,
  // the highest number seen and the number of missing packets. processCtrl() reads the same
  // positions. A 1444-byte payload holds 361 words, so 355 remain for gaps.
  w[0] = int32_t(uint32_t(total >> 32));
  w[1] = int32_t(uint32_t(total));
  w[2] = int32_t(uint32_t(elapsed >> 32));
  w[3] = int32_t(uint32_t(elapsed));
  w[4] = m_iRcvCurrSeqNo;
  w[5] = m_pRcvLossList->getLossLength();
  int len = 0;
  m_pRcvLossList->getLossArray(w + 6, len, cap - 6);
  sendCtrl(kLossReport, nullptr, w, 6 + len);
  m_ullNextExtLossTime = now + 1000;
  m_bNewData = false;
}

void CUDT::sendCtrl(int pkttype, void* lparam, void* rparam, int size) {
  CPacket ctrlpkt;
  stampSession(ctrlpkt);
  // Every control packet goes to the peer's socket id at the peer's address.
  auto send = [&] {
    ctrlpkt.m_iID = uint32_t(m_PeerID);
    m_pSndQueue->sendto(reinterpret_cast<sockaddr*>(&m_PeerAddr), ctrlpkt);
  };
  switch (pkttype) {
    case kAck: {
      // Acknowledges up to the first missing packet, or past the highest one received if none is
      // missing. Nothing is sent when the peer has already confirmed this very number.
      int32_t ack =
          m_pRcvLossList->getLossLength() == 0 ? CSeqNo::incseq(m_iRcvCurrSeqNo) : m_pRcvLossList->getFirstLostSeq();
      if (ack == m_iRcvLastAckAck) break;
      // The light form carries only the number: no RTT, no window and no confirmation asked.
      if (size == 4) {
        ctrlpkt.pack(kAck, nullptr, &ack, 4);
        send();
        break;
      }
      uint64_t currtime = CTimer::rdtsc();
      if (CSeqNo::seqcmp(ack, m_iRcvLastAck) > 0) {
        int acksize = CSeqNo::seqoff(m_iRcvLastAck, ack);
        m_iRcvLastAck = ack;
        // These packets are now in order without a gap, so they become readable and waiting
        // readers are woken.
        m_pRcvBuffer->ackData(acksize);
        std::lock_guard<std::mutex> g(m_RecvDataLock);
        m_RecvDataCond.notify_all();
      } else if (ack == m_iRcvLastAck) {
        // The same number again is sent only after RTT plus four times its variation, the time
        // within which a confirmation should have come.
        if (currtime - m_ullLastFullAckTime < uint64_t(m_iRTT + 4 * m_iRTTVar) * m_ullCPUFrequency) break;
      } else {
        break;
      }
      if (CSeqNo::seqcmp(m_iRcvLastAck, m_iRcvLastAckAck) > 0) {
        int32_t data[12];
        m_iAckSeqNo = CAckNo::incack(m_iAckSeqNo);
        data[0] = m_iRcvLastAck;
        data[1] = m_iRTT;
        data[2] = m_iRTTVar;
        data[3] = m_pRcvBuffer->getAvailBufSize();
        // At least 2 is advertised, so a full receive buffer slows the sender down but does not
        // stop it for good.
        if (data[3] < 2) data[3] = 2;
        int len = 16;
        if (m_bBBR) {
          // Extended form: the raw RTT and the receiver's totals feed the sender's delivery-rate samples.
          uint64_t total = uint64_t(m_llRecvTotal);
          uint64_t elapsed = CTimer::getTime() - m_StartTime;
          data[1] = m_iLastRawRTT;
          data[4] = data[5] = 0;
          data[6] = int32_t(uint32_t(total >> 32));
          data[7] = int32_t(uint32_t(total));
          data[8] = int32_t(uint32_t(elapsed >> 32));
          data[9] = int32_t(uint32_t(elapsed));
          data[10] = m_iRcvCurrSeqNo;
          data[11] = 0;
          len = 48;
          m_ullLastFullAckTime = currtime;
        } else if (currtime - m_ullLastFullAckTime > m_ullSYNInt) {
          // Speed and bandwidth are added at most once per 10 ms; in between, the 16-byte form
          // goes out without them.
          data[4] = m_pRcvTimeWindow->getPktRcvSpeed();
          data[5] = m_pRcvTimeWindow->getBandwidth();
          len = 24;
          m_ullLastFullAckTime = currtime;
        }
        ctrlpkt.pack(kAck, &m_iAckSeqNo, data, len);
        send();
        // Remembered so that the peer's confirmation of this ACK number yields an RTT.
        m_pACKWindow->store(m_iAckSeqNo, m_iRcvLastAck);
        ++m_iSentACKTotal;
      }
      break;
    }
    case kAckOfAck:
      ctrlpkt.pack(kAckOfAck, lparam);
      send();
      break;
    case kLossReport:
      if (rparam) {
        ctrlpkt.pack(kLossReport, nullptr, rparam, size * 4);
        send();
        ++m_iSentNAKTotal;
      }
      break;
    case kHandshake:
      ctrlpkt.pack(kHandshake, nullptr, rparam, 52);
      send();
      break;
    case kMsgDropRequest:
      ctrlpkt.pack(kMsgDropRequest, lparam, rparam, 8);
      send();
      break;
    case kPeerError:
      ctrlpkt.pack(kPeerError, lparam);
      send();
      break;
    case kKeepAlive:
    case kShutdown:
    case kCongestionWarning:
      ctrlpkt.pack(pkttype);
      send();
      break;
    default:
      break;
  }
}

int32_t CUDT::inFlight() const {
  // Last acknowledged 100 and last sent 103 give 4. The inclusive length counts one too many,
  // hence the -1.
  int n = CSeqNo::seqlen(m_iSndLastAck, CSeqNo::incseq(m_iSndCurrSeqNo)) - 1;
  return n > 0 ? n : 0;
}

void CUDT::updateDelivered(int32_t hi, int32_t lo) {
  // The low half goes through uint32_t, or a set top bit would spread into the high half. Only a
  // larger total is taken, so a late ACK cannot move the count back.
  uint64_t total = uint64_t(uint32_t(hi)) << 32 | uint32_t(lo);
  if (total > m_RateSampler.m_Delivered) {
    m_RateSampler.m_Delivered = total;
    m_RateSampler.m_DeliveredTime = CTimer::getTime();
  }
}

int CUDT::markLostByTime(int32_t q, uint64_t age) {
  uint64_t now = CTimer::getTime();
  int c = CSeqNo::seqoff(m_iSndLastDataAck, q) + 1;
  std::vector<uint8_t> late = m_pSndBuffer->overdue(c, now, age);
  c = int(late.size());
  int total = 0, runStart = -1;
  // Joins neighbouring overdue packets into ranges; the extra pass at j == c closes a run that
  // reaches the end. Flags 1 1 0 1 from base 100 insert 100 to 101 and 103.
  for (int j = 0; j <= c; ++j) {
    bool overdue = j < c && late[size_t(j)];
    if (overdue && runStart < 0) runStart = j;
    if (!overdue && runStart >= 0) {
      total +=
          m_pSndLossList->insert(CSeqNo::incseq(m_iSndLastDataAck, runStart), CSeqNo::incseq(m_iSndLastDataAck, j - 1));
      runStart = -1;
    }
  }
  m_RateSampler.m_LostTotal += uint64_t(total);
  return total;
}

void CUDT::processCtrl(CPacket& ctrlpkt) {
  m_iEXPCount = 1;
  m_ullLastRspTime = CTimer::rdtsc();
  // Only these two say something about our own data, so only they restart BBR's loss timer.
  if (ctrlpkt.getType() == kAck || ctrlpkt.getType() == kLossReport) {
    m_ullLastAckNakTime = m_ullLastRspTime;
    m_iBackoffCount = 1;
  }
  const int32_t* w = reinterpret_cast<const int32_t*>(ctrlpkt.m_pcData);
  int words = ctrlpkt.getLength() / 4;
  switch (ctrlpkt.getType()) {
    case kAck: {
      if (words < 1) break;
      if (words == 1) {  // light ACK
        int32_t ack = w[0];
        if (ack < 0) break;
        if (CSeqNo::seqcmp(ack, m_iSndLastAck) >= 0) {
          // A light ACK brings no fresh window, so the acknowledged packets are taken off the old
          // one: moving from 100 to 164 turns 1000 into 936.
          m_iFlowWindowSize -= CSeqNo::seqoff(m_iSndLastAck, ack);
          m_iSndLastAck = ack;
        }
        break;
      }
      if (words < 4) break;
      CRateSample rs;
      // Must be read before m_iSndLastAck moves, as it describes the pipe when the ACK arrived.
      if (m_bBBR) rs.priorInFlight = inFlight();
      int32_t ackno = ctrlpkt.getAckSeqNo();
      // Confirmations are limited to one per 10 ms, but a repeated ACK number is answered again
      // because the first confirmation may be lost.
      if (CTimer::getTime() - m_ullSndLastAck2Time > uint64_t(kSynInterval) || ackno == m_iSndLastAck2) {
        sendCtrl(kAckOfAck, &ackno);
        m_iSndLastAck2 = ackno;
        m_ullSndLastAck2Time = CTimer::getTime();
      }
      int32_t ack = w[0];
      if (ack < 0 || CSeqNo::seqcmp(ack, CSeqNo::incseq(m_iSndCurrSeqNo)) > 0) {
        // Acknowledges data never sent: a protocol violation.
        m_bBroken = true;
        m_iBrokenCounter = 0;
        break;
      }
      if (CSeqNo::seqcmp(ack, m_iSndLastAck) >= 0) {
        m_iFlowWindowSize = w[3] < 2 ? 2 : (w[3] > (1 << 20) ? (1 << 20) : w[3]);
        m_iSndLastAck = ack;
      }
      {
        std::unique_lock<std::mutex> g(m_AckLock);
        int offset = CSeqNo::seqoff(m_iSndLastDataAck, ack);
        // An ACK that frees nothing ends here; it may still have renewed the flow window above.
        if (offset <= 0) break;
        if (m_bBBR && words >= 12) {
          int r = w[1];
          if (r > 0 && r < 60000000) {
            // The variation uses the old RTT, so it comes first. With 100000 and 50000, a sample
            // of 60000 gives a variation of 47500 and an RTT of 95000.
            m_iRTTVar = (m_iRTTVar * 3 + std::abs(r - m_iRTT)) >> 2;
            m_iRTT = (m_iRTT * 7 + r) >> 3;
            uint32_t t = uint32_t((CTimer::getTime() - m_StartTime) / 1000000);
            if (m_iLastRawRTT == 0) m_RateSampler.m_MinRTT.reset(t, 0xFFFFFFFFu);
            m_RateSampler.m_MinRTT.runningMin(300, t, uint32_t(r));
            m_iLastRawRTT = r;
          }
          uint64_t d0 = m_RateSampler.m_Delivered;
          // The new total must be in place before the sample is made, since generateSample()
          // subtracts the packet's starting count from it. m_Acked is cleared to count this ACK
          // alone.
          updateDelivered(w[6], w[7]);
          m_RateSampler.m_Acked = 0;
          m_RateSampler.m_CurrTime = CTimer::getTime();
          m_pSndBuffer->ackData(offset, &m_RateSampler, &rs);
          m_iSndLastDataAck = ack;
          m_pSndLossList->remove(CSeqNo::decseq(m_iSndLastDataAck));
          if (m_RateSampler.m_Delivered > d0) {
            m_RateSampler.generateSample(m_RateSampler.m_Acked, 0, &rs);
            m_RateSampler.m_InFlight = inFlight();
            // The controller runs without the ACK lock; the sample it needs is complete by now.
            g.unlock();
            m_pCC->setRTT(m_iRTT);
            m_pCC->onACK(ack, &rs);
          }
        } else {
          m_pSndBuffer->ackData(offset);
          m_iSndLastDataAck = ack;
          m_pSndLossList->remove(CSeqNo::decseq(m_iSndLastDataAck));
        }
      }
      {
        std::lock_guard<std::mutex> g(m_SendBlockLock);
        m_SendBlockCond.notify_all();
      }
      m_pSndQueue->m_pSndUList->update(this, false);
      if (m_bBBR) {
        CCUpdate();
        ++m_iRecvACKTotal;
        break;
      }
      { m_pSndLossList->remove(CSeqNo::decseq(m_iSndLastDataAck)); }
      {
        std::lock_guard<std::mutex> g(m_SendBlockLock);
        m_SendBlockCond.notify_all();
      }
      m_pSndQueue->m_pSndUList->update(this, false);
      int rtt = w[1];
      if (rtt > 0 && rtt < 60000000) {
        m_iRTTVar = (m_iRTTVar * 3 + std::abs(rtt - m_iRTT)) >> 2;
        m_iRTT = (m_iRTT * 7 + rtt) >> 3;
      }
      m_pCC->setRTT(m_iRTT);
      if (words >= 6) {
        // Only the 24-byte form has these. Each value moves an eighth of the way: 16 with a report
        // of 1016 becomes 141.
        if (w[4] > 0) m_iDeliveryRate = (m_iDeliveryRate * 7 + w[4]) >> 3;
        if (w[5] > 0) m_iBandwidth = (m_iBandwidth * 7 + w[5]) >> 3;
        m_pCC->setRcvRate(m_iDeliveryRate);
        m_pCC->setBandwidth(m_iBandwidth);
      }
      m_pCC->onACK(ack);
      CCUpdate();
      ++m_iRecvACKTotal;
      break;
    }
    case kAckOfAck: {
      int32_t ack = 0;
      // A result of 0 or less gives no usable round trip. The raw value is also what the extended
      // ACK sends on to the peer's sampler.
      int rtt = m_pACKWindow->acknowledge(ctrlpkt.getAckSeqNo(), ack);
      if (rtt <= 0) break;
      m_iRTTVar = (m_iRTTVar * 3 + std::abs(rtt - m_iRTT)) >> 2;
      m_iRTT = (m_iRTT * 7 + rtt) >> 3;
      m_iLastRawRTT = rtt;
      m_pCC->setRTT(m_iRTT);
      if (CSeqNo::seqcmp(ack, m_iRcvLastAckAck) > 0) m_iRcvLastAckAck = ack;
      break;
    }
    case kLossReport: {
      uint64_t d0 = m_RateSampler.m_Delivered;
      CRateSample rs;
      int start = 0;
      int32_t largest = 0, count = 0;
      // Taken only for BBR, whose branch reads and marks the send buffer; it is released before
      // the controller is called.
      std::unique_lock<std::mutex> g(m_AckLock, std::defer_lock);
      if (m_bBBR) {
        if (words < 6) break;  // too short for the extended form
        g.lock();
        updateDelivered(w[0], w[1]);
        rs.priorInFlight = inFlight();
        m_RateSampler.m_CurrTime = CTimer::getTime();
        m_RateSampler.m_Acked = 0;
        start = 6;
        largest = w[4];
        count = w[5];
      }
      // Blocks the peer holds between reported gaps count as delivered for the rate samples.
      auto rangeDelivered = [&](int32_t from, int32_t to) {
        // Both ends become offsets from the first unacknowledged packet; an empty range or one
        // wholly below it is skipped.
        int f = CSeqNo::seqoff(m_iSndLastDataAck, from), t = CSeqNo::seqoff(m_iSndLastDataAck, to);
        if (t >= 0 && f <= t) m_pSndBuffer->ackRange(f, t, &m_RateSampler, &rs);
      };
      bool secure = true, seen = false;
      int32_t prevLast = 0;
      int64_t listed = 0;
      std::vector<int32_t> list;
      for (int i = start; i < words; ++i) {
        int32_t first, last;
        int inserted = 0;
        if (w[i] < 0) {
          first = w[i] & 0x7FFFFFFF;
          if (i + 1 >= words) {
            secure = false;
            break;
          }
          last = w[++i];
          // A backward range, or one naming a packet that was not sent yet, breaks the connection.
          if (last < 0 || CSeqNo::seqcmp(first, last) > 0 || CSeqNo::seqcmp(last, m_iSndCurrSeqNo) > 0) {
            secure = false;
            break;
          }
          list.push_back(w[i - 1]);
          list.push_back(last);
          // Only the part not yet acknowledged is resent: with 100 acknowledged, a report of 95 to
          // 103 queues 100 to 103.
          if (CSeqNo::seqcmp(first, m_iSndLastAck) >= 0)
            inserted = m_pSndLossList->insert(first, last);
          else if (CSeqNo::seqcmp(last, m_iSndLastAck) >= 0)
            inserted = m_pSndLossList->insert(m_iSndLastAck, last);
        } else {
          first = last = w[i];
          if (CSeqNo::seqcmp(w[i], m_iSndCurrSeqNo) > 0) {
            secure = false;
            break;
          }
          list.push_back(w[i]);
          if (CSeqNo::seqcmp(w[i], m_iSndLastAck) < 0) continue;
          inserted = m_pSndLossList->insert(w[i], w[i]);
        }
        m_iSndLossTotal += inserted;
        if (m_bBBR) {
          // Between the gaps 101 to 103 and 108, packets 104 to 107 must have arrived.
          if (seen) rangeDelivered(CSeqNo::incseq(prevLast), CSeqNo::decseq(first));
          m_RateSampler.m_LostTotal += uint64_t(inserted);
          listed += CSeqNo::seqlen(first, last);
          seen = true;
          prevLast = last;
        }
      }
      if (!secure) {
        m_bBroken = true;
        m_iBrokenCounter = 0;
        break;
      }
      if (m_bBBR) {
        // The stretch after the last gap counts as received only if the report lists as many
        // packets as it announces. A list cut to fit one packet hides later gaps, which would
        // otherwise pass as delivered.
        if (seen && listed == count && CSeqNo::seqcmp(largest, m_iSndLastDataAck) > 0 &&
            CSeqNo::seqcmp(largest, m_iSndCurrSeqNo) <= 0)
          rangeDelivered(CSeqNo::incseq(prevLast), largest);
        if (m_RateSampler.m_Acked != 0 && m_RateSampler.m_Delivered > d0) {
          m_RateSampler.generateSample(m_RateSampler.m_Acked, 1, &rs);
          m_RateSampler.m_InFlight = inFlight();
          g.unlock();
          m_pCC->onLoss(list.data(), int(list.size()), &rs);
          CCUpdate();
        }
        if (g.owns_lock()) g.unlock();
      } else if (!list.empty()) {
        m_pCC->onLoss(list.data(), int(list.size()));
        CCUpdate();
      }
      m_pSndQueue->m_pSndUList->update(this);
      ++m_iRecvNAKTotal;
      break;
    }
    case kCongestionWarning:
      m_ullInterval = uint64_t(std::ceil(double(m_ullInterval) * 1.125));
      m_iLastDecSeq = m_iSndCurrSeqNo;
      break;
    case kHandshake: {
      CHandShake req;
      if (req.deserialize(ctrlpkt.m_pcData, ctrlpkt.getLength()) < 0) break;
      // A request reaching a connected socket means our answer was lost, so it is sent again. Type
      // -2 marks such a repeat in a rendezvous and is not answered, which keeps both sides from
      // replying endlessly.
      if (req.m_iReqType > 0 || (m_bRendezvous && req.m_iReqType != -2)) {
        CHandShake hs;
        // Only these words are set in the answer of a connected socket; the others (type, cookie, peer
        // address) stay 0.
        hs.m_iVersion = handshakeVersion();
        hs.m_iISN = m_iISN;
        hs.m_iMSS = m_iMSS;
        hs.m_iFlightFlagSize = m_iFlightFlagSize;
        hs.m_iReqType = m_bRendezvous ? -2 : -1;
        hs.m_iID = m_SocketID;
        char buf[52] = {};
        int size = 52;
        hs.serialize(buf, size);
        sendCtrl(kHandshake, nullptr, buf, 52);
      }
      break;
    }
    case kShutdown:
      // The flags are set before the waiters are released, so woken calls see the end of the
      // connection.
      m_bShutdown = true;
      m_bClosing = true;
      m_bBroken = true;
      m_iBrokenCounter = 60;
      releaseWaiters();
      triggerTimerEvent();
      break;
    case kMsgDropRequest: {
      if (words < 2) break;
      int32_t first = w[0], last = w[1];
      // Pairs outside what this side can still be missing are ignored.
      if (first < 0 || last < 0 || CSeqNo::seqcmp(first, last) > 0 || CSeqNo::seqoff(m_iRcvLastAck, first) < 0 ||
          CSeqNo::seqoff(m_iRcvLastAck, last) >= m_iFlightFlagSize)
        break;
      m_pRcvBuffer->dropMsg(ctrlpkt.getMsgSeq());
      m_pRcvLossList->remove(first, last);
      // If the dropped range touches what has arrived, the highest number moves on and later
      // packets leave no gap: at 100, dropping 101 to 104 moves it to 104.
      if (CSeqNo::seqcmp(first, CSeqNo::incseq(m_iRcvCurrSeqNo)) <= 0 && CSeqNo::seqcmp(last, m_iRcvCurrSeqNo) > 0)
        m_iRcvCurrSeqNo = last;
      break;
    }
    case kPeerError:
      // sendv() reports this as error 7 when it next has to wait for room.
      m_bPeerHealth = false;
      break;
    case kUserDefined:
      m_pCC->processCustomMsg(&ctrlpkt);
      CCUpdate();
      break;
    default:
      break;
  }
}

void CUDT::checkTimers() {
  CCUpdate();
  uint64_t currtime = CTimer::rdtsc();
  if (currtime > m_ullNextStatTime) {
    m_ullNextStatTime = currtime + 2000000 * m_ullCPUFrequency;
    double interval = double(m_ullInterval) / double(m_ullCPUFrequency) / 1000000.0;
    logLine(
        "s=%u,ps=%u,sbsize=%d,bw=%.3lfMb/s,loss=%d,cwnd=%.1lf,fwnd=%d,scseq=%d,slack=%d,min_rtt_ms=%u,delivered=%llu,"
        "isn=%d,sTotal=%lld,rTotal=%lld,sACKTotal=%d,rACKTotal=%d,sNAKTotal=%d,rNAKTotal=%d,lsTotal=%llu",
        uint32_t(m_SocketID), uint32_t(m_PeerID), m_pSndBuffer->getCurrBufSize(),
        interval > 0 ? m_iMSS * 8 / interval / 1000000.0 : 0.0, m_pSndLossList->getLossLength(), m_dCongestionWindow,
        m_iFlowWindowSize, m_iSndCurrSeqNo, m_iSndLastAck, uint32_t(m_pCC->getRTT() / 1000),
        (unsigned long long)m_RateSampler.m_Delivered, m_iISN, (long long)m_llSentTotal, (long long)m_llRecvTotal,
        m_iSentACKTotal, m_iRecvACKTotal, m_iSentNAKTotal, m_iRecvNAKTotal,
        (unsigned long long)m_RateSampler.m_LostTotal);
  }
  // ">=": at one tick per microsecond "now" often equals the ACK time that processData just set.
  if (currtime >= m_ullNextACKTime || (m_pCC->m_iACKInterval > 0 && m_pCC->m_iACKInterval <= m_iPktCount)) {
    // A full ACK is due by time or by packet count, whichever comes first; BBR's init() asks for 1
    // ms or 5 packets. Both counters restart afterwards.
    sendCtrl(kAck);
    currtime = CTimer::rdtsc();
    if (m_pCC->m_iACKPeriod > 0)
      m_ullNextACKTime = currtime + uint64_t(m_pCC->m_iACKPeriod) * m_ullCPUFrequency;
    else
      m_ullNextACKTime = currtime + m_ullACKInt;
    m_iPktCount = 0;
    m_iLightACKCount = 1;
  } else if (m_iPktCount >= 64 * m_iLightACKCount) {
    // On fast links one light ACK per 64 packets keeps the sender's window moving between full
    // ones.
    sendCtrl(kAck, nullptr, nullptr, 4);
    ++m_iLightACKCount;
  }

  // Packets still missing are reported again while no new data comes to trigger it.
  if (m_bBBR) sendExtLossReport();

  uint64_t rtt = uint64_t(m_iRTT + 4 * m_iRTTVar);
  // The wait grows with the count of expiries. With an RTT of 100 ms and a variation of 50 ms the
  // first is the larger of 310 and 300 ms, the third the larger of 910 and 900 ms.
  uint64_t a = (uint64_t(m_iEXPCount) * rtt + uint64_t(kSynInterval)) * m_ullCPUFrequency;
  uint64_t b = uint64_t(m_iEXPCount) * m_ullMinExpInt;
  uint64_t nextExp = m_ullLastRspTime + (a > b ? a : b);

  if (m_bBBR) {
    // BBR's own loss timer: packets unacknowledged for longer than a round trip are resent.
    uint64_t la = (uint64_t(m_iBackoffCount) * rtt + uint64_t(kSynInterval)) * m_ullCPUFrequency;
    uint64_t lb = uint64_t(m_iBackoffCount) * m_ullMinExpInt;
    if (currtime > m_ullLastAckNakTime + (la > lb ? la : lb)) {
      if (m_pSndBuffer->getCurrBufSize() > 0) {
        // Packets are marked only while the loss list is empty, so losses already queued for
        // resending are not added to.
        if (inFlight() > 0 && m_pSndLossList->getLossLength() == 0)
          m_iSndLossTotal += markLostByTime(m_iSndCurrSeqNo, rtt + uint64_t(kSynInterval));
        m_pCC->onTimeout();
        CCUpdate();
        m_pSndQueue->m_pSndUList->update(this);
      }
      // Restarted even when nothing was waiting to be sent; the next wait is one step longer until
      // an ACK or loss report resets the count.
      m_ullLastAckNakTime = currtime;
      ++m_iBackoffCount;
    }
  }
  if (currtime <= nextExp) return;

  // Each expiry restarts the timer, so the waits add up. At the 300 ms minimum, 17 of them take
  // 0.3 * 153, about 46 seconds of silence, before the peer is given up.
  if (m_iEXPCount > 16 && currtime - m_ullLastRspTime > 5000000 * m_ullCPUFrequency) {
    m_bClosing = true;
    m_bBroken = true;
    m_iBrokenCounter = 30;
    m_pSndQueue->m_pSndUList->update(this);
    releaseWaiters();
    triggerTimerEvent();
    return;
  }
  // With nothing to send, a keep-alive shows the peer that this side still exists.
  if (m_pSndBuffer->getCurrBufSize() == 0) {
    sendCtrl(kKeepAlive);
  } else {
    // Neither ACK nor loss report came, so everything sent and unacknowledged is queued again. BBR
    // is left out because its own timer above does this by packet age.
    if (!m_bBBR && CSeqNo::incseq(m_iSndCurrSeqNo) != m_iSndLastAck && m_pSndLossList->getLossLength() == 0) {
      int32_t csn = m_iSndCurrSeqNo;
      m_iSndLossTotal += m_pSndLossList->insert(m_iSndLastAck, csn);
    }
    m_pCC->onTimeout();
    CCUpdate();
    m_pSndQueue->m_pSndUList->update(this);
  }
  ++m_iEXPCount;
  m_ullLastRspTime = currtime;
}

}  // namespace VTL_UDT
