/*
 * Keeps two lists of lost sequence numbers in fixed arrays used as rings, with each run of
 * consecutive numbers stored as one node. A node's slot is the head's slot plus the distance
 * between their first numbers, modulo m_iSize, so places are computed and a node whose first
 * number changes must move. m_piData1 holds the first number (-1 in a vacant slot), m_piData2 the
 * last (-1 for a single number), and m_piNext links nodes in sequence order. The sender's list
 * accepts numbers in any order and locks itself; the receiver's list appends only and takes no
 * lock, so its callers must serialise access.
 */
#include "list.h"

#include <cstdio>
#include <vector>

#include "common.h"

CSndLossList::CSndLossList(int size) : m_iSize(size) {}

// The arrays stay null until the first insert, and delete[] on null does nothing. No lock is
// taken, so other threads must be done with the list by now.
CSndLossList::~CSndLossList() {
  delete[] m_piData1;
  delete[] m_piData2;
  delete[] m_piNext;
}

// Runs from insert with the lock held. m_piNext is left unset because a link is written whenever a
// slot is filled and is followed only from slots that were filled.
void CSndLossList::allocate() {
  printf("%s:%d.....................SndLossList,m_iSize:%d\n", "qlmsdk/QLUDT/list", __LINE__, m_iSize);
  m_piData1 = new int32_t[size_t(m_iSize)];
  m_piData2 = new int32_t[size_t(m_iSize)];
  m_piNext = new int[size_t(m_iSize)];
  for (int i = 0; i < m_iSize; ++i) {
    m_piData1[i] = -1;
    m_piData2[i] = -1;
  }
}

