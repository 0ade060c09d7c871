/*
 * Keeps statistics about waits and skipped chunks for a channel's buffer control, and implements
 * the control that stores old-format frames in two group buffers. WriteOldFrame appends records to
 * one buffer and moves to the other when a key frame arrives after the first is at least half
 * full. ReadFrame follows behind, switching buffers when its own is used up and holding a frame
 * back until enough time has passed since the last release. Both sides share the indexes and
 * counters under m_lock. On destruction the base control closes its statistics and hands them to
 * the run log, if one was set.
 */
#include "CBufferCtrl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "CMultiBufferCtrl.h"
#include "platform/base/byteorder.h"
#include "services/QLM_DBG.h"
#include "services/RunLog.h"

// ---------------------------------------------------------------------------------------------------
// Waiting statistics

void STSTAT::begin(uint32_t chunk, uint64_t now) {
  // Repeated calls for the same chunk keep the first start time, so polling does not shorten the
  // measured wait. A different chunk restarts the timing, and the earlier wait goes uncounted
  // unless finish ran first.
  if (chunk != nWaitChunk) {
    nWaitChunk = chunk;
    tWaitStart = now;
  }
}

// Chunk 0 means that no wait is open. Each wait is cut to whole seconds before it is added: 2999
// ms adds 2, and 700 ms raises the count but adds 0 to the time.
void STSTAT::finish(uint64_t now) {
  if (nWaitChunk != 0 && tWaitStart != 0) {
    nWaitCount += 1;
    tWaitEnd = now;
    if (tWaitEnd >= tWaitStart) nWaitTime += uint32_t((tWaitEnd - tWaitStart) / 1000);
  }
  nWaitChunk = 0;
  tWaitStart = 0;
  tWaitEnd = 0;
}

void STSTAT::jump(uint32_t lastConsumed, uint32_t next) {
  // After chunk 10, going on with 14 counts 3 skipped chunks (11, 12, 13). Going on with 11, or
  // with an earlier chunk, counts none.
  if (next > lastConsumed + 1) nJumpCount += next - lastConsumed - 1;
}

std::string FormatLocalTime(uint64_t ms) {
  time_t t = time_t(ms / 1000);
  struct tm tmv {};
  localtime_r(&t, &tmv);
  char buf[64];
  snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
           tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  return buf;
}

// ---------------------------------------------------------------------------------------------------
// Base control

int ChBlockMs(int64_t dueMs, int minMs, int boundMs) {
  if (&tv::defaultClock() != &tv::systemClock()) return minMs;
  // With minMs 10 and boundMs 100, a task due in 3 ms gives 10, in 50 ms gives 50, and in 500 ms
  // or with none scheduled gives 100.
  if (dueMs < 0 || dueMs > boundMs) return boundMs;
  return dueMs < minMs ? minMs : int(dueMs);
}

CCBaseBufferCtrl::CCBaseBufferCtrl(bool bRelayed, tv::Clock* clock)
    : m_clock(clock ? clock : &tv::defaultClock()), m_bRelayed(bRelayed) {
  m_tCreate = Now();
  m_stat.tStart = m_tCreate;
  snprintf(m_stat.szBegin, sizeof m_stat.szBegin, "%s", FormatLocalTime(m_tCreate).c_str());
}

CCBaseBufferCtrl::~CCBaseBufferCtrl() {
  std::string record = BuildStatRecord();
  // The pointer is used here without ownership, so the run log has to outlive the control.
  if (m_pRunLog) m_pRunLog->SetRunInfo(m_nLocalChannel, "buffer statistics", __FILE__, __LINE__, record.c_str());
}

