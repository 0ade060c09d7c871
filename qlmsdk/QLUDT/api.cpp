#include "api.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/crypto.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"

#define QLUDT_API_SRC "qlmsdk/QLUDT/api"

namespace {

int addrLen(int ver) { return ver == AF_INET ? int(sizeof(sockaddr_in)) : int(sizeof(sockaddr_in6)); }

sockaddr* newAddr(int ver) {
  char* p = new char[sizeof(sockaddr_in6)];
  memset(p, 0, sizeof(sockaddr_in6));
  reinterpret_cast<sockaddr*>(p)->sa_family = sa_family_t(ver);
  return reinterpret_cast<sockaddr*>(p);
}

int addrPort(const sockaddr* a) { return ntohs(reinterpret_cast<const sockaddr_in*>(a)->sin_port); }

void releaseMux(CMultiplexer& m);

// The last error, kept per calling thread so that two threads failing at once do not read each other's.
thread_local CUDTException t_lastError(0, 0, -1);

}  // namespace

CUDTSocket::CUDTSocket() = default;

CUDTSocket::~CUDTSocket() {
  delete m_pUDT;
  delete[] reinterpret_cast<char*>(m_pSelfAddr);
  delete[] reinterpret_cast<char*>(m_pPeerAddr);
}

// ---------------------------------------------------------------------------------------------------------

CUDTUnited::CUDTUnited() {
  // Make sure the process clock outlives this table (it is destroyed at exit after it).
  (void)tv::systemClock();
  // The id seed comes from the OS random source, not the process-wide generator.
  m_SocketIDSeed = int32_t(1 + (tv::randomU32() >> 2));
  m_pCache = new CCache;
}

CUDTUnited::~CUDTUnited() {
  cleanup();
  for (auto& kv : m_Sockets) delete kv.second;
  for (auto& kv : m_ClosedSockets) delete kv.second;
  for (auto& m : m_vMultiplexer) releaseMux(m);
  delete m_pCache;
}

namespace {
// Frees a multiplexer's parts. The workers stop before the channel closes: they read its descriptor.
void releaseMux(CMultiplexer& m) {
  m.m_pSndQueue->stop();
  m.m_pRcvQueue->stop();
  m.m_pChannel->close();
  delete m.m_pSndQueue;
  delete m.m_pRcvQueue;
  delete m.m_pTimer;
  delete m.m_pChannel;
}
}  // namespace

CUDTUnited& UDTTable() {
  static CUDTUnited table;
  return table;
}

int CUDTUnited::startup() {
  CGuard g(m_InitLock);
  if (m_bGCStatus) return 1;
  m_bClosing = false;
  if (!m_GCThread.start("garbageCollect", 1024 * 1024, [this] { garbageCollect(); })) {
    if (!m_GCThread.start("garbageCollect", 0, [this] { garbageCollect(); })) return -1;
  }
  m_bGCStatus = true;
  return 0;
}

int CUDTUnited::cleanup() {
  CGuard g(m_InitLock);
  if (!m_bGCStatus) return 0;
  {
    std::lock_guard<std::mutex> sl(m_GCStopLock);
    m_bClosing = true;
  }
  m_GCStopCond.notify_all();
  m_GCThread.join();
  m_bGCStatus = false;
  return 0;
}

UDTSOCKET CUDTUnited::newSocket(int af, int type) {
  if (type != SOCK_STREAM && type != SOCK_DGRAM) throw CUDTException(5, 3, 0);

  CUDTSocket* ns = nullptr;
  try {
    ns = new CUDTSocket;
    ns->m_pUDT = new CUDT;
    ns->m_pSelfAddr = newAddr(af == AF_INET ? AF_INET : AF_INET6);
  } catch (...) {
    delete ns;
    throw CUDTException(3, 2, 0);
  }

  {
    CGuard g(m_IDLock);
    ns->m_SocketID = --m_SocketIDSeed;
  }
  ns->m_Status = INIT;
  ns->m_iIPversion = (af == AF_INET) ? AF_INET : AF_INET6;
  ns->m_pUDT->m_SocketID = ns->m_SocketID;
  ns->m_pUDT->m_iSockType = (type == SOCK_STREAM) ? 1 : 2;
  ns->m_pUDT->m_iIPversion = ns->m_iIPversion;
  ns->m_pUDT->m_pCache = m_pCache;

  try {
    CGuard g(m_ControlLock);
    m_Sockets[ns->m_SocketID] = ns;
  } catch (...) {
    delete ns;
    throw CUDTException(3, 2, 0);
  }
  return ns->m_SocketID;
}

