// ACK history (for RTT samples from ACK-of-ACKs) and the packet arrival window (speed and capacity).
#pragma once

#include <cstdint>

class CACKWindow {
 public:
  explicit CACKWindow(int size = 1024);
  ~CACKWindow();
  CACKWindow(const CACKWindow&) = delete;
  CACKWindow& operator=(const CACKWindow&) = delete;

  void store(int32_t seq, int32_t ack);
  // RTT in microseconds, or -1 when the ACK number is not (any more) in the window.
  int acknowledge(int32_t seq, int32_t& ack);

 private:
  int32_t* m_piACKSeqNo;
  int32_t* m_piACK;
  uint64_t* m_pTimeStamp;
  int m_iSize;
  int m_iHead;
  int m_iTail;
};

class CPktTimeWindow {
 public:
  CPktTimeWindow(int asize = 16, int psize = 16);
  ~CPktTimeWindow();
  CPktTimeWindow(const CPktTimeWindow&) = delete;
  CPktTimeWindow& operator=(const CPktTimeWindow&) = delete;

  int getPktRcvSpeed();
  int getBandwidth();
  // True once more than half the arrival intervals were measured: before that the speed is made of the
  // start-up fill (one packet per second), not of anything that arrived.
  bool speedMeasured() const { return m_iArrivals > m_iAWSize / 2; }
  void onPktArrival();
  void probe1Arrival();
  void probe2Arrival();
  // The same, for a packet that arrived at `at` (clock microseconds) rather than now: the receive worker
  // takes datagrams in batches, and the time each one really came in is what makes its gap. A time before
  // the last arrival counts as the last arrival: arrival time never runs back.
  void onPktArrival(uint64_t at);
  void probe1Arrival(uint64_t at);
  void probe2Arrival(uint64_t at);
  // `joined`: the pair's second packet came in one joined train with its first, under one system stamp. The
  // two crossed the link together, closer than a stamp can tell apart, so the pair counts the clock's unit
  // (1 us) apart; the stamps laid out over the train say how the sender paced it, not what the link carries.
  void probe2Arrival(uint64_t at, bool joined);
  // When the pair's first packet was taken (clock microseconds).
  uint64_t probeTime() const { return m_ProbeTime; }

 private:
  int m_iAWSize;
  int* m_piPktWindow;
  int m_iPktWindowPtr;
  int m_iPWSize;
  int* m_piProbeWindow;
  int m_iProbeWindowPtr;
  uint64_t m_LastArrTime;
  uint64_t m_CurrArrTime;
  uint64_t m_ProbeTime;
  int m_iArrivals;  // intervals recorded, counted up to the window size
};