std::string CCBaseBufferCtrl::BuildStatRecord() {
  std::lock_guard<std::mutex> g(m_lock);
  uint64_t now = Now();
  STSTAT& s = m_stat;
  snprintf(s.szEnd, sizeof s.szEnd, "%s", FormatLocalTime(now).c_str());
  // The open wait is closed before the averages are computed, otherwise a wait still running at
  // the end would be missing from them.
  s.finish(now);
  // Guards the two divisions below. The 1 is stored in m_stat, so a later GetStat shows it as
  // well.
  if (s.nWaitCount == 0) s.nWaitCount = 1;
  s.nTimePWait = s.nWaitTime / s.nWaitCount;
  s.tEnd = now;
  s.nTotalTime = s.tEnd >= s.tStart ? (s.tEnd - s.tStart) / 1000 : 0;
  // The average number of seconds of running time per wait: 600 s with 4 waits gives 150.
  s.nWaitFreqs = uint32_t(s.nTotalTime / s.nWaitCount);
  char buf[2048];
  snprintf(buf, sizeof buf,
           "\n***********************************\nBegin    : %s\nEnd      : %s\nTotalTime: %d\nWaitCount: "
           "%d\nWaitTime : %d\nTimePWait: %d\nWaitFreqs: %d\nJumpCount: %d\nErrCount : %d\nNoBCount : %d\nRPCount  : "
           "%d\nNoIDCount: %d\nNoDCount : %d\nNoICount : %d\nDelayCount: %d\nFREQID   : %d\nFRCVID   : %d\nFirstPlay: "
           "[%d,%d]\nPLAYIMD  : %d\n***********************************",
           s.szBegin, s.szEnd, int(s.nTotalTime), int(s.nWaitCount), int(s.nWaitTime), int(s.nTimePWait),
           int(s.nWaitFreqs), int(s.nJumpCount), int(s.nErrCount), int(s.nNoBCount), int(s.nRPCount), int(s.nNoIDCount),
           int(s.nNoDCount), int(s.nNoICount), int(s.nDelayCount), int(s.nFREQID), int(s.nFRCVID), int(s.nFirstPlay[0]),
           int(s.nFirstPlay[1]), m_nPlayDepth);
  return buf;
}

STSTAT CCBaseBufferCtrl::GetStat() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_stat;
}

void CCBaseBufferCtrl::SetFrameInterval(int ms) {
  std::lock_guard<std::mutex> g(m_lock);
  m_nFrameInterval = std::clamp(ms, 0, 10000);
}

int CCBaseBufferCtrl::GetFrameInterval() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_nFrameInterval;
}

void CCBaseBufferCtrl::SetRunLog(CRunLog* runLog, int nLocalChannel) {
  std::lock_guard<std::mutex> g(m_lock);
  m_pRunLog = runLog;
  m_nLocalChannel = nLocalChannel;
}

void CCBaseBufferCtrl::SetSecondPartner(bool b) {
  std::lock_guard<std::mutex> g(m_lock);
  m_bSecondPartner = b;
}

void CCBaseBufferCtrl::Log(const char* file, int line, const char* func, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // The text is already formatted, so it goes through "%s"; a percent sign inside it would
  // otherwise be read as a new format. Lines are cut at 511 characters.
  g_DbgLog.Log(18, file, line, func, "%s", buf);
}

bool CCBaseBufferCtrl::readplaybuffer(uint8_t*, uint8_t*, int*, int*) { return false; }
bool CCBaseBufferCtrl::WriteChunk(const uint8_t*, const uint8_t*, size_t) { return false; }
bool CCBaseBufferCtrl::BuildBM(uint8_t*, int*) { return false; }
bool CCBaseBufferCtrl::SelectRequests(std::vector<STREQ>&, int*) { return false; }
bool CCBaseBufferCtrl::BuildChunkReply(uint32_t, uint8_t*, int*) { return false; }
void CCBaseBufferCtrl::addnewbm(uint32_t, int, const uint32_t*, uint32_t*, uint32_t*, bool) {}
bool CCBaseBufferCtrl::IsSharingPoor() { return false; }
void CCBaseBufferCtrl::Reset() {}
int CCBaseBufferCtrl::MarkOlderRead(int) { return 0; }
bool CCBaseBufferCtrl::readdatamore(uint8_t*, int64_t, int64_t, const uint8_t*) { return false; }
void CCBaseBufferCtrl::readdataonce(uint8_t*, int64_t, int64_t, const uint8_t*) {}
int CCBaseBufferCtrl::GetBufferRate() { return 0; }
int CCBaseBufferCtrl::NextChunk(int) { return 0; }
bool CCBaseBufferCtrl::WriteBuffer(uint8_t, const uint8_t*, int, uint32_t, uint16_t, uint32_t) { return false; }
bool CCBaseBufferCtrl::WriteOldFrame(uint8_t, const uint8_t*, int, uint32_t) { return false; }
bool CCBaseBufferCtrl::ReadFrame(uint8_t*, uint8_t*, int, int*) { return false; }