void CUDTUnited::updateMux(CUDTSocket* s, const sockaddr* addr, const int* udpsock, int hook) {
  CGuard cg(m_ControlLock);
  CUDT* u = s->m_pUDT;

  auto join = [&](CMultiplexer& m) {
    m.m_pSndQueue->setPacing1(u->m_bPacing1);
    m.m_pSndQueue->setPacing2(u->m_bPacing2);
    m.m_iRefCount++;
    u->m_pSndQueue = m.m_pSndQueue;
    u->m_pRcvQueue = m.m_pRcvQueue;
    s->m_iMuxID = m.m_iPort;
  };

  // One descriptor has one multiplexer, whatever the socket's options: a second one would start a second
  // receive worker on the same descriptor, and the two would take each other's datagrams. The receive
  // units are sized for the multiplexer's segment size, so a socket that asks for more gets that size.
  if (udpsock) {
    for (auto& m : m_vMultiplexer) {
      if (m.m_pChannel->getSocket() == *udpsock && m.m_iIPversion == s->m_iIPversion &&
          (!addr || m.m_iPort == addrPort(addr))) {
        u->capMSS(m.m_iMSS);
        join(m);
        return;
      }
    }
  }

  if (u->m_bReuseAddr && addr && addrPort(addr) != 0) {
    int port = addrPort(addr);
    for (auto& m : m_vMultiplexer) {
      if (m.m_iIPversion == s->m_iIPversion && m.m_iMSS == u->m_iMSS && m.m_bReusable && m.m_iPort == port) {
        join(m);
        return;
      }
    }
  }

  CMultiplexer m;
  m.m_iMSS = u->m_iMSS;
  m.m_iIPversion = s->m_iIPversion;
  m.m_iRefCount = 1;
  m.m_bReusable = u->m_bReuseAddr;

  m.m_pChannel = new CChannel(s->m_iIPversion, hook);
  m.m_pChannel->setSndBufSize(u->m_iUDPSndBufSize);
  m.m_pChannel->setRcvBufSize(u->m_iUDPRcvBufSize);
  try {
    if (udpsock)
      m.m_pChannel->open(*udpsock);
    else
      m.m_pChannel->open(addr);
  } catch (CUDTException&) {
    m.m_pChannel->close();
    delete m.m_pChannel;
    throw;
  }

  sockaddr_in6 sa{};
  m.m_pChannel->getSockAddr(reinterpret_cast<sockaddr*>(&sa));
  m.m_iPort = addrPort(reinterpret_cast<sockaddr*>(&sa));

  m.m_pTimer = new CTimer;
  m.m_pSndQueue = new CSndQueue;
  m.m_pRcvQueue = new CRcvQueue;
  try {
    m.m_pSndQueue->init(m.m_pChannel, m.m_pTimer);
    m.m_pRcvQueue->init(32, u->m_iPayloadSize, m.m_iIPversion, 1024, m.m_pChannel, m.m_pTimer);
  } catch (...) {
    delete m.m_pSndQueue;
    delete m.m_pRcvQueue;
    delete m.m_pTimer;
    m.m_pChannel->close();
    delete m.m_pChannel;
    throw;
  }
  m.m_pSndQueue->setPacing1(u->m_bPacing1);
  m.m_pSndQueue->setPacing2(u->m_bPacing2);
  m_vMultiplexer.push_back(m);
  u->m_pSndQueue = m.m_pSndQueue;
  u->m_pRcvQueue = m.m_pRcvQueue;
}

