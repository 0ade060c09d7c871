// Common layer of the transport: clock and interruptible timer, scoped lock, the transport error,
// sequence-number arithmetic, socket address helpers and the MD5 digest.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>

class CTimer {
 public:
  CTimer();
  ~CTimer();

  // Sleeps until the given tick time; `interrupt` ends the sleep early.
  void sleepto(uint64_t nexttime);
  void interrupt();
  void tick();

  static void rdtsc(uint64_t& x);
  static uint64_t getCPUFrequency();
  // Wall-clock microseconds of the process clock.
  static uint64_t getTime();
  static uint64_t getTimeMs();
  static void triggerEvent();

  // While one lives on a thread, the transport's clock reads there (rdtsc, getTime) give the time it was
  // made. The receive worker takes one for each datagram it hands on, so the steps that handle the datagram
  // (its arrival, the socket's timers, the ACK they send) happen at one instant, where each of them read the
  // system clock on its own before: with 32 connections those reads were a tenth of the transfer's CPU.
  // Nested ones keep the outer time.
  class Instant {
   public:
    Instant();
    ~Instant();
    Instant(const Instant&) = delete;
    Instant& operator=(const Instant&) = delete;

   private:
    uint64_t m_ullOuter;
  };

 private:
  std::atomic<uint64_t> m_ullSchedTime{0};
  std::condition_variable m_TickCond;
  std::mutex m_TickLock;
  static uint64_t s_ullCPUFrequency;
};

class CGuard {
 public:
  explicit CGuard(std::mutex& lock) : m_Mutex(lock) {
    m_Mutex.lock();
    m_iLocked = 0;
  }
  ~CGuard() {
    if (m_iLocked == 0) m_Mutex.unlock();
  }
  CGuard(const CGuard&) = delete;
  CGuard& operator=(const CGuard&) = delete;

  static void enterCS(std::mutex& lock) { lock.lock(); }
  static void leaveCS(std::mutex& lock) { lock.unlock(); }

 private:
  std::mutex& m_Mutex;
  int m_iLocked;
};

class CUDTException {
 public:
  // An errno of -1 takes the current errno.
  CUDTException(int major = 0, int minor = 0, int err = -1);
  CUDTException(const CUDTException& e);
  virtual ~CUDTException();
  CUDTException& operator=(const CUDTException& e);

  virtual const char* getErrorMessage();
  virtual int getErrorCode() const;
  virtual void clear();
  virtual void assign(const CUDTException& e);
  virtual void set(int major, int minor, int err);

  int getMajor() const { return m_iMajor; }
  int getMinor() const { return m_iMinor; }
  int getErrno() const { return m_iErrno; }

 private:
  int m_iMajor;
  int m_iMinor;
  int m_iErrno;
  char m_pcMsg[512];
};

class CSeqNo {
 public:
  static const int32_t m_iSeqNoTH = 0x3FFFFFFF;
  static const int32_t m_iMaxSeqNo = 0x7FFFFFFF;

  static int seqcmp(int32_t seq1, int32_t seq2) {
    int64_t d = int64_t(seq1) - int64_t(seq2);
    return (std::llabs(d) < m_iSeqNoTH) ? int(d) : int(seq2 - seq1);
  }
  static int seqlen(int32_t seq1, int32_t seq2) {
    return (seq1 <= seq2) ? (seq2 - seq1 + 1) : int(int64_t(seq2) - seq1 + m_iMaxSeqNo + 2);
  }
  static int seqoff(int32_t seq1, int32_t seq2) {
    int64_t d = int64_t(seq2) - int64_t(seq1);
    if (std::llabs(d) < m_iSeqNoTH) return int(d);
    if (seq1 < seq2) return int(d - m_iMaxSeqNo - 1);
    return int(d + m_iMaxSeqNo + 1);
  }
  static int32_t incseq(int32_t seq) { return (seq == m_iMaxSeqNo) ? 0 : seq + 1; }
  static int32_t decseq(int32_t seq) { return (seq == 0) ? m_iMaxSeqNo : seq - 1; }
  static int32_t incseq(int32_t seq, int32_t inc) {
    return (m_iMaxSeqNo - seq >= inc) ? seq + inc : int32_t(int64_t(seq) - m_iMaxSeqNo + inc - 1);
  }
};

class CAckNo {
 public:
  static int32_t incack(int32_t ackno) { return (ackno == m_iMaxAckSeqNo) ? 0 : ackno + 1; }
  static const int32_t m_iMaxAckSeqNo = 0x7FFFFFFF;
};

class CIPAddress {
 public:
  static bool ipcmp(const sockaddr* addr1, const sockaddr* addr2, int ver = AF_INET);
  static void ntop(const sockaddr* addr, uint32_t ip[4], int ver = AF_INET);
  static void pton(sockaddr* addr, const uint32_t ip[4], int ver = AF_INET);
};

// MD5 over a byte stream appended in pieces.
struct md5_state_t {
  uint32_t count[2];  // bit count, low word first
  uint32_t abcd[4];
  uint8_t buf[64];
};
void md5_init(md5_state_t* pms);
void md5_append(md5_state_t* pms, const uint8_t* data, int nbytes);
void md5_finish(md5_state_t* pms, uint8_t digest[16]);
