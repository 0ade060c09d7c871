#include "VtlSDK/src/rudp/window.h"

#include <algorithm>
#include <cmath>

#include "VtlSDK/src/rudp/common.h"

namespace VTL_UDT {

CACKWindow::CACKWindow(int size)
    : m_piACKSeqNo(size_t(size), 0), m_piACK(size_t(size), 0), m_pTimeStamp(size_t(size), 0), m_iSize(size) {
  m_piACKSeqNo[0] = -1;
}

void CACKWindow::store(int32_t seq, int32_t ack) {
  m_piACKSeqNo[size_t(m_iHead)] = seq;
  m_piACK[size_t(m_iHead)] = ack;
  m_pTimeStamp[size_t(m_iHead)] = CTimer::getTime();
  m_iHead = (m_iHead + 1) % m_iSize;
  if (m_iHead == m_iTail) m_iTail = (m_iTail + 1) % m_iSize;
}

int CACKWindow::acknowledge(int32_t seq, int32_t& ack) {
  auto found = [&](int i) {
    ack = m_piACK[size_t(i)];
    int rtt = int(uint32_t(CTimer::getTime() - m_pTimeStamp[size_t(i)]));
    return rtt;
  };
  if (m_iHead >= m_iTail) {
    for (int i = m_iTail; i < m_iHead; ++i) {
      if (m_piACKSeqNo[size_t(i)] != seq) continue;
      int rtt = found(i);
      if (i + 1 == m_iHead) {
        m_iTail = m_iHead = 0;
        m_piACKSeqNo[0] = -1;
      } else {
        m_iTail = (i + 1) % m_iSize;
      }
      return rtt;
    }
    return -1;
  }
  for (int j = m_iTail; j < m_iHead + m_iSize; ++j) {
    int i = j % m_iSize;
    if (m_piACKSeqNo[size_t(i)] != seq) continue;
    int rtt = found(i);
    m_iTail = (i + 1) % m_iSize;
    return rtt;
  }
  return -1;
}

CPktTimeWindow::CPktTimeWindow(int asize, int psize)
    : m_iAWSize(asize),
      m_piPktWindow(size_t(asize), 1000000),
      m_piPktReplica(size_t(asize), 0),
      m_iPWSize(psize),
      m_piProbeWindow(size_t(psize), 1000),
      m_piProbeReplica(size_t(psize), 0),
      m_LastArrTime(CTimer::getTime()) {}

int CPktTimeWindow::getPktRcvSpeed() const {
  int n = m_iAWSize - 1;
  std::copy(m_piPktWindow.begin(), m_piPktWindow.begin() + n, m_piPktReplica.begin());
  std::nth_element(m_piPktReplica.begin(), m_piPktReplica.begin() + m_iAWSize / 2, m_piPktReplica.begin() + n);
  int median = m_piPktReplica[size_t(m_iAWSize / 2)];
  int count = 0, upper = median << 3, lower = median >> 3;
  int64_t sum = 0;
  for (int v : m_piPktWindow)
    if (v < upper && v > lower) {
      ++count;
      sum += v;
    }
  if (count > (m_iAWSize >> 1) && sum > 0) {
    int64_t avg = sum / count;
    if (avg <= 0) return 0;
    return int(std::ceil(1000000.0 / double(avg)));
  }
  return 0;
}

int CPktTimeWindow::getBandwidth() const {
  int n = m_iPWSize - 1;
  std::copy(m_piProbeWindow.begin(), m_piProbeWindow.begin() + n, m_piProbeReplica.begin());
  std::nth_element(m_piProbeReplica.begin(), m_piProbeReplica.begin() + m_iPWSize / 2, m_piProbeReplica.begin() + n);
  int median = m_piProbeReplica[size_t(m_iPWSize / 2)];
  int count = 1, upper = median << 3, lower = median >> 3;
  int64_t sum = median;
  for (int v : m_piProbeWindow)
    if (v < upper && v > lower) {
      ++count;
      sum += v;
    }
  double avg = double(sum / count);
  if (avg <= 0) return 0;
  return int(std::ceil(1000000.0 / avg));
}

void CPktTimeWindow::onPktArrival() {
  m_CurrArrTime = CTimer::getTime();
  m_piPktWindow[size_t(m_iPktWindowPtr)] = int(m_CurrArrTime - m_LastArrTime);
  m_iPktWindowPtr = (m_iPktWindowPtr + 1) % m_iAWSize;
  m_LastArrTime = m_CurrArrTime;
}

void CPktTimeWindow::probe1Arrival() { m_ProbeTime = CTimer::getTime(); }

void CPktTimeWindow::probe2Arrival() {
  m_CurrArrTime = CTimer::getTime();
  m_piProbeWindow[size_t(m_iProbeWindowPtr)] = int(m_CurrArrTime - m_ProbeTime);
  m_iProbeWindowPtr = (m_iProbeWindowPtr + 1) % m_iPWSize;
}

uint32_t CWinFilter::subwinUpdate(uint32_t win, Sample val) {
  uint32_t dt = val.t - s[0].t;
  if (dt > win) {
    s[0] = s[1];
    s[1] = s[2];
    s[2] = val;
    if (val.t - s[0].t > win) {
      s[0] = s[1];
      s[1] = s[2];
      s[2] = val;
    }
  } else if (s[1].t == s[0].t && dt > win / 4) {
    s[2] = s[1] = val;
  } else if (s[2].t == s[1].t && dt > win / 2) {
    s[2] = val;
  }
  return s[0].v;
}

uint32_t CWinFilter::runningMax(uint32_t win, uint32_t t, uint32_t v) {
  Sample val{t, v};
  if (v >= s[0].v || t - s[2].t > win) {
    reset(t, v);
    return v;
  }
  if (v >= s[1].v)
    s[2] = s[1] = val;
  else if (v >= s[2].v)
    s[2] = val;
  return subwinUpdate(win, val);
}

uint32_t CWinFilter::runningMin(uint32_t win, uint32_t t, uint32_t v) {
  Sample val{t, v};
  if (v <= s[0].v || t - s[2].t > win) {
    reset(t, v);
    return v;
  }
  if (v <= s[1].v)
    s[2] = s[1] = val;
  else if (v <= s[2].v)
    s[2] = val;
  return subwinUpdate(win, val);
}

}  // namespace VTL_UDT