int CSndLossList::insert(int32_t seqno1, int32_t seqno2) {
  CGuard listguard(m_ListLock);
  Publish publish{this};
  if (!m_piData1 || !m_piData2 || !m_piNext) allocate();

  // An empty list starts again at slot 0, since taking the last number may have left m_iHead at
  // -1.
  if (0 == m_iLength) {
    m_iHead = 0;
    m_piData1[m_iHead] = seqno1;
    m_piData2[m_iHead] = (seqno2 != seqno1) ? seqno2 : -1;
    m_piNext[m_iHead] = -1;
    m_iLastInsertPos = m_iHead;
    m_iLength += CSeqNo::seqlen(seqno1, seqno2);
    return m_iLength;
  }

  int origlen = m_iLength;
  int offset = CSeqNo::seqoff(m_piData1[m_iHead], seqno1);
  // The offset may be negative, and % keeps the sign in C++, hence the second modulo: head slot 0
  // holding 100 and seqno1 98 give -2, then slot 1022 of 1024. Listed numbers must span fewer than
  // m_iSize, or two of them would share a slot.
  int loc = ((m_iHead + offset) % m_iSize + m_iSize) % m_iSize;

  // The new first number becomes the head. Its whole range is counted here even where it overlaps
  // the old head; the merge loop below takes the overlap off again.
  if (offset < 0) {
    m_piData1[loc] = seqno1;
    m_piData2[loc] = (seqno2 != seqno1) ? seqno2 : -1;
    m_piNext[loc] = m_iHead;
    m_iHead = loc;
    m_iLastInsertPos = loc;
    m_iLength += CSeqNo::seqlen(seqno1, seqno2);
  } else if (offset > 0) {
    if (seqno1 == m_piData1[loc]) {
      m_iLastInsertPos = loc;
      // A single number grows into a range. Its first number is already counted, so 10 becoming
      // 10-13 adds 4 - 1 = 3.
      if (-1 == m_piData2[loc]) {
        if (seqno2 != seqno1) {
          m_iLength += CSeqNo::seqlen(seqno1, seqno2) - 1;
          m_piData2[loc] = seqno2;
        } else {
          return 0;
        }
      } else if (CSeqNo::seqcmp(seqno2, m_piData2[loc]) > 0) {
        // Only the part past the old end is new: 10-12 growing to 10-15 adds seqlen(12, 15) - 1 =
        // 3.
        m_iLength += CSeqNo::seqlen(m_piData2[loc], seqno2) - 1;
        m_piData2[loc] = seqno2;
      } else {
        return 0;
      }
    } else {
      int i;
      // Finds the last node that starts before seqno1. The search begins at the last insert
      // position when that node is still filled and lies before seqno1, which spares a walk from
      // the head when losses arrive in order.
      if ((-1 != m_iLastInsertPos) && (-1 != m_piData1[m_iLastInsertPos]) &&
          (CSeqNo::seqcmp(m_piData1[m_iLastInsertPos], seqno1) < 0))
        i = m_iLastInsertPos;
      else
        i = m_iHead;
      while ((-1 != m_piNext[i]) && (CSeqNo::seqcmp(m_piData1[m_piNext[i]], seqno1) < 0)) i = m_piNext[i];

      // The node before ends short of seqno1, so a new node is linked after it. This holds even
      // when the two are adjacent: 13 inserted after 10-12 stays a node of its own.
      if ((-1 == m_piData2[i]) || (CSeqNo::seqcmp(m_piData2[i], seqno1) < 0)) {
        m_iLastInsertPos = loc;
        m_piData1[loc] = seqno1;
        m_piData2[loc] = (seqno2 != seqno1) ? seqno2 : -1;
        m_piNext[loc] = m_piNext[i];
        m_piNext[i] = loc;
        m_iLength += CSeqNo::seqlen(seqno1, seqno2);
      } else {
        m_iLastInsertPos = i;
        // seqno1 falls inside node i, so that node is extended if seqno2 reaches further. loc then
        // moves to i because the merge must start from the node that grew.
        if (CSeqNo::seqcmp(m_piData2[i], seqno2) < 0) {
          m_iLength += CSeqNo::seqlen(m_piData2[i], seqno2) - 1;
          m_piData2[i] = seqno2;
          loc = i;
        } else {
          return 0;
        }
      }
    }
  } else {
    // The range starts at the head's own number, so the head can only grow; a range it covers
    // already adds nothing.
    m_iLastInsertPos = m_iHead;
    if (seqno2 != seqno1) {
      if (-1 == m_piData2[loc]) {
        m_iLength += CSeqNo::seqlen(seqno1, seqno2) - 1;
        m_piData2[loc] = seqno2;
      } else if (CSeqNo::seqcmp(seqno2, m_piData2[loc]) > 0) {
        m_iLength += CSeqNo::seqlen(m_piData2[loc], seqno2) - 1;
        m_piData2[loc] = seqno2;
      } else {
        return 0;
      }
    } else {
      return 0;
    }
  }

  // Merge with the ranges that now touch or overlap this one.
  while ((-1 != m_piNext[loc]) && (-1 != m_piData2[loc])) {
    int i = m_piNext[loc];
    // The next node starts beyond the end plus one, so at least one unlisted number lies between
    // and merging stops.
    if (CSeqNo::seqcmp(m_piData1[i], CSeqNo::incseq(m_piData2[loc])) > 0) break;
    if (-1 != m_piData2[i]) {
      if (CSeqNo::seqcmp(m_piData2[i], m_piData2[loc]) > 0) {
        // Both nodes were counted in full, so the shared part comes off once: 10-15 meeting 14-18
        // loses 2 and becomes 10-18. With 16-18 nothing is shared and nothing comes off.
        if (CSeqNo::seqcmp(m_piData2[loc], m_piData1[i]) >= 0)
          m_iLength -= CSeqNo::seqlen(m_piData1[i], m_piData2[loc]);
        m_piData2[loc] = m_piData2[i];
      } else {
        // The next node lies wholly inside this one, so all its numbers were counted twice.
        m_iLength -= CSeqNo::seqlen(m_piData1[i], m_piData2[i]);
      }
    } else {
      // A single number right after the end extends the range and keeps its count; one inside the
      // range was counted twice.
      if (m_piData1[i] == CSeqNo::incseq(m_piData2[loc]))
        m_piData2[loc] = m_piData1[i];
      else
        m_iLength--;
    }
    // The insert hint must not stay on a slot that is about to be vacated.
    if (m_iLastInsertPos == i) m_iLastInsertPos = loc;
    m_piData1[i] = -1;
    m_piData2[i] = -1;
    m_piNext[loc] = m_piNext[i];
  }

  return m_iLength - origlen;
}

