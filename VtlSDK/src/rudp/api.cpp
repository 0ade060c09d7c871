#include "VtlSDK/src/rudp/api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/crypto.h"
#include "platform/base/process_end.h"
#include "platform/base/thread.h"

namespace VTL_UDT {

namespace {

struct CUDTSocket {
  // Read by the collector under the manager's lock while a caller changes them under the socket's own.
  std::atomic<UDTSTATUS> m_Status{INIT};
  std::atomic<uint64_t> m_TimeStamp{0};
  int m_iIPversion = AF_INET;
  sockaddr_storage m_SelfAddr{};
  sockaddr_storage m_PeerAddr{};
  UDTSOCKET m_SocketID = 0;
  UDTSOCKET m_ListenSocket = 0;
  UDTSOCKET m_PeerID = 0;
  int32_t m_iISN = 0;
  std::unique_ptr<CUDT> m_pUDT;
  std::unique_ptr<std::set<UDTSOCKET>> m_pQueuedSockets;
  std::unique_ptr<std::set<UDTSOCKET>> m_pAcceptSockets;
  std::condition_variable m_AcceptCond;
  std::mutex m_AcceptLock;
  unsigned m_uiBackLog = 0;
  int m_iMuxID = -1;
  std::mutex m_ControlLock;
};

struct CMultiplexer {
  CSndQueue* m_pSndQueue = nullptr;
  CRcvQueue* m_pRcvQueue = nullptr;
  CChannel* m_pChannel = nullptr;
  CTimerWait* m_pTimer = nullptr;
  int m_iPort = 0;
  int m_iIPversion = AF_INET;
  int m_iMSS = 0;
  int m_iRefCount = 0;
  bool m_bReusable = false;
  int m_iID = 0;
};

int addrLen(int v) { return v == AF_INET ? int(sizeof(sockaddr_in)) : int(sizeof(sockaddr_in6)); }

int portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port);
}

