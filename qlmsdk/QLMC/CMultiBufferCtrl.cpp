/*
 * Buffers numbered media chunks in a fixed ring and plays them out frame by frame at a pace set by
 * their time stamps. Buffer maps announce numbers through addnewbm, SelectRequests lists those
 * still without data, WriteChunk stores what arrives, and readplaybuffer hands out one frame when
 * enough lies ahead. m_order maps positions to slots, with position 0 the newest and kSlots - 1
 * the oldest. The public calls share this state under m_lock, which is not recursive, so the
 * internal helpers rely on their caller holding it.
 */
#include "CMultiBufferCtrl.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byteorder.h"
#include "platform/base/crypto.h"

// ---------------------------------------------------------------------------------------------------
// Wire helpers

void STCHUNKHEAD::Write(uint8_t* p) const {
  // Zeroes the gaps at bytes 4 to 7 and 17 to 19, which no field below fills.
  memset(p, 0, kSize);
  tv::putLE32(p + 0, nNumber);
  tv::putLE64(p + 8, uint64_t(nLength));
  p[16] = bFlag ? 1 : 0;
  tv::putLE32(p + 20, uint32_t(nValue));
  tv::putLE32(p + 24, uint32_t(nFirstFrame));
  tv::putLE32(p + 28, nTime);
}

STCHUNKHEAD STCHUNKHEAD::Read(const uint8_t* p) {
  STCHUNKHEAD h;
  h.nNumber = tv::getLE32(p + 0);
  h.nLength = int64_t(tv::getLE64(p + 8));
  h.bFlag = p[16] != 0;
  h.nValue = int32_t(tv::getLE32(p + 20));
  h.nFirstFrame = int32_t(tv::getLE32(p + 24));
  h.nTime = tv::getLE32(p + 28);
  return h;
}

bool ParseChunkPayload(const uint8_t* payload, size_t n, STCHUNKHEAD* head, const uint8_t** data) {
  if (!payload || n < STCHUNKHEAD::kSize) return false;
  STCHUNKHEAD h = STCHUNKHEAD::Read(payload);
  // The size check above keeps this subtraction from wrapping. The length must match exactly, so a
  // payload with missing or surplus bytes is refused, while a head with no data passes.
  if (h.nLength < 0 || uint64_t(h.nLength) != n - STCHUNKHEAD::kSize) return false;
  *head = h;
  *data = payload + STCHUNKHEAD::kSize;
  return true;
}

bool ParseDeviceBM(const uint8_t* payload, size_t n, uint32_t* newest, int32_t* count, uint32_t stamps[10]) {
  // 48 bytes are two 4-byte numbers followed by ten 4-byte stamps.
  if (!payload || n < 48) return false;
  *newest = tv::getLE32(payload);
  *count = int32_t(tv::getLE32(payload + 4));
  for (int i = 0; i < 10; ++i) stamps[i] = tv::getLE32(payload + 8 + 4 * i);
  return true;
}