int CUDTUnited::bind(UDTSOCKET u, const sockaddr* name, int namelen, int hook) {
  CUDTSocket* s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  if (s->m_Status != INIT) throw CUDTException(5, 0, 0);
  if (namelen != addrLen(s->m_iIPversion)) throw CUDTException(5, 3, 0);
  s->m_pUDT->open();
  updateMux(s, name, nullptr, hook);
  s->m_Status = OPENED;
  s->m_pUDT->m_pSndQueue->m_pChannel->getSockAddr(s->m_pSelfAddr);
  return 0;
}

int CUDTUnited::bind2(UDTSOCKET u, int udpsock, int hook) {
  CUDTSocket* s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  if (s->m_Status != INIT) throw CUDTException(5, 0, 0);
  sockaddr_in6 name{};
  socklen_t namelen = socklen_t(addrLen(s->m_iIPversion));
  if (::getsockname(udpsock, reinterpret_cast<sockaddr*>(&name), &namelen) == -1) throw CUDTException(5, 3, 0);
  s->m_pUDT->open();
  updateMux(s, reinterpret_cast<sockaddr*>(&name), &udpsock, hook);
  s->m_Status = OPENED;
  s->m_iUDPSock = udpsock;
  s->m_pUDT->m_pSndQueue->m_pChannel->getSockAddr(s->m_pSelfAddr);
  return 0;
}

int CUDTUnited::connect(const UDT_CONNECT_PARAM& p) {
  CUDTSocket* s = locate(p.u);
  if (!s) throw CUDTException(5, 4, 0);
  if (p.namelen != addrLen(s->m_iIPversion) || !p.name) throw CUDTException(5, 3, 0);

  if (s->m_Status == INIT) {
    if (s->m_pUDT->m_bRendezvous) throw CUDTException(5, 8, 0);
    s->m_pUDT->open();
    updateMux(s, nullptr, nullptr, 0);
    s->m_Status = OPENED;
  } else if (s->m_Status != OPENED) {
    throw CUDTException(5, 2, 0);
  }

  s->m_pUDT->m_pSndQueue->m_pChannel->getSockAddr(s->m_pSelfAddr);

  s->m_pUDT->connect(p.name, p.nChannel, p.chRelayGroup, p.nRelayNbr, p.nReserved1, p.nReserved2, p.nReserved3,
                     p.chGroup, p.nNbr, p.nNewVersion, p.nOldVersion, p.nTimeoutMs, p.uchVirtual, p.nLocalChannel,
                     p.bPeerFlag);

  s->m_Status = CONNECTED;
  s->m_iPeerOldVer = s->m_pUDT->m_iPeerVersion;
  s->m_iPeerNewVer = s->m_pUDT->m_iPeerVersion2;
  s->m_bPeerFlag = s->m_pUDT->m_bPeerFlag ? 1 : 0;
  delete[] reinterpret_cast<char*>(s->m_pPeerAddr);
  s->m_pPeerAddr = newAddr(s->m_iIPversion);
  memcpy(s->m_pPeerAddr, p.name, size_t(addrLen(s->m_iIPversion)));
  return 0;
}

int CUDTUnited::close(UDTSOCKET u) {
  CUDTSocket* s = nullptr;
  {
    CGuard cg(m_ControlLock);
    auto i = m_Sockets.find(u);
    if (i == m_Sockets.end() || i->second->m_Status == CLOSED || i->second->m_bClosing) return 0;
    s = i->second;
    s->m_bClosing = true;
  }
  s->m_pUDT->close();
  {
    CGuard cg(m_ControlLock);
    s->m_TimeStamp = CTimer::getTime();
    if (s->m_Status != CLOSED) {
      s->m_Status = CLOSED;
      m_Sockets.erase(s->m_SocketID);
      m_ClosedSockets[s->m_SocketID] = s;
    }
  }
  CTimer::triggerEvent();
  return 0;
}