// ---------------------------------------------------------------------------------------------------
// Legacy control
//
// Record in a group buffer: [type][position u32][frame length u32][arrival interval u32][frame bytes].

CCOldBufferCtrl::CCOldBufferCtrl(int nLocalChannel, bool bRelayed, tv::Clock* clock)
    : CCBaseBufferCtrl(bRelayed, clock), m_data(size_t(2) * kGroupBytes) {
  m_nLocalChannel = nLocalChannel;
}

CCOldBufferCtrl::~CCOldBufferCtrl() = default;

void CCOldBufferCtrl::Reset() {
  std::lock_guard<std::mutex> g(m_lock);
  ResetLocked();
}

// The caller must hold m_lock, which is not recursive. The stored bytes stay, but are out of reach
// once m_nUsed is 0. m_bFirstRead makes the next frame go out without pacing, so the old
// m_tLastRelease does no harm.
void CCOldBufferCtrl::ResetLocked() {
  for (int i = 0; i < 2; ++i) {
    m_nUsed[i] = 0;
    m_nWritten[i] = 0;
    m_nRead[i] = 0;
  }
  m_nWriteIdx = 0;
  m_nReadIdx = 0;
  m_nReadPos = 0;
  m_bWaitKey = true;
  m_bOverflow = false;
  m_bFirstRead = true;
}

// The caller holds m_lock and has checked the room. The position field is the record's own offset
// in its buffer, so it must be written before m_nUsed grows.
bool CCOldBufferCtrl::Append(int idx, uint8_t type, const uint8_t* pData, int nLen, uint32_t nInterval) {
  uint8_t* p = m_data.data() + size_t(idx) * kGroupBytes + m_nUsed[idx];
  p[0] = type;
  tv::putLE32(p + 1, uint32_t(m_nUsed[idx]));
  tv::putLE32(p + 5, uint32_t(nLen));
  tv::putLE32(p + 9, nInterval);
  if (nLen > 0) memcpy(p + kRecordHead, pData, size_t(nLen));
  m_nUsed[idx] += kRecordHead + nLen;
  m_nWritten[idx] += 1;
  return true;
}

// Type 1 opens or extends a group; types 2, 3, 9 and 0x16 are taken only behind a type 1 frame
// with no gap since; other types are refused. False means that the frame was not stored.
bool CCOldBufferCtrl::WriteOldFrame(uint8_t type, const uint8_t* pData, int nLen, uint32_t nInterval) {
  if (nLen < 0 || (nLen > 0 && !pData)) return false;
  std::lock_guard<std::mutex> g(m_lock);
  int w = m_nWriteIdx;
  if (type == 1) {
    if (m_nUsed[w] < kGroupBytes / 2) {
      // A record needs 13 bytes more than its frame. Asking for more than 24 spare bytes leaves at
      // least 12 free behind it.
      if (kGroupBytes - m_nUsed[w] > nLen + 24) {
        m_bWaitKey = false;
        return Append(w, type, pData, nLen, nInterval);
      }
      // Once a frame is lost for lack of room, the frames that build on it are refused too, until
      // a key frame opens the other buffer or Reset runs.
      m_bOverflow = true;
      return false;
    }
    // A new group starts in the other buffer, which is emptied first.
    if (nLen + 24 > kGroupBytes || nLen == 0) return false;
    w = 1 - w;
    m_nWriteIdx = w;
    m_nUsed[w] = 0;
    m_nWritten[w] = 0;
    m_nRead[w] = 0;
    // The reader may still be inside the buffer being emptied. Its unread frames are dropped, and
    // it goes on at the new key frame at offset 0.
    if (m_nReadIdx == w) m_nReadPos = 0;
    m_bOverflow = false;
    m_bWaitKey = false;
    return Append(w, type, pData, nLen, nInterval);
  }
  if (type == 2 || type == 3 || type == 9 || type == 0x16) {
    if (m_bWaitKey || m_bOverflow || m_nUsed[w] == 0) return false;
    if (kGroupBytes - m_nUsed[w] > nLen + 24) return Append(w, type, pData, nLen, nInterval);
    m_bOverflow = true;
    return false;
  }
  return false;
}