namespace {
// Signed difference of two 32-bit millisecond stamps.
inline int64_t Diff(uint32_t a, uint32_t b) { return int64_t(a) - int64_t(b); }
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Ring bookkeeping

CCMultiBufferCtrl::CCMultiBufferCtrl(bool bRelayed, bool bSharing, tv::Clock* clock)
    : CCBaseBufferCtrl(bRelayed, clock), m_data(kDataBytes), m_rand(tv::randomU32()) {
  m_bSharing = bSharing;
  for (int i = 0; i < kSlots; ++i) {
    m_order[size_t(i)] = i;
    m_chunks[size_t(i)].Reset();
    // Each slot owns one fixed stretch of m_data. Reordering the ring moves only slot indexes,
    // never chunk bytes.
    m_chunks[size_t(i)].nDataOffset = i * kChunkBytes;
  }
  m_nExpected = 1;
  m_nPlaySlot = m_order[kSlots - 1];
  m_nNewestPos = -1;
}

CCMultiBufferCtrl::~CCMultiBufferCtrl() = default;

int CCMultiBufferCtrl::PosOf(int slot) const {
  for (int i = 0; i < kSlots; ++i)
    if (m_order[size_t(i)] == slot) return i;
  return -1;
}

// Looks only at positions that have been announced. m_nNewestPos is the oldest such position, or
// -1 when there is none, so a play slot in the unused tail gives -1 here although PosOf finds it.
int CCMultiBufferCtrl::AnnouncedPosOf(int slot) const {
  for (int i = std::min(m_nNewestPos, kSlots - 1); i >= 0; --i)
    if (m_order[size_t(i)] == slot) return i;
  return -1;
}

// Number 0 marks a chunk without a number, so callers rule it out before searching.
int CCMultiBufferCtrl::FindNumber(uint32_t number) const {
  for (int i = 0; i < kSlots; ++i) {
    int s = m_order[size_t(i)];
    if (m_chunks[size_t(s)].nNumber == number) return s;
  }
  return -1;
}

int CCMultiBufferCtrl::NextChunk(int nSlot) {
  int p = PosOf(nSlot);
  // Position 0 has nothing newer, so the newest chunk gives -1 just as an unknown slot does.
  if (p <= 0) return -1;
  return m_order[size_t(p - 1)];
}

// Marks everything older than the slot as fully read, but not the slot itself. The result is 4
// when the play slot was among those chunks, else 0.
int CCMultiBufferCtrl::MarkOlderRead(int nSlot) {
  int p = PosOf(nSlot);
  if (p < 0) return 0;
  int result = 0;
  for (int i = p + 1; i < kSlots; ++i) {
    STCCHUNK& c = At(i);
    c.bRead = true;
    c.nReadPos = c.nLength;
    if (m_order[size_t(i)] == m_nPlaySlot) result = 4;
  }
  return result;
}

// Moves play without touching m_nExpected. A caller that leaves it unchanged relies on
// readplaybuffer, which notices the mismatch and takes over the number of the new play chunk.
void CCMultiBufferCtrl::PlayFrom(int pos, bool needKey, bool audioThrough) {
  m_nPlaySlot = m_order[size_t(pos)];
  m_bNeedKey = needKey;
  m_bAudioThrough = audioThrough;
}

// Moves the slot at the oldest position to the newest one, numbered `number`.
void CCMultiBufferCtrl::ShiftNewest(uint32_t number) {
  // The oldest slot is reused and its content lost. If it was the play slot, play would now point
  // at the newest chunk, so callers check for that before shifting.
  int s = m_order[kSlots - 1];
  for (int i = kSlots - 1; i > 0; --i) m_order[size_t(i)] = m_order[size_t(i - 1)];
  m_order[0] = s;
  m_chunks[size_t(s)].Reset();
  m_chunks[size_t(s)].nNumber = number;
  if (m_nNewestPos < kSlots - 1) m_nNewestPos += 1;
}

void CCMultiBufferCtrl::addnewbm(uint32_t nFirst, int nCount, const uint32_t stamps[10], uint32_t* pOldest,
                                 uint32_t* pNewest, bool /*bFromDevice*/) {
  std::lock_guard<std::mutex> g(m_lock);
  Changed();
  auto outputs = [&] {
    if (pOldest) *pOldest = At(kSlots - 1).nNumber;
    if (pNewest) *pNewest = At(0).nNumber;
  };
  if (nFirst == 0 || nCount <= 0) return;
  // Numbers nFirst up to this one are announced. With nFirst 95, nCount 10 and a ring top of 100,
  // newest is 104 and four chunks are added.
  uint32_t newest = nFirst + uint32_t(nCount) - 1;
  uint32_t top = At(0).nNumber;
  if (top >= newest) {
    outputs();
    return;
  }
  uint32_t k = newest - top;
  // A jump this large is refused once the ring holds numbers. The first map may start at any
  // number, since top is still 0.
  if (k > 10000 && top != 0) {
    Log(__FILE__, __LINE__, __func__, "addnewbm ERROR! nNumNew>10000");
    return;
  }
  auto stampFor = [&](uint32_t number) -> uint32_t {
    // stamps[0] belongs to the newest chunk and higher indexes to older ones: with newest 104,
    // chunk 101 gets stamps[3]. Chunks beyond the ten stamps get 0, meaning unknown.
    uint32_t idx = newest - number;
    return (idx < 10 && stamps) ? stamps[idx] : 0;
  };
  if (k < uint32_t(kSlots)) {
    for (uint32_t n = 0; n < k; ++n) {
      bool playFellOut = m_order[kSlots - 1] == m_nPlaySlot;
      uint32_t number = At(0).nNumber + 1;
      ShiftNewest(number);
      At(0).nTime = stampFor(number);
      if (playFellOut) {
        // Play lost its chunk, so it restarts at the oldest announced position, or at the ring's
        // end when fewer than two are announced. The decoder then needs a key frame.
        int pos = m_nNewestPos < 1 ? kSlots - 1 : m_nNewestPos;
        PlayFrom(pos, true, false);
        m_nExpected = m_chunks[size_t(m_nPlaySlot)].nNumber;
      }
    }
  } else {
    // Too far ahead: the whole ring is renumbered and play starts again from its oldest end.
    m_nNewestPos = -1;
    for (int i = 0; i < kSlots; ++i) {
      STCCHUNK& c = At(i);
      c.Reset();
      c.nNumber = newest - uint32_t(i);
      c.nTime = i < 10 && stamps ? stamps[i] : 0;
      if (m_nNewestPos < kSlots - 1) m_nNewestPos += 1;
    }
    // All stored data is gone, so the next chunk stored will set the play position anew.
    m_bFirstChunkPending = true;
    PlayFrom(kSlots - 1, true, false);
  }
  outputs();
}

// Copies a chunk into its slot. A length of zero or above kChunkBytes would not fit the slot's
// stretch of m_data, so it is counted and refused before any copying.
bool CCMultiBufferCtrl::StoreChunk(int slot, const STCHUNKHEAD& h, const uint8_t* pData) {
  STCCHUNK& c = m_chunks[size_t(slot)];
  if (h.nLength <= 0 || h.nLength > kChunkBytes) {
    c.bHasData = false;
    m_stat.nNoBCount += 1;
    return false;
  }
  c.nLength = h.nLength;
  c.bFlag = h.bFlag;
  c.nValue = h.nValue;
  c.nFirstFrame = h.nFirstFrame;
  c.nTime = h.nTime;
  memcpy(DataOf(c), pData, size_t(h.nLength));
  c.bHasData = true;
  // Reading starts at the first frame that begins in this chunk. A negative value means none does,
  // and 0 is used instead; readplaybuffer handles that case.
  c.nReadPos = std::max<int64_t>(h.nFirstFrame, 0);
  m_bAnyData = true;
  if (m_bFillPending) {
    m_stat.nFRCVID = h.nNumber;
    m_stat.nFirstPlay[0] = At(kSlots - 1).nNumber;
    m_stat.nFirstPlay[1] = At(0).nNumber;
    m_bFillPending = false;
  }
  if (h.nNumber < m_nLastConsumed) m_stat.nDelayCount += 1;
  if (m_bFirstChunkPending) {
    m_bFirstChunkPending = false;
    m_nPlaySlot = slot;
    m_nExpected = h.nNumber;
    // Setting the number just before this one as consumed makes the first chunk count as the
    // regular successor when it is used up.
    m_nLastConsumed = h.nNumber == 0 ? 0 : h.nNumber - 1;
    m_tLastRelease = Now();
  }
  return true;
}

bool CCMultiBufferCtrl::WriteChunk(const uint8_t* pHead, const uint8_t* pData, size_t nDataLen) {
  if (!pHead || !pData) return false;
  STCHUNKHEAD h = STCHUNKHEAD::Read(pHead);
  // The header's length must describe exactly the bytes handed in; anything else would read past them.
  if (h.nLength < 0 || uint64_t(h.nLength) != nDataLen) return false;
  if (h.nNumber == 0) return false;
  std::lock_guard<std::mutex> g(m_lock);
  Changed();
  int slot = FindNumber(h.nNumber);
  if (slot >= 0) {
    STCCHUNK& c = m_chunks[size_t(slot)];
    // An announced chunk is filled only once. A second copy, or one that StoreChunk refuses, is
    // counted as a repeat.
    if (!c.bHasData || c.nLength < 1) {
      if (StoreChunk(slot, h, pData)) return true;
    }
    m_stat.nRPCount += 1;
    return false;
  }
  if (m_nLastConsumed >= h.nNumber && m_stat.nNoIDCount > 10) {
    // Chunks keep arriving after play has passed them. A smaller play depth lets play stay longer
    // near the old end before it gives up, and a larger request depth stops asking for chunks that
    // would soon fall out.
    m_nPlayDepth = std::max(m_nPlayDepth - 1, 1);
    m_nReqDepth = std::min(m_nReqDepth + 1, 100);
  }
  // What fell out of the ring, or was never in it below the newest number, has no slot. A direct
  // sharing link also refuses newer chunks until a buffer map announces them.
  if ((!m_bRelayed && m_bSharing) || h.nNumber <= At(0).nNumber) {
    m_stat.nNoIDCount += 1;
    return false;
  }
  // A relayed link takes a newer chunk even when no buffer map announced it.
  bool playFellOut = m_order[kSlots - 1] == m_nPlaySlot;
  ShiftNewest(h.nNumber);
  if (playFellOut) PlayFrom(kSlots - 1, true, true);
  return StoreChunk(m_order[0], h, pData);
}

// ---------------------------------------------------------------------------------------------------
// Buffer maps and chunk answers

int CCMultiBufferCtrl::BuildBMLocked(uint8_t* pMsg) {
  // The 20 oldest positions are left out of the map, as they are the next to drop from the ring.
  int P = std::min(m_nNewestPos, kSlots - 21);
  if (P < 0) return 0;
  uint32_t N = At(P).nNumber;
  if (N == 0) return 0;
  // One bit per chunk from position P down to position 1, so the newest chunk is not covered. With
  // P = 10 the bitmap takes 2 bytes and the whole message 15.
  int bitmapBytes = (P + 7) / 8;
  pMsg[0] = kMsgBufferMap;
  tv::putLE32(pMsg + 1, uint32_t(bitmapBytes + 8));
  tv::putLE32(pMsg + 5, N);
  tv::putLE32(pMsg + 9, uint32_t(P));
  uint8_t* bits = pMsg + 13;
  memset(bits, 0, size_t(bitmapBytes));
  for (int k = 0; k < P; ++k) {
    const STCCHUNK& c = At(P - k);
    // The highest bit of the first byte stands for chunk N, and each following bit for the next
    // newer chunk.
    if (c.bHasData && c.nLength > 0) bits[k / 8] |= uint8_t(0x80 >> (k % 8));
  }
  return bitmapBytes + 13;
}

bool CCMultiBufferCtrl::BuildBM(uint8_t* pMsg, int* pLength) {
  if (!pMsg || !pLength) return false;
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_bAnyData) return false;
  int n = BuildBMLocked(pMsg);
  if (n == 0) return false;
  *pLength = n;
  return true;
}

