#include "queue.h"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core.h"
#include "platform/base/clock.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"

#define QLUDT_QUEUE_SRC "qlmsdk/QLUDT/queue"

CUnitQueue::CUnitQueue() = default;

CUnitQueue::~CUnitQueue() {
  if (!m_pQEntry) return;
  CQEntry* p = m_pQEntry;
  do {
    CQEntry* n = p->m_pNext;
    delete[] p->m_pUnit;
    delete[] p->m_pBuffer;
    delete p;
    p = n;
  } while (p != m_pQEntry);
}

namespace {

// One block of `size` free units, each pointing at its own `mss` bytes of a shared buffer; null when out of memory.
CUnitQueue::CQEntry* newUnitBlock(int size, int mss) {
  CUnitQueue::CQEntry* tempq = nullptr;
  CUnit* tempu = nullptr;
  char* tempb = nullptr;
  try {
    tempq = new CUnitQueue::CQEntry;
    tempu = new CUnit[size_t(size)];
    tempb = new char[size_t(size) * size_t(mss)];
  } catch (...) {
    delete tempq;
    delete[] tempu;
    delete[] tempb;
    return nullptr;
  }
  for (int i = 0; i < size; ++i) {
    tempu[i].m_iFlag = 0;
    tempu[i].m_Packet.setData(tempb + size_t(i) * size_t(mss));
  }
  tempq->m_pUnit = tempu;
  tempq->m_pBuffer = tempb;
  tempq->m_iSize = size;
  return tempq;
}

}  // namespace

int CUnitQueue::init(int size, int mss, int version) {
  CQEntry* tempq = newUnitBlock(size, mss);
  if (!tempq) return -1;
  m_pQEntry = m_pCurrQueue = m_pLastQueue = tempq;
  m_pQEntry->m_pNext = m_pQEntry;
  m_pAvailUnit = m_pCurrQueue->m_pUnit;
  m_iSize = size;
  m_iMSS = mss;
  m_iIPversion = version;
  return 0;
}

int CUnitQueue::increase() {
  int real_count = 0;
  CQEntry* p = m_pQEntry;
  while (p) {
    CUnit* u = p->m_pUnit;
    // Units the receive worker has only taken for its batch are not in use.
    for (CUnit* end = u + p->m_iSize; u != end; ++u) {
      int f = u->m_iFlag;
      if (f != 0 && f != 4) ++real_count;
    }
    p = (p == m_pLastQueue) ? nullptr : p->m_pNext;
  }
  m_iCount = real_count;
  if (double(m_iCount) / m_iSize < 0.9) return -1;
  return addBlock();
}

int CUnitQueue::addBlock() {
  int size = m_pQEntry->m_iSize;
  CQEntry* tempq = newUnitBlock(size, m_iMSS);
  if (!tempq) return -1;
  m_pLastQueue->m_pNext = tempq;
  m_pLastQueue = tempq;
  m_pLastQueue->m_pNext = m_pQEntry;
  m_iSize += size;
  return 0;
}

void CUnitQueue::shrink() {
  if (!m_pQEntry || m_pQEntry->m_pNext == m_pQEntry) return;
  CQEntry* p = m_pQEntry;
  do {
    for (int i = 0; i < p->m_iSize; ++i)
      if (p->m_pUnit[i].m_iFlag != 0) return;
    p = p->m_pNext;
  } while (p != m_pQEntry);

  p = m_pQEntry->m_pNext;
  while (p != m_pQEntry) {
    CQEntry* n = p->m_pNext;
    delete[] p->m_pUnit;
    delete[] p->m_pBuffer;
    delete p;
    p = n;
  }
  m_pQEntry->m_pNext = m_pQEntry;
  m_pCurrQueue = m_pLastQueue = m_pQEntry;
  m_pAvailUnit = m_pQEntry->m_pUnit;
  m_iSize = m_pQEntry->m_iSize;
  m_iCount = 0;
}

CUnit* CUnitQueue::getSpareUnit() {
  if (CUnit* u = getNextAvailUnit()) return u;
  // None free: the receive worker's own batch may hold most of the pool, which growth does not count as in
  // use; counted with it, a pool 90 % taken grows by a block.
  int busy = 0;
  CQEntry* p = m_pQEntry;
  while (p) {
    for (CUnit *u = p->m_pUnit, *end = u + p->m_iSize; u != end; ++u)
      if (u->m_iFlag != 0) ++busy;
    p = (p == m_pLastQueue) ? nullptr : p->m_pNext;
  }
  if (double(busy) / m_iSize < 0.9 || addBlock() != 0) return nullptr;
  return getNextAvailUnit();
}