// Makes the first number after seqno the head, splitting a node if needed, then clears the nodes
// from the old head up to the new one.
void CSndLossList::remove(int32_t seqno) {
  if (m_iLengthSeen.load(std::memory_order_acquire) == 0) return;
  CGuard listguard(m_ListLock);
  Publish publish{this};
  if (0 == m_iLength) return;

  int offset = CSeqNo::seqoff(m_piData1[m_iHead], seqno);
  if (offset < 0) return;
  int loc = (m_iHead + offset) % m_iSize;

  // Only the first listed number goes. A range moves one slot on with its new first number, so
  // removing 10 from 10-12 leaves 11-12 in the next slot.
  if (0 == offset) {
    loc = (loc + 1) % m_iSize;
    if (-1 == m_piData2[m_iHead]) {
      loc = m_piNext[m_iHead];
    } else {
      m_piData1[loc] = CSeqNo::incseq(seqno);
      m_piData2[loc] = (CSeqNo::seqcmp(m_piData2[m_iHead], CSeqNo::incseq(seqno)) > 0) ? m_piData2[m_iHead] : -1;
      m_piData2[m_iHead] = -1;
      m_piNext[loc] = m_piNext[m_iHead];
    }
    m_piData1[m_iHead] = -1;
    if (m_iLastInsertPos == m_iHead) m_iLastInsertPos = -1;
    m_iHead = loc;
    m_iLength--;
    return;
  }

  int h = m_iHead;
  if (seqno == m_piData1[loc]) {
    int temp = loc;
    loc = (loc + 1) % m_iSize;
    if (-1 == m_piData2[temp]) {
      m_iHead = m_piNext[temp];
    } else {
      m_piData1[loc] = CSeqNo::incseq(seqno);
      m_piData2[loc] = (CSeqNo::seqcmp(m_piData2[temp], m_piData1[loc]) > 0) ? m_piData2[temp] : -1;
      m_iHead = loc;
      m_piNext[loc] = m_piNext[temp];
      // The cut-off part keeps a link to the new head, so that the clearing loop below arrives
      // there and stops.
      m_piNext[temp] = loc;
      m_piData2[temp] = -1;
    }
  } else {
    // seqno starts no node, so the last node starting before it decides: it either ends by seqno
    // and goes whole, or reaches past it and is split.
    int i = m_iHead;
    while ((-1 != m_piNext[i]) && (CSeqNo::seqcmp(m_piData1[m_piNext[i]], seqno) < 0)) i = m_piNext[i];
    loc = (loc + 1) % m_iSize;
    if (-1 == m_piData2[i]) {
      m_iHead = m_piNext[i];
    } else if (CSeqNo::seqcmp(m_piData2[i], seqno) > 0) {
      m_piData1[loc] = CSeqNo::incseq(seqno);
      m_piData2[loc] = (CSeqNo::seqcmp(m_piData2[i], m_piData1[loc]) > 0) ? m_piData2[i] : -1;
      // The end is cut only after it was copied to the new node. Removing up to 14 from 10-20
      // leaves 15-20 as the head and 10-14 for the loop below, which takes 5 off the count.
      m_piData2[i] = seqno;
      m_piNext[loc] = m_piNext[i];
      m_piNext[i] = loc;
      m_iHead = loc;
    } else {
      m_iHead = m_piNext[i];
    }
  }

  // h reaches -1 when nothing is left after seqno. The links of cleared slots stay intact, which
  // lets the walk go on after clearing.
  while (h != m_iHead && h != -1) {
    if (m_piData2[h] != -1) {
      m_iLength -= CSeqNo::seqlen(m_piData1[h], m_piData2[h]);
      m_piData2[h] = -1;
    } else {
      m_iLength--;
    }
    m_piData1[h] = -1;
    if (m_iLastInsertPos == h) m_iLastInsertPos = -1;
    h = m_piNext[h];
  }
  if (m_iLength <= 0) {
    m_iLength = 0;
    m_iHead = -1;
    m_iLastInsertPos = -1;
  }
}

int CSndLossList::getLossLength() { return m_iLengthSeen.load(std::memory_order_acquire); }

int32_t CSndLossList::getLostSeq() {
  if (m_iLengthSeen.load(std::memory_order_acquire) == 0) return -1;
  CGuard listguard(m_ListLock);
  Publish publish{this};
  if (0 == m_iLength) return -1;
  if (m_iLastInsertPos == m_iHead) m_iLastInsertPos = -1;
  int32_t seqno = m_piData1[m_iHead];
  if (-1 == m_piData2[m_iHead]) {
    m_piData1[m_iHead] = -1;
    m_iHead = m_piNext[m_iHead];
  } else {
    // The rest of the range moves to the slot of its new first number, keeping slot distance equal
    // to number distance.
    int loc = (m_iHead + 1) % m_iSize;
    m_piData1[loc] = CSeqNo::incseq(seqno);
    m_piData2[loc] = (CSeqNo::seqcmp(m_piData2[m_iHead], m_piData1[loc]) > 0) ? m_piData2[m_iHead] : -1;
    m_piData1[m_iHead] = -1;
    m_piData2[m_iHead] = -1;
    m_piNext[loc] = m_piNext[m_iHead];
    m_iHead = loc;
  }
  m_iLength--;
  return seqno;
}