// Releases at most one frame per call. The second pass exists for the case where the current
// buffer is used up and reading moves to the other one.
bool CCOldBufferCtrl::ReadFrame(uint8_t* pType, uint8_t* pBuffer, int nSize, int* pLength) {
  std::lock_guard<std::mutex> g(m_lock);
  for (int pass = 0; pass < 2; ++pass) {
    int r = m_nReadIdx;
    const uint8_t* base = m_data.data() + size_t(r) * kGroupBytes;
    bool have = false;
    uint8_t type = 0;
    int len = 0;
    uint32_t interval = 0;
    if (m_nReadPos + kRecordHead <= m_nUsed[r]) {
      const uint8_t* p = base + m_nReadPos;
      type = p[0];
      len = int(tv::getLE32(p + 5));
      interval = tv::getLE32(p + 9);
      have = (type == 1 || type == 2 || type == 3 || type == 9 || type == 0x16) && len > 0 &&
             m_nReadPos + kRecordHead + len <= m_nUsed[r];
    }
    if (!have) {
      // This buffer is done; go on with the other one when it holds frames not read yet.
      int o = 1 - r;
      if (pass == 0 && m_nWritten[o] > m_nRead[o]) {
        m_nReadIdx = o;
        m_nReadPos = 0;
        continue;
      }
      return false;
    }
    uint64_t now = Now();
    if (!m_bFirstRead) {
      int64_t e = int64_t(now) - int64_t(m_tLastRelease);
      int64_t F = m_nFrameInterval;
      int64_t A = interval;
      uint32_t written = m_nWritten[0] + m_nWritten[1];
      uint32_t read = m_nRead[0] + m_nRead[1];
      // The unread share in percent over both buffers: 50 written and 40 read gives 20. A larger
      // backlog shortens the wait below, so the reader catches up.
      int64_t w = written ? (int64_t(written) - int64_t(read)) * 100 / int64_t(written) : 0;
      int64_t need;
      // With F = 40, an interval of 10 needs 40, 26 or 13 ms at a backlog of 10, 20 or 50 percent.
      // An interval of 40 needs 40, 20 or 13 ms.
      if (A < F / 3) {
        need = w <= 15 ? F : (w <= 30 ? F / 2 + 6 : F / 3);
      } else {
        need = w <= 15 ? std::min(A, F) : (w <= 25 ? std::min(A, F / 2) : std::min(A, F / 3));
      }
      if (e < need) return false;
    }
    m_bFirstRead = false;
    const uint8_t* p = base + m_nReadPos;
    // The first stored byte of a frame is not handed out, so a frame of 1000 bytes needs 999 bytes
    // of room.
    const bool fits = pBuffer && len - 1 <= nSize;
    if (fits) {
      *pType = type;
      *pLength = len - 1;
      if (len > 1) memcpy(pBuffer, p + kRecordHead + 1, size_t(len - 1));
    }
    // A frame that does not fit is consumed as well; otherwise it would block every later read.
    m_tLastRelease = now;
    m_nReadPos += len + kRecordHead;
    m_nRead[r] += 1;
    int o = 1 - r;
    if (m_nReadPos >= m_nUsed[r] && m_nWritten[o] > m_nRead[o]) {
      m_nReadIdx = o;
      m_nReadPos = 0;
    }
    if (!fits) return false;
    return true;
  }
  return false;
}
