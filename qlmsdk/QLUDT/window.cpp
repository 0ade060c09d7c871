/*
 * Keeps ring buffers of timing history and derives link figures from them. Stored ACKs carry a
 * clock time, so a later match on their sequence number yields a round-trip time. Gaps between
 * packets and between probe pairs fill two more rings, whose filtered averages become packets per
 * second. Times are microseconds, and nothing here takes a lock.
 */
#include "window.h"

#include <cmath>
#include <utility>

#include "common.h"

CACKWindow::CACKWindow(int size)
    : m_piACKSeqNo(new int32_t[size_t(size)]),
      m_piACK(new int32_t[size_t(size)]),
      m_pTimeStamp(new uint64_t[size_t(size)]),
      m_iSize(size),
      m_iHead(0),
      m_iTail(0) {
  m_piACKSeqNo[0] = -1;
}

CACKWindow::~CACKWindow() {
  delete[] m_piACKSeqNo;
  delete[] m_piACK;
  delete[] m_pTimeStamp;
}

void CACKWindow::store(int32_t seq, int32_t ack) {
  m_piACKSeqNo[m_iHead] = seq;
  m_piACK[m_iHead] = ack;
  m_pTimeStamp[m_iHead] = CTimer::getTime();
  m_iHead = (m_iHead + 1) % m_iSize;
  // Head equal to tail means empty, so a ring of 1024 holds 1023 entries; when the head catches
  // up, the oldest entry is dropped.
  if (m_iHead == m_iTail) m_iTail = (m_iTail + 1) % m_iSize;
}

