/*
 * Keeps two sets of packet sequence numbers as linked lists of ranges laid over fixed circular
 * arrays. A range's slot is the head's slot plus the distance from the head's first number, modulo
 * the array size, so a number leads straight to its slot and the links only give the order. The
 * sender's list accepts ranges out of order, hands back the lowest number and locks itself. The
 * receiver's list expects ascending ranges, can drop numbers from the middle and takes no lock, so
 * its callers must serialise access. In both, m_iLength counts single sequence numbers, not
 * ranges.
 */
#include "VtlSDK/src/rudp/list.h"

#include <algorithm>

#include "VtlSDK/src/rudp/common.h"

namespace VTL_UDT {

// A slot is free while its first number is -1; a last number of -1 marks a range of one. The size
// bounds how far a range may start from the head.
CSndLossList::CSndLossList(int size)
    : m_piData1(size_t(size), -1), m_piData2(size_t(size), -1), m_piNext(size_t(size), -1), m_iSize(size) {}

// Adds seqno1 through seqno2, both included, and returns how many of them were not held before, so
// overlapping reports are not counted twice. The result is 0 when nothing new was added.
int CSndLossList::insert(int32_t seqno1, int32_t seqno2) {
  std::lock_guard<std::mutex> g(m_ListLock);
  if (m_iLength == 0) {
    // With no head to measure from, the first range can take slot 0; later ranges are placed
    // relative to it.
    m_iHead = 0;
    m_piData1[0] = seqno1;
    m_piData2[0] = seqno2 != seqno1 ? seqno2 : -1;
    m_piNext[0] = -1;
    m_iLastInsertPos = 0;
    m_iLength += CSeqNo::seqlen(seqno1, seqno2);
    return m_iLength;
  }
  int origLen = m_iLength;
  int offset = CSeqNo::seqoff(m_piData1[size_t(m_iHead)], seqno1);
  // With size 100 and a head at 50, number 150 would have offset 100 and land on the head's own
  // slot.
  if (offset >= m_iSize || offset <= -m_iSize) return 0;  // outside what the list can hold
  // Adding m_iSize keeps the remainder non-negative: head slot 0, offset -3 and size 100 give slot
  // 97.
  int loc = (m_iHead + offset + m_iSize) % m_iSize;
  auto at = [&](int i) -> size_t { return size_t(i); };

  // The new range starts before the head and becomes the head; whatever it overlaps is counted
  // twice until the merge loop below corrects the length.
  if (offset < 0) {
    m_piData1[at(loc)] = seqno1;
    m_piData2[at(loc)] = seqno2 != seqno1 ? seqno2 : -1;
    m_piNext[at(loc)] = m_iHead;
    m_iHead = loc;
    m_iLastInsertPos = loc;
    m_iLength += CSeqNo::seqlen(seqno1, seqno2);
  } else if (offset > 0) {
    if (seqno1 == m_piData1[at(loc)]) {
      m_iLastInsertPos = loc;
      if (m_piData2[at(loc)] == -1) {
        if (seqno2 != seqno1) {
          // The first number was already counted as a single, so only the rest is added.
          m_iLength += CSeqNo::seqlen(seqno1, seqno2) - 1;
          m_piData2[at(loc)] = seqno2;
        }
      } else if (CSeqNo::seqcmp(seqno2, m_piData2[at(loc)]) > 0) {
        // Growth beyond the old end: 10-12 extended to 10-15 adds seqlen(12, 15) - 1 = 3.
        m_iLength += CSeqNo::seqlen(m_piData2[at(loc)], seqno2) - 1;
        m_piData2[at(loc)] = seqno2;
      } else {
        return 0;
      }
    } else {
      int i;
      // The search for the preceding range starts at the last insertion when that slot is still in
      // use and lies before seqno1, which shortens the walk for ascending inserts. Otherwise it
      // starts at the head.
      if (m_iLastInsertPos != -1 && m_piData1[at(m_iLastInsertPos)] != -1 &&
          CSeqNo::seqcmp(m_piData1[at(m_iLastInsertPos)], seqno1) < 0)
        i = m_iLastInsertPos;
      else
        i = m_iHead;
      while (m_piNext[at(i)] != -1 && CSeqNo::seqcmp(m_piData1[at(m_piNext[at(i)])], seqno1) < 0) i = m_piNext[at(i)];
      // Range i ends before seqno1, so the new range gets its own slot and is linked in after i.
      if (m_piData2[at(i)] == -1 || CSeqNo::seqcmp(m_piData2[at(i)], seqno1) < 0) {
        m_iLastInsertPos = loc;
        m_piData1[at(loc)] = seqno1;
        m_piData2[at(loc)] = seqno2 != seqno1 ? seqno2 : -1;
        m_piNext[at(loc)] = m_piNext[at(i)];
        m_piNext[at(i)] = loc;
        m_iLength += CSeqNo::seqlen(seqno1, seqno2);
      } else {
        m_iLastInsertPos = i;
        if (CSeqNo::seqcmp(m_piData2[at(i)], seqno2) < 0) {
          m_iLength += CSeqNo::seqlen(m_piData2[at(i)], seqno2) - 1;
          m_piData2[at(i)] = seqno2;
          // Range i was extended and the slot of seqno1 stays free, so merging has to continue
          // from i.
          loc = i;
        } else {
          return 0;
        }
      }
    }
  } else {
    m_iLastInsertPos = m_iHead;
    if (seqno2 != seqno1) {
      if (m_piData2[at(loc)] == -1) {
        m_iLength += CSeqNo::seqlen(seqno1, seqno2) - 1;
        m_piData2[at(loc)] = seqno2;
      } else if (CSeqNo::seqcmp(seqno2, m_piData2[at(loc)]) > 0) {
        m_iLength += CSeqNo::seqlen(m_piData2[at(loc)], seqno2) - 1;
        m_piData2[at(loc)] = seqno2;
      } else {
        return 0;
      }
    } else {
      return 0;
    }
  }

  // Merge with the following ranges that now touch or overlap.
  while (m_piNext[at(loc)] != -1 && m_piData2[at(loc)] != -1) {
    int i = m_piNext[at(loc)];
    // Stops at a real gap: 10-12 joins a range starting at 13 but not one starting at 14. A range
    // of one never enters this loop, so 12 followed by 13 may stay as two entries.
    if (CSeqNo::seqcmp(m_piData1[at(i)], CSeqNo::incseq(m_piData2[at(loc)])) > 0) break;
    if (m_piData2[at(i)] != -1) {
      if (CSeqNo::seqcmp(m_piData2[at(i)], m_piData2[at(loc)]) > 0) {
        // Takes off the numbers counted in both: 10-15 and 13-20 count 6 + 8, minus 3 for 13 to
        // 15, which leaves 11 for 10-20. Ranges that merely touch share nothing.
        if (CSeqNo::seqcmp(m_piData2[at(loc)], m_piData1[at(i)]) >= 0)
          m_iLength -= CSeqNo::seqlen(m_piData1[at(i)], m_piData2[at(loc)]);
        m_piData2[at(loc)] = m_piData2[at(i)];
      } else {
        // The following range lies wholly inside this one, so its entire count was a duplicate.
        m_iLength -= CSeqNo::seqlen(m_piData1[at(i)], m_piData2[at(i)]);
      }
    } else {
      if (m_piData1[at(i)] == CSeqNo::incseq(m_piData2[at(loc)]))
        m_piData2[at(loc)] = m_piData1[at(i)];
      else
        m_iLength--;
    }
    // The absorbed slot must read as free, because lookups recognise a range by the first number
    // in its slot.
    m_piData1[at(i)] = -1;
    m_piData2[at(i)] = -1;
    m_piNext[at(loc)] = m_piNext[at(i)];
    if (m_iLastInsertPos == i) m_iLastInsertPos = loc;
  }
  return m_iLength - origLen;
}

// Drops every number up to and including seqno, as a cumulative acknowledgement needs. Nothing
// happens if seqno lies before the head.
void CSndLossList::remove(int32_t seqno) {
  std::lock_guard<std::mutex> g(m_ListLock);
  if (m_iLength == 0) return;
  auto at = [](int i) { return size_t(i); };
  int offset = CSeqNo::seqoff(m_piData1[at(m_iHead)], seqno);
  if (offset < 0) return;
  if (offset >= m_iSize) {  // beyond everything held: the list empties
    for (int i = m_iHead; i != -1;) {
      int n = m_piNext[at(i)];
      m_piData1[at(i)] = m_piData2[at(i)] = -1;
      i = n;
    }
    m_iHead = -1;
    m_iLength = 0;
    m_iLastInsertPos = -1;
    return;
  }
  int loc = (m_iHead + offset) % m_iSize;

  if (seqno == m_piData1[at(loc)]) {
    int temp = loc;
    if (m_piData2[at(loc)] == -1) {
      loc = m_piNext[at(loc)];
    } else {
      // The remainder starts one number later, so it must move one slot on to keep slot and number
      // in step. That slot is free, since it lies inside the same range.
      loc = (loc + 1) % m_iSize;
      m_piData1[at(loc)] = CSeqNo::incseq(seqno);
      m_piData2[at(loc)] = CSeqNo::seqcmp(m_piData2[at(temp)], m_piData1[at(loc)]) > 0 ? m_piData2[at(temp)] : -1;
      m_piNext[at(loc)] = m_piNext[at(temp)];
      m_piNext[at(temp)] = loc;
      // The old slot now reads as a single number, so the loop below subtracts just 1 for seqno
      // while the remainder stays counted at its new slot.
      m_piData2[at(temp)] = -1;
    }
    // Everything from the old head up to the new head goes.
    for (int i = m_iHead; i != loc && i != -1;) {
      int n = m_piNext[at(i)];
      m_iLength -= m_piData2[at(i)] == -1 ? 1 : CSeqNo::seqlen(m_piData1[at(i)], m_piData2[at(i)]);
      m_piData1[at(i)] = m_piData2[at(i)] = -1;
      if (m_iLastInsertPos == i) m_iLastInsertPos = -1;
      i = n;
    }
    m_iHead = loc;
  } else {
    int i = m_iHead;
    while (m_piNext[at(i)] != -1 && CSeqNo::seqcmp(m_piData1[at(m_piNext[at(i)])], seqno) < 0) i = m_piNext[at(i)];
    int newHead;
    if (m_piData2[at(i)] == -1 || CSeqNo::seqcmp(m_piData2[at(i)], seqno) <= 0) {
      // Range i ends at or before seqno: it and everything before it go.
      newHead = m_piNext[at(i)];
      int stop = m_piNext[at(i)];
      for (int k = m_iHead; k != stop && k != -1;) {
        int n = m_piNext[at(k)];
        m_iLength -= m_piData2[at(k)] == -1 ? 1 : CSeqNo::seqlen(m_piData1[at(k)], m_piData2[at(k)]);
        m_piData1[at(k)] = m_piData2[at(k)] = -1;
        if (m_iLastInsertPos == k) m_iLastInsertPos = -1;
        k = n;
      }
    } else {
      // Range i holds seqno: its part after seqno moves to loc + 1 and becomes the head.
      int nl = (loc + 1) % m_iSize;
      // For 10-20 and seqno 14, the new head is 15-20 and the loop below takes seqlen(10, 14) = 5
      // off the length for this range.
      m_piData1[at(nl)] = CSeqNo::incseq(seqno);
      m_piData2[at(nl)] = CSeqNo::seqcmp(m_piData2[at(i)], m_piData1[at(nl)]) > 0 ? m_piData2[at(i)] : -1;
      m_piNext[at(nl)] = m_piNext[at(i)];
      int32_t firstI = m_piData1[at(i)];
      int stop = nl;
      // Linking i to the new slot is what makes the loop reach its stop.
      m_piNext[at(i)] = nl;
      for (int k = m_iHead; k != stop && k != -1;) {
        int n = m_piNext[at(k)];
        if (k == i) {
          m_iLength -= CSeqNo::seqlen(firstI, seqno);
        } else {
          m_iLength -= m_piData2[at(k)] == -1 ? 1 : CSeqNo::seqlen(m_piData1[at(k)], m_piData2[at(k)]);
        }
        m_piData1[at(k)] = m_piData2[at(k)] = -1;
        // A freed slot must not remain the starting point for the next insert.
        if (m_iLastInsertPos == k) m_iLastInsertPos = -1;
        k = n;
      }
      newHead = nl;
    }
    m_iHead = newHead;
  }
  if (m_iHead == -1 || m_iLength <= 0) {
    m_iHead = -1;
    m_iLength = 0;
    m_iLastInsertPos = -1;
  }
}

int CSndLossList::getLossLength() {
  std::lock_guard<std::mutex> g(m_ListLock);
  return m_iLength;
}

// Removes and returns the lowest number held, or -1 when the list is empty.
int32_t CSndLossList::getLostSeq() {
  if (m_iLength == 0) return -1;
  std::lock_guard<std::mutex> g(m_ListLock);
  if (m_iLength == 0) return -1;
  auto at = [](int i) { return size_t(i); };
  // The head's slot is about to be freed, so it can no longer serve as the insert hint.
  if (m_iLastInsertPos == m_iHead) m_iLastInsertPos = -1;
  int32_t seqno = m_piData1[at(m_iHead)];
  if (m_piData2[at(m_iHead)] == -1) {
    m_piData1[at(m_iHead)] = -1;
    m_iHead = m_piNext[at(m_iHead)];
  } else {
    // The rest of the range moves to the next slot: 10-12 returns 10 and leaves 11-12; 11-12 then
    // returns 11 and leaves 12 as a single, with -1 as its end.
    int loc = (m_iHead + 1) % m_iSize;
    m_piData1[at(loc)] = CSeqNo::incseq(seqno);
    m_piData2[at(loc)] = CSeqNo::seqcmp(m_piData2[at(m_iHead)], m_piData1[at(loc)]) > 0 ? m_piData2[at(m_iHead)] : -1;
    m_piData1[at(m_iHead)] = -1;
    m_piData2[at(m_iHead)] = -1;
    m_piNext[at(loc)] = m_piNext[at(m_iHead)];
    m_iHead = loc;
  }
  m_iLength--;
  return seqno;
}

// ---- receiver's loss list

CRcvLossList::CRcvLossList(int size)
    : m_piData1(size_t(size), -1),
      m_piData2(size_t(size), -1),
      m_piNext(size_t(size), -1),
      m_piPrior(size_t(size), -1),
      m_iSize(size) {}

// Appends only: seqno1 must come after everything held, because the new range is linked behind the
// tail without a search.
void CRcvLossList::insert(int32_t seqno1, int32_t seqno2) {
  auto at = [](int i) { return size_t(i); };
  if (m_iLength == 0) {
    m_iHead = m_iTail = 0;
    m_piData1[0] = seqno1;
    m_piData2[0] = seqno2 != seqno1 ? seqno2 : -1;
    m_piNext[0] = m_piPrior[0] = -1;
    m_iLength += CSeqNo::seqlen(seqno1, seqno2);
    return;
  }
  int offset = CSeqNo::seqoff(m_piData1[at(m_iHead)], seqno1);
  if (offset < 0 || offset >= m_iSize) return;  // callers stay inside the flight window
  int loc = (m_iHead + offset) % m_iSize;
  // Extends the tail when the numbers continue it, as 13 does after 10-12. A tail of one number
  // has no stored end and is not extended, so 13 after a lone 12 gets its own entry.
  if (m_piData2[at(m_iTail)] != -1 && CSeqNo::incseq(m_piData2[at(m_iTail)]) == seqno1) {
    m_piData2[at(m_iTail)] = seqno2;
  } else {
    m_piData1[at(loc)] = seqno1;
    m_piData2[at(loc)] = seqno2 != seqno1 ? seqno2 : -1;
    m_piNext[at(m_iTail)] = loc;
    m_piPrior[at(loc)] = m_iTail;
    m_piNext[at(loc)] = -1;
    m_iTail = loc;
  }
  m_iLength += CSeqNo::seqlen(seqno1, seqno2);
}

// Removes one number and reports whether it was held; false tells the caller that it was not in
// the list.
bool CRcvLossList::remove(int32_t seqno) {
  if (m_iLength == 0) return false;
  auto at = [](int i) { return size_t(i); };
  int offset = CSeqNo::seqoff(m_piData1[at(m_iHead)], seqno);
  if (offset < 0 || offset >= m_iSize) return false;
  int loc = (m_iHead + offset) % m_iSize;

  if (seqno == m_piData1[at(loc)]) {
    if (m_piData2[at(loc)] == -1) {
      if (m_iHead == loc) {
        m_iHead = m_piNext[at(m_iHead)];
        if (m_iHead != -1) m_piPrior[at(m_iHead)] = -1;
      } else {
        m_piNext[at(m_piPrior[at(loc)])] = m_piNext[at(loc)];
        if (m_piNext[at(loc)] != -1)
          m_piPrior[at(m_piNext[at(loc)])] = m_piPrior[at(loc)];
        else
          m_iTail = m_piPrior[at(loc)];
      }
      m_piData1[at(loc)] = -1;
    } else {
      // The range loses its first number and moves one slot on. Both neighbours, or the head and
      // tail, must then point to the new slot.
      int i = (loc + 1) % m_iSize;
      m_piData1[at(i)] = CSeqNo::incseq(seqno);
      m_piData2[at(i)] = CSeqNo::seqcmp(m_piData2[at(loc)], m_piData1[at(i)]) > 0 ? m_piData2[at(loc)] : -1;
      m_piData1[at(loc)] = -1;
      m_piData2[at(loc)] = -1;
      m_piNext[at(i)] = m_piNext[at(loc)];
      m_piPrior[at(i)] = m_piPrior[at(loc)];
      if (m_iHead == loc)
        m_iHead = i;
      else
        m_piNext[at(m_piPrior[at(i)])] = i;
      if (m_iTail == loc)
        m_iTail = i;
      else
        m_piPrior[at(m_piNext[at(i)])] = i;
    }
    m_iLength--;
    // Unlinking the last single through the head branch leaves m_iTail untouched, so both ends are
    // reset here.
    if (m_iLength == 0) m_iHead = m_iTail = -1;
    return true;
  }

  // The nearest occupied position before loc holds the range that could contain seqno.
  int i = (loc - 1 + m_iSize) % m_iSize;
  // Slots inside a range are free, so walking back from the slot of seqno finds the range that
  // starts closest before it.
  for (int steps = 0; m_piData1[at(i)] == -1 && steps < m_iSize; ++steps) i = (i - 1 + m_iSize) % m_iSize;
  if (m_piData1[at(i)] == -1) return false;
  // A range of one can't match here, since a number equal to its start was handled above.
  if (m_piData2[at(i)] == -1 || CSeqNo::seqcmp(seqno, m_piData2[at(i)]) > 0) return false;
  if (CSeqNo::seqcmp(seqno, m_piData1[at(i)]) < 0) return false;

  if (seqno == m_piData2[at(i)]) {
    if (seqno == CSeqNo::incseq(m_piData1[at(i)]))
      m_piData2[at(i)] = -1;
    else
      m_piData2[at(i)] = CSeqNo::decseq(seqno);
  } else {
    int nl = (loc + 1) % m_iSize;
    m_piData1[at(nl)] = CSeqNo::incseq(seqno);
    // The upper part must copy the old end before the lower part is cut below. Removing 11 from
    // 10-12 leaves two singles, 10 and 12.
    m_piData2[at(nl)] = CSeqNo::seqcmp(m_piData2[at(i)], m_piData1[at(nl)]) > 0 ? m_piData2[at(i)] : -1;
    if (seqno == CSeqNo::incseq(m_piData1[at(i)]))
      m_piData2[at(i)] = -1;
    else
      m_piData2[at(i)] = CSeqNo::decseq(seqno);
    m_piNext[at(nl)] = m_piNext[at(i)];
    m_piNext[at(i)] = nl;
    m_piPrior[at(nl)] = i;
    if (m_iTail == i)
      m_iTail = nl;
    else
      m_piPrior[at(m_piNext[at(nl)])] = nl;
  }
  m_iLength--;
  return true;
}

// Copies the ranges in list order; a last of -1 still means a single number.
std::vector<CRcvLossList::Range> CRcvLossList::ranges() const {
  std::vector<Range> rs;
  for (int i = m_iHead; i != -1; i = m_piNext[size_t(i)]) rs.push_back({m_piData1[size_t(i)], m_piData2[size_t(i)]});
  return rs;
}

// Replaces the contents with rs, which must be in ascending sequence order because insert only
// appends. The first range takes slot 0 and the length is counted anew.
void CRcvLossList::rebuild(const std::vector<Range>& rs) {
  for (int i = m_iHead; i != -1;) {
    int n = m_piNext[size_t(i)];
    m_piData1[size_t(i)] = m_piData2[size_t(i)] = -1;
    // The link is saved in n first, since clearing the slot erases it.
    m_piNext[size_t(i)] = m_piPrior[size_t(i)] = -1;
    i = n;
  }
  m_iHead = m_iTail = -1;
  m_iLength = 0;
  for (const Range& r : rs) insert(r.first, r.last == -1 ? r.first : r.last);
}

// Drops an inclusive interval by computing what survives and rebuilding the list. It returns true
// even when nothing was held or matched.
bool CRcvLossList::remove(int32_t seqno1, int32_t seqno2) {
  if (m_iLength == 0) return true;
  // The numbers to drop as plain intervals of [0, max].
  struct Span {
    int64_t lo, hi;
  };
  std::vector<Span> drop;
  if (seqno1 <= seqno2)
    drop.push_back({seqno1, seqno2});
  else {
    // A first number above the last means the interval passes the wrap, so it is cut into one part
    // up to the maximum and one from 0.
    drop.push_back({seqno1, CSeqNo::m_iMaxSeqNo});
    drop.push_back({0, seqno2});
  }
  // Each stored range, split at the wrap, minus the dropped spans; the pieces keep their order.
  std::vector<Range> kept;
  auto keep = [&](int64_t lo, int64_t hi) {
    if (lo > hi) return;
    if (!kept.empty()) {
      Range& b = kept.back();
      int32_t end = b.last == -1 ? b.first : b.last;
      // Rejoins a range that was cut at the wrap, where incseq of the maximum gives 0. It also
      // joins stored neighbours that touch, such as 12 and 13.
      if (CSeqNo::incseq(end) == int32_t(lo)) {  // joins the previous piece (across the wrap)
        b.last = int32_t(hi);
        return;
      }
    }
    kept.push_back({int32_t(lo), lo == hi ? -1 : int32_t(hi)});
  };
  for (const Range& r : ranges()) {
    int32_t last = r.last == -1 ? r.first : r.last;
    std::vector<Span> pieces;
    if (r.first <= last)
      pieces.push_back({r.first, last});
    else {
      // The part before the wrap goes first, which keeps sequence order for the rebuild.
      pieces.push_back({r.first, CSeqNo::m_iMaxSeqNo});
      pieces.push_back({0, last});
    }
    for (Span p : pieces) {
      std::vector<Span> rest{p};
      for (Span d : drop) {
        std::vector<Span> next;
        for (Span s : rest) {
          if (d.hi < s.lo || d.lo > s.hi) {
            next.push_back(s);
            continue;
          }
          // Up to two pieces survive: 10-20 without 13-15 leaves 10-12 here and 16-20 from the
          // next line.
          if (s.lo < d.lo) next.push_back({s.lo, d.lo - 1});
          if (s.hi > d.hi) next.push_back({d.hi + 1, s.hi});
        }
        rest.swap(next);
      }
      for (Span s : rest) keep(s.lo, s.hi);
    }
  }
  rebuild(kept);
  return true;
}

// Writes the ranges in list order as a compact report and sets len to the number of words used.
// Ranges that don't fit within limit are left out.
void CRcvLossList::getLossArray(int32_t* array, int& len, int limit) {
  len = 0;
  if (m_iLength == 0 || limit < 2 || !array) return;
  // A range may need two words, so the loop goes on only while two are free; a limit below 2
  // yields nothing.
  for (int i = m_iHead; i != -1 && len < limit - 1; i = m_piNext[size_t(i)]) {
    array[len] = m_piData1[size_t(i)];
    if (m_piData2[size_t(i)] != -1) {
      // The top bit marks a first number whose last number follows. The single 5 and the range
      // 8-10 become 5, 0x80000008, 10, with len 3.
      array[len] = int32_t(uint32_t(array[len]) | 0x80000000u);
      ++len;
      array[len] = m_piData2[size_t(i)];
    }
    ++len;
  }
}

}  // namespace VTL_UDT