// Fills pMsg and the length in both cases once the pointers are valid. False means that the
// message is a miss notice, not that there is nothing to send. The buffer must hold a full chunk
// plus 37 bytes.
bool CCMultiBufferCtrl::BuildChunkReply(uint32_t nChunk, uint8_t* pMsg, int* pLength) {
  if (!pMsg || !pLength) return false;
  std::lock_guard<std::mutex> g(m_lock);
  int slot = nChunk == 0 ? -1 : FindNumber(nChunk);
  if (slot >= 0) {
    STCCHUNK& c = m_chunks[size_t(slot)];
    if (c.bHasData && c.nLength > 0 && c.nLength <= kChunkBytes) {
      pMsg[0] = kMsgChunkData;
      tv::putLE32(pMsg + 1, uint32_t(c.nLength + 32));
      STCHUNKHEAD h;
      h.nNumber = c.nNumber;
      h.nLength = c.nLength;
      h.bFlag = c.bFlag;
      h.nValue = c.nValue;
      h.nFirstFrame = c.nFirstFrame;
      h.nTime = c.nTime;
      h.Write(pMsg + 5);
      memcpy(pMsg + 37, DataOf(c), size_t(c.nLength));
      *pLength = int(c.nLength) + 37;
      return true;
    }
  }
  pMsg[0] = kMsgChunkMiss;
  tv::putLE32(pMsg + 1, 4);
  tv::putLE32(pMsg + 5, nChunk);
  *pLength = 9 + BuildBMLocked(pMsg + 9);
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Requests

// Requests for the newest chunks of the last `window` ms that have no data yet, oldest first.
void CCMultiBufferCtrl::FillRequests(std::vector<STREQ>& reqs, uint32_t window, bool recordFirst) {
  uint32_t top = At(0).nTime;
  int oldest = -1;
  for (int i = 0; i < kSlots; ++i) {
    const STCCHUNK& c = At(i);
    // The walk goes from newest to oldest and stops at the first chunk outside the window. With a
    // top stamp of 60000 and a window of 5000, stamps from 55000 on are included.
    if (Diff(top, c.nTime) > int64_t(window)) break;
    if (c.nNumber != 0 && !c.bHasData) oldest = i;
  }
  for (int i = oldest; i >= 0; --i) {
    const STCCHUNK& c = At(i);
    if (c.nTime == 0 || c.nNumber == 0 || c.bHasData) continue;
    if (reqs.empty()) {
      // Before any chunk has been stored, play is put on the first chunk asked for, so that
      // requests and play start from the same place.
      if (m_bFirstChunkPending) {
        m_nPlaySlot = m_order[size_t(i)];
        m_nExpected = c.nNumber;
        m_bNeedKey = true;
        m_bAudioThrough = false;
      }
      if (recordFirst) m_stat.nFREQID = c.nNumber;
    }
    STREQ r;
    r.nChunk = c.nNumber;
    r.bUrgent = true;
    reqs.push_back(r);
  }
}

bool CCMultiBufferCtrl::SelectRequests(std::vector<STREQ>& reqs, int* pCount) {
  std::lock_guard<std::mutex> g(m_lock);
  reqs.clear();
  if (m_bFillPending) {
    FillRequests(reqs, 5000, true);
  } else {
    // Normally everything missing between the play position and the newest chunk is requested. If
    // play stands on an unannounced slot, the last 8 seconds are used instead.
    int p = AnnouncedPosOf(m_nPlaySlot);
    if (p >= 0) {
      // Positions from `limit` on are close to falling out of the ring and are not requested.
      int limit = kSlots - m_nReqDepth;
      if (GetBufferRate() < 20) {
        // With little buffered, many chunks that came without a slot point to answers arriving too
        // late. The more there were, the newer a chunk must be to be requested.
        uint32_t noId = m_stat.nNoIDCount;
        if (noId > uint32_t(kSlots))
          limit = kSlots / 3;
        else if (noId > uint32_t(kSlots / 2))
          limit = kSlots / 2;
        else if (noId > 20)
          limit = kSlots - 40;
      }
      for (int i = p; i >= 0; --i) {
        const STCCHUNK& c = At(i);
        if (c.nNumber == 0 || c.bHasData || c.nNumber < m_nLastConsumed || i >= limit) continue;
        STREQ r;
        r.nChunk = c.nNumber;
        r.bUrgent = (p - i) < 20 && GetBufferRate() > 90;
        reqs.push_back(r);
      }
    } else {
      FillRequests(reqs, 8000, false);
    }
  }
  // Below a full rate the list stays oldest first, so the chunks play needs soonest are asked for
  // first.
  if (!reqs.empty() && m_nLastRate == 100) std::shuffle(reqs.begin(), reqs.end(), m_rand);
  if (pCount) *pCount = int(reqs.size());
  return !reqs.empty();
}

// ---------------------------------------------------------------------------------------------------
// Buffering

int CCMultiBufferCtrl::GetBufferRate() {
  uint64_t now = Now();
  // Pulls a release time from the future back to now, so the unsigned difference further down
  // cannot wrap.
  if (m_tLastRelease > now) m_tLastRelease = now;
  if (m_nChunkInterval > 0) {
    // The number of chunks in 15 seconds: an interval of 1000 ms gives 15. The stamp count below
    // replaces this whenever the play chunk has a stamp.
    int n = int(15000 / m_nChunkInterval);
    if (n > 0 && n < 20 && std::abs(n - m_nLookAhead) > 5) m_nLookAhead = n;
  }
  int p = AnnouncedPosOf(m_nPlaySlot);
  if (p < 0) {
    m_nLastRate = 0;
    return -1;
  }
  const STCCHUNK& play = At(p);
  int count = 0;
  for (int i = p; i >= 0; --i) {
    const STCCHUNK& c = At(i);
    if (c.nTime != 0 && play.nTime != 0) {
      count += 1;
      // The first chunk more than 500 ms past the play chunk is still counted. Stamps 1000, 1200,
      // 1400 and 1600 give a look-ahead of 4.
      if (Diff(c.nTime, play.nTime) > 500) break;
    }
  }
  if (count > 0) m_nLookAhead = count;
  if (m_nLookAhead < 1) m_nLookAhead = 1;

  int k = 0;
  bool waitMark = false;
  bool holeMark = false;
  uint32_t runStamp = 0;
  for (int i = p, n = 0; i >= 0 && n < m_nLookAhead; --i, ++n) {
    STCCHUNK& c = At(i);
    if (!c.bHasData) {
      runStamp = 0;
      continue;
    }
    k += 1;
    if (c.nTime < m_nLastChunkStamp) m_nLastChunkStamp = c.nTime;
    int64_t e = int64_t(now - m_tLastRelease);
    // True when an unbroken run of chunks with data already spans more than two seconds. A missing
    // chunk resets runStamp and so starts a new run.
    bool hole = runStamp != 0 && Diff(c.nTime, runStamp) > 2000;
    // Without the stamp of a consumed chunk there is nothing to measure media time against, so
    // only the time since the last release counts.
    if (m_nLastChunkStamp == 0) {
      if (e >= m_nWaitLimit) {
        c.bReady = true;
        waitMark = true;
      }
      if (hole) {
        c.bReady = true;
        holeMark = true;
      }
    } else if (Diff(c.nTime, m_nLastChunkStamp) >= m_nWaitLimit || e > 180000) {
      // The wait has lasted long enough, in media time or in real time, so this chunk may play in
      // spite of gaps.
      c.bReady = true;
      waitMark = true;
    } else if (hole) {
      c.bReady = true;
      holeMark = true;
    }
    if (runStamp == 0) runStamp = c.nTime;
  }
  // Three chunks with data in a look-ahead of four give 75.
  int rate = k * 100 / m_nLookAhead;
  if (rate >= 100) {
    // With the look-ahead full, chunks up to 20 positions ahead are released, so play need not
    // test the buffer again for each of them.
    for (int i = p, n = 0; i >= 0 && n < 20; --i, ++n) {
      STCCHUNK& c = At(i);
      if (c.bHasData) c.bReady = true;
    }
    m_stat.finish(now);
  } else {
    if (!waitMark) m_stat.begin(play.nNumber, now);
    if (holeMark) {
      // A long enough run follows the gap, so play is let go on: chunks with data are released up
      // to the first one already marked, and the rate is reported as full.
      for (int i = p; i >= 0; --i) {
        STCCHUNK& c = At(i);
        if (!c.bHasData) continue;
        if (c.bReady) break;
        c.bReady = true;
      }
      m_stat.finish(now);
      rate = 100;
    }
  }
  m_nLastRate = rate;
  return rate;
}

// Judges the link by how often and how long play had to wait. T is the running time in seconds, F
// the average time per wait and W the average wait length. With T = 400 and 20 waits totalling
// 160, F is 20 and W is 8, and 20 < 24 makes it poor.
bool CCMultiBufferCtrl::IsSharingPoor() {
  std::lock_guard<std::mutex> g(m_lock);
  uint64_t now = Now();
  STSTAT& s = m_stat;
  // Keeps the two divisions below from dividing by zero.
  if (s.nWaitCount == 0) s.nWaitCount = 1;
  uint64_t T = now >= s.tStart ? (now - s.tStart) / 1000 : 0;
  uint64_t F = T / s.nWaitCount;
  uint64_t W = s.nWaitTime / s.nWaitCount;
  s.nWaitFreqs = uint32_t(F);
  s.nTimePWait = uint32_t(W);
  // The first three minutes give no verdict.
  if (T <= 180) return false;
  if (F < 10 && W > 4 && F > 0) return true;
  if (F < 3 * W && F > 0) return true;
  if (T < 3 * uint64_t(s.nWaitTime) && T > 300) return true;
  if (W > 30 && F < W && F > 0) return true;
  return false;
}

void CCMultiBufferCtrl::Reset() {
  std::lock_guard<std::mutex> g(m_lock);
  Changed();
  m_tLastRelease = 0;
  m_nNewestPos = -1;
  // The cleared chunks carry no number yet, so readplaybuffer adjusts this value to the play chunk
  // when it next compares the two.
  m_nExpected = 1;
  for (int i = 0; i < kSlots; ++i) {
    m_order[size_t(i)] = i;
    m_chunks[size_t(i)].Reset();
  }
  PlayFrom(kSlots - 1, true, false);
}

// ---------------------------------------------------------------------------------------------------
// Play-out

// Moves play to the next newer chunk. When there is none, play restarts at the newest position with the
// given key-frame flags and the error is counted. False in that case.
bool CCMultiBufferCtrl::MoveNext(bool needKey, bool audioThrough, bool countErr) {
  // The two flags apply only when play has to restart at the newest position. After a normal step
  // the caller sets them itself if frames were skipped.
  int nx = NextChunk(m_nPlaySlot);
  if (nx < 0) {
    if (countErr) m_stat.nErrCount += 1;
    Log(__FILE__, __LINE__, __func__, "readplaybuffer ERROR! index=-1");
    PlayFrom(0, needKey, audioThrough);
    m_nExpected += 1;
    return false;
  }
  m_nPlaySlot = nx;
  m_nExpected += 1;
  return true;
}

// The play chunk is used up: count it consumed and move on to the next one.
void CCMultiBufferCtrl::ConsumePlayChunk(const char* errText, const char* errText2) {
  STCCHUNK& c = m_chunks[size_t(m_nPlaySlot)];
  // A remainder too short for a frame head means the following bytes cannot be trusted to start a
  // frame, so play looks for a key frame again.
  if (c.nReadPos != c.nLength) {
    m_bNeedKey = true;
    m_bAudioThrough = true;
    Log(__FILE__, __LINE__, __func__, "%s", errText);
  }
  m_stat.jump(m_nLastConsumed, m_nExpected);
  // Only directly following chunks give a usable interval: with chunk 9 consumed at stamp 5000 and
  // chunk 10 stamped 6000 it becomes 1000.
  if (m_nExpected == m_nLastConsumed + 1)
    m_nChunkInterval = uint32_t(std::max<int64_t>(Diff(c.nTime, m_nLastChunkStamp), 0));
  m_nLastChunkStamp = c.nTime;
  m_nLastConsumed = m_nExpected;
  c.bRead = true;
  // On the newest chunk play stays where it is, with the chunk marked read. readplaybuffer then
  // waits there until a newer one is announced.
  int nx = NextChunk(m_nPlaySlot);
  if (nx >= 0) {
    m_nPlaySlot = nx;
    m_nExpected += 1;
  } else if (PosOf(m_nPlaySlot) != 0) {
    PlayFrom(0, true, false);
    m_stat.nErrCount += 1;
    Log(__FILE__, __LINE__, __func__, "%s", errText2);
  }
}

// Copies a frame that lies wholly in the play chunk. readplaybuffer has already checked its length
// and that it fits.
void CCMultiBufferCtrl::readdataonce(uint8_t* pBuffer, int64_t nChunkOffset, int64_t nReadPos, const uint8_t* pHead) {
  STCCHUNK& c = m_chunks[size_t(m_nPlaySlot)];
  uint8_t type = pHead[0];
  int64_t L = int32_t(tv::getLE32(pHead + 4));
  uint32_t stamp = tv::getLE32(pHead + 8);
  memcpy(pBuffer, m_data.data() + nChunkOffset + nReadPos + kFrameHead, size_t(L));
  c.nReadPos = nReadPos + kFrameHead + L;
  if (c.nLength - c.nReadPos < kFrameHead) ConsumePlayChunk("readdataonce ERROR!", "readdataonce ERROR 2!");
  // Type 4 frames do not move the release time or the frame stamp, so the pacing of the other
  // frames is measured without them.
  if (type != 4) {
    m_tLastRelease = Now();
    m_nLastFrameStamp = stamp;
  }
  m_nWaitLimit = 60000;
}

// Joins a frame that runs over into following chunks. On false pBuffer may be partly filled, and
// the first chunk's read position has not moved, so a waiting frame is read again from its start.
bool CCMultiBufferCtrl::readdatamore(uint8_t* pBuffer, int64_t nChunkOffset, int64_t nReadPos, const uint8_t* pHead) {
  STCCHUNK& first = m_chunks[size_t(m_nPlaySlot)];
  uint8_t type = pHead[0];
  int64_t L = int32_t(tv::getLE32(pHead + 4));
  uint32_t stamp = tv::getLE32(pHead + 8);
  // The part of the frame in the first chunk: of 1000 bytes with 300 left here, 700 must come from
  // the next chunks.
  int64_t have = first.nLength - nReadPos - kFrameHead;
  memcpy(pBuffer, m_data.data() + nChunkOffset + nReadPos + kFrameHead, size_t(have));
  int64_t missing = L - have;
  int cur = m_nPlaySlot;
  uint32_t need = first.nNumber + 1;
  int64_t piece = 0;
  const char* noNext = "readdatamore ERROR index=-1!";
  while (missing > 0) {
    int nx = NextChunk(cur);
    if (nx < 0) {
      m_stat.nErrCount += 1;
      Log(__FILE__, __LINE__, __func__, "%s", noNext);
      PlayFrom(0, true, true);
      m_nExpected = At(0).nNumber;
      return false;
    }
    noNext = "readdatamore ERROR2 index=-1!";
    STCCHUNK& c = m_chunks[size_t(nx)];
    // The pieces fit together only if the numbers follow without a gap and the chunk was not
    // consumed before.
    if (c.nNumber != need || c.bRead) {
      Log(__FILE__, __LINE__, __func__, "readdatamore ERROR 0! need:%u, real:%u", need, c.nNumber);
      m_bNeedKey = true;
      m_bAudioThrough = true;
      return false;
    }
    if (!c.bHasData || c.nLength <= 0 || c.nLength > kChunkBytes) {
      // Play is about to fall out of the ring, so the frame is given up rather than waited for.
      if (PosOf(m_nPlaySlot) >= kSlots - m_nPlayDepth) {
        m_bNeedKey = true;
        m_bAudioThrough = true;
        MoveNext(true, true, true);
      } else if (Diff(NewestStamp(), c.nTime) > 20000) {
        m_nPlaySlot = nx;
        m_nExpected = c.nNumber;
        m_bNeedKey = true;
        m_bAudioThrough = true;
      } else {
        // Clearing the mark sends the next read through the buffering test again.
        first.bReady = false;  // the frame waits for the missing chunk
      }
      return false;
    }
    piece = std::min<int64_t>(c.nLength, missing);
    memcpy(pBuffer + (L - missing), DataOf(c), size_t(piece));
    missing -= piece;
    cur = nx;
    need += 1;
  }
  // The frame is complete and ends in chunk `cur`: everything before it is consumed.
  STCCHUNK& last = m_chunks[size_t(cur)];
  uint32_t lastNumber = last.nNumber;
  // One position older than `cur` is the last chunk fully used by this frame, and its stamp
  // becomes the stamp of the last consumed chunk.
  int prevPos = PosOf(cur) + 1;
  uint32_t prevStamp = prevPos < kSlots ? At(prevPos).nTime : first.nTime;
  m_stat.jump(m_nLastConsumed, m_nExpected);
  if (m_nExpected == m_nLastConsumed + 1)
    m_nChunkInterval = uint32_t(std::max<int64_t>(Diff(first.nTime, m_nLastChunkStamp), 0));
  m_nLastChunkStamp = prevStamp;
  // For a frame from chunk 10 into chunk 12, chunks 10 and 11 are consumed, and play goes on in 12
  // behind the bytes just copied.
  m_nLastConsumed = lastNumber - 1;
  MarkOlderRead(cur);
  m_nPlaySlot = cur;
  m_nExpected = lastNumber;
  last.nReadPos = piece;
  // ConsumePlayChunk works on m_nPlaySlot and m_nExpected, so both had to be moved to the last
  // chunk first.
  if (last.nLength - last.nReadPos < kFrameHead) {
    ConsumePlayChunk("readdatamore ERROR4!", "readdatamore ERROR4! index=-1");
  }
  if (type != 4) {
    m_tLastRelease = Now();
    m_nLastFrameStamp = stamp;
  }
  m_nWaitLimit = 60000;
  return true;
}

int CCMultiBufferCtrl::UntilTimeLimitMs(uint64_t now) const {
  if (m_tLastRelease > now) return kPlayPollMs;
  int64_t since = int64_t(now - m_tLastRelease);
  int64_t due = -1;
  // Picks the nearest limit still ahead: 59000 ms after a release, with a wait limit of 60000, the
  // result is 1000. The odd values are the first milliseconds at which the "more than 60000" and
  // "more than 180000" tests hold.
  for (int64_t at : {int64_t(m_nWaitLimit), int64_t(60001), int64_t(180001)})
    if (at > since && (due < 0 || at - since < due)) due = at - since;
  // Past every limit the outcome hangs on other stamps too: look as often as before.
  return due < 0 ? kPlayPollMs : int(due);
}

// Returns true with one frame in pBuffer, which must have room for kMaxFrame bytes. On false only
// the rate is meaningful, and m_nPlayWaitMs says how long the caller may wait before trying again.
bool CCMultiBufferCtrl::readplaybuffer(uint8_t* pType, uint8_t* pBuffer, int* pLength, int* pRate) {
  if (!pType || !pBuffer || !pLength || !pRate) return false;
  std::lock_guard<std::mutex> g(m_lock);
  // The play position bounds what SelectRequests asks for, and the look-ahead its window while buffering is
  // thin: a move of either counts as a change of the requests.
  struct PositionWatch {
    CCMultiBufferCtrl& r;
    const int slot = r.m_nPlaySlot, lookAhead = r.m_nLookAhead;
    const uint32_t expected = r.m_nExpected, consumed = r.m_nLastConsumed;
    // Runs on each return below and still under the lock, because `watch` is declared after the
    // guard and is destroyed before it.
    ~PositionWatch() {
      if (r.m_nPlaySlot != slot || r.m_nExpected != expected || r.m_nLastConsumed != consumed ||
          r.m_nLookAhead != lookAhead)
        r.m_nRequestChanges.fetch_add(1, std::memory_order_release);
    }
  } watch{*this};
  uint64_t now = Now();
  m_nPlayWaitMs = kPlayPollMs;
  m_bPlayWaitFrame = false;
  if (m_bFirstChunkPending) {
    m_nPlayWaitMs = kPlayWaitForData;
    *pRate = 0;
    return false;
  }
  if (m_bStartDelay) {
    // Play is held back until four seconds after creation. The flag is then cleared, so this
    // happens once.
    if (now < m_tCreate + 4000) {
      m_nPlayWaitMs = int(m_tCreate + 4000 - now);
      *pRate = 0;
      return false;
    }
    m_bStartDelay = false;
  }
  *pRate = -1;
  if (m_nPlaySlot < 0 || m_nPlaySlot >= kSlots) {
    PlayFrom(0, true, false);
    m_stat.nErrCount += 1;
    Log(__FILE__, __LINE__, __func__, "索引无效 严重异常");
    return false;
  }
  STCCHUNK& c = m_chunks[size_t(m_nPlaySlot)];
  if (c.nNumber != m_nExpected) {
    m_bNeedKey = true;
    m_bAudioThrough = true;
    // The ring moved under the play position. The number is taken over here, and the next read
    // carries on from this chunk.
    m_nExpected = c.nNumber;
    return false;
  }
  if (c.bRead || m_nExpected < m_nLastConsumed) {
    m_bNeedKey = true;
    m_bAudioThrough = false;
    int nx = NextChunk(m_nPlaySlot);
    if (nx < 0) {
      if (PosOf(m_nPlaySlot) != 0) Log(__FILE__, __LINE__, __func__, "readplaybuffer ERROR! index=-1");
      // Play has consumed the newest chunk: until a newer one is announced every read ends here again.
      if (m_nPlaySlot == m_order[0] && c.bRead) m_nPlayWaitMs = kPlayWaitForData;
      m_nPlaySlot = m_order[0];
    } else {
      m_nPlaySlot = nx;
    }
    m_nExpected = m_chunks[size_t(m_nPlaySlot)].nNumber;
    return false;
  }
  int playPos = PosOf(m_nPlaySlot);
  // The play chunk is within m_nPlayDepth positions of being dropped. From here on, play moves
  // forward instead of waiting.
  bool inOldEnd = playPos >= kSlots - m_nPlayDepth;
  if (c.bHasData && c.nLength > 0 && c.nLength <= kChunkBytes) {
    if (c.nReadPos < 0) {
      m_stat.nErrCount += 1;
      MoveNext(true, true, true);
      m_bNeedKey = true;
      m_bAudioThrough = true;
      return false;
    }
    if (c.nLength - c.nReadPos < kFrameHead) {
      MoveNext(true, true, true);
      return false;
    }
    if (c.nFirstFrame < 0 && c.nReadPos == 0) {
      // No frame starts in this chunk and nothing before it led here: its first bytes continue a frame
      // that was not read, so they are not a frame head. Wait for a key frame in the chunks that follow.
      MoveNext(true, true, false);
      m_bNeedKey = true;
      m_bAudioThrough = true;
      return false;
    }
    const uint8_t* head = DataOf(c) + c.nReadPos;
    uint8_t type = head[0];
    int64_t L = int32_t(tv::getLE32(head + 4));
    uint32_t stamp = tv::getLE32(head + 8);
    // Checked before any copy, since the length comes from the chunk's bytes and decides how much
    // is written to pBuffer.
    if (L < 0 || L > kMaxFrame) {
      m_stat.nErrCount += 1;
      MoveNext(true, true, true);
      m_bNeedKey = true;
      m_bAudioThrough = true;
      return false;
    }
    // Enough buffered ahead to start or go on?
    if ((!m_bNeedKey || type == 1) && !c.bReady) {
      // Near the old end, or more than 20 seconds behind the newest chunk, more waiting would only
      // lose data, so the buffering test is skipped.
      bool goOn = inOldEnd || Diff(NewestStamp(), c.nTime) > 20000;
      if (!goOn) {
        int rate = GetBufferRate();
        if (rate < 0) {
          Log(__FILE__, __LINE__, __func__, "%s",
              m_bNeedKey ? "有数据 需要关键帧 缓冲的不够 索引异常！" : "有数据 不需要关键帧 缓冲的不够 索引异常！");
          PlayFrom(0, true, m_bAudioThrough);
          m_stat.nErrCount += 1;
          *pRate = rate;
          return false;
        }
        // GetBufferRate may have marked this chunk ready although the rate is below 100. A later
        // read then passes without the test.
        if (rate != 100) {
          // Only more chunks or the wait limits move the buffering on.
          m_nPlayWaitMs = UntilTimeLimitMs(now);
          *pRate = rate;
          return false;
        }
      }
      m_stat.finish(now);
    }
    int64_t gap = Diff(stamp, m_nLastFrameStamp);
    if (!m_bNeedKey) {
      int64_t lag = Diff(NewestStamp(), c.nTime);
      // The wait follows the gap between frame stamps, and play runs faster the further it lags.
      // For a gap of 40 ms the delay is 45 at a lag of 500, 31 at 3000, 25 at 7000 and 1 above
      // 40000.
      int64_t delay = std::min<int64_t>(gap - 9, 200);
      if (lag > 40000)
        delay = 1;
      else if (lag > 20000)
        delay = std::min<int64_t>(gap - 20, 70);
      else if (lag > 15000)
        delay = std::min<int64_t>(gap - 18, 70);
      else if (lag > 6000)
        delay = std::min<int64_t>(gap - 15, 70);
      else if (m_bSecondPartner && lag > 5000)
        delay = std::min<int64_t>(gap - 14, 70);
      else if (m_bSecondPartner && lag > 4000)
        delay = std::min<int64_t>(gap - 13, 70);
      else if (!m_bSecondPartner && lag > 5000)
        delay = std::min<int64_t>(gap - 11, 70);
      else if (lag <= 1000)
        delay = std::min<int64_t>(gap + 5, 200);
      else if (lag <= 2000)
        delay = std::min<int64_t>(gap + 4, 200);
      if (delay < 1) delay = 1;
      // Type 4 frames go out at once and are not paced.
      if (type != 4 && int64_t(now) < int64_t(m_tLastRelease) + delay) {
        m_nPlayWaitMs = int(int64_t(m_tLastRelease) + delay - int64_t(now));
        m_bPlayWaitFrame = true;
        return false;
      }
    } else if (type == 1) {
      // After a skip the stamp gap can be very large, so the wait for a key frame is capped at one
      // frame interval.
      int64_t wait = std::max<int64_t>(std::min<int64_t>(gap, m_nFrameInterval), 1);
      if (int64_t(now) < int64_t(m_tLastRelease) + wait) {
        m_nPlayWaitMs = int(int64_t(m_tLastRelease) + wait - int64_t(now));
        m_bPlayWaitFrame = true;
        return false;
      }
      m_bNeedKey = false;
      m_bAudioThrough = false;
    } else if (!(m_bAudioThrough && type == 4)) {
      // Waiting for a key frame: skip what cannot be decoded without it.
      if (c.bFlag && c.nFirstFrame > c.nReadPos) {
        // A flagged chunk is kept and reading jumps to its first frame start. Any other chunk is
        // passed over whole.
        c.nReadPos = c.nFirstFrame;
      } else {
        m_stat.nNoICount += 1;
        MoveNext(true, true, false);
      }
      *pRate = 0;
      return false;
    }
    *pType = type;
    *pLength = int(L);
    m_nPlayWaitMs = 0;  // the frame after this one may be due already
    if (c.nReadPos + kFrameHead + L <= c.nLength) {
      readdataonce(pBuffer, c.nDataOffset, c.nReadPos, head);
      return true;
    }
    return readdatamore(pBuffer, c.nDataOffset, c.nReadPos, head);
  }

  // The play chunk has not arrived.
  if (inOldEnd) {
    m_stat.finish(now);
    int rate = GetBufferRate();
    // Nothing is buffered and nothing was released for a minute, so play jumps to the middle of
    // the ring. Otherwise it gives up just this one chunk.
    if (rate == 0 && now - m_tLastRelease > 60000) {
      PlayFrom((kSlots - 1) / 2, true, true);
      m_nExpected = m_chunks[size_t(m_nPlaySlot)].nNumber;
      Log(__FILE__, __LINE__, __func__, "readplaybuffer wait long time rate0 jump1/2! ");
      *pRate = rate;
    } else {
      MoveNext(true, true, false);
      m_bNeedKey = true;
      m_bAudioThrough = true;
      m_stat.nNoDCount += 1;
      *pRate = 0;
    }
    return false;
  }
  if (Diff(NewestStamp(), c.nTime) > 20000) {
    // Newer media is over 20 seconds ahead, so waiting for this chunk is no longer worth the
    // delay.
    MoveNext(true, true, false);
    m_bNeedKey = true;
    m_bAudioThrough = true;
    m_stat.nNoDCount += 1;
    *pRate = 0;
    return false;
  }
  if (now - m_tLastRelease > 60000) {
    int rate = GetBufferRate();
    // The jump to the newest chunk is made at most once a minute, which gives the chunks there
    // time to arrive.
    if (rate == 0 && now - m_tLastLongJump > 60000) {
      m_tLastLongJump = now;
      PlayFrom(0, true, true);
      m_nExpected = m_chunks[size_t(m_nPlaySlot)].nNumber;
      m_stat.nNoDCount += 1;
      Log(__FILE__, __LINE__, __func__, "readplaybuffer wait long time rate0 jump0! ");
      *pRate = 0;
      return false;
    }
    *pRate = rate;
    return false;
  }
  int rate = GetBufferRate();
  if (rate < 0) {
    PlayFrom(0, true, m_bAudioThrough);
    m_stat.nErrCount += 1;
    Log(__FILE__, __LINE__, __func__, "无数据 在危险区 缓冲进度 没有找到索引");
  } else {
    // Waiting for the play chunk: its arrival or a wait limit is the next change.
    m_nPlayWaitMs = UntilTimeLimitMs(now);
  }
  *pRate = rate;
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Views

CCMultiBufferCtrl::View CCMultiBufferCtrl::GetView() {
  // The lock makes the copied values belong to one moment, so they can be compared with each
  // other.
  std::lock_guard<std::mutex> g(m_lock);
  View v{};
  v.nNewestPos = m_nNewestPos;
  v.nPlaySlot = m_nPlaySlot;
  v.nPlayPos = PosOf(m_nPlaySlot);
  v.nExpected = m_nExpected;
  v.nLastConsumed = m_nLastConsumed;
  v.bNeedKey = m_bNeedKey;
  v.bAudioThrough = m_bAudioThrough;
  v.bFirstChunkPending = m_bFirstChunkPending;
  v.bFillPending = m_bFillPending;
  v.nPlayDepth = m_nPlayDepth;
  v.nReqDepth = m_nReqDepth;
  v.nLastRate = m_nLastRate;
  return v;
}

uint32_t CCMultiBufferCtrl::NumberAt(int pos) {
  std::lock_guard<std::mutex> g(m_lock);
  return pos >= 0 && pos < kSlots ? At(pos).nNumber : 0;
}

STCCHUNK CCMultiBufferCtrl::ChunkAt(int pos) {
  std::lock_guard<std::mutex> g(m_lock);
  // placeholder
  return pos >= 0 && pos < kSlots ? At(pos) : STCCHUNK{};
}
