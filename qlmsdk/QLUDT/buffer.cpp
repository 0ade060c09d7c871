#include "buffer.h"

#include <cstring>
#include <new>

#include "common.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"
#include "queue.h"

#define QLUDT_BUFFER_SRC "qlmsdk/QLUDT/buffer"

CSndBuffer::CSndBuffer(int, int mss)
    : m_pFirstBlock(nullptr),
      m_pCurrBlock(nullptr),
      m_pLastBlock(nullptr),
      m_pBuffer(nullptr),
      m_iNextMsgNo(1),
      m_iSize(4),
      m_iMSS(mss),
      m_iCount(0),
      m_pLastBuffer(nullptr) {
  m_pBuffer = new Buffer;
  m_pBuffer->m_pcData = new char[size_t(m_iSize) * size_t(m_iMSS)];
  m_pBuffer->m_pBlocks = new Block[size_t(m_iSize)];
  m_pBuffer->m_iSize = m_iSize;
  m_pBuffer->m_pNext = nullptr;
  Block* b = m_pBuffer->m_pBlocks;
  for (int i = 0; i < m_iSize; ++i) {
    b[i].m_pcData = m_pBuffer->m_pcData + size_t(i) * size_t(m_iMSS);
    b[i].m_iLength = 0;
    b[i].m_iMsgNo = 0;
    b[i].m_OriginTime = 0;
    b[i].m_iTTL = -1;
    b[i].m_pNext = &b[(i + 1) % m_iSize];
  }
  m_pFirstBlock = m_pCurrBlock = m_pLastBlock = &b[0];
  m_pLastBuffer = m_pBuffer;
}

CSndBuffer::~CSndBuffer() {
  while (m_pBuffer) {
    Buffer* n = m_pBuffer->m_pNext;
    delete[] m_pBuffer->m_pcData;
    delete[] m_pBuffer->m_pBlocks;
    delete m_pBuffer;
    m_pBuffer = n;
  }
}

void CSndBuffer::addBuffer(const char* data, int len, int ttl, bool order) {
  int size = len / m_iMSS;
  if ((len % m_iMSS) != 0) size++;

  CGuard guard(m_BufLock);
  while (size + m_iCount >= m_iSize) increase();

  uint64_t time = CTimer::getTime();
  int32_t inorder = order ? (1 << 29) : 0;

  Block* s = m_pLastBlock;
  for (int i = 0; i < size; ++i) {
    int pktlen = len - i * m_iMSS;
    if (pktlen > m_iMSS) pktlen = m_iMSS;
    memcpy(s->m_pcData, data + size_t(i) * size_t(m_iMSS), size_t(pktlen));
    s->m_iLength = pktlen;
    s->m_iMsgNo = m_iNextMsgNo | inorder;
    if (i == 0) s->m_iMsgNo |= int32_t(0x80000000u);
    if (i == size - 1) s->m_iMsgNo |= 0x40000000;
    s->m_OriginTime = time;
    s->m_iTTL = ttl;
    s = s->m_pNext;
  }
  m_pLastBlock = s;
  m_iCount += size;

  m_iNextMsgNo++;
  if (m_iNextMsgNo == 536870911) m_iNextMsgNo = 1;
}