CUnit* CUnitQueue::getNextAvailUnit() {
  if (m_iCount * 10 > m_iSize * 9) increase();
  if (m_iCount >= m_iSize) return nullptr;

  // Every unit once, from the last one handed out round the circle of blocks back to it. A unit left out of
  // the search (the last of a block, or one before the starting point) would read as none free and cost the
  // datagram being received.
  CQEntry* q = m_pCurrQueue;
  CUnit* u = m_pAvailUnit;
  for (int visited = 0; visited < m_iSize; ++visited) {
    if (u->m_iFlag == 0) {
      m_pCurrQueue = q;
      m_pAvailUnit = u;
      return u;
    }
    if (++u == q->m_pUnit + q->m_iSize) {
      q = q->m_pNext;
      u = q->m_pUnit;
    }
  }

  increase();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------

CSndUList::CSndUList()
    : m_pHeap(new CSNode*[m_iArrayCapacity]), m_iArrayLength(m_iArrayCapacity), m_iHead(0), m_iTail(0) {
  for (int i = 0; i < m_iArrayCapacity; ++i) m_pHeap[i] = nullptr;
}

CSndUList::~CSndUList() { delete[] m_pHeap; }

int CSndUList::size() {
  CGuard g(m_ListLock);
  return (m_iTail - m_iHead + m_iArrayLength) % m_iArrayLength;
}

void CSndUList::try_wakeup_worker_() {
  if (m_iWaiting.load() == 1) {
    std::lock_guard<std::mutex> g(*m_pWindowLock);
    if (m_iWaiting.load() == 1) {
      m_iWaiting = 0;
      m_pWindowCond->notify_one();
    }
  }
}

void CSndUList::add_head_no_wakeup_worker_(uint64_t ts, const CUDT* u) {
  if ((m_iTail + 1) % m_iArrayLength == m_iHead) return;
  m_iHead = (m_iHead == 0) ? m_iArrayLength - 1 : m_iHead - 1;
  CSNode* n = u->m_pSNode;
  m_pHeap[m_iHead] = n;
  n->m_iHeapLoc = m_iHead;
  n->m_llTimeStamp = ts;
}

void CSndUList::add_head_(uint64_t ts, const CUDT* u) {
  add_head_no_wakeup_worker_(ts, u);
  try_wakeup_worker_();
}

void CSndUList::add_tail_no_wakeup_worker_(uint64_t ts, const CUDT* u) {
  if ((m_iTail + 1) % m_iArrayLength == m_iHead) return;
  CSNode* n = u->m_pSNode;
  m_pHeap[m_iTail] = n;
  n->m_iHeapLoc = m_iTail;
  n->m_llTimeStamp = ts;
  m_iTail = (m_iTail + 1) % m_iArrayLength;
}

void CSndUList::add_tail_(uint64_t ts, const CUDT* u) {
  add_tail_no_wakeup_worker_(ts, u);
  try_wakeup_worker_();
}

void CSndUList::remove_head_() {
  if (m_iHead == m_iTail) return;
  m_pHeap[m_iHead]->m_iHeapLoc = -1;
  m_pHeap[m_iHead] = nullptr;
  m_iHead = (m_iHead + 1) % m_iArrayLength;
}

void CSndUList::remove_(const CUDT* u) {
  CSNode* n = u->m_pSNode;
  int loc = n->m_iHeapLoc;
  if (loc < 0) return;
  int used = (m_iTail - m_iHead + m_iArrayLength) % m_iArrayLength;
  int rel = (loc - m_iHead + m_iArrayLength) % m_iArrayLength;
  if (rel < used && m_pHeap[loc] == n) {
    int i = loc;
    for (int k = rel; k < used - 1; ++k) {
      int next = (i + 1) % m_iArrayLength;
      m_pHeap[i] = m_pHeap[next];
      m_pHeap[i]->m_iHeapLoc = i;
      i = next;
    }
    m_pHeap[i] = nullptr;
    m_iTail = (m_iTail - 1 + m_iArrayLength) % m_iArrayLength;
  }
  n->m_iHeapLoc = -1;
}

// The worker is woken only after the ring's locks are released: it takes the ring's list lock while it
// holds the window lock, so waking it (window lock) under the list lock could deadlock the two.
void CSndUList::update(const CUDT* u, bool reschedule, uint64_t ts) {
  CSNode* n = u->m_pSNode;
  if (!n) return;
  {
    std::unique_lock<std::mutex> listLock(m_ListLock);
    if (n->m_iHeapLoc < 0) {
      if (reschedule || ts == 0)
        add_head_no_wakeup_worker_(1, u);
      else
        add_tail_no_wakeup_worker_(ts, u);
    } else if (!reschedule) {
      // already scheduled: only make sure the worker is awake
    } else if (n->m_iHeapLoc == m_iHead) {
      n->m_llTimeStamp = 1;
      listLock.unlock();
      m_pTimer->interrupt();
    } else {
      remove_(u);
      add_head_no_wakeup_worker_(1, u);
    }
  }
  try_wakeup_worker_();
}

int CSndUList::pop(sockaddr*& addr, CPacket& pkt, sockaddr*& fwd, uint64_t& next) {
  CUDT* u;
  {
    CGuard g(m_ListLock);
    if (m_iHead == m_iTail) {
      next = 0;
      return -1;
    }
    u = m_pHeap[m_iHead]->m_pUDT;
    remove_head_();
    // What follows when the socket is not put back; a later hold below reads it again.
    next = m_iHead == m_iTail ? 0 : m_pHeap[m_iHead]->m_llTimeStamp;
  }
  if (!u->m_bConnected || u->m_bBroken) return -1;

  uint64_t ts = 0;
  if (u->packData(pkt, ts) <= 0) return -1;

  addr = u->m_pPeerAddr;
  fwd = u->m_pForwardAddr;
  m_iRun = u == m_pLastPopped ? m_iRun + 1 : 1;
  m_pLastPopped = u;
  m_bRunGoesOn = false;
  if (ts > 0) {
    uint64_t now;
    CTimer::rdtsc(now);
    // A socket whose next packet is due already (the worker came late, or a probe's follower) keeps the head
    // for it: its packets then leave back to back for one destination, which the channel sends as offloaded
    // trains (cut where a message ends with a shorter packet) instead of one datagram per socket in turn, and
    // which wake the peer's receiver once. None leaves before its time. Past kMinRun packets the run ends at
    // the next train's end, else at kMaxRun; the socket then goes to the tail as always.
    const bool trainEnds = pkt.getLength() < u->m_iPayloadSize;
    const bool keep = ts <= now && m_iRun < kMaxRun && !(trainEnds && m_iRun >= kMinRun);
    CGuard g(m_ListLock);
    if (u->m_pSNode->m_iHeapLoc < 0) {
      if (keep) {
        add_head_no_wakeup_worker_(ts, u);
        m_bRunGoesOn = true;
      } else {
        add_tail_no_wakeup_worker_(ts, u);
      }
    }
    next = m_iHead == m_iTail ? 0 : m_pHeap[m_iHead]->m_llTimeStamp;
  }
  return 1;
}

void CSndUList::remove(const CUDT* u) {
  CGuard g(m_ListLock);
  remove_(u);
}

uint64_t CSndUList::getNextProcTime() {
  CGuard g(m_ListLock);
  if (m_iHead == m_iTail) return 0;
  return m_pHeap[m_iHead]->m_llTimeStamp;
}

// ---------------------------------------------------------------------------------------------------------

CSndQueue::CSndQueue() = default;

CSndQueue::~CSndQueue() {
  stop();
  delete m_pSndUList;
}

void CSndQueue::stop() {
  m_bClosing = true;
  {
    std::lock_guard<std::mutex> g(m_WindowLock);
    m_WindowCond.notify_all();
  }
  if (m_pTimer) m_pTimer->interrupt();
  m_WorkerThread.join();
}

void CSndQueue::init(CChannel* c, CTimer* t) {
  m_pChannel = c;
  for (int i = 0; i < CChannel::m_iMaxSendBatch; ++i) {
    // Not zero-filled: a payload buffer is only ever read up to what packing wrote into it.
    m_Payloads[size_t(i)].reset(new char[m_iMaxPayload]);
    m_BatchPtr[size_t(i)] = &m_Batch[size_t(i)];
  }
  m_pTimer = t;
  m_pSndUList = new CSndUList;
  m_pSndUList->m_pWindowLock = &m_WindowLock;
  m_pSndUList->m_pWindowCond = &m_WindowCond;
  m_pSndUList->m_pTimer = m_pTimer;
  if (!m_WorkerThread.start("udt_snd", 1024 * 1024, [this] { worker(); })) {
    delete m_pSndUList;
    m_pSndUList = nullptr;
    throw CUDTException(3, 1, -1);
  }
}

void CSndQueue::worker() {
  g_DbgLog.MarkThread("worker");
  // Pacing waits are often only a few microseconds; the default 50 us timer slack of a thread would stretch
  // each of them into a burst-and-stall pattern, so this thread asks for tight wake-ups.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", ".............udt_snd_worker start, sndthis_%p",
               static_cast<void*>(this));
  // When the worker last came back from a pacing sleep.
  uint64_t lastWake = 0;
  while (!m_bClosing) {
    if (g_DbgLog.m_nCategoryFlags & 0x100)
      g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", "..........udt sndworker here !");
    uint64_t ts = m_pSndUList->getNextProcTime();
    if (ts > 0) {
      if (m_bPacing1 || m_bPacing2) {
        uint64_t now;
        CTimer::rdtsc(now);
        if (now < ts) {
          uint64_t until = ts - now < 5000 ? ts : now + 5000;
          // Waits shorter than the pacing quantum are gathered: the worker sleeps at most once per quantum
          // and then sends every packet that has come due, in one batch. No packet leaves before its time;
          // the later ones carry their lateness in the socket's pacing difference, so the rate holds.
          const uint64_t quantum = kPacingQuantumUs * CTimer::getCPUFrequency();
          if (until < lastWake + quantum) until = std::min(lastWake + quantum, now + 5000);
          m_pTimer->sleepto(until);
          CTimer::rdtsc(lastWake);
        }
      }
      // The head's packet, then every further packet already due (pacing stays per packet: none leaves
      // before its time), go out together with one system call.
      std::lock_guard<std::mutex> sending(m_SendingLock);
      int n = 0;
      while (n < CChannel::m_iMaxSendBatch) {
        CPacket& pkt = m_Batch[size_t(n)];
        pkt.setData(m_Payloads[size_t(n)].get());
        // Packing, scheduling and the look at whether the next packet is due read the clock once: a packet
        // that comes due meanwhile leaves with the worker's next pass, never before its time.
        const CTimer::Instant instant;
        uint64_t next = 0;
        if (m_pSndUList->pop(m_BatchAddr[size_t(n)], pkt, m_BatchFwd[size_t(n)], next) > 0) {
          m_BatchUDT[size_t(n)] = m_pSndUList->m_pLastPopped;
          ++n;
          // Past half the batch a finished run ends it: a run cut by the batch's end would leave as two
          // trains.
          if (n >= CChannel::m_iMaxSendBatch / 2 && !m_pSndUList->m_bRunGoesOn) break;
        }
        if (next == 0) break;
        if (m_bPacing1 || m_bPacing2) {
          uint64_t now;
          CTimer::rdtsc(now);
          if (now < next) break;
        }
      }
      if (n > 0) {
        m_pChannel->sendBatch(m_BatchAddr.data(), m_BatchPtr.data(), m_BatchFwd.data(), n);
        releaseBatch(n);
      }
    } else {
      std::unique_lock<std::mutex> lk(m_WindowLock);
      if (m_bClosing) break;
      m_pSndUList->m_iWaiting = 1;
      if (m_pSndUList->getNextProcTime() == 0) {
        while (m_pSndUList->m_iWaiting.load() == 1 && !m_bClosing) m_WindowCond.wait(lk);
      } else {
        m_pSndUList->m_iWaiting = 0;
      }
    }
  }
  g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", ".............udt_snd_worker exit, sndthis_%p",
               static_cast<void*>(this));
}