bool samePeer(const sockaddr_storage& a, const sockaddr* b, int v) {
  if (v == AF_INET) {
    auto* x = reinterpret_cast<const sockaddr_in*>(&a);
    auto* y = reinterpret_cast<const sockaddr_in*>(b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  auto* x = reinterpret_cast<const sockaddr_in6*>(&a);
  auto* y = reinterpret_cast<const sockaddr_in6*>(b);
  return x->sin6_port == y->sin6_port && memcmp(&x->sin6_addr, &y->sin6_addr, 16) == 0;
}

class CUDTUnited {
 public:
  CUDTUnited() {
    // The id seed comes from the OS random source, not from a seeded process-wide generator.
    m_SocketIDGenerator = 1 + int(tv::randomU32() % (1u << 30));
    CUDT::s_connectComplete = [](int32_t id) { instance().connect_complete(id); };
    CUDT::s_newConnection = [](int32_t l, const sockaddr* p, CHandShake* hs, const CPacket& pkt) {
      return instance().newConnection(l, p, hs, pkt);
    };
    // The clock must outlive the transport's threads: touch it first, then make sure every socket is
    // closed and every worker joined before the process tears its statics down.
    tv::systemClock();
    std::atexit([] { instance().shutdown(); });
  }
  // Stops the collector whatever the start-up count; it closes and removes every socket.
  void shutdown() {
    std::lock_guard<std::mutex> g(m_InitLock);
    if (!m_bGCStatus) return;
    m_bClosing = true;
    {
      std::lock_guard<std::mutex> sg(m_GCStopLock);
      m_GCStopCond.notify_all();
    }
    m_GCThread.join();
    m_bGCStatus = false;
    m_iInstanceCount = 0;
  }
  bool running() {
    std::lock_guard<std::mutex> g(m_InitLock);
    return m_bGCStatus;
  }
  static CUDTUnited& instance() {
    static CUDTUnited* u = new CUDTUnited;  // lives for the process: threads may outlast static destruction
    return *u;
  }

  int startup();
  int cleanup();
  // However many start-ups there were: the collector closes every socket, the multiplexers' queues go with them,
  // and the collector is joined (the process's end). A later start-up begins again.
  void end();
  UDTSOCKET newSocket(int af, int type);
  int newConnection(UDTSOCKET listen, const sockaddr* peer, CHandShake* hs, const CPacket& pkt);
  int bind(UDTSOCKET u, const sockaddr* name, int namelen, int udpsock, CUDTException& e);
  int listen(UDTSOCKET u, int backlog);
  UDTSOCKET accept(UDTSOCKET listen, sockaddr* addr, int* addrlen);
  int connect(UDTSOCKET u, const sockaddr* name, int namelen, bool session, uint32_t sid, CUDTException& e);
  void connect_complete(UDTSOCKET u);
  int close(UDTSOCKET u);
  int getpeername(UDTSOCKET u, sockaddr* name, int* namelen);
  int getsockname(UDTSOCKET u, sockaddr* name, int* namelen);
  int select(ud_set* rs, ud_set* ws, ud_set* es, const timeval* tv);
  CUDT* lookup(UDTSOCKET u);
  UDTSTATUS getStatus(UDTSOCKET u);
  int muxRefCount(UDTSOCKET u);

  void setError(const CUDTException& e);
  int lastErrorCode();

 private:
  std::shared_ptr<CUDTSocket> locate(UDTSOCKET u);
  void updateMux(CUDTSocket* s, const sockaddr* addr, int udpsock, CUDTException& e);
  void updateMuxFromListener(CUDTSocket* ns, const CUDTSocket* ls);
  void checkBrokenSockets();
  void removeSocket(UDTSOCKET u);
  void eraseFromListener(const std::shared_ptr<CUDTSocket>& s);
  void garbageCollect();
  bool ready(CUDTSocket* s, bool forRead);

  std::map<UDTSOCKET, std::shared_ptr<CUDTSocket>> m_Sockets;        // guarded by m_ControlLock
  std::map<UDTSOCKET, std::shared_ptr<CUDTSocket>> m_ClosedSockets;  // guarded by m_ControlLock
  std::map<int64_t, std::set<UDTSOCKET>> m_PeerRec;                  // guarded by m_ControlLock
  std::map<int, CMultiplexer> m_mMultiplexer;                        // guarded by m_ControlLock
  std::mutex m_ControlLock;
  std::mutex m_IDLock;
  int m_SocketIDGenerator;
  CCache m_Cache{1024};
  std::atomic<bool> m_bClosing{false};
  std::mutex m_GCStopLock;
  std::condition_variable m_GCStopCond;
  std::mutex m_InitLock;
  int m_iInstanceCount = 0;
  bool m_bGCStatus = false;
  std::thread m_GCThread;
};

thread_local std::unique_ptr<CUDTException> t_lastError;

void CUDTUnited::setError(const CUDTException& e) { t_lastError = std::make_unique<CUDTException>(e); }
int CUDTUnited::lastErrorCode() { return t_lastError ? t_lastError->getErrorCode() : 0; }

int CUDTUnited::startup() {
  std::lock_guard<std::mutex> g(m_InitLock);
  if (m_iInstanceCount++ > 0) return 0;
  if (m_bGCStatus) return 1;
  m_bClosing = false;
  m_GCThread = std::thread([this] {
    tv::setCurrentThreadName("rudp_collect");
    garbageCollect();
  });
  m_bGCStatus = true;
  // Started by each SDK start-up and never cleaned up by the SDK's release: the process's end stops it.
  tv::atProcessEnd("relay transport", [] { CUDTUnited::instance().end(); });
  return 0;
}

void CUDTUnited::end() {
  std::lock_guard<std::mutex> g(m_InitLock);
  m_iInstanceCount = 0;
  if (!m_bGCStatus) return;
  m_bClosing = true;
  {
    std::lock_guard<std::mutex> sg(m_GCStopLock);
    m_GCStopCond.notify_all();
  }
  m_GCThread.join();
  m_bGCStatus = false;
}

int CUDTUnited::cleanup() {
  std::lock_guard<std::mutex> g(m_InitLock);
  if (--m_iInstanceCount > 0) return 0;
  if (!m_bGCStatus) return 0;
  m_bClosing = true;
  {
    std::lock_guard<std::mutex> sg(m_GCStopLock);
    m_GCStopCond.notify_all();
  }
  m_GCThread.join();
  m_bGCStatus = false;
  return 0;
}

UDTSOCKET CUDTUnited::newSocket(int af, int type) {
  if (type != 1 && type != 2) throw CUDTException(5, 3, 0);
  auto ns = std::make_shared<CUDTSocket>();
  ns->m_pUDT = std::make_unique<CUDT>();
  ns->m_iIPversion = af == AF_INET ? AF_INET : AF_INET6;
  ns->m_SelfAddr.ss_family = sa_family_t(ns->m_iIPversion);
  {
    std::lock_guard<std::mutex> g(m_IDLock);
    ns->m_SocketID = --m_SocketIDGenerator;
  }
  ns->m_Status = INIT;
  ns->m_pUDT->m_SocketID = ns->m_SocketID;
  ns->m_pUDT->m_iSockType = type == 1 ? 1 : 2;
  ns->m_pUDT->m_iIPversion = ns->m_iIPversion;
  ns->m_pUDT->m_pCache = &m_Cache;
  std::lock_guard<std::mutex> g(m_ControlLock);
  m_Sockets[ns->m_SocketID] = ns;
  return ns->m_SocketID;
}

static int64_t peerKey(int32_t id, int32_t isn) { return int64_t(int32_t(uint32_t(isn) + (uint32_t(id) << 30))); }

int CUDTUnited::newConnection(UDTSOCKET listen, const sockaddr* peer, CHandShake* hs, const CPacket& pkt) {
  std::shared_ptr<CUDTSocket> ls = locate(listen);
  if (!ls) return -1;
  // A repeated request from a peer we already accepted gets the existing connection's answer.
  {
    std::unique_lock<std::mutex> g(m_ControlLock);
    auto rec = m_PeerRec.find(peerKey(hs->m_iID, hs->m_iISN));
    if (rec != m_PeerRec.end()) {
      for (UDTSOCKET id : rec->second) {
        auto it = m_Sockets.find(id);
        if (it == m_Sockets.end()) continue;
        auto& ns = it->second;
        if (!samePeer(ns->m_PeerAddr, peer, ns->m_iIPversion)) continue;
        if (!ns->m_pUDT->m_bBroken) {
          hs->m_iISN = ns->m_pUDT->m_iISN;
          hs->m_iMSS = ns->m_pUDT->m_iMSS;
          hs->m_iFlightFlagSize = ns->m_pUDT->m_iFlightFlagSize;
          hs->m_iReqType = -1;
          hs->m_iID = ns->m_SocketID;
          logLine("New connection, Error: Connection already exist, repeated request");
          return 0;
        }
        ns->m_Status = CLOSED;
        ns->m_TimeStamp = CTimer::getTime();
        g.unlock();
        std::lock_guard<std::mutex> ag(ls->m_AcceptLock);
        ls->m_pQueuedSockets->erase(ns->m_SocketID);
        ls->m_pAcceptSockets->erase(ns->m_SocketID);
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> ag(ls->m_AcceptLock);
    if (ls->m_pQueuedSockets->size() >= ls->m_uiBackLog) {
      logLine("New connection, Error: Exceeding backlog, already %d connections in queue", int(ls->m_uiBackLog));
      return -1;
    }
  }
  auto ns = std::make_shared<CUDTSocket>();
  ns->m_pUDT = std::make_unique<CUDT>(*ls->m_pUDT);
  ns->m_iIPversion = ls->m_iIPversion;
  ns->m_SelfAddr.ss_family = sa_family_t(ns->m_iIPversion);
  memcpy(&ns->m_PeerAddr, peer, size_t(addrLen(ns->m_iIPversion)));
  {
    std::lock_guard<std::mutex> g(m_IDLock);
    ns->m_SocketID = --m_SocketIDGenerator;
  }
  ns->m_ListenSocket = listen;
  ns->m_pUDT->m_SocketID = ns->m_SocketID;
  ns->m_PeerID = hs->m_iID;
  ns->m_iISN = hs->m_iISN;
  int error = 0;
  try {
    ns->m_pUDT->open();
    updateMuxFromListener(ns.get(), ls.get());
    if (!ns->m_pUDT->m_pSndQueue) throw CUDTException(5, 5, 0);
    ns->m_pUDT->acceptConnect(peer, hs, pkt);
  } catch (...) {
    error = 1;
  }
  if (!error) {
    ns->m_Status = CONNECTED;
    {
      std::lock_guard<std::mutex> g(m_ControlLock);
      auto it = m_mMultiplexer.find(ns->m_iMuxID);
      if (it != m_mMultiplexer.end()) it->second.m_pChannel->getSockAddr(reinterpret_cast<sockaddr*>(&ns->m_SelfAddr));
      wordsToAddress(ns->m_pUDT->m_piSelfIP, ns->m_iIPversion, reinterpret_cast<sockaddr*>(&ns->m_SelfAddr));
      m_Sockets[ns->m_SocketID] = ns;
      m_PeerRec[peerKey(ns->m_PeerID, ns->m_iISN)].insert(ns->m_SocketID);
    }
    {
      std::lock_guard<std::mutex> ag(ls->m_AcceptLock);
      ls->m_pQueuedSockets->insert(ns->m_SocketID);
    }
    triggerTimerEvent();
  } else {
    ns->m_pUDT->close();
    ns->m_Status = CLOSED;
    ns->m_TimeStamp = CTimer::getTime();
    logLine("New connection, Error: error=%d", error);
    std::lock_guard<std::mutex> g(m_ControlLock);
    m_ClosedSockets[ns->m_SocketID] = ns;
    return -1;
  }
  {
    std::lock_guard<std::mutex> ag(ls->m_AcceptLock);
    ls->m_AcceptCond.notify_all();
  }
  logLine("New connection is created successfully.");
  return 1;
}

std::shared_ptr<CUDTSocket> CUDTUnited::locate(UDTSOCKET u) {
  std::lock_guard<std::mutex> g(m_ControlLock);
  auto it = m_Sockets.find(u);
  if (it == m_Sockets.end() || it->second->m_Status == CLOSED) return nullptr;
  return it->second;
}

CUDT* CUDTUnited::lookup(UDTSOCKET u) {
  std::lock_guard<std::mutex> g(m_ControlLock);
  auto it = m_Sockets.find(u);
  if (it == m_Sockets.end() || it->second->m_Status == CLOSED) throw CUDTException(5, 4, 0);
  return it->second->m_pUDT.get();
}

UDTSTATUS CUDTUnited::getStatus(UDTSOCKET u) {
  std::lock_guard<std::mutex> g(m_ControlLock);
  auto it = m_Sockets.find(u);
  if (it != m_Sockets.end()) return it->second->m_pUDT->m_bBroken ? BROKEN : it->second->m_Status.load();
  if (m_ClosedSockets.count(u)) return CLOSED;
  return NONEXIST;
}

int CUDTUnited::muxRefCount(UDTSOCKET u) {
  std::lock_guard<std::mutex> g(m_ControlLock);
  auto it = m_Sockets.find(u);
  if (it == m_Sockets.end()) return 0;
  auto m = m_mMultiplexer.find(it->second->m_iMuxID);
  return m == m_mMultiplexer.end() ? 0 : m->second.m_iRefCount;
}

void CUDTUnited::updateMux(CUDTSocket* s, const sockaddr* addr, int udpsock, CUDTException& e) {
  std::lock_guard<std::mutex> g(m_ControlLock);
  CUDT* core = s->m_pUDT.get();
  if (core->m_bReuseAddr && addr) {
    int port = portOf(*reinterpret_cast<const sockaddr_storage*>(addr));
    for (auto& [id, m] : m_mMultiplexer) {
      if (m.m_iIPversion == s->m_iIPversion && m.m_iMSS == core->m_iMSS && m.m_bReusable && m.m_iPort == port) {
        if (udpsock >= 0 && m.m_pChannel->getSocket() != udpsock) continue;
        m.m_iRefCount++;
        core->m_pSndQueue = m.m_pSndQueue;
        core->m_pRcvQueue = m.m_pRcvQueue;
        s->m_iMuxID = id;
        return;
      }
    }
  }
  CMultiplexer m;
  m.m_iMSS = core->m_iMSS;
  m.m_iIPversion = s->m_iIPversion;
  m.m_iRefCount = 1;
  m.m_bReusable = core->m_bReuseAddr;
  m.m_iID = s->m_SocketID;
  m.m_pChannel = new CChannel(s->m_iIPversion);
  m.m_pChannel->setSndBufSize(core->m_iUDPSndBufSize);
  m.m_pChannel->setRcvBufSize(core->m_iUDPRcvBufSize);
  try {
    if (udpsock >= 0)
      m.m_pChannel->open(udpsock);
    else
      m.m_pChannel->open(addr);
  } catch (const CUDTException& x) {
    if (udpsock < 0) m.m_pChannel->close();
    delete m.m_pChannel;
    e.set(x.getMajor(), x.getMinor(), x.getErrno());
    return;
  }
  sockaddr_storage sa{};
  m.m_pChannel->getSockAddr(reinterpret_cast<sockaddr*>(&sa));
  m.m_iPort = portOf(sa);
  m.m_pTimer = new CTimerWait;
  m.m_pSndQueue = new CSndQueue;
  m.m_pSndQueue->init(m.m_pChannel, m.m_pTimer);
  m.m_pRcvQueue = new CRcvQueue;
  m.m_pRcvQueue->init(32, core->m_iPayloadSize, s->m_iIPversion, m.m_pChannel, m.m_pTimer);
  m_mMultiplexer[m.m_iID] = m;
  core->m_pSndQueue = m.m_pSndQueue;
  core->m_pRcvQueue = m.m_pRcvQueue;
  s->m_iMuxID = m.m_iID;
}

void CUDTUnited::updateMuxFromListener(CUDTSocket* ns, const CUDTSocket* ls) {
  std::lock_guard<std::mutex> g(m_ControlLock);
  int port = portOf(ls->m_SelfAddr);
  for (auto& [id, m] : m_mMultiplexer) {
    if (m.m_iIPversion == ls->m_iIPversion && m.m_iMSS == ls->m_pUDT->m_iMSS && m.m_iPort == port) {
      m.m_iRefCount++;
      ns->m_pUDT->m_pSndQueue = m.m_pSndQueue;
      ns->m_pUDT->m_pRcvQueue = m.m_pRcvQueue;
      ns->m_iMuxID = id;
      return;
    }
  }
}

int CUDTUnited::bind(UDTSOCKET u, const sockaddr* name, int namelen, int udpsock, CUDTException& e) {
  std::shared_ptr<CUDTSocket> s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  std::lock_guard<std::mutex> cg(s->m_ControlLock);
  if (s->m_Status != INIT) throw CUDTException(5, 0, 0);
  sockaddr_storage local{};
  if (udpsock >= 0) {
    socklen_t l = socklen_t(addrLen(s->m_iIPversion));
    if (::getsockname(udpsock, reinterpret_cast<sockaddr*>(&local), &l) != 0) throw CUDTException(5, 3, -1);
    name = reinterpret_cast<sockaddr*>(&local);
  } else if (namelen != addrLen(s->m_iIPversion)) {
    throw CUDTException(5, 3, 0);
  }
  s->m_pUDT->open();
  updateMux(s.get(), name, udpsock, e);
  if (e.isSet()) return -1;
  s->m_Status = OPENED;
  std::lock_guard<std::mutex> g(m_ControlLock);
  m_mMultiplexer[s->m_iMuxID].m_pChannel->getSockAddr(reinterpret_cast<sockaddr*>(&s->m_SelfAddr));
  return 0;
}

int CUDTUnited::listen(UDTSOCKET u, int backlog) {
  std::shared_ptr<CUDTSocket> s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  std::lock_guard<std::mutex> cg(s->m_ControlLock);
  if (s->m_Status == LISTENING) return 0;
  if (s->m_Status != OPENED) throw CUDTException(5, 5, 0);
  if (s->m_pUDT->m_bRendezvous) throw CUDTException(5, 7, 0);
  if (backlog <= 0) throw CUDTException(5, 3, 0);
  s->m_uiBackLog = unsigned(backlog);
  s->m_pQueuedSockets = std::make_unique<std::set<UDTSOCKET>>();
  s->m_pAcceptSockets = std::make_unique<std::set<UDTSOCKET>>();
  s->m_pUDT->listen();
  s->m_Status = LISTENING;
  return 0;
}

UDTSOCKET CUDTUnited::accept(UDTSOCKET listen, sockaddr* addr, int* addrlen) {
  if (addr && !addrlen) throw CUDTException(5, 3, 0);
  std::shared_ptr<CUDTSocket> ls = locate(listen);
  if (!ls) throw CUDTException(5, 4, 0);
  if (ls->m_Status != LISTENING) throw CUDTException(5, 6, 0);
  if (ls->m_pUDT->m_bRendezvous) throw CUDTException(5, 7, 0);
  UDTSOCKET u = INVALID_SOCK;
  bool accepted = false;
  {
    std::unique_lock<std::mutex> lock(ls->m_AcceptLock);
    for (;;) {
      if (ls->m_Status != LISTENING || ls->m_pUDT->m_bBroken) {
        accepted = true;
      } else if (!ls->m_pQueuedSockets->empty()) {
        u = *ls->m_pQueuedSockets->begin();
        ls->m_pAcceptSockets->insert(u);
        ls->m_pQueuedSockets->erase(ls->m_pQueuedSockets->begin());
        accepted = true;
      } else if (!ls->m_pUDT->m_bSynRecving) {
        accepted = true;
      }
      if (accepted) break;
      tv::defaultClock().waitFor(ls->m_AcceptCond, lock, 100000);
    }
  }
  if (u == INVALID_SOCK) {
    if (!ls->m_pUDT->m_bSynRecving && ls->m_Status == LISTENING && !ls->m_pUDT->m_bBroken) throw CUDTException(6, 2, 0);
    throw CUDTException(5, 6, 0);
  }
  if (addr) {
    std::shared_ptr<CUDTSocket> s = locate(u);
    if (!s) throw CUDTException(5, 4, 0);
    int n = addrLen(s->m_iIPversion);
    if (*addrlen >= n) memcpy(addr, &s->m_PeerAddr, size_t(n));
    *addrlen = n;
  }
  return u;
}

int CUDTUnited::connect(UDTSOCKET u, const sockaddr* name, int namelen, bool session, uint32_t sid, CUDTException& e) {
  std::shared_ptr<CUDTSocket> s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  std::lock_guard<std::mutex> cg(s->m_ControlLock);
  if (!name || namelen != addrLen(s->m_iIPversion)) throw CUDTException(5, 3, 0);
  if (s->m_Status == INIT) {
    if (s->m_pUDT->m_bRendezvous) throw CUDTException(5, 8, 0);
    s->m_pUDT->open();
    updateMux(s.get(), nullptr, -1, e);
    if (e.isSet()) return -1;
    s->m_Status = OPENED;
  } else if (s->m_Status != OPENED) {
    throw CUDTException(5, 2, 0);
  }
  if (session) s->m_pUDT->setSession(sid);
  s->m_Status = CONNECTING;
  try {
    s->m_pUDT->connect(name);
  } catch (const CUDTException& x) {
    s->m_Status = OPENED;
    throw;
  }
  memcpy(&s->m_PeerAddr, name, size_t(namelen));
  return 0;
}

void CUDTUnited::connect_complete(UDTSOCKET u) {
  std::shared_ptr<CUDTSocket> s = locate(u);
  if (!s) return;
  std::lock_guard<std::mutex> g(m_ControlLock);
  auto it = m_mMultiplexer.find(s->m_iMuxID);
  if (it != m_mMultiplexer.end()) it->second.m_pChannel->getSockAddr(reinterpret_cast<sockaddr*>(&s->m_SelfAddr));
  wordsToAddress(s->m_pUDT->m_piSelfIP, s->m_iIPversion, reinterpret_cast<sockaddr*>(&s->m_SelfAddr));
  s->m_Status = CONNECTED;
  memcpy(&s->m_PeerAddr, &s->m_pUDT->m_PeerAddr, size_t(addrLen(s->m_iIPversion)));
}

int CUDTUnited::close(UDTSOCKET u) {
  std::shared_ptr<CUDTSocket> s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  std::lock_guard<std::mutex> cg(s->m_ControlLock);
  if (s->m_Status == LISTENING) {
    if (s->m_pUDT->m_bBroken) return 0;
    s->m_TimeStamp = CTimer::getTime();
    s->m_pUDT->m_bBroken = true;
    std::lock_guard<std::mutex> ag(s->m_AcceptLock);
    s->m_AcceptCond.notify_all();
    return 0;
  }
  s->m_pUDT->close();
  std::lock_guard<std::mutex> g(m_ControlLock);
  auto it = m_Sockets.find(u);
  if (it == m_Sockets.end() || it->second->m_Status == CLOSED) return 0;
  s->m_Status = CLOSED;
  s->m_TimeStamp = CTimer::getTime();
  m_Sockets.erase(it);
  m_ClosedSockets[u] = s;
  triggerTimerEvent();
  return 0;
}

int CUDTUnited::getpeername(UDTSOCKET u, sockaddr* name, int* namelen) {
  if (getStatus(u) != CONNECTED) throw CUDTException(2, 2, 0);
  std::shared_ptr<CUDTSocket> s = locate(u);
  if (!s) throw CUDTException(5, 4, 0);
  if (!s->m_pUDT->m_bConnected || s->m_pUDT->m_bBroken) throw CUDTException(2, 2, 0);
  int n = addrLen(s->m_iIPversion);
  if (!name || !namelen || *namelen < n) throw CUDTException(5, 3, 0);
  memcpy(name, &s->m_PeerAddr, size_t(n));
  *namelen = n;
  return 0;
}

int CUDTUnited::getsockname(UDTSOCKET u, sockaddr* name, int* namelen) {
  std::shared_ptr<CUDTSocket> s = locate(u);
  if (!s || s->m_pUDT->m_bBroken) throw CUDTException(5, 4, 0);
  if (s->m_Status == INIT) throw CUDTException(2, 2, 0);
  int n = addrLen(s->m_iIPversion);
  if (!name || !namelen || *namelen < n) throw CUDTException(5, 3, 0);
  memcpy(name, &s->m_SelfAddr, size_t(n));
  *namelen = n;
  return 0;
}

bool CUDTUnited::ready(CUDTSocket* s, bool forRead) {
  CUDT* c = s->m_pUDT.get();
  if (s->m_Status == CLOSED) return true;
  if (forRead) {
    if (c->m_bConnected && c->m_pRcvBuffer && c->m_pRcvBuffer->getRcvDataSize() > 0) return true;
    if (!c->m_bListening && (c->m_bBroken || !c->m_bConnected)) return true;
    if (c->m_bListening) {
      std::lock_guard<std::mutex> g(s->m_AcceptLock);
      return s->m_pQueuedSockets && !s->m_pQueuedSockets->empty();
    }
    return false;
  }
  if (c->m_bConnected && c->m_pSndBuffer && c->m_pSndBuffer->getCurrBufSize() < c->m_iSndBufSize) return true;
  return c->m_bBroken || !c->m_bConnected;
}

int CUDTUnited::select(ud_set* rs, ud_set* ws, ud_set* es, const timeval* tv) {
  if (!rs && !ws && !es) throw CUDTException(5, 3, 0);
  uint64_t limit = tv ? uint64_t(tv->tv_sec) * 1000000 + uint64_t(tv->tv_usec) : ~uint64_t(0);
  uint64_t start = CTimer::getTime();
  ud_set rr, wr, er;
  std::vector<std::pair<std::shared_ptr<CUDTSocket>, int>> watch;  // 0 read, 1 write
  int count = 0;
  auto take = [&](ud_set* in, int kind, ud_set& out) {
    if (!in) return;
    for (UDTSOCKET id : *in) {
      if (getStatus(id) == BROKEN) {
        out.insert(id);
        ++count;
        continue;
      }
      std::shared_ptr<CUDTSocket> s = locate(id);
      if (!s) throw CUDTException(5, 4, 0);
      if (kind < 2) watch.push_back({s, kind});
    }
  };
  take(rs, 0, rr);
  take(ws, 1, wr);
  take(es, 2, er);
  for (;;) {
    for (auto& [s, kind] : watch) {
      ud_set& out = kind == 0 ? rr : wr;
      if (out.count(s->m_SocketID)) continue;
      if (ready(s.get(), kind == 0)) {
        out.insert(s->m_SocketID);
        ++count;
      }
    }
    if (count > 0 || CTimer::getTime() - start >= limit) break;
    waitForTimerEvent();
  }
  if (rs) *rs = rr;
  if (ws) *ws = wr;
  if (es) *es = er;
  return count;
}

void CUDTUnited::eraseFromListener(const std::shared_ptr<CUDTSocket>& s) {
  std::shared_ptr<CUDTSocket> ls;
  auto it = m_Sockets.find(s->m_ListenSocket);
  if (it != m_Sockets.end())
    ls = it->second;
  else {
    auto c = m_ClosedSockets.find(s->m_ListenSocket);
    if (c != m_ClosedSockets.end()) ls = c->second;
  }
  if (!ls || !ls->m_pQueuedSockets) return;
  std::lock_guard<std::mutex> g(ls->m_AcceptLock);
  ls->m_pQueuedSockets->erase(s->m_SocketID);
  ls->m_pAcceptSockets->erase(s->m_SocketID);
}

void CUDTUnited::checkBrokenSockets() {
  std::vector<UDTSOCKET> toRemove;
  std::unique_lock<std::mutex> g(m_ControlLock);
  std::vector<UDTSOCKET> toClose;
  for (auto& [id, s] : m_Sockets) {
    if (!s->m_pUDT->m_bBroken) continue;
    if (s->m_Status == LISTENING) {
      if (CTimer::getTime() - s->m_TimeStamp < 3000000) continue;
    } else if (s->m_pUDT->m_pRcvBuffer && s->m_pUDT->m_pRcvBuffer->getRcvDataSize() > 0 &&
               s->m_pUDT->m_iBrokenCounter-- > 0) {
      continue;
    }
    s->m_Status = CLOSED;
    s->m_TimeStamp = CTimer::getTime();
    toClose.push_back(id);
    m_ClosedSockets[id] = s;
    eraseFromListener(s);
  }
  for (auto& [id, s] : m_ClosedSockets) {
    CUDT* c = s->m_pUDT.get();
    if (c->m_ullLingerExpiration > 0 &&
        (!c->m_pSndBuffer || c->m_pSndBuffer->getCurrBufSize() == 0 || c->m_ullLingerExpiration <= CTimer::getTime())) {
      c->m_ullLingerExpiration = 0;
      c->m_bClosing = true;
      s->m_TimeStamp = CTimer::getTime();
    }
    if (CTimer::getTime() - s->m_TimeStamp > 1000000 && !c->m_RNode.m_bOnList) toRemove.push_back(id);
  }
  for (UDTSOCKET id : toClose) m_Sockets.erase(id);
  g.unlock();
  for (UDTSOCKET id : toRemove) removeSocket(id);
}

void CUDTUnited::removeSocket(UDTSOCKET u) {
  std::shared_ptr<CUDTSocket> s;
  std::vector<std::shared_ptr<CUDTSocket>> orphans;
  {
    std::lock_guard<std::mutex> g(m_ControlLock);
    auto it = m_ClosedSockets.find(u);
    if (it == m_ClosedSockets.end()) return;
    s = it->second;
    if (s->m_pQueuedSockets) {
      std::lock_guard<std::mutex> ag(s->m_AcceptLock);
      for (UDTSOCKET q : *s->m_pQueuedSockets) {
        auto qi = m_Sockets.find(q);
        if (qi == m_Sockets.end()) continue;
        qi->second->m_pUDT->m_bBroken = true;
        orphans.push_back(qi->second);
        qi->second->m_Status = CLOSED;
        qi->second->m_TimeStamp = CTimer::getTime();
        m_ClosedSockets[q] = qi->second;
        m_Sockets.erase(qi);
      }
    }
    auto pr = m_PeerRec.find(peerKey(s->m_PeerID, s->m_iISN));
    if (pr != m_PeerRec.end()) {
      pr->second.erase(u);
      if (pr->second.empty()) m_PeerRec.erase(pr);
    }
  }
  for (auto& o : orphans) o->m_pUDT->close();
  s->m_pUDT->close();
  CMultiplexer dead;
  bool destroy = false;
  {
    std::lock_guard<std::mutex> g(m_ControlLock);
    m_ClosedSockets.erase(u);
    auto m = m_mMultiplexer.find(s->m_iMuxID);
    if (m != m_mMultiplexer.end() && --m->second.m_iRefCount == 0) {
      dead = m->second;
      destroy = true;
      m_mMultiplexer.erase(m);
    }
  }
  if (destroy) {
    // Queues stop their workers before the channel they use goes away. Packets still held by this core's
    // receive buffer live in the receive queue's units: they are handed back before the units are freed.
    delete dead.m_pSndQueue;
    dead.m_pRcvQueue->stop();
    s->m_pUDT->m_pRcvBuffer.reset();
    delete dead.m_pRcvQueue;
    delete dead.m_pTimer;
    dead.m_pChannel->close();
    delete dead.m_pChannel;
  }
  // The core itself goes with the last reference to the entry.
}

void CUDTUnited::garbageCollect() {
  {
    std::unique_lock<std::mutex> lock(m_GCStopLock);
    while (!m_bClosing) {
      lock.unlock();
      checkBrokenSockets();
      lock.lock();
      if (m_bClosing) break;
      tv::defaultClock().waitFor(m_GCStopCond, lock, 1000000);
    }
  }
  {
    std::lock_guard<std::mutex> g(m_ControlLock);
    for (auto& [id, s] : m_Sockets) {
      s->m_pUDT->m_bBroken = true;
      s->m_Status = CLOSED;
      s->m_TimeStamp = 0;
      m_ClosedSockets[id] = s;
    }
    m_Sockets.clear();
    // A socket closed earlier may still be lingering for its send buffer to drain, and its peer may be
    // long gone: its linger ends now, so that its receive queue drops it on the next timer pass. A core
    // the queue still lists is not marked broken or closing and would otherwise stay listed for good.
    for (auto& [id, s] : m_ClosedSockets) {
      s->m_TimeStamp = 0;
      s->m_pUDT->m_ullLingerExpiration = 0;
      s->m_pUDT->m_bClosing = true;
    }
  }
  // Each core leaves its receive queue's list at that queue's next timer pass; only then may it go. One
  // still listed after the bound is left in place, never freed under a worker that may reach it.
  for (int pass = 0;; ++pass) {
    std::vector<UDTSOCKET> ids;
    {
      std::lock_guard<std::mutex> g(m_ControlLock);
      for (auto& [id, s] : m_ClosedSockets)
        if (!s->m_pUDT->m_RNode.m_bOnList) ids.push_back(id);
      if (m_ClosedSockets.empty() || (ids.empty() && pass > 500)) break;
    }
    for (UDTSOCKET id : ids) removeSocket(id);
    if (ids.empty()) tv::systemClock().sleepFor(10000);
  }
}

// Runs `fn`, turning every failure into -1 with the thread's last error.
template <class F>
int guarded(F&& fn) {
  CUDTException e(0, 0, 0);
  try {
    int r = fn(e);
    if (e.isSet()) {
      CUDTUnited::instance().setError(e);
      return -1;
    }
    return r;
  } catch (const CUDTException& x) {
    CUDTUnited::instance().setError(x);
  } catch (const std::bad_alloc&) {
    CUDTUnited::instance().setError(CUDTException(3, 2, 0));
  } catch (...) {
    CUDTUnited::instance().setError(CUDTException(-1, 0, 0));
  }
  return -1;
}

}  // namespace

namespace UDT {

void set_clock(ClockFn fn) { CTimer::setClock(fn); }
int startup() { return CUDTUnited::instance().startup(); }
int cleanup() { return CUDTUnited::instance().cleanup(); }

UDTSOCKET socket(int af, int type, int) {
  return guarded([&](CUDTException&) {
    if (!CUDTUnited::instance().running()) CUDTUnited::instance().startup();
    return CUDTUnited::instance().newSocket(af, type);
  });
}
int bind(UDTSOCKET u, const sockaddr* name, int namelen) {
  return guarded([&](CUDTException& e) { return CUDTUnited::instance().bind(u, name, namelen, -1, e); });
}
int bind2(UDTSOCKET u, int udpsock) {
  return guarded([&](CUDTException& e) { return CUDTUnited::instance().bind(u, nullptr, 0, udpsock, e); });
}
int listen(UDTSOCKET u, int backlog) {
  return guarded([&](CUDTException&) { return CUDTUnited::instance().listen(u, backlog); });
}
UDTSOCKET accept(UDTSOCKET u, sockaddr* addr, int* addrlen) {
  return guarded([&](CUDTException&) { return CUDTUnited::instance().accept(u, addr, addrlen); });
}
int connect(UDTSOCKET u, const sockaddr* name, int namelen) {
  return guarded([&](CUDTException& e) { return CUDTUnited::instance().connect(u, name, namelen, false, 0, e); });
}
int connect_session(UDTSOCKET u, const sockaddr* name, int namelen, uint32_t sid) {
  return guarded([&](CUDTException& e) { return CUDTUnited::instance().connect(u, name, namelen, true, sid, e); });
}
int close(UDTSOCKET u) {
  return guarded([&](CUDTException&) { return CUDTUnited::instance().close(u); });
}
int getpeername(UDTSOCKET u, sockaddr* name, int* namelen) {
  return guarded([&](CUDTException&) { return CUDTUnited::instance().getpeername(u, name, namelen); });
}
int getsockname(UDTSOCKET u, sockaddr* name, int* namelen) {
  return guarded([&](CUDTException&) { return CUDTUnited::instance().getsockname(u, name, namelen); });
}
int getsockopt(UDTSOCKET u, int, int optname, void* optval, int* optlen) {
  return guarded([&](CUDTException&) {
    if (!optlen) throw CUDTException(5, 3, 0);
    if (optname == UDT_STATE) {
      if (*optlen < int(sizeof(int))) throw CUDTException(5, 3, 0);
      *static_cast<int*>(optval) = CUDTUnited::instance().getStatus(u);
      *optlen = sizeof(int);
      return 0;
    }
    CUDTUnited::instance().lookup(u)->getOpt(optname, optval, *optlen);
    return 0;
  });
}
int setsockopt(UDTSOCKET u, int, int optname, const void* optval, int optlen) {
  return guarded([&](CUDTException&) {
    CUDTUnited::instance().lookup(u)->setOpt(optname, optval, optlen);
    return 0;
  });
}
int send(UDTSOCKET u, const char* buf, int len, int) {
  return guarded([&](CUDTException& e) { return CUDTUnited::instance().lookup(u)->send(buf, len, &e); });
}
int sendv(UDTSOCKET u, const iovec* vec, int count) {
  return guarded([&](CUDTException& e) { return CUDTUnited::instance().lookup(u)->sendv(vec, count, &e); });
}
int recv(UDTSOCKET u, char* buf, int len, int) {
  return guarded([&](CUDTException&) { return CUDTUnited::instance().lookup(u)->recv(buf, len); });
}
int select_single(int, UDTSOCKET* readfd, UDTSOCKET* writefd, UDTSOCKET* exceptfd, const timeval* timeout) {
  return guarded([&](CUDTException&) {
    if (!readfd && !writefd && !exceptfd) throw CUDTException(5, 3, 0);
    ud_set r, w, x;
    if (readfd) r.insert(*readfd);
    if (writefd) w.insert(*writefd);
    if (exceptfd) x.insert(*exceptfd);
    int n =
        CUDTUnited::instance().select(readfd ? &r : nullptr, writefd ? &w : nullptr, exceptfd ? &x : nullptr, timeout);
    if (readfd && r.empty()) *readfd = 0;
    if (writefd && w.empty()) *writefd = 0;
    if (exceptfd && x.empty()) *exceptfd = 0;
    return n;
  });
}
int select(int, ud_set* readfds, ud_set* writefds, ud_set* exceptfds, const timeval* timeout) {
  return guarded([&](CUDTException&) { return CUDTUnited::instance().select(readfds, writefds, exceptfds, timeout); });
}
int getlasterror_code() { return CUDTUnited::instance().lastErrorCode(); }
UDTSTATUS getsockstate(UDTSOCKET u) { return CUDTUnited::instance().getStatus(u); }
void set_packet_hook(PacketHook hook) { setPacketHook(hook); }
void set_log(LogFn fn) { setLogCallback(fn); }
int mux_refcount(UDTSOCKET u) { return CUDTUnited::instance().muxRefCount(u); }

}  // namespace UDT

}  // namespace VTL_UDT
