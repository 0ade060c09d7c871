// Per-connection measurement windows: the ACK history (round-trip time when the peer confirms an ACK),
// the packet time window (arrival speed and link capacity from probe pairs) and the windowed min/max
// filter used for the minimum RTT and BBR's maximum delivery rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VTL_UDT {

class CACKWindow {
 public:
  explicit CACKWindow(int size = 1024);
  void store(int32_t seq, int32_t ack);
  // Round-trip time in µs for ACK number `seq` (its data number in `ack`), or -1.
  int acknowledge(int32_t seq, int32_t& ack);

 private:
  std::vector<int32_t> m_piACKSeqNo;
  std::vector<int32_t> m_piACK;
  std::vector<uint64_t> m_pTimeStamp;
  int m_iSize;
  int m_iHead = 0;
  int m_iTail = 0;
};

class CPktTimeWindow {
 public:
  CPktTimeWindow(int asize = 16, int psize = 16);
  int getPktRcvSpeed() const;
  int getBandwidth() const;
  void onPktArrival();
  void probe1Arrival();
  void probe2Arrival();
  // Test access to the intervals (µs).
  void setArrivalInterval(int i, int us) { m_piPktWindow[size_t(i)] = us; }
  void setProbeInterval(int i, int us) { m_piProbeWindow[size_t(i)] = us; }

 private:
  int m_iAWSize;
  std::vector<int> m_piPktWindow;
  mutable std::vector<int> m_piPktReplica;
  int m_iPktWindowPtr = 0;
  int m_iPWSize;
  std::vector<int> m_piProbeWindow;
  mutable std::vector<int> m_piProbeReplica;
  int m_iProbeWindowPtr = 0;
  uint64_t m_LastArrTime;
  uint64_t m_CurrArrTime = 0;
  uint64_t m_ProbeTime = 0;
};

class CWinFilter {
 public:
  struct Sample {
    uint32_t t = 0;
    uint32_t v = 0;
  };
  uint32_t runningMax(uint32_t win, uint32_t t, uint32_t v);
  uint32_t runningMin(uint32_t win, uint32_t t, uint32_t v);
  uint32_t get() const { return s[0].v; }
  void reset(uint32_t t, uint32_t v) { s[0] = s[1] = s[2] = Sample{t, v}; }
  Sample s[3];

 private:
  uint32_t subwinUpdate(uint32_t win, Sample val);
};

}  // namespace VTL_UDT