void CSndBuffer::increase() {
  int unitsize = m_pBuffer->m_iSize;
  Buffer* nbuf = new Buffer;
  nbuf->m_pcData = nullptr;
  nbuf->m_pBlocks = nullptr;
  try {
    nbuf->m_pcData = new char[size_t(unitsize) * size_t(m_iMSS)];
    nbuf->m_pBlocks = new Block[size_t(unitsize)];
  } catch (...) {
    delete[] nbuf->m_pcData;
    delete nbuf;
    throw CUDTException(3, 2, 0);
  }
  nbuf->m_iSize = unitsize;
  nbuf->m_pNext = nullptr;
  m_pLastBuffer->m_pNext = nbuf;
  m_pLastBuffer = nbuf;

  Block* b = nbuf->m_pBlocks;
  for (int i = 0; i < unitsize; ++i) {
    b[i].m_pcData = nbuf->m_pcData + size_t(i) * size_t(m_iMSS);
    b[i].m_iLength = 0;
    b[i].m_iMsgNo = 0;
    b[i].m_OriginTime = 0;
    b[i].m_iTTL = -1;
    b[i].m_pNext = (i + 1 < unitsize) ? &b[i + 1] : nullptr;
  }
  b[unitsize - 1].m_pNext = m_pLastBlock->m_pNext;
  m_pLastBlock->m_pNext = &b[0];
  m_iSize += unitsize;
}

namespace {
// Gives the block's bytes to the reader: the block itself, or a copy of at most copySize bytes.
int handOut(char* block, int len, char** data, char* copyTo, int copySize) {
  if (!copyTo) {
    *data = block;
    return len;
  }
  if (len > copySize) len = copySize;
  memcpy(copyTo, block, size_t(len));
  *data = copyTo;
  return len;
}
}  // namespace

bool CSndBuffer::hasUnsent() {
  CGuard guard(m_BufLock);
  return m_pCurrBlock != m_pLastBlock;
}

int CSndBuffer::readData(char** data, int32_t& msgno, char* copyTo, int copySize) {
  CGuard guard(m_BufLock);
  if (m_pCurrBlock == m_pLastBlock) return 0;
  int readlen = handOut(m_pCurrBlock->m_pcData, m_pCurrBlock->m_iLength, data, copyTo, copySize);
  msgno = m_pCurrBlock->m_iMsgNo;
  m_pCurrBlock = m_pCurrBlock->m_pNext;
  return readlen;
}

int CSndBuffer::readDataHeld(char** data, int32_t& msgno) {
  CGuard guard(m_BufLock);
  if (m_pCurrBlock == m_pLastBlock) return 0;
  if (m_iHeld++ == 0) m_pHeldFirst = m_pCurrBlock;
  *data = m_pCurrBlock->m_pcData;
  msgno = m_pCurrBlock->m_iMsgNo;
  const int len = m_pCurrBlock->m_iLength;
  m_pCurrBlock = m_pCurrBlock->m_pNext;
  // The sender's thread wrote the block just before, so reading it here waits for that core's cache line
  // (most of this call's time with 32 connections); the next block's line is asked for now, while the
  // worker makes other packets, instead of when its packet is made. Not past the last block, which the
  // sender writes next.
  if (m_pCurrBlock != m_pLastBlock) __builtin_prefetch(m_pCurrBlock);
  return len;
}

void CSndBuffer::releaseHeld() {
  CGuard guard(m_BufLock);
  m_iHeld = 0;
  m_pHeldFirst = nullptr;
  const int owed = m_iAckOwed;
  m_iAckOwed = 0;
  if (owed > 0) freeFirst(owed, nullptr);
}

int CSndBuffer::readData(char** data, const int offset, int32_t& msgno, int& msglen, char* copyTo, int copySize) {
  CGuard guard(m_BufLock);
  if (offset < 0 || offset >= m_iCount - m_iAckOwed) return 0;
  // Offsets count from the acknowledged position, m_iAckOwed blocks past the first one still in place.
  const int at = offset + m_iAckOwed;
  Block* p = m_pFirstBlock;
  int i = 0;
  if (m_pReadBlock && m_iReadOffset <= at) {
    p = m_pReadBlock;
    i = m_iReadOffset;
  }
  for (; i < at; ++i) p = p->m_pNext;
  m_pReadBlock = p;
  m_iReadOffset = at;

  if ((p->m_iTTL > 0) && (int64_t(CTimer::getTime() - p->m_OriginTime) / 1000 > p->m_iTTL)) {
    msgno = p->m_iMsgNo & 0x1FFFFFFF;
    msglen = 1;
    p = p->m_pNext;
    bool move = false;
    while (p != m_pLastBlock && msgno == (p->m_iMsgNo & 0x1FFFFFFF)) {
      if (p == m_pCurrBlock) move = true;
      p = p->m_pNext;
      if (move) m_pCurrBlock = p;
      msglen++;
    }
    return -1;
  }

  msgno = p->m_iMsgNo;
  return handOut(p->m_pcData, p->m_iLength, data, copyTo, copySize);
}