// ---------------------------------------------------------------------------------------------------------

CRcvLossList::CRcvLossList(int size) : m_iSize(size), m_ullLastChange(CTimer::getTime()) {}

CRcvLossList::~CRcvLossList() {
  delete[] m_piData1;
  delete[] m_piData2;
  delete[] m_piNext;
  delete[] m_piPrior;
}

void CRcvLossList::allocate() {
  m_piData1 = new int32_t[size_t(m_iSize)];
  m_piData2 = new int32_t[size_t(m_iSize)];
  m_piNext = new int[size_t(m_iSize)];
  m_piPrior = new int[size_t(m_iSize)];
  for (int i = 0; i < m_iSize; ++i) {
    m_piData1[i] = -1;
    m_piData2[i] = -1;
  }
  printf("%s:%d.....................RcvLossList,m_iSize:%d\n", "qlmsdk/QLUDT/list", __LINE__, m_iSize);
}

void CRcvLossList::insert(int32_t seqno1, int32_t seqno2) {
  if (!m_piData1) allocate();
  m_ullLastChange = CTimer::getTime();

  if (0 == m_iLength) {
    m_iHead = 0;
    m_iTail = 0;
    m_piData1[m_iHead] = seqno1;
    m_piData2[m_iHead] = (seqno2 != seqno1) ? seqno2 : -1;
    m_piNext[m_iHead] = -1;
    m_piPrior[m_iHead] = -1;
    m_iLength += CSeqNo::seqlen(seqno1, seqno2);
    return;
  }

  int offset = CSeqNo::seqoff(m_piData1[m_iHead], seqno1);
  int loc = ((m_iHead + offset) % m_iSize + m_iSize) % m_iSize;
  // A gap that directly follows a range at the tail extends it. A single-number tail is not
  // extended, as its m_piData2 is -1, so the gap gets its own node.
  if ((-1 != m_piData2[m_iTail]) && (CSeqNo::incseq(m_piData2[m_iTail]) == seqno1)) {
    m_piData2[m_iTail] = seqno2;
  } else {
    m_piData1[loc] = seqno1;
    m_piData2[loc] = (seqno2 != seqno1) ? seqno2 : -1;
    m_piNext[m_iTail] = loc;
    m_piPrior[loc] = m_iTail;
    m_piNext[loc] = -1;
    m_iTail = loc;
  }
  m_iLength += CSeqNo::seqlen(seqno1, seqno2);
}

// Restarts the report interval even when seqno turns out not to be listed.
bool CRcvLossList::remove(int32_t seqno) {
  m_ullLastChange = CTimer::getTime();
  return removeOne(seqno);
}

