// Shared pieces of the SDK's reliable-UDP transport: 31-bit sequence arithmetic, message numbers, the
// transport's clocks and its log line prefix. Everything lives in VTL_UDT, apart from the classic
// transport's classes of the same names.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace VTL_UDT {

constexpr int kVersionMajor = 100;  // "[RUDP v100.005]"
constexpr int kVersionMinor = 5;

class CSeqNo {
 public:
  static constexpr int32_t m_iSeqNoTH = 0x3FFFFFFF;
  static constexpr int32_t m_iMaxSeqNo = 0x7FFFFFFF;

  static int32_t seqcmp(int32_t a, int32_t b) {
    int32_t d = wrapSub(a, b);
    return (std::abs(int64_t(a) - b) < m_iSeqNoTH) ? d : wrapSub(b, a);
  }
  static int32_t seqlen(int32_t a, int32_t b) {
    return a <= b ? wrapAdd(wrapSub(b, a), 1) : wrapAdd(wrapSub(b, a), int32_t(uint32_t(m_iMaxSeqNo) + 2u));
  }
  static int32_t seqoff(int32_t a, int32_t b) {
    if (std::abs(int64_t(a) - b) < m_iSeqNoTH) return wrapSub(b, a);
    if (a < b) return wrapSub(wrapSub(b, a), int32_t(uint32_t(m_iMaxSeqNo) + 1u));
    return wrapAdd(wrapSub(b, a), int32_t(uint32_t(m_iMaxSeqNo) + 1u));
  }
  static int32_t incseq(int32_t s) { return s == m_iMaxSeqNo ? 0 : s + 1; }
  static int32_t decseq(int32_t s) { return s == 0 ? m_iMaxSeqNo : s - 1; }
  static int32_t incseq(int32_t s, int32_t inc) {
    return m_iMaxSeqNo - s >= inc ? s + inc : int32_t(int64_t(s) - m_iMaxSeqNo + inc - 1);
  }

 private:
  // 32-bit signed arithmetic with wrap-around, as the sequence space is defined.
  static int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
  static int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
};

class CAckNo {
 public:
  static int32_t incack(int32_t a) { return a == 0x7FFFFFFF ? 0 : a + 1; }
};

class CMsgNo {
 public:
  static constexpr int32_t m_iMaxMsgNo = 0x1FFFFFFF;
  static int32_t incmsg(int32_t m) { return m == m_iMaxMsgNo ? 0 : m + 1; }
};

// The transport's clocks. µs time is the installed clock (the SDK's microsecond clock) or, without one,
// the wall clock; ticks are the project's monotonic clock at one tick per microsecond. Both follow the
// injectable clock in tests.
class CTimer {
 public:
  using ClockFn = int64_t (*)();
  static void setClock(ClockFn fn);
  static uint64_t getTime();
  static uint64_t rdtsc();
  static uint64_t getCPUFrequency() { return 1; }
};

// Log lines of the transport go to the installed callback (none: dropped), each starting
// "[RUDP v100.005]".
using LogFn = void (*)(const char* text, int len);
void setLogCallback(LogFn fn);
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace VTL_UDT