void CSndBuffer::ackData(int offset) {
  CGuard guard(m_BufLock);
  if (offset > m_iCount - m_iAckOwed) offset = m_iCount - m_iAckOwed;
  // Blocks from the first held one on are still on their way out: they are freed at the release.
  const int freed = freeFirst(offset, m_iHeld > 0 ? m_pHeldFirst : nullptr);
  m_iAckOwed += offset - freed;
  CTimer::triggerEvent();
}

int CSndBuffer::freeFirst(int n, const Block* stop) {
  int i = 0;
  for (; i < n && m_pFirstBlock != stop; ++i) {
    if (m_pFirstBlock == m_pCurrBlock) m_pCurrBlock = m_pCurrBlock->m_pNext;
    m_pFirstBlock = m_pFirstBlock->m_pNext;
  }
  m_iCount -= i;
  m_iReadOffset -= i;
  if (m_iReadOffset < 0) m_pReadBlock = nullptr;
  return i;
}

int CSndBuffer::getCurrBufSize() {
  CGuard guard(m_BufLock);
  return m_iCount - m_iAckOwed;
}

// ---------------------------------------------------------------------------------------------------------

CRcvBuffer::CRcvBuffer(CUnitQueue* queue, int bufsize)
    : m_pPages(nullptr),
      m_iPages(0),
      m_iSize(bufsize),
      m_pUnitQueue(queue),
      m_iStartPos(0),
      m_iLastAckPos(0),
      m_iMaxPos(-1),
      m_iNotch(0) {
  m_iPages = m_iSize > 0 ? (m_iSize + kPageSlots - 1) / kPageSlots : 0;
  m_pPages = new std::atomic<Slot*>[size_t(m_iPages > 0 ? m_iPages : 1)];
  for (int i = 0; i < m_iPages; ++i) m_pPages[i].store(nullptr, std::memory_order_relaxed);
}

CRcvBuffer::~CRcvBuffer() {
  for (int i = 0; i < m_iPages; ++i) {
    Slot* page = m_pPages[i].load(std::memory_order_acquire);
    if (!page) continue;
    for (int k = 0; k < kPageSlots; ++k) {
      if (CUnit* u = page[k].load(std::memory_order_acquire)) {
        u->m_iFlag = 0;
        --m_pUnitQueue->m_iCount;
      }
    }
    delete[] page;
  }
  delete[] m_pPages;
}

bool CRcvBuffer::setUnit(int pos, CUnit* u) {
  std::atomic<Slot*>& ref = m_pPages[size_t(pos / kPageSlots)];
  Slot* page = ref.load(std::memory_order_acquire);
  if (!page) {
    if (!u) return true;  // an unmade page holds nothing to clear
    // Only the receive worker stores units, so the page is made by one thread.
    page = new (std::nothrow) Slot[kPageSlots];
    if (!page) return false;
    for (int k = 0; k < kPageSlots; ++k) page[k].store(nullptr, std::memory_order_relaxed);
    ref.store(page, std::memory_order_release);
  }
  page[pos % kPageSlots].store(u, std::memory_order_release);
  return true;
}

int CRcvBuffer::allocatedSlots() const {
  int n = 0;
  for (int i = 0; i < m_iPages; ++i)
    if (m_pPages[i].load(std::memory_order_acquire)) n += kPageSlots;
  return n;
}