bool CRcvLossList::removeOne(int32_t seqno) {
  if (0 == m_iLength || m_iHead < 0) return false;

  int offset = CSeqNo::seqoff(m_piData1[m_iHead], seqno);
  if (offset < 0) return false;
  // Past the last listed number: nothing to remove (and no slot to compute).
  int32_t tailEnd = (m_piData2[m_iTail] != -1) ? m_piData2[m_iTail] : m_piData1[m_iTail];
  if (CSeqNo::seqcmp(seqno, tailEnd) > 0) return false;
  int loc = (m_iHead + offset) % m_iSize;

  if (seqno == m_piData1[loc]) {
    if (-1 == m_piData2[loc]) {
      if (m_iHead == loc) {
        m_iHead = m_piNext[m_iHead];
        if (-1 != m_iHead) m_piPrior[m_iHead] = -1;
        if (m_iTail == loc) m_iTail = -1;
      } else {
        m_piNext[m_piPrior[loc]] = m_piNext[loc];
        if (-1 != m_piNext[loc])
          m_piPrior[m_piNext[loc]] = m_piPrior[loc];
        else
          m_iTail = m_piPrior[loc];
      }
      m_piData1[loc] = -1;
    } else {
      // The node loses its first number and moves one slot on, so both neighbours, or the head and
      // tail indexes, must be pointed at the new slot.
      int i = (loc + 1) % m_iSize;
      m_piData1[i] = CSeqNo::incseq(m_piData1[loc]);
      m_piData2[i] = (CSeqNo::seqcmp(m_piData2[loc], m_piData1[i]) > 0) ? m_piData2[loc] : -1;
      m_piData1[loc] = -1;
      m_piData2[loc] = -1;
      m_piNext[i] = m_piNext[loc];
      m_piPrior[i] = m_piPrior[loc];
      if (m_iHead == loc)
        m_iHead = i;
      else
        m_piNext[m_piPrior[i]] = i;
      if (m_iTail == loc)
        m_iTail = i;
      else
        m_piPrior[m_piNext[i]] = i;
    }
    m_iLength--;
    if (m_iLength == 0) m_iHead = m_iTail = -1;
    return true;
  }

  // seqno starts no node, so the walk goes back over vacant slots to the nearest node before it.
  // It ends at the head at the latest, and relies on vacated slots being reset to -1.
  int i = (loc - 1 + m_iSize) % m_iSize;
  while (-1 == m_piData1[i]) i = (i - 1 + m_iSize) % m_iSize;

  if ((-1 == m_piData2[i]) || (CSeqNo::seqcmp(seqno, m_piData2[i]) > 0)) return false;

  if (seqno == m_piData2[i]) {
    if (seqno == CSeqNo::incseq(m_piData1[i]))
      m_piData2[i] = -1;
    else
      m_piData2[i] = CSeqNo::decseq(seqno);
  } else {
    // Removal from the middle splits the node: 10-15 without 12 becomes 10-11 and 13-15. The old
    // end is copied to the new node before it is cut.
    loc = (loc + 1) % m_iSize;
    m_piData1[loc] = CSeqNo::incseq(seqno);
    m_piData2[loc] = (CSeqNo::seqcmp(m_piData2[i], m_piData1[loc]) > 0) ? m_piData2[i] : -1;
    if (seqno == CSeqNo::incseq(m_piData1[i]))
      m_piData2[i] = -1;
    else
      m_piData2[i] = CSeqNo::decseq(seqno);
    m_piNext[loc] = m_piNext[i];
    m_piNext[i] = loc;
    m_piPrior[loc] = i;
    if (m_iTail == i)
      m_iTail = loc;
    else
      m_piPrior[m_piNext[loc]] = loc;
  }
  m_iLength--;
  return true;
}

// Only numbers that are listed are visited, so a range of any width (a peer's drop request may name
// billions of numbers) costs no more than the list's own length.
bool CRcvLossList::remove(int32_t seqno1, int32_t seqno2) {
  m_ullLastChange = CTimer::getTime();
  if (m_iLength == 0) return true;
  auto inRange = [&](int32_t n) {
    // When seqno1 is larger than seqno2 the range runs across the wrap of the numbers, so both the
    // high end and the low end match.
    if (seqno1 <= seqno2) return n >= seqno1 && n <= seqno2;
    return n >= seqno1 || n <= seqno2;
  };
  // Numbers are gathered first because removeOne moves and relinks the nodes this walk follows.
  std::vector<int32_t> victims;
  for (int i = m_iHead; i != -1; i = m_piNext[i]) {
    int32_t last = (m_piData2[i] == -1) ? m_piData1[i] : m_piData2[i];
    for (int32_t n = m_piData1[i];; n = CSeqNo::incseq(n)) {
      if (inRange(n)) victims.push_back(n);
      if (n == last) break;
    }
  }
  for (int32_t n : victims) removeOne(n);
  return true;
}

int32_t CRcvLossList::getFirstLostSeq() const {
  if (0 == m_iLength || m_iHead < 0) return -1;
  return m_piData1[m_iHead];
}

void CRcvLossList::getLossArray(int32_t* array, int& len, int limit, uint64_t interval) {
  len = 0;
  uint64_t now = CTimer::getTime();
  if (now - m_ullLastChange < interval) return;
  int i = m_iHead;
  // A range takes two words, so the loop goes on only while two are free. The nodes 5 and 8-10
  // give 5, 0x80000008, 10 and len 3.
  while ((len < limit - 1) && (-1 != i) && m_iLength > 0) {
    array[len] = m_piData1[i];
    if (-1 != m_piData2[i]) {
      array[len] = int32_t(uint32_t(array[len]) | 0x80000000u);
      ++len;
      array[len] = m_piData2[i];
    }
    ++len;
    i = m_piNext[i];
  }
  // The interval restarts even if the list was empty or did not fit; the next report begins at the
  // head again.
  m_ullLastChange = now;
}
