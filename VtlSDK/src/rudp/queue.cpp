/*
 * Moves datagrams between UDP sockets and connections with two worker threads. The send worker
 * sleeps until the earliest connection in a time-ordered heap is due, lets it fill a packet and
 * sends that through the channel. The receive worker reads into pooled units and routes each
 * packet by destination id to the listener, an established connection or a pending connect, then
 * runs connection timers and repeats connect requests. Other threads hand work over through locked
 * lists, and both queues must join their worker before freeing what it uses.
 */
#include "VtlSDK/src/rudp/queue.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>

#include "VtlSDK/src/rudp/ccc.h"
#include "VtlSDK/src/rudp/common.h"
#include "VtlSDK/src/rudp/core.h"
#include "platform/base/clock.h"
#include "platform/base/thread.h"

namespace VTL_UDT {

namespace {
constexpr int kRecvWaitMs = 10;  // how long the receive worker waits for a datagram before its timer pass
// Left allocated for the life of the process: worker threads may still wait on it while statics go.
std::mutex& g_EventLock = *new std::mutex;
std::condition_variable& g_EventCond = *new std::condition_variable;
std::atomic<PacketHook> g_hook{nullptr};

// Ports and addresses are compared as stored, in network order, which is enough for equality. The
// version chosen by the caller decides how both structures are read.
bool sameAddress(const sockaddr* a, const sockaddr* b, int version) {
  if (a->sa_family != b->sa_family) return false;
  if (version == AF_INET) {
    auto* x = reinterpret_cast<const sockaddr_in*>(a);
    auto* y = reinterpret_cast<const sockaddr_in*>(b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  auto* x = reinterpret_cast<const sockaddr_in6*>(a);
  auto* y = reinterpret_cast<const sockaddr_in6*>(b);
  return x->sin6_port == y->sin6_port && memcmp(&x->sin6_addr, &y->sin6_addr, 16) == 0;
}
}  // namespace

void triggerTimerEvent() {
  std::lock_guard<std::mutex> g(g_EventLock);
  g_EventCond.notify_all();
}

// May return on a notification, at the end of the bounded wait or spuriously, so callers have to
// check their own condition again.
void waitForTimerEvent() {
  std::unique_lock<std::mutex> lock(g_EventLock);
  tv::defaultClock().waitFor(g_EventCond, lock, 10000);
}

void setPacketHook(PacketHook hook) { g_hook = hook; }

// ---- timer

void CTimerWait::sleepto(uint64_t nextTime) {
  m_ullSchedTime = nextTime;
  std::unique_lock<std::mutex> lock(m_TickLock);
  while (CTimer::rdtsc() < m_ullSchedTime.load()) {
    // The clock is looked up on every pass: a test may swap it while this thread sleeps.
    tv::Clock& clock = tv::defaultClock();
    // Sleeps in slices of at most 10000 µs and then checks again. With 25000 µs to go the waits
    // are 10000, 10000 and 5000, unless tick() or interrupt() wakes the thread sooner.
    int64_t deadline = clock.steadyUs() + 10000;
    int64_t sched = int64_t(m_ullSchedTime.load());
    clock.waitUntil(m_TickCond, lock, deadline < sched ? deadline : sched);
  }
}

void CTimerWait::interrupt() {
  // Moving the target time to now is what ends the loop in sleepto(); tick() alone only makes the
  // sleeper look at the clock again.
  m_ullSchedTime = CTimer::rdtsc();
  tick();
}

void CTimerWait::tick() {
  std::lock_guard<std::mutex> g(m_TickLock);
  m_TickCond.notify_all();
}

// ---- channel

void CChannel::open(const sockaddr* addr) {
  m_iSocket = ::socket(m_iIPversion, SOCK_DGRAM, 0);
  if (m_iSocket < 0) throw CUDTException(1, 0, errno);
  if (addr) {
    if (::bind(m_iSocket, addr, socklen_t(m_iSockAddrSize)) != 0) {
      // Saved before close(), which may overwrite errno.
      int e = errno;
      ::close(m_iSocket);
      m_iSocket = -1;
      throw CUDTException(1, 3, e);
    }
  } else {
    // With no address given, service "0" lets the system pick a free port, and AI_PASSIVE with a
    // null host gives the wildcard address.
    addrinfo hints{}, *res = nullptr;
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = m_iIPversion;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(nullptr, "0", &hints, &res) != 0 || !res) {
      int e = errno;
      ::close(m_iSocket);
      m_iSocket = -1;
      throw CUDTException(1, 3, e);
    }
    int r = ::bind(m_iSocket, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (r != 0) {
      int e = errno;
      ::close(m_iSocket);
      m_iSocket = -1;
      throw CUDTException(1, 3, e);
    }
  }
  setUDPSockOpt();
}

// Adopts an existing socket and does not bind it. From here on close() closes this descriptor like
// one opened above.
void CChannel::open(int udpsock) {
  m_iSocket = udpsock;
  setUDPSockOpt();
}

void CChannel::setUDPSockOpt() {
  // Linux caps SO_RCVBUF at net.core.rmem_max; the request stands, the kernel grants what it allows.
  if (setsockopt(m_iSocket, SOL_SOCKET, SO_RCVBUF, &m_iRcvBufSize, sizeof(int)) != 0) {
    int fallback = 64000;
    setsockopt(m_iSocket, SOL_SOCKET, SO_RCVBUF, &fallback, sizeof(int));
  }
  if (setsockopt(m_iSocket, SOL_SOCKET, SO_SNDBUF, &m_iSndBufSize, sizeof(int)) != 0) {
    int fallback = 64000;
    setsockopt(m_iSocket, SOL_SOCKET, SO_SNDBUF, &fallback, sizeof(int));
  }
  // The time-out keeps the receive worker from blocking on a silent line, where it would neither
  // run timers nor notice that the queue is closing.
  timeval tv{0, kRecvWaitMs * 1000};
  if (setsockopt(m_iSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) throw CUDTException(1, 3, errno);
}

void CChannel::close() {
  if (m_iSocket >= 0) ::close(m_iSocket);
  m_iSocket = -1;
}

void CChannel::getSockAddr(sockaddr* addr) const {
  socklen_t len = socklen_t(m_iSockAddrSize);
  ::getsockname(m_iSocket, addr, &len);
}

int CChannel::sendto(const sockaddr* addr, CPacket& packet) const {
  // Swapped in place and swapped back after the call, so the caller gets host order again whether
  // or not the send worked. No other thread may use the packet or its control payload meanwhile.
  packet.hostToWire();
  msghdr mh{};
  mh.msg_name = const_cast<sockaddr*>(addr);
  mh.msg_namelen = socklen_t(m_iSockAddrSize);
  mh.msg_iov = packet.getPacketVector();
  mh.msg_iovlen = 4;
  int res = int(::sendmsg(m_iSocket, &mh, MSG_NOSIGNAL));
  packet.wireToHost();
  return res;
}

// On entry the packet's length states the room behind m_pcData, and on return it is the payload
// length or -1. Callers therefore have to set it again before every receive.
int CChannel::recvfrom(sockaddr* addr, CPacket& packet) const {
  // Room for a full RUDP packet, or for a whole foreign datagram of up to 2048 bytes for the hook.
  uint8_t buf[65536];
  socklen_t alen = socklen_t(m_iSockAddrSize);
  ssize_t n = ::recvfrom(m_iSocket, buf, sizeof buf, 0, addr, &alen);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && (fcntl(m_iSocket, F_GETFL) & O_NONBLOCK) != 0) {
    // A socket shared with a non-blocking owner (the connection service's) ignores the receive time-out:
    // wait for it here, or the receive worker would spin a core while the line is idle.
    pollfd p{m_iSocket, POLLIN, 0};
    if (::poll(&p, 1, kRecvWaitMs) > 0) {
      // The first call may have changed the length, which is both input and output.
      alen = socklen_t(m_iSockAddrSize);
      n = ::recvfrom(m_iSocket, buf, sizeof buf, 0, addr, &alen);
    }
  }
  if (n <= 0) {
    // These errors tend to come back at once, so a pause stops the worker from spinning. An empty
    // datagram also ends here, but without the pause.
    if (n < 0 && (errno == EBADF || errno == EPIPE || errno == ENOTSOCK || errno == ECONNRESET))
      tv::defaultClock().sleepFor(5000);
    packet.setLength(-1);
    return -1;
  }
  if (!CPacket::isRudpPrefix(buf, int(n))) {
    PacketHook hook = g_hook.load();
    if (hook && n < kMaxHookDatagram) hook(m_iSocket, reinterpret_cast<const char*>(buf), int(n), addr, int(alen));
    packet.setLength(-1);
    return -1;
  }
  // The prefix test needs just 4 bytes, so a datagram of 4 to 27 bytes can pass it and still lack
  // a full header.
  if (n < kHeaderBytes) {
    packet.setLength(-1);
    return -1;
  }
  int r = packet.fromWire(buf, int(n), packet.getLength());
  if (r < 0) packet.setLength(-1);
  return r;
}

// ---- units

int CUnitQueue::init(int size, int mss, int) {
  m_iMSS = mss;
  m_iBlockSize = size;
  // Blocks are held by pointer, so adding one later does not move units that are already in use.
  m_Blocks.push_back(new Block(size, mss));
  m_iSize = size;
  return 0;
}

CUnitQueue::~CUnitQueue() {
  for (Block* b : m_Blocks) delete b;
}

// Recounts the used units instead of relying on m_iCount, and adds a block only from 90 percent
// up. With 32 units, 28 in use is below 28.8 and adds nothing, while 29 adds a block.
void CUnitQueue::increase() {
  int used = 0;
  for (Block* b : m_Blocks)
    for (CUnit& u : b->units)
      if (u.m_iFlag != 0) ++used;
  m_iCount = used;
  if (double(used) < 0.9 * m_iSize) return;
  m_Blocks.push_back(new Block(m_iBlockSize, m_iMSS));
  m_iSize += m_iBlockSize;
}

// Finds a free unit by scanning on from where the last search stopped. The unit is not marked
// here: until someone sets its flag, the next call returns the same one, which is how an unused
// unit gets reused. Null tells the caller to do without a unit this time.
CUnit* CUnitQueue::getNextAvailUnit() {
  if (m_iCount * 10 > m_iSize * 9) increase();
  if (m_iCount >= m_iSize) return nullptr;
  size_t total = size_t(m_iSize);
  for (size_t step = 0; step < total; ++step) {
    if (m_iBlock >= m_Blocks.size()) m_iBlock = 0;
    Block* b = m_Blocks[m_iBlock];
    if (m_iUnit >= b->units.size()) {
      m_iUnit = 0;
      m_iBlock = (m_iBlock + 1) % m_Blocks.size();
      continue;
    }
    CUnit* u = &b->units[m_iUnit];
    if (u->m_iFlag == 0) return u;
    ++m_iUnit;
  }
  increase();
  return nullptr;
}

// ---- send list

CSndUList::CSndUList() : m_pHeap(4096, nullptr) {}

void CSndUList::insert(uint64_t ts, CUDT* u) {
  std::lock_guard<std::mutex> g(m_ListLock);
  insert_(ts, u);
}

// Makes a connection due at once. Time 1 lies in the past but differs from 0, which
// getNextProcTime() uses for an empty list. Without reschedule, a connection already listed keeps
// its time.
void CSndUList::update(CUDT* u, bool reschedule) {
  std::lock_guard<std::mutex> g(m_ListLock);
  CSNode* n = &u->m_SNode;
  if (n->m_iHeapLoc >= 0) {
    if (!reschedule) return;
    // The root stays the root when its time drops to 1, so no reordering is needed, just a wake-up
    // for a worker sleeping towards the old time.
    if (n->m_iHeapLoc == 0) {
      n->m_llTimeStamp = 1;
      m_pTimer->interrupt();
      return;
    }
    remove_(u);
  }
  insert_(1, u);
}

int CSndUList::pop(sockaddr_storage& addr, CPacket& pkt) {
  // The state lock comes before the list lock; code that needs both must keep this order.
  // packData() runs with both held, so it must not call the public methods of this list, whose
  // mutex is not recursive.
  std::lock_guard<std::mutex> state(*m_pStateLock);
  std::lock_guard<std::mutex> g(m_ListLock);
  if (m_iLastEntry == -1) return -1;
  if (m_pHeap[0]->m_llTimeStamp > CTimer::rdtsc()) return -1;
  CUDT* u = m_pHeap[0]->m_pUDT;
  // Taken off before packing. If the connection is down or has nothing to send it stays off, and
  // insert() or update() has to bring it back.
  remove_(u);
  if (!u->m_bConnected || u->m_bBroken) return -1;
  uint64_t ts = 0;
  if (u->packData(pkt, ts) <= 0) return -1;
  // The payload points into the connection's send buffer, whose block the application may fill anew as
  // soon as the peer acknowledges it: the worker sends a copy, made while the state lock holds still.
  m_Payload.assign(pkt.m_pcData, pkt.m_pcData + pkt.getLength());
  // Valid until the next pop() refills m_Payload; the worker has sent the packet by then.
  pkt.m_pcData = m_Payload.data();
  addr = u->m_PeerAddr;
  // packData() sets the time of the next packet; 0 means the connection is not scheduled again.
  if (ts > 0) insert_(ts, u);
  return 1;
}

void CSndUList::remove(CUDT* u) {
  std::lock_guard<std::mutex> g(m_ListLock);
  remove_(u);
}

uint64_t CSndUList::getNextProcTime() {
  std::lock_guard<std::mutex> g(m_ListLock);
  return m_iLastEntry == -1 ? 0 : m_pHeap[0]->m_llTimeStamp;
}

// Expects m_ListLock to be held, as does remove_(). A connection already on the heap is left
// alone, and its new time is ignored.
void CSndUList::insert_(uint64_t ts, CUDT* u) {
  CSNode* n = &u->m_SNode;
  if (n->m_iHeapLoc >= 0) return;
  if (size_t(m_iLastEntry + 1) >= m_pHeap.size()) m_pHeap.resize(m_pHeap.size() * 2, nullptr);
  m_iLastEntry++;
  m_pHeap[size_t(m_iLastEntry)] = n;
  n->m_llTimeStamp = ts;
  int q = m_iLastEntry, p = q;
  while (p != 0) {
    // The parent of position q is (q - 1) / 2, so an entry at 5 climbs through 2 to 0 while its
    // time is earlier. Displaced parents get their new position in the loop, the inserted node
    // once after it.
    p = (q - 1) >> 1;
    if (m_pHeap[size_t(p)]->m_llTimeStamp > m_pHeap[size_t(q)]->m_llTimeStamp) {
      std::swap(m_pHeap[size_t(p)], m_pHeap[size_t(q)]);
      m_pHeap[size_t(q)]->m_iHeapLoc = q;
      q = p;
    } else {
      break;
    }
  }
  n->m_iHeapLoc = q;
  // A new earliest entry shortens the wait, so a worker sleeping towards a later time is woken.
  if (q == 0) m_pTimer->interrupt();
  // Notified without the window lock: the sending worker holds that lock while it reads this list, so
  // taking it here (under the list lock) deadlocks. A wake-up lost in between costs at most the
  // worker's bounded wait.
  if (m_iLastEntry == 0) m_pWindowCond->notify_one();
}

void CSndUList::remove_(CUDT* u) {
  CSNode* n = &u->m_SNode;
  if (n->m_iHeapLoc < 0) return;
  int q = n->m_iHeapLoc;
  // The last entry fills the gap and then sinks below the earlier of its children at 2q + 1 and 2q
  // + 2 until neither is earlier.
  m_pHeap[size_t(q)] = m_pHeap[size_t(m_iLastEntry)];
  m_iLastEntry--;
  m_pHeap[size_t(q)]->m_iHeapLoc = q;
  int p = q * 2 + 1;
  while (p <= m_iLastEntry) {
    if (p + 1 <= m_iLastEntry && m_pHeap[size_t(p)]->m_llTimeStamp > m_pHeap[size_t(p + 1)]->m_llTimeStamp) p++;
    if (m_pHeap[size_t(q)]->m_llTimeStamp > m_pHeap[size_t(p)]->m_llTimeStamp) {
      std::swap(m_pHeap[size_t(p)], m_pHeap[size_t(q)]);
      m_pHeap[size_t(p)]->m_iHeapLoc = p;
      m_pHeap[size_t(q)]->m_iHeapLoc = q;
      q = p;
      p = q * 2 + 1;
    } else {
      break;
    }
  }
  // Has to follow the position updates: if this was the last entry, the gap was filled with the
  // node itself and its position set to q again.
  n->m_iHeapLoc = -1;
  if (m_iLastEntry == 0) m_pTimer->interrupt();
}

// ---- send queue

void CSndQueue::init(CChannel* c, CTimerWait* t) {
  m_pChannel = c;
  m_pTimer = t;
  m_pSndUList = new CSndUList;
  // The list's pointers are set before the thread starts, because the worker uses them straight
  // away.
  m_pSndUList->m_pStateLock = &m_StateLock;
  m_pSndUList->m_pWindowLock = &m_WindowLock;
  m_pSndUList->m_pWindowCond = &m_WindowCond;
  m_pSndUList->m_pTimer = m_pTimer;
  m_WorkerThread = std::thread([this] {
    tv::setCurrentThreadName("rudp_send");
    worker();
  });
  // Named from here too, so the worker carries its name as soon as the queue is up (it names itself only once
  // it runs).
  tv::setThreadName(m_WorkerThread.native_handle(), "rudp_send");
}

CSndQueue::~CSndQueue() {
  // Set before the wake-ups. The worker tests it under the window lock before it waits, so it
  // either sees the flag or gets the notification. The list is deleted after the join, as the
  // worker reads it until then.
  m_bClosing = true;
  {
    std::lock_guard<std::mutex> g(m_WindowLock);
    m_WindowCond.notify_all();
  }
  if (m_pTimer) m_pTimer->interrupt();
  if (m_WorkerThread.joinable()) m_WorkerThread.join();
  delete m_pSndUList;
}

void CSndQueue::worker() {
  sockaddr_storage addr{};
  CPacket pkt;
  while (!m_bClosing) {
    uint64_t ts = m_pSndUList->getNextProcTime();
    if (ts > 0) {
      uint64_t now = CTimer::rdtsc();
      if (now < ts) m_pTimer->sleepto(ts);
      if (m_bClosing) break;
      // pop() checks the time again, since the heap may have changed during the sleep; -1 simply
      // starts another round.
      if (m_pSndUList->pop(addr, pkt) < 0) continue;
      m_pChannel->sendto(reinterpret_cast<sockaddr*>(&addr), pkt);
    } else {
      std::unique_lock<std::mutex> lock(m_WindowLock);
      // Looked up again under the window lock, so an entry added since the first look is not slept
      // on.
      if (!m_bClosing && m_pSndUList->getNextProcTime() == 0) tv::defaultClock().waitFor(m_WindowCond, lock, 100000);
    }
  }
}

// Sends on the calling thread, past the heap and its timing. The result is the payload length, not
// what the socket call returned.
int CSndQueue::sendto(const sockaddr* addr, CPacket& packet) {
  m_pChannel->sendto(addr, packet);
  return packet.getLength();
}

// ---- receive list

void CRcvUList::insert(CUDT* u) {
  CRNode* n = &u->m_RNode;
  n->m_llTimeStamp = CTimer::rdtsc();
  n->m_pPrev = m_pLast;
  n->m_pNext = nullptr;
  if (m_pLast)
    m_pLast->m_pNext = n;
  else
    m_pUList = n;
  m_pLast = n;
}

void CRcvUList::remove(CUDT* u) {
  CRNode* n = &u->m_RNode;
  if (!n->m_bOnList) return;
  if (n->m_pPrev)
    n->m_pPrev->m_pNext = n->m_pNext;
  else
    m_pUList = n->m_pNext;
  if (n->m_pNext)
    n->m_pNext->m_pPrev = n->m_pPrev;
  else
    m_pLast = n->m_pPrev;
  n->m_pPrev = n->m_pNext = nullptr;
}

void CRcvUList::update(CUDT* u) {
  CRNode* n = &u->m_RNode;
  if (!n->m_bOnList) return;
  n->m_llTimeStamp = CTimer::rdtsc();
  if (n == m_pLast) return;
  if (n->m_pPrev)
    n->m_pPrev->m_pNext = n->m_pNext;
  else
    m_pUList = n->m_pNext;
  // A successor exists here, because the tail returned above.
  n->m_pNext->m_pPrev = n->m_pPrev;
  n->m_pPrev = m_pLast;
  n->m_pNext = nullptr;
  m_pLast->m_pNext = n;
  m_pLast = n;
}

// ---- receive queue

void CRcvQueue::init(int qsize, int payload, int version, CChannel* c, CTimerWait* t) {
  m_iPayloadSize = payload;
  m_UnitQueue.init(qsize, payload, version);
  m_pChannel = c;
  m_pTimer = t;
  // Created before the thread starts, since the worker uses it from its first pass.
  m_pRcvUList = new CRcvUList;
  m_WorkerThread = std::thread([this] {
    tv::setCurrentThreadName("rudp_recv");
    worker();
  });
  // Named from here too, so the worker carries its name as soon as the queue is up (it names itself only once
  // it runs).
  tv::setThreadName(m_WorkerThread.native_handle(), "rudp_recv");
}

// The worker sees the flag on its next pass. A second call, such as the one from the destructor,
// finds nothing left to join.
void CRcvQueue::stop() {
  m_bClosing = true;
  if (m_WorkerThread.joinable()) m_WorkerThread.join();
}

CRcvQueue::~CRcvQueue() {
  stop();
  delete m_pRcvUList;
  for (auto& [id, q] : m_mBuffer)
    for (CPacket* p : q) delete p;
}

// Logs a handshake that arrived while no unit was free; other packets vanish silently. Request
// type 1 is kind 1 or 2 and type -1 is kind 3 or 4, the even kinds being those with a nonzero
// destination id. Everything else is -1.
void CRcvQueue::dropLog(const sockaddr_storage& addr, const CPacket& pkt) {
  if (!pkt.getFlag() || pkt.getType() != kHandshake || pkt.getLength() != kHandshakeBytes) return;
  CHandShake hs;
  hs.deserialize(pkt.m_pcData, pkt.getLength());
  char host[65] = "", port[17] = "";
  getnameinfo(reinterpret_cast<const sockaddr*>(&addr), m_pChannel->ipVersion() == AF_INET ? 16 : 28, host, sizeof host,
              port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  int kind = -1;
  if (pkt.m_iID == 0)
    kind = hs.m_iReqType == 1 ? 1 : (hs.m_iReqType == -1 ? 3 : -1);
  else
    kind = hs.m_iReqType == 1 ? 2 : (hs.m_iReqType == -1 ? 4 : -1);
  logLine("Received handshake(%d) from %s:%s: dest_id=%d, src_id=%d, req_type=%d, but dropped", kind, host, port,
          int(pkt.m_iID), hs.m_iID, hs.m_iReqType);
}

void CRcvQueue::worker() {
  sockaddr_storage addr{};
  std::vector<char> scratch(static_cast<size_t>(m_iPayloadSize));
  while (!m_bClosing) {
    m_pTimer->tick();
    {
      std::lock_guard<std::mutex> g(m_IDLock);
      // New connections enter the hash and the list here, on the worker thread, so neither needs a
      // lock when packets are dispatched.
      for (CUDT* u : m_vNewEntry) {
        m_pRcvUList->insert(u);
        m_Hash[u->m_SocketID] = u;
      }
      m_vNewEntry.clear();
    }
    CUnit* unit = m_UnitQueue.getNextAvailUnit();
    // The socket is still read when units run out, so the datagram is taken off its buffer and
    // dropped instead of piling up there.
    if (!unit) {
      CPacket temp;
      temp.m_pcData = scratch.data();
      temp.setLength(m_iPayloadSize);
      if (m_pChannel->recvfrom(reinterpret_cast<sockaddr*>(&addr), temp) >= 0) dropLog(addr, temp);
    } else {
      unit->m_Packet.setLength(m_iPayloadSize);
      if (m_pChannel->recvfrom(reinterpret_cast<sockaddr*>(&addr), unit->m_Packet) >= 0) dispatch(addr, unit);
    }

    // Timers of connections not checked for 100 ms, oldest first.
    uint64_t now = CTimer::rdtsc();
    CRNode* ul = m_pRcvUList->m_pUList;
    // The head is fetched again after each turn, because update() moves the connection to the tail
    // and remove() unlinks it. Checked connections carry a time no older than now, so the loop
    // ends at the first recent one.
    while (ul && ul->m_llTimeStamp + 100000 < now) {
      CUDT* u = ul->m_pUDT;
      bool live = false;
      {
        std::lock_guard<std::mutex> state(u->stateLock());
        live = u->m_bConnected && !u->m_bBroken && !u->m_bClosing;
        if (live) u->checkTimers();
      }
      if (live) {
        m_pRcvUList->update(u);
      } else {
        m_Hash.erase(u->m_SocketID);
        m_pRcvUList->remove(u);
        // Cleared last, after the hash and the list have let go of the connection, so onList()
        // does not report it gone too early.
        u->m_RNode.m_bOnList = false;
      }
      ul = m_pRcvUList->m_pUList;
    }
    updateConnStatus();
  }
}

void CRcvQueue::dispatch(const sockaddr_storage& addr, CUnit* unit) {
  const sockaddr* from = reinterpret_cast<const sockaddr*>(&addr);
  int32_t id = int32_t(unit->m_Packet.m_iID);
  if (id < 0) return;
  if (id == 0) {
    CUDT* listener = nullptr;
    {
      std::lock_guard<std::mutex> g(m_LSLock);
      listener = m_pListener;
      if (listener) {
        // Runs under the listener lock, so removeListener() cannot return while a handshake is
        // still being handled. The listener must not call removeListener() from in here.
        listener->listenHandshake(from, &unit->m_Packet);
        return;
      }
    }
  } else {
    auto it = m_Hash.find(id);
    if (it != m_Hash.end()) {
      CUDT* u = it->second;
      // A known id from a different address is dropped and not offered to the pending connects.
      if (!sameAddress(from, reinterpret_cast<const sockaddr*>(&u->m_PeerAddr), m_pChannel->ipVersion())) return;
      bool live = false;
      {
        std::lock_guard<std::mutex> state(u->stateLock());
        // Checked under the state lock, since other threads may close the connection. Control
        // packets are used up during the call, while data passes the unit itself.
        live = u->m_bConnected && !u->m_bBroken && !u->m_bClosing;
        if (live) {
          if (unit->m_Packet.getFlag())
            u->processCtrl(unit->m_Packet);
          else
            u->processData(unit);
          u->checkTimers();
        }
      }
      if (live) m_pRcvUList->update(u);
      return;
    }
  }
  int32_t found = id;
  // No established connection has this id, so it may answer a pending connect. An id of 0 is
  // replaced by the id under which that connect was registered.
  CUDT* u = retrieveConnector(from, found);
  if (!u) return;
  // A clone is stored because the unit will be reused for the next datagram; storePkt() takes over
  // the clone.
  if (u->m_bSynRecving)
    storePkt(found, unit->m_Packet.clone());
  else
    u->connectResponse(unit->m_Packet);
}

CUDT* CRcvQueue::retrieveConnector(const sockaddr* addr, int32_t& id) {
  std::lock_guard<std::mutex> g(m_RendezvousLock);
  for (Connector& c : m_Connectors)
    if (sameAddress(addr, reinterpret_cast<const sockaddr*>(&c.addr), c.version) && (id == 0 || id == c.id)) {
      id = c.id;
      return c.u;
    }
  return nullptr;
}

void CRcvQueue::updateConnStatus() {
  std::lock_guard<std::mutex> g(m_RendezvousLock);
  for (Connector& c : m_Connectors) {
    CUDT* u = c.u;
    // Requests go out at most once every 250000 µs, and the expiry check is held back by the same
    // gap.
    if (CTimer::getTime() - u->m_llLastReqTime <= 250000) continue;
    // ttl is a point in time, not a duration. The entry stays listed after expiry until
    // removeConnector() takes it out.
    if (CTimer::getTime() >= c.ttl) {
      u->m_bConnecting = false;
      triggerTimerEvent();
      continue;
    }
    if (!u->m_bConnecting) continue;
    CPacket req;
    std::vector<char> buf(static_cast<size_t>(u->m_iPayloadSize));
    int size = u->m_iPayloadSize;
    {
      std::lock_guard<std::mutex> hg(u->m_HandshakeLock);
      u->m_ConnReq.serialize(buf.data(), size);
      // 0 addresses the peer's listener; a rendezvous connect uses the id the peer gave in its
      // response. pack() leaves this word alone, so it can be set first.
      req.m_iID = u->m_bRendezvous ? uint32_t(u->m_ConnRes.m_iID) : 0;
    }
    req.pack(kHandshake, nullptr, buf.data(), size);
    if (u->m_iSessionMode == 1) req.setSessionId(1, u->m_SessionIdNet, 4);
    m_pChannel->sendto(reinterpret_cast<sockaddr*>(&c.addr), req);
    u->m_llLastReqTime = CTimer::getTime();
  }
}

void CRcvQueue::storePkt(int32_t id, CPacket* pkt) {
  std::lock_guard<std::mutex> g(m_PassLock);
  auto it = m_mBuffer.find(id);
  if (it == m_mBuffer.end()) {
    m_mBuffer[id].push_back(pkt);
    // Needed just for the first packet, because recvfrom() waits only while its id has no queue.
    m_PassCond.notify_all();
  } else if (it->second.size() <= 16) {
    it->second.push_back(pkt);
  } else {
    delete pkt;
  }
}

int CRcvQueue::recvfrom(int32_t id, CPacket& packet) {
  std::unique_lock<std::mutex> lock(m_PassLock);
  auto it = m_mBuffer.find(id);
  if (it == m_mBuffer.end()) {
    // Waits once. A packet for another id also wakes this thread, and the call then returns -1.
    tv::defaultClock().waitFor(m_PassCond, lock, 1000000);
    it = m_mBuffer.find(id);
    if (it == m_mBuffer.end()) {
      packet.setLength(-1);
      return -1;
    }
  }
  CPacket* s = it->second.front();
  // A packet too large for the caller's buffer stays queued, so a retry with more room can still
  // get it.
  if (packet.getLength() < s->getLength()) {
    packet.setLength(-1);
    return -1;
  }
  memcpy(packet.m_Prefix, s->m_Prefix, sizeof packet.m_Prefix);
  memcpy(packet.m_SessionId, s->m_SessionId, sizeof packet.m_SessionId);
  memcpy(packet.m_nHeader, s->m_nHeader, sizeof packet.m_nHeader);
  memcpy(packet.m_pcData, s->m_pcData, size_t(s->getLength()));
  packet.setLength(s->getLength());
  delete s;
  it->second.pop_front();
  // A queue in the map is never empty; front() above relies on that.
  if (it->second.empty()) m_mBuffer.erase(it);
  return packet.getLength();
}

int CRcvQueue::setListener(CUDT* u) {
  std::lock_guard<std::mutex> g(m_LSLock);
  if (m_pListener) return -1;
  m_pListener = u;
  return 0;
}

void CRcvQueue::removeListener(const CUDT* u) {
  std::lock_guard<std::mutex> g(m_LSLock);
  if (u == m_pListener) m_pListener = nullptr;
}

// The address is copied but the connection is kept as a plain pointer, so it has to stay alive
// until removeConnector().
void CRcvQueue::registerConnector(int32_t id, CUDT* u, int version, const sockaddr* addr, uint64_t ttl) {
  std::lock_guard<std::mutex> g(m_RendezvousLock);
  Connector c{id, u, version, {}, ttl};
  memcpy(&c.addr, addr, version == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
  m_Connectors.push_front(c);
}

void CRcvQueue::removeConnector(int32_t id) {
  {
    std::lock_guard<std::mutex> g(m_RendezvousLock);
    // Dropped before the stored packets, so later lookups no longer find the connect. The two
    // locks are taken in turn, not nested.
    m_Connectors.remove_if([&](const Connector& c) { return c.id == id; });
  }
  std::lock_guard<std::mutex> g(m_PassLock);
  auto it = m_mBuffer.find(id);
  if (it != m_mBuffer.end()) {
    for (CPacket* p : it->second) delete p;
    m_mBuffer.erase(it);
  }
}

void CRcvQueue::setNewEntry(CUDT* u) {
  std::lock_guard<std::mutex> g(m_IDLock);
  m_vNewEntry.push_back(u);
}

bool CRcvQueue::ifNewEntry() {
  std::lock_guard<std::mutex> g(m_IDLock);
  return !m_vNewEntry.empty();
}

bool CRcvQueue::onList(const CUDT* u) { return u->m_RNode.m_bOnList; }

}  // namespace VTL_UDT
