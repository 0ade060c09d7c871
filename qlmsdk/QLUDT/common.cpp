/*
 * Backs the transport with its time source, its timed sleep, its error type, address helpers and
 * an MD5 digest. Clock reads first look at a per-thread frozen time that CTimer::Instant sets, and
 * otherwise ask the process clock. A sleeping thread and the one that ends its sleep share an
 * atomic deadline and a condition variable. Errors keep only their numbers, and the text is built
 * when it is asked for. An MD5 state goes through md5_init, any number of md5_append calls and
 * then md5_finish, in that order.
 */
#include "common.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/clock.h"

// Ticks per microsecond. At 1, rdtsc ticks and getTime microseconds are the same unit, so an
// interval such as 10000 * frequency is 10 ms.
uint64_t CTimer::s_ullCPUFrequency = 1;

CTimer::CTimer() = default;
CTimer::~CTimer() = default;

namespace {
// The time of the calling thread's Instant, 0 when it has none.
thread_local uint64_t t_ullInstant = 0;
}  // namespace

void CTimer::rdtsc(uint64_t& x) { x = t_ullInstant != 0 ? t_ullInstant : uint64_t(tv::defaultClock().nowUs()); }

uint64_t CTimer::getCPUFrequency() { return s_ullCPUFrequency; }

uint64_t CTimer::getTime() { return t_ullInstant != 0 ? t_ullInstant : uint64_t(tv::defaultClock().nowUs()); }

// Only the outermost Instant reads the clock; a nested one finds a nonzero time and leaves it.
// Each remembers what it found, so they must end in reverse order of creation, on the thread that
// made them.
CTimer::Instant::Instant() : m_ullOuter(t_ullInstant) {
  if (t_ullInstant == 0) t_ullInstant = uint64_t(tv::defaultClock().nowUs());
}

// The outermost one puts back 0, which returns the thread to live clock reads.
CTimer::Instant::~Instant() { t_ullInstant = m_ullOuter; }

// Ignores a live Instant, unlike getTime, so it moves on even while the thread's time is frozen.
uint64_t CTimer::getTimeMs() { return uint64_t(tv::defaultClock().nowUs() / 1000); }

// Returns at once when the time has already passed. The loop measures progress with rdtsc, so the
// calling thread must not hold an Instant, under which that time stands still.
void CTimer::sleepto(uint64_t nexttime) {
  m_ullSchedTime = nexttime;
  uint64_t t;
  rdtsc(t);
  while (t < m_ullSchedTime.load()) {
    // Wait in slices of at most 10 ms; a tick or an interrupt makes the loop look at the clock again. The
    // process clock is looked up for each slice: a worker outlives a clock a test installs for a while, and must
    // not keep waiting on one that was swapped out (and may be gone).
    uint64_t left = m_ullSchedTime.load() - t;
    // The cap also bounds a lost wake-up: tick notifies without taking m_TickLock, so a signal
    // landing between the loop's test and the wait goes unseen, and the deadline is looked at
    // again when the slice ends.
    int64_t slice = int64_t(left < 10000 ? left : 10000);
    {
      std::unique_lock<std::mutex> lk(m_TickLock);
      tv::Clock& clock = tv::defaultClock();
      clock.waitUntil(m_TickCond, lk, clock.steadyUs() + slice);
    }
    rdtsc(t);
  }
}

void CTimer::interrupt() {
  uint64_t t;
  rdtsc(t);
  // The deadline is pulled back to now before the signal; a sleeper woken with the old deadline
  // would just wait again.
  m_ullSchedTime = t;
  tick();
}

// Does not end a sleep by itself: the sleeper rechecks its deadline and goes on waiting if that is
// still ahead.
void CTimer::tick() { m_TickCond.notify_one(); }

// Nothing in the transport waits on a library-wide event; blocked calls are woken by their own conditions.
void CTimer::triggerEvent() {}

// ---------------------------------------------------------------------------------------------------------

CUDTException::CUDTException(int major, int minor, int err) : m_iMajor(major), m_iMinor(minor) {
  // Taken first, before another library call can overwrite errno. Callers with no system cause
  // pass 0, which keeps a stale errno out of the message.
  m_iErrno = (err == -1) ? errno : err;
  m_pcMsg[0] = '\0';
}

CUDTException::CUDTException(const CUDTException& e)
    : m_iMajor(e.m_iMajor), m_iMinor(e.m_iMinor), m_iErrno(e.m_iErrno) {
  // The text need not be copied, since getErrorMessage rebuilds it from the three numbers.
  m_pcMsg[0] = '\0';
}

CUDTException::~CUDTException() = default;