void CSndQueue::releaseBatch(int n) {
  for (int k = 0; k < n; ++k) {
    CUDT* u = m_BatchUDT[size_t(k)];
    if (k > 0 && u == m_BatchUDT[size_t(k - 1)]) continue;  // a run of one socket's packets: one release
    u->m_pSndBuffer->releaseHeld();
  }
}

void CSndQueue::forget(const CUDT* u) {
  if (!u->m_pSNode) return;
  m_pSndUList->remove(u);
  std::lock_guard<std::mutex> sending(m_SendingLock);
}

bool CSndQueue::sendNow(CUDT* u) {
  if (!u->m_pSNode || m_bClosing) return false;
  std::unique_lock<std::mutex> sending(m_SendingLock, std::try_to_lock);
  if (!sending.owns_lock()) return false;
  {
    CGuard g(m_pSndUList->m_ListLock);
    if (u->m_pSNode->m_iHeapLoc >= 0 || m_pSndUList->m_iHead != m_pSndUList->m_iTail) return false;
  }
  if (!u->m_bConnected || u->m_bBroken) return false;
  uint64_t now;
  CTimer::rdtsc(now);
  if (now < u->m_ullPacedUntil) return false;  // the previous packet's pacing time has not passed yet
  // Packing runs only under the sending lock, here as in the worker, so the two never pack at once.
  CPacket& pkt = m_Batch[0];
  pkt.setData(m_Payloads[0].get());
  uint64_t ts = 0;
  if (u->packData(pkt, ts) <= 0) return true;  // nothing may go now: the worker would have sent nothing either
  m_pChannel->sendto(u->m_pPeerAddr, pkt, u->m_pForwardAddr, 0, nullptr);
  u->m_pSndBuffer->releaseHeld();
  if (ts > 0 && !u->m_pSndBuffer->hasUnsent() && u->m_pSndLossList->getLossLength() == 0) {
    // The message went out whole and nothing waits to be resent: the socket stays out of the schedule, so
    // the worker is not woken only to find nothing to pack. Its next packet still waits for `ts`, and the
    // pacing state is what packing with nothing to send leaves behind.
    u->m_ullPacedUntil = ts;
    u->m_ullTargetTime = 0;
    u->m_ullTimeDiff = 0;
  } else if (ts > 0) {
    {
      CGuard g(m_pSndUList->m_ListLock);
      if (u->m_pSNode->m_iHeapLoc < 0) m_pSndUList->add_tail_no_wakeup_worker_(ts, u);
    }
    m_pSndUList->try_wakeup_worker_();
  }
  return true;
}