int CUDTUnited::getsockname(UDTSOCKET u, sockaddr* name, int* namelen) {
  CUDTSocket* s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  if (s->m_Status == INIT) throw CUDTException(2, 2, 0);
  int len = addrLen(s->m_iIPversion);
  memcpy(name, s->m_pSelfAddr, size_t(len));
  if (namelen) *namelen = len;
  return 0;
}

UDTSTATUS CUDTUnited::getStatus(UDTSOCKET u) {
  CGuard cg(m_ControlLock);
  auto i = m_Sockets.find(u);
  if (i == m_Sockets.end()) return INIT;
  CUDTSocket* s = i->second;
  // A snapshot only: the timers belong to the receive worker, which serves every socket at least every
  // 100 ms. Running them here, on the caller's thread, would race the worker on the socket's loss lists.
  if (s->m_pUDT->m_bBroken) return BROKEN;
  return UDTSTATUS(s->m_Status.load());
}

CUDTSocket* CUDTUnited::locate(UDTSOCKET u) {
  CGuard cg(m_ControlLock);
  auto i = m_Sockets.find(u);
  if (i == m_Sockets.end() || i->second->m_Status == CLOSED) return nullptr;
  return i->second;
}

CUDT* CUDTUnited::lookup(UDTSOCKET u) {
  CUDTSocket* s = locate(u);
  return s ? s->m_pUDT : nullptr;
}

void CUDTUnited::setError(const CUDTException& e) { t_lastError = e; }

CUDTException& CUDTUnited::getError() { return t_lastError; }

void CUDTUnited::checkBrokenSockets() {
  CGuard cg(m_ControlLock);
  std::vector<UDTSOCKET> tbc;
  for (auto& kv : m_Sockets) {
    CUDTSocket* s = kv.second;
    if (s->m_pUDT->m_bBroken && !s->m_bClosing) {
      s->m_pUDT->close();
      s->m_Status = CLOSED;
      s->m_TimeStamp = CTimer::getTime();
      tbc.push_back(kv.first);
      m_ClosedSockets[kv.first] = s;
    }
  }
  std::vector<UDTSOCKET> tbr;
  uint64_t now = CTimer::getTime();
  for (auto& kv : m_ClosedSockets) {
    CUDTSocket* s = kv.second;
    if (now - s->m_TimeStamp > 1000000 || s->m_TimeStamp == 0) {
      CRNode* rn = s->m_pUDT->m_pRNode;
      if (!rn || !rn->m_bOnList) tbr.push_back(kv.first);
    }
  }
  for (UDTSOCKET id : tbc) m_Sockets.erase(id);
  for (UDTSOCKET id : tbr) removeSocket(id);
}

void CUDTUnited::removeSocket(UDTSOCKET u) {
  auto i = m_ClosedSockets.find(u);
  if (i == m_ClosedSockets.end()) return;
  CUDTSocket* s = i->second;
  // The socket's multiplexer is the one whose queues it uses. A port does not name it: a multiplexer made
  // by a connect of an unbound socket reads port 0 until its first send, and there can be several of them.
  auto m = m_vMultiplexer.end();
  for (auto it = m_vMultiplexer.begin(); it != m_vMultiplexer.end(); ++it) {
    if (s->m_pUDT->m_pSndQueue && it->m_pSndQueue == s->m_pUDT->m_pSndQueue) {
      m = it;
      break;
    }
  }
  s->m_pUDT->close();
  // A caller's late send or the receive worker may have put the socket back in the send schedule after its
  // close took it out; the send worker must be done with it before it is freed.
  if (CSndQueue* q = s->m_pUDT->m_pSndQueue) q->forget(s->m_pUDT);
  delete s;
  m_ClosedSockets.erase(i);

  if (m != m_vMultiplexer.end()) {
    if (--m->m_iRefCount <= 0) {
      releaseMux(*m);
      m_vMultiplexer.erase(m);
    }
  }
}

