#include "VtlSDK/src/rudp/buffer.h"

#include <cstring>

#include "VtlSDK/src/rudp/ccc.h"
#include "VtlSDK/src/rudp/common.h"
#include "VtlSDK/src/rudp/queue.h"

namespace VTL_UDT {

CSndBuffer::CSndBuffer(int size, int mss) : m_iSize(size), m_iMSS(mss) {
  m_pBuffer = new Buffer{new char[size_t(size) * size_t(mss)], size, nullptr};
  m_pBlock = new Block;
  Block* pb = m_pBlock;
  for (int i = 1; i < size; ++i) {
    pb->m_pNext = new Block;
    pb = pb->m_pNext;
  }
  pb->m_pNext = m_pBlock;
  pb = m_pBlock;
  char* p = m_pBuffer->m_pcData;
  for (int i = 0; i < size; ++i) {
    pb->m_pcData = p;
    pb = pb->m_pNext;
    p += mss;
  }
  m_pFirstBlock = m_pCurrBlock = m_pLastBlock = m_pBlock;
}

CSndBuffer::~CSndBuffer() {
  Block* pb = m_pBlock->m_pNext;
  while (pb != m_pBlock) {
    Block* t = pb;
    pb = pb->m_pNext;
    delete t;
  }
  delete m_pBlock;
  while (m_pBuffer) {
    Buffer* t = m_pBuffer;
    m_pBuffer = m_pBuffer->m_pNext;
    delete[] t->m_pcData;
    delete t;
  }
}

static int32_t nextMsg(int32_t n) { return n >= 0x1FFFFFFE ? 1 : n + 1; }

void CSndBuffer::addBuffer(const char* data, int len, int ttl, bool order) {
  iovec one{const_cast<char*>(data), size_t(len > 0 ? len : 0)};
  addBufferVec(&one, 1, len, ttl, order);
}

void CSndBuffer::addBufferVec(const iovec* vec, int count, int len, int ttl, bool order) {
  std::lock_guard<std::mutex> g(m_BufLock);
  int size = len / m_iMSS + ((len % m_iMSS) ? 1 : 0);
  if (size == 0) size = 1;
  while (size + m_iCount >= m_iSize) increase();
  uint64_t now = CTimer::getTime();
  int32_t inorder = order ? (1 << 29) : 0;
  Block* s = m_pLastBlock;
  int entry = 0;
  size_t inEntry = 0;
  int copied = 0;
  for (int i = 0; i < size; ++i) {
    int fill = 0;
    while (fill < m_iMSS && copied < len && entry < count) {
      size_t avail = vec[entry].iov_len - inEntry;
      if (avail == 0) {
        ++entry;
        inEntry = 0;
        continue;
      }
      size_t n = avail;
      if (n > size_t(m_iMSS - fill)) n = size_t(m_iMSS - fill);
      if (n > size_t(len - copied)) n = size_t(len - copied);
      memcpy(s->m_pcData + fill, static_cast<const char*>(vec[entry].iov_base) + inEntry, n);
      fill += int(n);
      copied += int(n);
      inEntry += n;
    }
    s->m_iLength = fill;
    s->m_iMsgNo = m_iNextMsgNo | inorder;
    if (i == 0) s->m_iMsgNo |= int32_t(0x80000000u);
    if (i == size - 1) s->m_iMsgNo |= 0x40000000;
    s->m_OriginTime = now;
    s->m_iTTL = ttl;
    s->m_Delivery = CDeliveryRecord{};
    s = s->m_pNext;
  }
  m_pLastBlock = s;
  m_iCount += size;
  m_iNextMsgNo = nextMsg(m_iNextMsgNo);
}

int CSndBuffer::readData(char** data, int32_t& msgno, CDeliveryRecord** rec) {
  std::lock_guard<std::mutex> g(m_BufLock);
  if (m_pCurrBlock == m_pLastBlock) return 0;
  *data = m_pCurrBlock->m_pcData;
  int len = m_pCurrBlock->m_iLength;
  msgno = m_pCurrBlock->m_iMsgNo;
  if (rec) *rec = &m_pCurrBlock->m_Delivery;
  m_pCurrBlock = m_pCurrBlock->m_pNext;
  return len;
}

int CSndBuffer::readData(char** data, int offset, int32_t& msgno, int& msglen, CDeliveryRecord** rec) {
  std::lock_guard<std::mutex> g(m_BufLock);
  Block* p = m_pFirstBlock;
  for (int i = 0; i < offset; ++i) p = p->m_pNext;
  if (p->m_iTTL >= 0 && (CTimer::getTime() - p->m_OriginTime) / 1000 > uint64_t(p->m_iTTL)) {
    msgno = p->m_iMsgNo & 0x1FFFFFFF;
    msglen = 1;
    p = p->m_pNext;
    bool move = false;
    while (msgno == (p->m_iMsgNo & 0x1FFFFFFF)) {
      if (p == m_pCurrBlock) move = true;
      p = p->m_pNext;
      if (move) m_pCurrBlock = p;
      msglen++;
    }
    return -1;
  }
  *data = p->m_pcData;
  msgno = p->m_iMsgNo;
  if (rec) *rec = &p->m_Delivery;
  return p->m_iLength;
}

void CSndBuffer::ackData(int offset, CRateSampler* sampler, CRateSample* rs) {
  std::lock_guard<std::mutex> g(m_BufLock);
  if (offset > m_iCount) offset = m_iCount;
  for (int i = 0; i < offset; ++i) {
    if (sampler) sampler->onPacketDelivered(&m_pFirstBlock->m_Delivery, rs, false);
    m_pFirstBlock = m_pFirstBlock->m_pNext;
  }
  m_iCount -= offset;
  triggerTimerEvent();
}

void CSndBuffer::ackRange(int from, int to, CRateSampler* sampler, CRateSample* rs) {
  std::lock_guard<std::mutex> g(m_BufLock);
  if (from < 0) from = 0;
  if (to >= m_iCount) to = m_iCount - 1;
  if (!sampler || from > to) return;
  Block* p = m_pFirstBlock;
  for (int i = 0; i < from; ++i) p = p->m_pNext;
  for (int i = from; i <= to; ++i, p = p->m_pNext) sampler->onPacketDelivered(&p->m_Delivery, rs, true);
}

static bool overdueRecord(const CDeliveryRecord& d, uint64_t now, uint64_t age) {
  return !d.byAck && !d.byRange && d.sentTime != 0 && now > d.sentTime + age;
}

bool CSndBuffer::isOverdue(int offset, uint64_t now, uint64_t age) {
  std::lock_guard<std::mutex> g(m_BufLock);
  if (offset < 0 || offset >= m_iCount) return false;
  Block* p = m_pFirstBlock;
  for (int i = 0; i < offset; ++i) p = p->m_pNext;
  return overdueRecord(p->m_Delivery, now, age);
}

std::vector<uint8_t> CSndBuffer::overdue(int count, uint64_t now, uint64_t age) {
  std::lock_guard<std::mutex> g(m_BufLock);
  if (count > m_iCount) count = m_iCount;
  std::vector<uint8_t> out(size_t(count > 0 ? count : 0));
  Block* p = m_pFirstBlock;
  for (int i = 0; i < count; ++i, p = p->m_pNext) out[size_t(i)] = overdueRecord(p->m_Delivery, now, age);
  return out;
}

void CSndBuffer::increase() {
  int unitsize = m_pBuffer->m_iSize;
  Buffer* nb = new Buffer{new char[size_t(unitsize) * size_t(m_iMSS)], unitsize, nullptr};
  Buffer* p = m_pBuffer;
  while (p->m_pNext) p = p->m_pNext;
  p->m_pNext = nb;
  Block* nblk = new Block;
  Block* pb = nblk;
  for (int i = 1; i < unitsize; ++i) {
    pb->m_pNext = new Block;
    pb = pb->m_pNext;
  }
  pb->m_pNext = m_pLastBlock->m_pNext;
  m_pLastBlock->m_pNext = nblk;
  pb = nblk;
  char* c = nb->m_pcData;
  for (int i = 0; i < unitsize; ++i) {
    pb->m_pcData = c;
    pb = pb->m_pNext;
    c += m_iMSS;
  }
  m_iSize += unitsize;
}

// ---- receive buffer

CRcvBuffer::CRcvBuffer(CUnitQueue* queue, int bufsize)
    : m_pUnit(size_t(bufsize), nullptr), m_iSize(bufsize), m_pUnitQueue(queue) {}

CRcvBuffer::~CRcvBuffer() {
  std::lock_guard<std::mutex> g(m_Lock);
  for (CUnit* u : m_pUnit)
    if (u) m_pUnitQueue->release(u);
}

int CRcvBuffer::addData(CUnit* unit, int offset) {
  std::lock_guard<std::mutex> g(m_Lock);
  int pos = (m_iLastAckPos + offset) % m_iSize;
  if (offset > m_iMaxPos) m_iMaxPos = offset;
  if (m_pUnit[size_t(pos)]) return -1;
  m_pUnit[size_t(pos)] = unit;
  unit->m_iFlag = 1;
  m_pUnitQueue->m_iCount++;
  return 0;
}

int CRcvBuffer::readBuffer(char* data, int len) {
  std::lock_guard<std::mutex> g(m_Lock);
  int p = m_iStartPos;
  int rs = len;
  while (p != m_iLastAckPos && rs > 0) {
    CUnit* u = m_pUnit[size_t(p)];
    if (!u) {  // a slot the peer asked us to skip (dropped message): nothing to deliver
      if (++p == m_iSize) p = 0;
      m_iNotch = 0;
      continue;
    }
    int unitsize = u->m_Packet.getLength() - m_iNotch;
    if (unitsize > rs) unitsize = rs;
    memcpy(data, u->m_Packet.m_pcData + m_iNotch, size_t(unitsize));
    data += unitsize;
    if (rs > unitsize || rs == u->m_Packet.getLength() - m_iNotch) {
      m_pUnit[size_t(p)] = nullptr;
      m_pUnitQueue->release(u);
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
  std::lock_guard<std::mutex> g(m_Lock);
  m_iLastAckPos = (m_iLastAckPos + len) % m_iSize;
  m_iMaxPos -= len;
  if (m_iMaxPos < 0) m_iMaxPos = 0;
  triggerTimerEvent();
}

int CRcvBuffer::getAvailBufSize() const {
  std::lock_guard<std::mutex> g(m_Lock);
  return m_iSize - dataSize() - 1;
}

int CRcvBuffer::getRcvDataSize() const {
  std::lock_guard<std::mutex> g(m_Lock);
  return dataSize();
}

int CRcvBuffer::dataSize() const {
  if (m_iLastAckPos >= m_iStartPos) return m_iLastAckPos - m_iStartPos;
  return m_iSize + m_iLastAckPos - m_iStartPos;
}

void CRcvBuffer::dropMsg(int32_t msgno) {
  std::lock_guard<std::mutex> g(m_Lock);
  int end = (m_iLastAckPos + m_iMaxPos) % m_iSize;
  for (int i = m_iStartPos; i != end; i = (i + 1) % m_iSize)
    if (m_pUnit[size_t(i)] && m_pUnit[size_t(i)]->m_Packet.getMsgSeq() == msgno) m_pUnit[size_t(i)]->m_iFlag = 3;
}

void CRcvBuffer::releaseAt(int pos) {
  CUnit* u = m_pUnit[size_t(pos)];
  m_pUnit[size_t(pos)] = nullptr;
  if (u) m_pUnitQueue->release(u);
}

int CRcvBuffer::getRcvMsgNum() {
  std::lock_guard<std::mutex> g(m_Lock);
  int first = -1, last = 0;
  bool passack = false;
  return scanMsg(first, last, passack) ? 1 : 0;
}

bool CRcvBuffer::scanMsg(int& first, int& last, bool& passack) {
  if (m_iStartPos == m_iLastAckPos && m_iMaxPos <= 0) return false;
  // Leading units that cannot start a whole message (a hole or a dropped unit before its end) go.
  while (m_iStartPos != m_iLastAckPos) {
    CUnit* u = m_pUnit[size_t(m_iStartPos)];
    if (!u) {
      m_iStartPos = (m_iStartPos + 1) % m_iSize;
      continue;
    }
    const int boundary = u->m_Packet.getMsgBoundary();
    if (u->m_iFlag == 1 && (boundary == 2 || boundary == 3)) {
      bool whole = true;
      for (int i = m_iStartPos;;) {
        CUnit* w = m_pUnit[size_t(i)];
        if (!w || w->m_iFlag != 1) {
          whole = false;
          break;
        }
        if (w->m_Packet.getMsgBoundary() & 1) break;
        i = (i + 1) % m_iSize;
        if (i == m_iLastAckPos) break;
      }
      if (whole) break;
    }
    releaseAt(m_iStartPos);
    m_iNotch = 0;
    m_iStartPos = (m_iStartPos + 1) % m_iSize;
  }
  first = -1;
  last = m_iStartPos;
  passack = m_iStartPos == m_iLastAckPos;
  bool found = false;
  const int steps = m_iMaxPos + dataSize() + 1;
  for (int i = 0; i < steps && !found; ++i) {
    CUnit* u = m_pUnit[size_t(last)];
    if (u && u->m_iFlag == 1) {
      switch (u->m_Packet.getMsgBoundary()) {
        case 3:
          first = last;
          found = true;
          break;
        case 2:
          first = last;
          break;
        case 1:
          found = first != -1;
          break;
        default:
          break;
      }
      // Past the acknowledged part only messages sent without ordering may be read early.
      if (found && passack && u->m_Packet.getMsgOrderFlag()) found = false;
    } else {
      first = -1;
    }
    if (found) break;
    last = (last + 1) % m_iSize;
    if (last == m_iLastAckPos) passack = true;
  }
  if (!found && first != -1 && (last + 1) % m_iSize == first) found = true;
  return found;
}

}  // namespace VTL_UDT