namespace {
// Control packets a thread holds (see CSndQueue::holdControl): copies with their destinations and the channel
// each goes out on.
struct HeldControl {
  // Longest payload held: ACKs, ACK-of-ACKs, short loss reports, handshake answers.
  static const int kPayload = 256;
  CPacket packet;
  char payload[kPayload];
  sockaddr_in6 addr;
  sockaddr_in6 fwd;
  bool hasFwd = false;
  const CChannel* channel = nullptr;
};
struct ControlHold {
  bool on = false;
  int count = 0;
  std::vector<std::unique_ptr<HeldControl>> slots;

  void flush() {
    const sockaddr* addrs[CChannel::m_iMaxSendBatch];
    const sockaddr* fwds[CChannel::m_iMaxSendBatch];
    CPacket* packets[CChannel::m_iMaxSendBatch];
    // One batch per run of packets for one port, in the order they were made.
    for (int i = 0; i < count;) {
      const CChannel* c = slots[size_t(i)]->channel;
      int n = 0;
      for (; i < count && slots[size_t(i)]->channel == c; ++i, ++n) {
        HeldControl& h = *slots[size_t(i)];
        addrs[n] = reinterpret_cast<const sockaddr*>(&h.addr);
        fwds[n] = h.hasFwd ? reinterpret_cast<const sockaddr*>(&h.fwd) : nullptr;
        packets[n] = &h.packet;
      }
      c->sendBatch(addrs, packets, fwds, n);
    }
    count = 0;
  }
};
thread_local ControlHold t_hold;
}  // namespace