CUDTException& CUDTException::operator=(const CUDTException& e) {
  if (this != &e) {
    m_iMajor = e.m_iMajor;
    m_iMinor = e.m_iMinor;
    m_iErrno = e.m_iErrno;
    memcpy(m_pcMsg, e.m_pcMsg, sizeof m_pcMsg);
  }
  return *this;
}

void CUDTException::assign(const CUDTException& e) {
  m_iMajor = e.m_iMajor;
  m_iMinor = e.m_iMinor;
  m_iErrno = e.m_iErrno;
  m_pcMsg[0] = '\0';
}

// Major 5 with minor 3 gives 5003. Major 0 with minor 0 gives 0, which CUDT::connect tests as "no
// error so far".
int CUDTException::getErrorCode() const { return m_iMajor * 1000 + m_iMinor; }

void CUDTException::clear() {
  m_iMajor = 0;
  m_iMinor = 0;
  m_iErrno = 0;
  m_pcMsg[0] = '\0';
}

void CUDTException::set(int major, int minor, int err) {
  m_iMajor = major;
  m_iMinor = minor;
  m_iErrno = err;
  m_pcMsg[0] = '\0';
}

namespace {

const char* majorText(int major) {
  switch (major) {
    case 0:
      return "Success";
    case 1:
      return "Connection setup failure";
    case 2:
      return "";
    case 3:
      return "System resource failure";
    case 4:
      return "File system failure";
    case 5:
      return "Operation not supported";
    case 6:
      return "Non-blocking call failure";
    default:
      return "Unknown error";
  }
}

// Gives null when the pair has no detail text, and the caller then adds nothing. Slot 0 of each
// table is a null filler so that minor indexes it directly; a new entry needs the upper bound
// beside it raised too.
const char* minorText(int major, int minor) {
  switch (major) {
    case 1: {
      static const char* t[] = {nullptr, ": connection time out", ": connection rejected",
                                ": unable to create/configure UDP socket", ": abort for security reasons"};
      return (minor >= 1 && minor <= 4) ? t[minor] : nullptr;
    }
    case 2:
      if (minor == 1) return "Connection was broken";
      if (minor == 2) return "Connection does not exist";
      return nullptr;
    case 3:
      if (minor == 1) return ": unable to create new threads";
      if (minor == 2) return ": unable to allocate buffers";
      return nullptr;
    case 4: {
      static const char* t[] = {nullptr, ": cannot seek read position", ": failure in read",
                                ": cannot seek write position", ": failure in write"};
      return (minor >= 1 && minor <= 4) ? t[minor] : nullptr;
    }
    case 5: {
      static const char* t[] = {nullptr,
                                ": Cannot do this operation on a BOUND socket",
                                ": Cannot do this operation on a CONNECTED socket",
                                ": Bad parameters",
                                ": Invalid socket ID",
                                ": Cannot do this operation on an UNBOUND socket",
                                ": Socket is not in listening state",
                                ": Listen/accept is not supported in rendezous connection setup",
                                ": Cannot call connect on UNBOUND socket in rendezvous connection setup",
                                ": This operation is not supported in SOCK_STREAM mode",
                                ": This operation is not supported in SOCK_DGRAM mode",
                                ": Another socket is already listening on the same port",
                                ": Message is too large to send (it must be less than the UDT send buffer size)"};
      return (minor >= 1 && minor <= 12) ? t[minor] : nullptr;
    }
    case 6:
      if (minor == 1) return ": no buffer available for sending";
      if (minor == 2) return ": no data available for reading";
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

// Codes 1 and 4 with errno 0 give "Connection setup failure: abort for security reasons." The
// pointer leads into this object, so it lasts no longer than the object and its text changes with
// the next call.
const char* CUDTException::getErrorMessage() {
  std::string s = majorText(m_iMajor);
  if (const char* m = minorText(m_iMajor, m_iMinor)) s += m;
  // A default-made exception also captures errno, so success must skip the system text.
  if (m_iMajor != 0 && m_iErrno > 0) {
    char buf[1024];
    // This form of strerror_r returns the text's address, which need not be buf, so only the
    // returned pointer is read.
    const char* text = strerror_r(m_iErrno, buf, sizeof buf);
    if (text && *text) {
      s += ": ";
      s += text;
    }
  }
  s += ".";
  snprintf(m_pcMsg, sizeof m_pcMsg, "%s", s.c_str());
  return m_pcMsg;
}

// ---------------------------------------------------------------------------------------------------------

bool CIPAddress::ipcmp(const sockaddr* addr1, const sockaddr* addr2, int ver) {
  // Any version other than AF_INET is read as IPv6, so the caller must pass the family both
  // addresses really have. Both sides are in network order and need no conversion to be compared.
  if (ver == AF_INET) {
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(addr1);
    const sockaddr_in* b = reinterpret_cast<const sockaddr_in*>(addr2);
    return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
  }
  const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(addr1);
  const sockaddr_in6* b = reinterpret_cast<const sockaddr_in6*>(addr2);
  return a->sin6_port == b->sin6_port && memcmp(&a->sin6_addr, &b->sin6_addr, 16) == 0;
}

// The four-word form holds the address bytes in network order, read as words of host memory.
void CIPAddress::ntop(const sockaddr* addr, uint32_t ip[4], int ver) {
  if (ver == AF_INET) {
    // Only the first word is written for IPv4; the other three keep what the caller had there.
    memcpy(&ip[0], &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, 4);
  } else {
    memcpy(ip, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, 16);
  }
}

// Fills in the address alone: family and port remain the caller's to set.
void CIPAddress::pton(sockaddr* addr, const uint32_t ip[4], int ver) {
  if (ver == AF_INET) {
    memcpy(&reinterpret_cast<sockaddr_in*>(addr)->sin_addr, &ip[0], 4);
  } else {
    memcpy(&reinterpret_cast<sockaddr_in6*>(addr)->sin6_addr, ip, 16);
  }
}

// ---------------------------------------------------------------------------------------------------------
// MD5 (RFC 1321).

namespace {

// Needs c from 1 to 31, as a shift by 32 is undefined; the rotation table stays within 4 to 23.
inline uint32_t rol(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void md5_process(md5_state_t* pms, const uint8_t* data) {
  static const uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int R[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
  uint32_t X[16];
  for (int i = 0; i < 16; ++i) {
    // Building words byte by byte, low byte first, gives the same digest on any host byte order
    // and needs no alignment of the input.
    X[i] = uint32_t(data[i * 4]) | (uint32_t(data[i * 4 + 1]) << 8) | (uint32_t(data[i * 4 + 2]) << 16) |
           (uint32_t(data[i * 4 + 3]) << 24);
  }
  uint32_t a = pms->abcd[0], b = pms->abcd[1], c = pms->abcd[2], d = pms->abcd[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round visits the 16 words in its own order: here step 16 takes word 1 and step 17
      // word 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t tmp = d;
    d = c;
    c = b;
    b = b + rol(a + f + K[i] + X[g], R[i]);
    a = tmp;
  }
  pms->abcd[0] += a;
  pms->abcd[1] += b;
  pms->abcd[2] += c;
  pms->abcd[3] += d;
}

}  // namespace

void md5_init(md5_state_t* pms) {
  pms->count[0] = pms->count[1] = 0;
  pms->abcd[0] = 0x67452301;
  pms->abcd[1] = 0xefcdab89;
  pms->abcd[2] = 0x98badcfe;
  pms->abcd[3] = 0x10325476;
}

void md5_append(md5_state_t* pms, const uint8_t* data, int nbytes) {
  if (nbytes <= 0) return;
  const uint8_t* p = data;
  int left = nbytes;
  // Bytes left waiting in buf from earlier calls, worked out before the count below moves on.
  int offset = int((pms->count[0] >> 3) & 63);
  uint32_t nbits = uint32_t(nbytes) << 3;
  pms->count[1] += uint32_t(nbytes) >> 29;
  pms->count[0] += nbits;
  // A sum smaller than what was added means the low word wrapped, so one is carried into the high
  // word.
  if (pms->count[0] < nbits) pms->count[1]++;
  if (offset) {
    // With 10 bytes waiting and 100 new ones, 54 complete the block and the remaining 46 end up at
    // the start of buf.
    int copy = (offset + nbytes > 64 ? 64 - offset : nbytes);
    memcpy(pms->buf + offset, p, size_t(copy));
    if (offset + copy < 64) return;
    p += copy;
    left -= copy;
    md5_process(pms, pms->buf);
  }
  for (; left >= 64; p += 64, left -= 64) md5_process(pms, p);
  if (left) memcpy(pms->buf, p, size_t(left));
}

void md5_finish(md5_state_t* pms, uint8_t digest[16]) {
  static const uint8_t pad[64] = {0x80};
  uint8_t data[8];
  // The message length is saved before padding, because md5_append counts the padding as well.
  for (int i = 0; i < 8; ++i) data[i] = uint8_t(pms->count[i >> 2] >> ((i & 3) << 3));
  // Pads by 1 to 64 bytes to reach 56 modulo 64, leaving room for the 8 length bytes. A 3-byte
  // message gets 53 (3 + 53 + 8 = 64); a 60-byte one gets 60 and ends at 128.
  md5_append(pms, pad, int(((55 - (pms->count[0] >> 3)) & 63) + 1));
  md5_append(pms, data, 8);
  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(pms->abcd[i >> 2] >> ((i & 3) << 3));
}