void CRcvBuffer::freeUnit(int pos) {
  CUnit* tmp = unitAt(pos);
  setUnit(pos, nullptr);
  if (tmp) {
    tmp->m_iFlag = 0;
    --m_pUnitQueue->m_iCount;
  }
}

int CRcvBuffer::addData(CUnit* unit, int offset) {
  int pos = (m_iLastAckPos + offset) % m_iSize;
  // Release stores, not full fences: the reader's thread reads these lines for every message, and a
  // fenced store for every packet waited each time for the line to come back.
  if (offset > m_iMaxPos.load(std::memory_order_relaxed)) m_iMaxPos.store(offset, std::memory_order_release);
  if (unitAt(pos) != nullptr) return -1;
  // The flag is set before the unit is published: a reader that finds the unit finds it holding data.
  unit->m_iFlag.store(1, std::memory_order_release);
  if (!setUnit(pos, unit)) {
    unit->m_iFlag = 0;
    return -1;
  }
  ++m_pUnitQueue->m_iCount;
  return 0;
}

int CRcvBuffer::readBuffer(char* data, int len) {
  int p = m_iStartPos;
  int lastack = m_iLastAckPos;
  int rs = len;
  while ((p != lastack) && (rs > 0)) {
    CUnit* u = unitAt(p);
    // A slot acknowledged without data (a message the sender dropped) holds nothing to read.
    if (u == nullptr || u->m_iFlag != 1) {
      freeUnit(p);
      if (++p == m_iSize) p = 0;
      m_iNotch = 0;
      continue;
    }
    int unitsize = u->m_Packet.getLength() - m_iNotch;
    if (unitsize > rs) unitsize = rs;
    memcpy(data, u->m_Packet.data() + m_iNotch, size_t(unitsize));
    data += unitsize;
    if ((rs > unitsize) || (rs == u->m_Packet.getLength() - m_iNotch)) {
      freeUnit(p);
      if (++p == m_iSize) p = 0;
      m_iNotch = 0;
    } else {
      m_iNotch += rs;
    }
    rs -= unitsize;
  }
  m_iStartPos = p;
  return len - rs;
}

void CRcvBuffer::ackData(int len) {
  m_iLastAckPos.store((m_iLastAckPos.load(std::memory_order_relaxed) + len) % m_iSize, std::memory_order_release);
  int mp = m_iMaxPos.load(std::memory_order_relaxed) - len;
  m_iMaxPos.store(mp < 0 ? 0 : mp, std::memory_order_release);
  CTimer::triggerEvent();
}

int CRcvBuffer::getAvailBufSize() const { return m_iSize - getRcvDataSize() - 1; }

int CRcvBuffer::getRcvDataSize() const {
  int last = m_iLastAckPos;
  int start = m_iStartPos;
  if (last >= start) return last - start;
  return m_iSize + last - start;
}

void CRcvBuffer::dropMsg(int32_t first, int32_t last) {
  if (m_iSize <= 0) {
    g_DbgLog.Log(18, QLUDT_BUFFER_SRC, __LINE__, "dropMsg", "..ERROR_INDEX,m_size;%d", m_iSize);
    return;
  }
  g_DbgLog.Log(18, QLUDT_BUFFER_SRC, __LINE__, "dropMsg", "...punit:%p, begin:%d, end:%d, size:%d",
               static_cast<void*>(m_pPages), first, last, m_iSize);
  if (m_iMaxPos == -1) return;
  int end = (m_iLastAckPos + m_iMaxPos) % m_iSize;
  for (int i = m_iStartPos; i != end; i = (i + 1) % m_iSize) {
    if (i >= m_iSize) {
      g_DbgLog.Log(18, QLUDT_BUFFER_SRC, __LINE__, "dropMsg", "..i:%d,n:%d,m_size;%d,m_iLastAckPos:%d,m_iMaxPos:%d", i,
                   end, m_iSize, int(m_iLastAckPos), int(m_iMaxPos));
      break;
    }
    CUnit* u = unitAt(i);
    if (u == nullptr) {
      g_DbgLog.Log(18, QLUDT_BUFFER_SRC, __LINE__, "dropMsg", "..ERROR_INDEX, i:%d, size:%d", i, m_iSize);
      continue;
    }
    int32_t seq = u->m_Packet.m_iSeqNo;
    if (seq >= first && seq <= last) u->m_iFlag = 3;
  }
}