int CSndQueue::sendto(const sockaddr* addr, CPacket& packet, const sockaddr* fwd, int nbr, const char* group) {
  if (t_hold.on) {
    const int len = packet.getLength();
    if (nbr <= 0 && len >= 0 && len <= HeldControl::kPayload) {
      if (t_hold.count == int(t_hold.slots.size())) t_hold.flush();
      HeldControl& h = *t_hold.slots[size_t(t_hold.count++)];
      memcpy(h.packet.m_nHeader, packet.m_nHeader, sizeof h.packet.m_nHeader);
      if (len > 0) memcpy(h.payload, packet.data(), size_t(len));
      h.packet.setData(h.payload);
      h.packet.setLength(len);
      memcpy(&h.addr, addr, m_pChannel->ipVersion() == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
      h.hasFwd = fwd != nullptr;
      if (fwd) memcpy(&h.fwd, fwd, sizeof(sockaddr_in));
      h.channel = m_pChannel;
      return len;
    }
    t_hold.flush();
  }
  m_pChannel->sendto(addr, packet, fwd, nbr, group);
  return packet.getLength();
}

void CSndQueue::holdControl() {
  if (t_hold.slots.empty()) {
    t_hold.slots.resize(size_t(CChannel::m_iMaxSendBatch));
    for (auto& h : t_hold.slots) h = std::make_unique<HeldControl>();
  }
  t_hold.on = true;
}

void CSndQueue::releaseControl() {
  t_hold.flush();
  t_hold.on = false;
}

// ---------------------------------------------------------------------------------------------------------

void CRcvUList::insert(const CUDT* u) {
  CRNode* n = u->m_pRNode;
  CTimer::rdtsc(n->m_llTimeStamp);
  n->m_pPrev = n->m_pNext = nullptr;
  if (!m_pUList) {
    m_pUList = m_pLast = n;
    return;
  }
  m_pLast->m_pNext = n;
  n->m_pPrev = m_pLast;
  m_pLast = n;
}

void CRcvUList::remove(const CUDT* u) {
  CRNode* n = u->m_pRNode;
  if (!n->m_bOnList) return;
  if (!n->m_pPrev) {
    m_pUList = n->m_pNext;
    if (!m_pUList)
      m_pLast = nullptr;
    else
      m_pUList->m_pPrev = nullptr;
  } else {
    n->m_pPrev->m_pNext = n->m_pNext;
    if (!n->m_pNext)
      m_pLast = n->m_pPrev;
    else
      n->m_pNext->m_pPrev = n->m_pPrev;
  }
  n->m_pNext = n->m_pPrev = nullptr;
}

void CRcvUList::update(const CUDT* u) {
  CRNode* n = u->m_pRNode;
  if (!n->m_bOnList) return;
  CTimer::rdtsc(n->m_llTimeStamp);
  if (!n->m_pNext) return;
  if (!n->m_pPrev) {
    m_pUList = n->m_pNext;
    m_pUList->m_pPrev = nullptr;
  } else {
    n->m_pPrev->m_pNext = n->m_pNext;
    n->m_pNext->m_pPrev = n->m_pPrev;
  }
  n->m_pPrev = m_pLast;
  n->m_pNext = nullptr;
  m_pLast->m_pNext = n;
  m_pLast = n;
}

// ---------------------------------------------------------------------------------------------------------

CHash::CHash() = default;

CHash::~CHash() {
  for (int i = 0; i < m_iHashSize; ++i) {
    CBucket* b = m_pBucket[i];
    while (b) {
      CBucket* n = b->m_pNext;
      delete b;
      b = n;
    }
  }
  delete[] m_pBucket;
}

void CHash::init(int size) {
  m_pBucket = new CBucket*[size_t(size)];
  for (int i = 0; i < size; ++i) m_pBucket[i] = nullptr;
  m_iHashSize = size;
}

static int hashIndex(int32_t id, int size) {
  int r = id % size;
  return r < 0 ? r + size : r;
}

CUDT* CHash::lookup(int32_t id) {
  for (CBucket* b = m_pBucket[hashIndex(id, m_iHashSize)]; b; b = b->m_pNext)
    if (b->m_iID == id) return b->m_pUDT;
  return nullptr;
}

void CHash::insert(int32_t id, CUDT* u) {
  CBucket*& head = m_pBucket[hashIndex(id, m_iHashSize)];
  head = new CBucket{id, u, head};
}

void CHash::remove(int32_t id) {
  CBucket** pp = &m_pBucket[hashIndex(id, m_iHashSize)];
  while (*pp) {
    if ((*pp)->m_iID == id) {
      CBucket* d = *pp;
      *pp = d->m_pNext;
      delete d;
      return;
    }
    pp = &(*pp)->m_pNext;
  }
}

// ---------------------------------------------------------------------------------------------------------

CRendezvousQueue::CRendezvousQueue() = default;
CRendezvousQueue::~CRendezvousQueue() = default;

void CRendezvousQueue::insert(int32_t id, int ipv, const sockaddr* addr) {
  CGuard g(m_RIDVectorLock);
  CRL r{};
  r.m_iID = id;
  r.m_iIPversion = ipv;
  memcpy(&r.m_PeerAddr, addr, ipv == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
  m_vRendezvousID.push_back(r);
}

void CRendezvousQueue::remove(int32_t id) {
  CGuard g(m_RIDVectorLock);
  for (auto it = m_vRendezvousID.begin(); it != m_vRendezvousID.end(); ++it) {
    if (it->m_iID == id) {
      m_vRendezvousID.erase(it);
      return;
    }
  }
}

bool CRendezvousQueue::retrieve(const sockaddr* addr, int32_t& id) {
  CGuard g(m_RIDVectorLock);
  for (auto& r : m_vRendezvousID) {
    if (CIPAddress::ipcmp(addr, reinterpret_cast<const sockaddr*>(&r.m_PeerAddr), r.m_iIPversion) &&
        (id == 0 || id == r.m_iID)) {
      id = r.m_iID;
      return true;
    }
  }
  return false;
}

bool CRendezvousQueue::empty() {
  CGuard g(m_RIDVectorLock);
  return m_vRendezvousID.empty();
}

// ---------------------------------------------------------------------------------------------------------

CRcvQueue::CRcvQueue() = default;

CRcvQueue::~CRcvQueue() {
  stop();
  delete m_pRcvUList;
  delete m_pHash;
  delete m_pRendezvousQueue;
  for (auto& kv : m_mBuffer) delete kv.second;
  m_mBuffer.clear();
}

void CRcvQueue::stop() {
  m_bClosing = true;
  m_WorkerThread.join();
}

void CRcvQueue::init(int qsize, int payload, int version, int hsize, CChannel* c, CTimer* t) {
  m_iPayloadSize = payload;
  if (m_UnitQueue.init(qsize, payload, version) != 0) throw CUDTException(3, 2, 0);
  m_pHash = new CHash;
  m_pHash->init(hsize);
  m_pChannel = c;
  m_pTimer = t;
  m_pRcvUList = new CRcvUList;
  m_pRendezvousQueue = new CRendezvousQueue;
  if (!m_WorkerThread.start("udt_rcv", 1024 * 1024, [this] { worker(); })) {
    delete m_pRcvUList;
    m_pRcvUList = nullptr;
    delete m_pHash;
    m_pHash = nullptr;
    delete m_pRendezvousQueue;
    m_pRendezvousQueue = nullptr;
    throw CUDTException(3, 1, -1);
  }
}

// Routes one received packet to its socket or to the connector waiting for it (under the receive lock).
void CRcvQueue::dispatch(sockaddr* addr, CUnit* unit, std::vector<int32_t>& ackPending, uint64_t arrival, bool last,
                         bool joined, uint64_t taken) {
  const CTimer::Instant instant;
  int32_t id = unit->m_Packet.m_iID;
  if (id == 0) {
    CListener* l;
    {
      std::lock_guard<std::mutex> g(m_LSLock);
      l = m_pListener;
    }
    if (l) {
      l->listen(addr, unit->m_Packet);
    } else {
      std::lock_guard<std::mutex> cg(m_ConnectorLock);
      int32_t cid = 0;
      if (m_pRendezvousQueue->retrieve(addr, cid)) storePkt(cid, unit->m_Packet.clone());
    }
    return;
  }
  if (id < 0) return;
  CUDT* u = m_pHash->lookup(id);
  if (!u && ifNewEntry()) {
    // A socket that connected while this pass waited for the datagram: register it now rather than drop the
    // first packets its peer sends.
    while (CUDT* ne = getNewEntry()) {
      m_pRcvUList->insert(ne);
      m_pHash->insert(ne->m_SocketID, ne);
    }
    u = m_pHash->lookup(id);
  }
  if (u == nullptr) {
    std::lock_guard<std::mutex> cg(m_ConnectorLock);
    int32_t cid = id;
    if (m_pRendezvousQueue->retrieve(addr, cid)) storePkt(cid, unit->m_Packet.clone());
    return;
  }
  if (!CIPAddress::ipcmp(addr, u->m_pPeerAddr, u->m_iIPversion)) return;
  if (!u->m_bConnected || u->m_bBroken || u->m_bClosing) return;
  if (unit->m_Packet.getFlag())
    u->processCtrl(unit->m_Packet);
  else
    u->processData(unit, arrival, joined, taken);
  // With the batch's last packet in, a reader waiting on this socket is woken before the timer check,
  // which may send an ACK: on a round trip the reader's answer then overlaps the ACK instead of queueing
  // behind it. News from earlier packets of the batch goes with this one wake-up.
  if (last && u->wakePending()) u->wakeWaiters();
  u->checkTimers();
  m_pRcvUList->update(u);
  if (u->wakePending() && std::find(m_Wake.begin(), m_Wake.end(), u) == m_Wake.end()) m_Wake.push_back(u);
  uint64_t t;
  CTimer::rdtsc(t);
  if (u->ackPending(t) && std::find(ackPending.begin(), ackPending.end(), u->m_SocketID) == ackPending.end())
    ackPending.push_back(u->m_SocketID);
}

// Runs the timer check of each socket whose ACK was left pending; keeps those whose tick has not passed yet.
void CRcvQueue::sendDueAcks(std::vector<int32_t>& ackPending) {
  for (size_t i = 0; i < ackPending.size();) {
    CUDT* p = m_pHash->lookup(ackPending[i]);
    if (p && p->m_bConnected && !p->m_bBroken && !p->m_bClosing) {
      p->checkTimers();
      p->wakeWaiters();
      uint64_t t;
      CTimer::rdtsc(t);
      if (p->ackPending(t)) {
        ++i;
        continue;
      }
    }
    ackPending.erase(ackPending.begin() + ptrdiff_t(i));
  }
}

void CRcvQueue::worker() {
  sockaddr_in6 addrStorage{};
  sockaddr* addr = reinterpret_cast<sockaddr*>(&addrStorage);
  g_DbgLog.MarkThread("worker");
  g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", ".............udt_rcv_worker start, rcvthis_%p",
               static_cast<void*>(this));
  int idle = 0;
  std::vector<char> scratch(size_t(m_iPayloadSize > 0 ? m_iPayloadSize : 1));
  // Sockets (by id) whose ACK came due in the tick their timer check ran in and so did not go out.
  std::vector<int32_t> ackPending;
  std::vector<CUnit*> batch(CChannel::m_iMaxBatch);
  std::vector<CPacket*> packets(CChannel::m_iMaxBatch);
  std::vector<sockaddr_in6> addrs(CChannel::m_iMaxBatch);
  std::vector<int> lengths(CChannel::m_iMaxBatch);
  std::vector<int64_t> stamps(CChannel::m_iMaxBatch);
  std::vector<int> pieces(CChannel::m_iMaxBatch);
  // Receive stamps of every datagram of a batch, those of joined trains included.
  std::vector<int64_t> arrivals(CChannel::m_iMaxBatch);
  CArrivalStamps spreader;
  // True when the last batch came back full, so more datagrams are likely queued already.
  bool queued = false;
  // True when the last pass left an ACK pending and read once more instead of waiting for the clock.
  bool ackDeferred = false;

  while (!m_bClosing) {
    if (g_DbgLog.m_nCategoryFlags & 0x100)
      g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", "..........udt rcvworker here !");
    // No tick of the send worker's timer here: its pacing sleep ends at its own deadline, and whatever must
    // cut it short (a socket put at the head) interrupts the timer itself. A tick each pass only woke the
    // send worker to find its time not yet come.

    while (ifNewEntry()) {
      CUDT* ne = getNewEntry();
      if (ne) {
        m_pRcvUList->insert(ne);
        m_pHash->insert(ne->m_SocketID, ne);
      }
    }

    // What the sockets send while this pass works (ACKs, ACK-of-ACKs, loss reports) leaves together, before
    // the worker waits for anything.
    CSndQueue::holdControl();
    {
      std::lock_guard<std::mutex> recvGuard(m_RecvLock);
      // Free units for one batch, marked taken so that the pool hands each out once; what the batch does not
      // keep is given back below, still under the receive lock, so no one else ever sees the mark.
      int want = queued ? CChannel::m_iMaxBatch : kQuietBatch;
      int taken = 0;
      while (taken < want) {
        CUnit* unit = m_UnitQueue.getNextAvailUnit();
        if (!unit) break;
        unit->m_iFlag.store(4, std::memory_order_release);
        unit->m_Packet.setLength(m_iPayloadSize);
        batch[size_t(taken)] = unit;
        packets[size_t(taken)] = &unit->m_Packet;
        ++taken;
      }
      if (taken == 0) {
        if (g_DbgLog.m_nCategoryFlags & 0x100)
          g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", "..........udt rcvworker goto TimerCheck !");
        CPacket temp;
        temp.setData(scratch.data());
        temp.setLength(m_iPayloadSize);
        m_pChannel->recvfrom(addr, temp);
        queued = false;
      } else {
        // The system's receive stamps are wall-clock times, the transport's clock under the system clock; a
        // test's virtual clock has no such stamps, so there every datagram counts as arriving when read.
        bool stamped = &tv::defaultClock() == &tv::systemClock();
        int got = m_pChannel->recvBatch(addrs.data(), packets.data(), lengths.data(), taken, queued,
                                        stamped ? stamps.data() : nullptr, pieces.data());
        queued = got == taken;
        // Units the read left empty go back at once: the further datagrams of a joined train take theirs from
        // the pool as they are handed on.
        for (int k = got > 0 ? got : 0; k < taken; ++k) {
          int mark = 4;
          batch[size_t(k)]->m_iFlag.compare_exchange_strong(mark, 0);
        }
        // Every datagram of the batch in the order it came, the datagrams of a train one by one after its first,
        // each with its own arrival time (a train's datagrams share the system's one stamp).
        int total = 0;
        for (int k = 0; k < got; ++k) total += 1 + pieces[size_t(k)];
        if (stamped && got > 0) {
          if (arrivals.size() < size_t(total)) arrivals.resize(size_t(total));
          int a = 0;
          for (int k = 0; k < got; ++k)
            for (int p = 0; p <= pieces[size_t(k)]; ++p) arrivals[size_t(a++)] = stamps[size_t(k)];
          spreader.spread(arrivals.data(), total);
        }
        // A read that brought nothing (the readiness wait timed out, the worker's 100 times a second when the
        // line is quiet) needs no time: only a batch that came in does.
        const uint64_t now = got > 0 ? CTimer::getTime() : 0;
        int a = 0;
        for (int k = 0; k < got; ++k) {
          sockaddr* from = reinterpret_cast<sockaddr*>(&addrs[size_t(k)]);
          auto arrival = [&](int i) { return stamped ? CChannel::arrivalTime(arrivals[size_t(i)], now) : now; };
          if (lengths[size_t(k)] >= 0)
            dispatch(from, batch[size_t(k)], ackPending, arrival(a), a == total - 1, false, now);
          ++a;
          for (int p = 1; p <= pieces[size_t(k)]; ++p) {
            CUnit* unit = m_UnitQueue.getSpareUnit();
            if (!unit) {
              // No unit for it: dropped like any datagram that finds none; loss recovery brings it again.
              a += pieces[size_t(k)] - p + 1;
              break;
            }
            unit->m_iFlag.store(4, std::memory_order_release);
            unit->m_Packet.setLength(m_iPayloadSize);
            if (m_pChannel->trainPiece(k, p, from, unit->m_Packet) >= 0)
              dispatch(from, unit, ackPending, arrival(a), a == total - 1, true, now);
            ++a;
            int mark = 4;
            unit->m_iFlag.compare_exchange_strong(mark, 0);
          }
        }
        for (int k = 0; k < got; ++k) {
          int mark = 4;
          batch[size_t(k)]->m_iFlag.compare_exchange_strong(mark, 0);
        }
      }
    }
    // One wake-up per socket for what the batch brought it and the last packet's wake-up did not cover. The
    // sockets are alive: only this thread drops them from the hash, further down this pass, and the socket
    // table frees none before that.
    for (CUDT* w : m_Wake) w->wakeWaiters();
    m_Wake.clear();
    CSndQueue::releaseControl();
    CSndQueue::holdControl();

    // An ACK left pending in the tick it came due goes out as soon as the clock moves on, not at the next
    // packet or the 100 ms pass. Those whose tick has passed go at once; for the rest the worker first reads
    // once more without waiting (more datagrams are often queued, and reading them outlasts a tick), and only
    // when a pass later one is still pending does it wait for the tick. With microsecond ticks that wait is
    // about a microsecond; it is bounded in real time so that a stopped clock cannot hold the worker.
    if (!ackPending.empty()) {
      sendDueAcks(ackPending);
      if (ackPending.empty()) {
        ackDeferred = false;
      } else if (!ackDeferred) {
        ackDeferred = true;
        queued = true;
      } else {
        CSndQueue::releaseControl();
        CSndQueue::holdControl();
        uint64_t t0, t;
        CTimer::rdtsc(t0);
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        do {
          std::this_thread::yield();
          CTimer::rdtsc(t);
        } while (t == t0 && std::chrono::steady_clock::now() < until);
        sendDueAcks(ackPending);
        ackDeferred = false;
      }
    }

    // Timer check of every socket not served in the last 100 ms.
    if (!m_pRcvUList->m_pUList) {
      if (idle > 50) {
        idle = 0;
        // A pause to yield the core, not a time-out: real time whatever clock is installed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        ++idle;
      }
    } else if (g_DbgLog.m_nCategoryFlags & 0x100) {
      g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", "..........udt rcvworker here ,ul: %p",
                   static_cast<void*>(m_pRcvUList->m_pUList));
      g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", "......sockid: %d",
                   m_pRcvUList->m_pUList->m_pUDT->m_SocketID);
    }
    CRNode* ul = m_pRcvUList->m_pUList;
    uint64_t ctime;
    CTimer::rdtsc(ctime);
    ctime -= 100000 * CTimer::getCPUFrequency();
    while (ul && ul->m_llTimeStamp < ctime) {
      CUDT* uu = ul->m_pUDT;
      if (g_DbgLog.m_nCategoryFlags & 0x100)
        g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", "..udt rcvworker here ,ul: %p,sock id: %d",
                     static_cast<void*>(ul), uu->m_SocketID);
      if (uu->m_bConnected && !uu->m_bBroken && !uu->m_bClosing) {
        uu->checkTimers();
        uu->wakeWaiters();
        m_pRcvUList->update(uu);
      } else {
        m_pHash->remove(uu->m_SocketID);
        m_pRcvUList->remove(uu);
        ul->m_bOnList = false;
      }
      ul = m_pRcvUList->m_pUList;
    }
    CSndQueue::releaseControl();
  }
  g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "worker", ".............udt_rcv_worker quit, rcvthis_%p",
               static_cast<void*>(this));
}