void CUDTUnited::garbageCollect() {
  g_DbgLog.MarkThread("garbageCollect");
  std::unique_lock<std::mutex> lk(m_GCStopLock);
  bool closedBefore = false;
  while (!m_bClosing) {
    lk.unlock();
    checkBrokenSockets();
    lk.lock();
    bool closedNow;
    size_t open;
    CRcvQueue* first = nullptr;
    {
      CGuard cg(m_ControlLock);
      closedNow = !m_ClosedSockets.empty();
      open = m_Sockets.size();
      if (!m_vMultiplexer.empty()) first = m_vMultiplexer.front().m_pRcvQueue;
      if (!closedNow && closedBefore && open == 1 && first) first->shrinkUnits();
    }
    closedBefore = closedNow;
    if (m_bClosing) break;
    // The process clock is looked up before every wait: this thread lives as long as the library, longer
    // than a clock a test installs for a while, so it never keeps using one that was swapped out (and may
    // be gone). A swapped clock starts the pass's second anew. Early wake-ups wait again.
    tv::Clock* clock = &tv::defaultClock();
    int64_t deadline = clock->steadyUs() + 1000000;
    while (!m_bClosing) {
      tv::Clock& now = tv::defaultClock();
      if (&now != clock) {
        clock = &now;
        deadline = clock->steadyUs() + 1000000;
      }
      if (clock->steadyUs() >= deadline) break;
      clock->waitUntil(m_GCStopCond, lk, deadline);
    }
  }
  lk.unlock();

  {
    CGuard cg(m_ControlLock);
    for (auto& kv : m_Sockets) {
      CUDTSocket* s = kv.second;
      s->m_pUDT->close();
      s->m_Status = CLOSED;
      s->m_TimeStamp = CTimer::getTime();
      m_ClosedSockets[kv.first] = s;
    }
    m_Sockets.clear();
    for (auto& kv : m_ClosedSockets) kv.second->m_TimeStamp = 0;
  }

  while (true) {
    checkBrokenSockets();
    {
      CGuard cg(m_ControlLock);
      if (m_ClosedSockets.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int CUDTUnited::multiplexerCount() {
  CGuard cg(m_ControlLock);
  return int(m_vMultiplexer.size());
}

int CUDTUnited::multiplexerRefCount(int port) {
  CGuard cg(m_ControlLock);
  for (auto& m : m_vMultiplexer)
    if (m.m_iPort == port) return m.m_iRefCount;
  return 0;
}

size_t CUDTUnited::closedCount() {
  CGuard cg(m_ControlLock);
  return m_ClosedSockets.size();
}

// ---------------------------------------------------------------------------------------------------------

namespace UDT {

namespace {

enum class OutOfMemory { Reported, Unknown };

// Runs the body of one public call. Whatever it throws becomes the calling thread's last error and the call
// returns -1. Calls that allocate report running out of memory as such; the rest report it as unknown.
template <class Body>
int guarded(OutOfMemory oom, Body&& body) {
  try {
    return body();
  } catch (CUDTException& e) {
    UDTTable().setError(e);
  } catch (std::bad_alloc&) {
    UDTTable().setError(oom == OutOfMemory::Reported ? CUDTException(3, 2, 0) : CUDTException(-1, 0, 0));
  } catch (...) {
    UDTTable().setError(CUDTException(-1, 0, 0));
  }
  return -1;
}

}  // namespace

int startup() { return UDTTable().startup(); }

int cleanup() { return UDTTable().cleanup(); }

UDTSOCKET socket(int af, int type, int) {
  return guarded(OutOfMemory::Reported, [&] {
    UDTTable().startup();
    return UDTTable().newSocket(af, type);
  });
}

int bind(UDTSOCKET u, const sockaddr* name, int namelen, int hook) {
  return guarded(OutOfMemory::Reported, [&] { return UDTTable().bind(u, name, namelen, hook); });
}

int bind2(UDTSOCKET u, int udpsock, int hook) {
  return guarded(OutOfMemory::Reported, [&] { return UDTTable().bind2(u, udpsock, hook); });
}

int connect(UDT_CONNECT_PARAM param) {
  return guarded(OutOfMemory::Reported, [&] { return UDTTable().connect(param); });
}

int close(UDTSOCKET u) {
  return guarded(OutOfMemory::Unknown, [&] { return UDTTable().close(u); });
}

int getsockname(UDTSOCKET u, sockaddr* name, int* namelen) {
  return guarded(OutOfMemory::Unknown, [&] { return UDTTable().getsockname(u, name, namelen); });
}

namespace {
CUDTSocket* connectedSocket(UDTSOCKET u) {
  if (UDTTable().getStatus(u) != CONNECTED) throw CUDTException(2, 2, 0);
  CUDTSocket* s = UDTTable().locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  if (!s->m_pUDT->connected() || s->m_pUDT->broken()) throw CUDTException(2, 2, 0);
  return s;
}
}  // namespace

int getpeerver(UDTSOCKET u) {
  return guarded(OutOfMemory::Unknown, [&] {
    CUDTSocket* s = connectedSocket(u);
    if (s->m_iPeerNewVer >= 1 && s->m_iPeerNewVer <= 20501211) return s->m_iPeerNewVer;
    return s->m_iPeerOldVer;
  });
}

int getpeerflag(UDTSOCKET u) {
  return guarded(OutOfMemory::Unknown, [&] { return connectedSocket(u)->m_bPeerFlag; });
}

int setsockopt(UDTSOCKET u, int, int optname, const void* optval, int optlen) {
  return guarded(OutOfMemory::Unknown, [&] {
    CUDT* udt = UDTTable().lookup(u);
    if (!udt) return 0;
    if (!optval) throw CUDTException(5, 3, 0);
    udt->setOpt(UDTOpt(optname), optval, optlen);
    return 0;
  });
}

int getsockopt(UDTSOCKET u, int, int optname, void* optval, int* optlen) {
  return guarded(OutOfMemory::Unknown, [&] {
    CUDT* udt = UDTTable().lookup(u);
    if (!udt) throw CUDTException(5, 4, 0);
    if (!optval || !optlen) throw CUDTException(5, 3, 0);
    udt->getOpt(UDTOpt(optname), optval, *optlen);
    return 0;
  });
}

int sendmsg(UDTSOCKET u, const char* buf, int len, int, bool inorder) {
  return guarded(OutOfMemory::Reported, [&] {
    CUDT* udt = UDTTable().lookup(u);
    if (!udt) return -1;
    int l = len;
    return udt->sendmsg(buf, l, inorder);
  });
}

int recv(UDTSOCKET u, char* buf, int len, int) {
  return guarded(OutOfMemory::Unknown, [&] {
    CUDT* udt = UDTTable().lookup(u);
    if (!udt) return -1;
    int l = len;
    return udt->recv(buf, l);
  });
}

int recvmsg(UDTSOCKET u, char* buf, int len) {
  return guarded(OutOfMemory::Unknown, [&] {
    CUDT* udt = UDTTable().lookup(u);
    if (!udt) return -1;
    int l = len;
    return udt->recvmsg(buf, l);
  });
}

int setrecvnotify(UDTSOCKET u, int fd) {
  CUDT* udt = UDTTable().lookup(u);
  return udt ? udt->setRecvNotify(fd) : -1;
}

int getudpsock(UDTSOCKET u) {
  CUDTSocket* s = UDTTable().locate(u);
  return s ? s->m_iUDPSock : -1;
}

int isconnected(UDTSOCKET u) { return UDTTable().getStatus(u) == CONNECTED ? 1 : -1; }

int getsockstate(UDTSOCKET u) { return int(UDTTable().getStatus(u)); }

ERRORINFO& getlasterror() { return UDTTable().getError(); }

void tracestate(UDTSOCKET u) {
  g_DbgLog.Log(18, QLUDT_API_SRC, __LINE__, "tracestate", "...................udtsockt: %d,stat:%d", u,
               int(UDTTable().getStatus(u)));
}

}  // namespace UDT