int CRcvBuffer::readMsg(char* data, int len) {
  int p, q;
  bool passack;
  if (!scanMsg(p, q, passack)) return 0;

  int rs = len;
  while (p != (q + 1) % m_iSize) {
    CUnit* u = unitAt(p);
    int unitsize = u->m_Packet.getLength();
    if ((rs >= 0) && (unitsize > rs)) unitsize = rs;
    if (unitsize > 0) {
      memcpy(data, u->m_Packet.data(), size_t(unitsize));
      data += unitsize;
      rs -= unitsize;
    }
    if (!passack) {
      freeUnit(p);
    } else {
      u->m_iFlag = 2;
    }
    if (++p == m_iSize) p = 0;
  }
  if (!passack) m_iStartPos = (q + 1) % m_iSize;
  return len - rs;
}

bool CRcvBuffer::scanMsg(int& p, int& q, bool& passack) {
  if ((m_iStartPos == m_iLastAckPos) && (m_iMaxPos <= 0)) {
    // Nothing acknowledged is waiting; with read-ahead a packet at the acknowledged position itself (a lone
    // message, the usual reply of a round trip) is still readable before its ACK.
    if (!m_bReadAhead || m_iMaxPos < 0 || unitAt(m_iLastAckPos) == nullptr) return false;
  }

  // Drop what cannot start a whole readable message at the head.
  while (m_iStartPos != m_iLastAckPos) {
    int s = m_iStartPos;
    CUnit* head = unitAt(s);
    if (head == nullptr) {
      m_iStartPos = (s + 1) % m_iSize;
      continue;
    }
    if ((1 == head->m_iFlag) && (head->m_Packet.getMsgBoundary() > 1)) {
      bool good = true;
      int32_t msg = head->m_Packet.getMsgSeq();
      for (int i = s; i != m_iLastAckPos;) {
        CUnit* u = unitAt(i);
        if ((u == nullptr) || (1 != u->m_iFlag) || u->m_Packet.getMsgSeq() != msg) {
          good = false;
          break;
        }
        int b = u->m_Packet.getMsgBoundary();
        if (b == 1 || b == 3) break;
        if (++i == m_iSize) i = 0;
      }
      if (good) break;
    }
    freeUnit(s);
    m_iStartPos = (s + 1) % m_iSize;
  }

  p = -1;
  q = m_iStartPos;
  const int lastAck = m_iLastAckPos;
  passack = (q == lastAck);
  bool found = false;

  for (int i = 0, n = m_iMaxPos + getRcvDataSize(); i <= n; ++i) {
    // Messages are handed out in order. Beyond the acknowledged position a message is readable (with
    // read-ahead on) as soon as every slot before it holds a packet: it is in order even though its ACK has
    // not gone out yet. The first empty slot there is a packet still missing, which nothing may overtake.
    CUnit* u = unitAt(q);
    if (passack && (!m_bReadAhead || u == nullptr)) break;
    if ((u != nullptr) && (1 == u->m_iFlag)) {
      switch (u->m_Packet.getMsgBoundary()) {
        case 3:
          p = q;
          found = true;
          break;
        case 2:
          p = q;
          break;
        case 1:
          if (p != -1) found = true;
          break;
        default:
          break;
      }
    } else {
      p = -1;
    }
    if (found) break;
    if (++q == m_iSize) q = 0;
    if (q == lastAck) passack = true;
  }

  if (!found) {
    if ((p != -1) && ((q + 1) % m_iSize == p)) found = true;
  }
  return found;
}