int CRcvQueue::recvfrom(int32_t id, CPacket& packet) {
  std::unique_lock<std::mutex> lk(m_PassLock);
  auto i = m_mBuffer.find(id);
  if (i == m_mBuffer.end()) {
    if (g_DbgLog.m_nCategoryFlags & 0x1000)
      g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "recvfrom", "........recvfrom wrong, obj id: %d,buffesize:%d!", id,
                   int(m_mBuffer.size()));
    // Wait for this socket's own packet (up to 400 ms): waking on any socket's packet would make every
    // connecting socket of the port repeat its request at each answer, a storm that grows with their count.
    tv::Clock& clock = tv::defaultClock();
    int64_t deadline = clock.steadyUs() + 400000;
    while ((i = m_mBuffer.find(id)) == m_mBuffer.end() && clock.steadyUs() < deadline && !m_bClosing)
      clock.waitUntil(m_PassCond, lk, deadline);
    if (i == m_mBuffer.end()) {
      packet.setLength(-1);
      return -1;
    }
  }
  if (packet.getLength() < i->second->getLength()) {
    if (g_DbgLog.m_nCategoryFlags & 0x800)
      g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "recvfrom", "....return -1 here ,second len: %d,packet len: %d!",
                   i->second->getLength(), packet.getLength());
    packet.setLength(-1);
    return -1;
  }
  if (g_DbgLog.m_nCategoryFlags & 0x800)
    g_DbgLog.Log(18, QLUDT_QUEUE_SRC, __LINE__, "recvfrom", ".....................find id: %d !", id);
  memcpy(packet.m_nHeader, i->second->m_nHeader, CPacket::m_iPktHdrSize);
  memcpy(packet.data(), i->second->data(), size_t(i->second->getLength()));
  packet.setLength(i->second->getLength());
  delete i->second;
  m_mBuffer.erase(i);
  return packet.getLength();
}