// A match also drops all older entries: with 5, 6, 7 stored from slot 0, acknowledging 6 moves the
// tail to slot 2, and 5 then returns -1. A miss leaves ack untouched.
int CACKWindow::acknowledge(int32_t seq, int32_t& ack) {
  if (m_iHead >= m_iTail) {
    for (int i = m_iTail; i < m_iHead; ++i) {
      if (seq == m_piACKSeqNo[i]) {
        ack = m_piACK[i];
        int rtt = int(CTimer::getTime() - m_pTimeStamp[i]);
        if (i + 1 == m_iHead) {
          m_iTail = m_iHead = 0;
          m_piACKSeqNo[0] = -1;
        } else {
          m_iTail = (i + 1) % m_iSize;
        }
        return rtt;
      }
    }
    return -1;
  }
  // The live range wraps here: with size 1024, tail 1022 and head 2 the slots visited are 1022,
  // 1023, 0, 1.
  for (int j = m_iTail, n = m_iHead + m_iSize; j < n; ++j) {
    int i = j % m_iSize;
    if (seq == m_piACKSeqNo[i]) {
      ack = m_piACK[i];
      int rtt = int(CTimer::getTime() - m_pTimeStamp[i]);
      if (i == m_iHead) {
        m_iTail = m_iHead = 0;
        m_piACKSeqNo[0] = -1;
      } else {
        m_iTail = (i + 1) % m_iSize;
      }
      return rtt;
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------------------

CPktTimeWindow::CPktTimeWindow(int asize, int psize)
    : m_iAWSize(asize),
      m_piPktWindow(new int[size_t(asize)]),
      m_iPktWindowPtr(0),
      m_iPWSize(psize),
      m_piProbeWindow(new int[size_t(psize)]),
      m_iProbeWindowPtr(0),
      m_LastArrTime(CTimer::getTime()),
      m_CurrArrTime(0),
      m_ProbeTime(0),
      m_iArrivals(0) {
  for (int i = 0; i < m_iAWSize; ++i) m_piPktWindow[i] = 1000000;
  for (int k = 0; k < m_iPWSize; ++k) m_piProbeWindow[k] = 1000;
}

CPktTimeWindow::~CPktTimeWindow() {
  delete[] m_piPktWindow;
  delete[] m_piProbeWindow;
}

namespace {
// Moves the smallest of positions i..n-1 to position i, for i = 0 .. n/2.
void partialSort(int* v, int n) {
  // The medians read only positions n/2-1 and n/2, so for 16 entries it is enough that 0 to 8 are
  // final.
  for (int i = 0; i <= n / 2 && i < n; ++i) {
    int m = i;
    for (int j = i + 1; j < n; ++j)
      if (v[j] < v[m]) m = j;
    if (m != i) std::swap(v[i], v[m]);
  }
}
}  // namespace

int CPktTimeWindow::getPktRcvSpeed() {
  partialSort(m_piPktWindow, m_iAWSize);
  int median = (m_piPktWindow[m_iAWSize / 2 - 1] + m_piPktWindow[m_iAWSize / 2]) >> 1;
  int count = 0;
  int64_t sum = 0;
  // Gaps a factor of eight or more from the median are left out: a median of 1000 keeps 126 to
  // 7999.
  int upper = median << 3;
  int lower = median >> 3;
  for (int i = 0; i < m_iAWSize; ++i) {
    if (m_piPktWindow[i] < upper && m_piPktWindow[i] > lower) {
      ++count;
      sum += m_piPktWindow[i];
    }
  }
  // At least 9 of 16 gaps must pass the filter, otherwise the result is 0.
  if (count > (m_iAWSize >> 1)) {
    int64_t avg = sum / count;
    if (avg <= 0) return 0;
    return int(std::ceil(1000000.0 / double(avg)));
  }
  return 0;
}

int CPktTimeWindow::getBandwidth() {
  partialSort(m_piProbeWindow, m_iPWSize);
  int median = (m_piProbeWindow[m_iPWSize / 2 - 1] + m_piProbeWindow[m_iPWSize / 2]) >> 1;
  // Counting the median once up front keeps the divisor above zero even when no entry passes the
  // filter.
  int count = 1;
  int64_t sum = median;
  int upper = median << 3;
  int lower = median >> 3;
  for (int i = 0; i < m_iPWSize; ++i) {
    if (m_piProbeWindow[i] < upper && m_piProbeWindow[i] > lower) {
      ++count;
      sum += m_piProbeWindow[i];
    }
  }
  double avg = double(sum) / count;
  if (avg <= 0) return 0;
  return int(std::ceil(1000000.0 / avg));
}

void CPktTimeWindow::onPktArrival() { onPktArrival(CTimer::getTime()); }

void CPktTimeWindow::onPktArrival(uint64_t at) {
  // Without the clamp an earlier time would wrap the unsigned difference into a huge gap; with it
  // the gap is 0.
  m_CurrArrTime = at < m_LastArrTime ? m_LastArrTime : at;
  m_piPktWindow[m_iPktWindowPtr] = int(m_CurrArrTime - m_LastArrTime);
  ++m_iPktWindowPtr;
  if (m_iPktWindowPtr == m_iAWSize) m_iPktWindowPtr = 0;
  if (m_iArrivals < m_iAWSize) ++m_iArrivals;
  m_LastArrTime = m_CurrArrTime;
}

void CPktTimeWindow::probe1Arrival() { probe1Arrival(CTimer::getTime()); }

void CPktTimeWindow::probe1Arrival(uint64_t at) { m_ProbeTime = at; }

void CPktTimeWindow::probe2Arrival() { probe2Arrival(CTimer::getTime()); }

void CPktTimeWindow::probe2Arrival(uint64_t at) { probe2Arrival(at, false); }

void CPktTimeWindow::probe2Arrival(uint64_t at, bool joined) {
  m_CurrArrTime = at < m_ProbeTime ? m_ProbeTime : at;
  m_piProbeWindow[m_iProbeWindowPtr] = joined ? 1 : int(m_CurrArrTime - m_ProbeTime);
  ++m_iProbeWindowPtr;
  if (m_iProbeWindowPtr == m_iPWSize) m_iProbeWindowPtr = 0;
}