void CRcvQueue::setNewEntry(CUDT* u) {
  CGuard g(m_IDLock);
  m_vNewEntry.push_back(u);
}

bool CRcvQueue::ifNewEntry() {
  CGuard g(m_IDLock);
  return !m_vNewEntry.empty();
}

CUDT* CRcvQueue::getNewEntry() {
  CGuard g(m_IDLock);
  if (m_vNewEntry.empty()) return nullptr;
  CUDT* u = m_vNewEntry.front();
  m_vNewEntry.erase(m_vNewEntry.begin());
  return u;
}

void CRcvQueue::insertConnector(int32_t id, int ipv, const sockaddr* addr) {
  m_pRendezvousQueue->insert(id, ipv, addr);
}

void CRcvQueue::removeConnector(int32_t id) {
  std::lock_guard<std::mutex> cg(m_ConnectorLock);
  m_pRendezvousQueue->remove(id);
  std::lock_guard<std::mutex> g(m_PassLock);
  auto i = m_mBuffer.find(id);
  if (i != m_mBuffer.end()) {
    delete i->second;
    m_mBuffer.erase(i);
  }
}

int CRcvQueue::setListener(CListener* l) {
  CGuard g(m_LSLock);
  if (m_pListener) return -1;
  m_pListener = l;
  return 0;
}

void CRcvQueue::removeListener(const CListener* l) {
  CGuard g(m_LSLock);
  if (l == m_pListener) m_pListener = nullptr;
}

void CRcvQueue::storePkt(int32_t id, CPacket* pkt) {
  {
    CGuard g(m_PassLock);
    auto i = m_mBuffer.find(id);
    if (i == m_mBuffer.end()) {
      m_mBuffer[id] = pkt;
      if (g_DbgLog.m_nCategoryFlags & 0x10)
        g_DbgLog.Trace(18, QLUDT_QUEUE_SRC, __LINE__, "storePkt", "........stoePkt, id: %d,len: %d", id,
                       pkt->getLength());
    } else {
      delete i->second;
      i->second = pkt;
    }
  }
  m_PassCond.notify_all();
}

void CRcvQueue::shrinkUnits() {
  CGuard g(m_RecvLock);
  m_UnitQueue.shrink();
}

int CRcvQueue::storedPackets() {
  CGuard g(m_PassLock);
  return int(m_mBuffer.size());
}
