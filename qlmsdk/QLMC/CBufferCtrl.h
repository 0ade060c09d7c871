// Buffer controls of a device channel's live stream: they keep the frames (or the device's chunks) that
// arrive and release them at the pace of their time stamps, so network bursts and gaps do not reach the
// player, and they wait for a key frame whenever the stream breaks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/clock.h"

class CRunLog;
struct STREQ;

// Waiting statistics of one buffer control, written to the run log when the control is destroyed.
struct STSTAT {
  char szBegin[256] = {};
  char szEnd[256] = {};
  uint64_t tStart = 0;
  uint64_t tEnd = 0;
  uint64_t nTotalTime = 0;  // seconds
  uint32_t nWaitCount = 0;
  uint32_t nWaitTime = 0;  // seconds
  uint32_t nTimePWait = 0;
  uint32_t nErrCount = 0;
  uint32_t nJumpCount = 0;
  uint32_t nWaitFreqs = 0;
  uint32_t nDelayCount = 0;
  uint32_t nFREQID = 0;
  uint32_t nFRCVID = 0;
  uint32_t nFirstPlay[2] = {0, 0};
  uint32_t nNoBCount = 0;
  uint32_t nRPCount = 0;
  uint32_t nNoIDCount = 0;
  uint32_t nNoDCount = 0;
  uint32_t nNoICount = 0;
  uint32_t nWaitChunk = 0;
  uint64_t tWaitStart = 0;
  uint64_t tWaitEnd = 0;

  // Opens a wait for `chunk` unless that chunk is already the one waited for.
  void begin(uint32_t chunk, uint64_t now);
  // Closes the open wait, if any, and adds it to the totals.
  void finish(uint64_t now);
  // Counts the chunks skipped between two consumed chunks.
  void jump(uint32_t lastConsumed, uint32_t next);
};

// Local time of `ms` (wall milliseconds) as "YYYY-MM-DD hh:mm:ss".
std::string FormatLocalTime(uint64_t ms);

// How long a channel thread blocks (on its socket or in a sleep) before it next looks at its tasks, when the
// next one is due `dueMs` from now on the process clock (negative: none is scheduled): that long, but at
// least `minMs` and at most `boundMs`, so that stop requests are seen within the bound. Blocking is in real
// time, which moves a virtual clock not at all: with a test clock installed the thread looks every `minMs`
// as it always did.
int ChBlockMs(int64_t dueMs, int minMs, int boundMs);

// Common base of the buffer controls. The base versions of the stream operations do nothing.
class CCBaseBufferCtrl {
 public:
  explicit CCBaseBufferCtrl(bool bRelayed, tv::Clock* clock = nullptr);
  virtual ~CCBaseBufferCtrl();
  CCBaseBufferCtrl(const CCBaseBufferCtrl&) = delete;
  CCBaseBufferCtrl& operator=(const CCBaseBufferCtrl&) = delete;

  virtual bool readplaybuffer(uint8_t* pType, uint8_t* pBuffer, int* pLength, int* pRate);
  // What the last readplaybuffer found about the next frame, for a thread that blocks between two reads:
  // milliseconds until it is due (0: read again at once), or kPlayWaitForData when nothing can be released
  // before more data arrives. A buffer that cannot tell gives a short poll interval.
  static constexpr int kPlayWaitForData = -1;
  static constexpr int kPlayPollMs = 2;
  virtual int PlayWaitMs() const { return kPlayPollMs; }
  // The wait PlayWaitMs gives is a present frame's pacing (its stamp gap to the frame before, held up to 5 ms
  // longer; a key frame after a break waits at most the frame interval). Other waits (for data, the start
  // delay, a wait limit) give false.
  virtual bool PlayWaitIsFrame() const { return false; }
  // Grows whenever chunks, buffer maps or a reset change what the play-out may release; a thread that
  // writes into the buffer on behalf of another thread's play-out wakes that thread when it moved.
  virtual uint32_t ChangeCount() const { return 0; }
  // Grows whenever anything but the passing of time may change what SelectRequests picks (chunks, buffer
  // maps, a reset, the play position moving), so a thread whose request round found nothing to ask for can
  // skip its rounds until it moves. kRequestsUntracked: the buffer cannot tell, rounds run on time.
  static constexpr int64_t kRequestsUntracked = -1;
  virtual int64_t RequestCount() const { return kRequestsUntracked; }
  virtual bool WriteChunk(const uint8_t* pHead, const uint8_t* pData, size_t nDataLen);
  virtual bool BuildBM(uint8_t* pMsg, int* pLength);
  virtual bool SelectRequests(std::vector<STREQ>& reqs, int* pCount);
  virtual bool BuildChunkReply(uint32_t nChunk, uint8_t* pMsg, int* pLength);
  virtual void addnewbm(uint32_t nFirst, int nCount, const uint32_t stamps[10], uint32_t* pOldest, uint32_t* pNewest,
                        bool bFromDevice);
  virtual bool IsSharingPoor();
  virtual void Reset();
  virtual int MarkOlderRead(int nSlot);
  virtual bool readdatamore(uint8_t* pBuffer, int64_t nChunkOffset, int64_t nReadPos, const uint8_t* pHead);
  virtual void readdataonce(uint8_t* pBuffer, int64_t nChunkOffset, int64_t nReadPos, const uint8_t* pHead);
  virtual int GetBufferRate();
  virtual int NextChunk(int nSlot);
  virtual bool WriteBuffer(uint8_t type, const uint8_t* pData, int nLen, uint32_t nGroup, uint16_t nSeq,
                           uint32_t nStamp);
  virtual bool WriteOldFrame(uint8_t type, const uint8_t* pData, int nLen, uint32_t nInterval);
  // `nSize` is the room in `pBuffer`: a frame that does not fit is dropped, never copied.
  virtual bool ReadFrame(uint8_t* pType, uint8_t* pBuffer, int nSize, int* pLength);

  // Frame interval from the device's buffer parameters, clamped to 0..10000 ms.
  void SetFrameInterval(int ms);
  int GetFrameInterval();
  // Wall milliseconds when the control was made.
  uint64_t GetCreateTime() const { return m_tCreate; }
  // Where the control's log lines and its closing statistics go.
  void SetRunLog(CRunLog* runLog, int nLocalChannel);
  void SetSecondPartner(bool b);
  // The closing statistics record as the destructor writes it (also closes the open wait).
  std::string BuildStatRecord();
  STSTAT GetStat();

 protected:
  uint64_t Now() { return uint64_t(m_clock->nowMs()); }
  // A debug-log line with the place it was written from.
  void Log(const char* file, int line, const char* func, const char* fmt, ...) __attribute__((format(printf, 5, 6)));

  tv::Clock* m_clock;
  std::mutex m_lock;
  int m_nFrameInterval = 40;
  int m_nWaitLimit = 15000;
  bool m_bStartDelay = true;
  uint64_t m_tCreate = 0;
  CRunLog* m_pRunLog = nullptr;
  int m_nLocalChannel = 0;
  bool m_bRelayed = false;
  bool m_bSharing = false;
  bool m_bSecondPartner = false;
  bool m_bFillPending = true;
  bool m_bFirstChunkPending = true;
  uint64_t m_tLastRelease = 0;
  uint32_t m_nLastFrameStamp = 0;
  uint32_t m_nLastChunkStamp = 0;
  uint32_t m_nChunkInterval = 0;
  int m_nLookAhead = 20;
  uint64_t m_tLastLongJump = 0;
  STSTAT m_stat;
  int m_nLastRate = 0;
  int m_nReqDepth = 40;
  int m_nPlayDepth = 40;
};

// Buffer control of the legacy channel's stream: old-format frames in two group buffers, each group
// starting with a key frame, read out at the pace of the frame interval and the arrival intervals.
class CCOldBufferCtrl : public CCBaseBufferCtrl {
 public:
  static constexpr int kGroupBytes = 2000000;
  static constexpr int kRecordHead = 13;

  CCOldBufferCtrl(int nLocalChannel, bool bRelayed, tv::Clock* clock = nullptr);
  ~CCOldBufferCtrl() override;

  bool WriteOldFrame(uint8_t type, const uint8_t* pData, int nLen, uint32_t nInterval) override;
  bool ReadFrame(uint8_t* pType, uint8_t* pBuffer, int nSize, int* pLength) override;
  void Reset() override;

 private:
  void ResetLocked();
  bool Append(int idx, uint8_t type, const uint8_t* pData, int nLen, uint32_t nInterval);

  std::vector<uint8_t> m_data;  // both group buffers, allocated once
  int m_nUsed[2] = {0, 0};
  uint32_t m_nWritten[2] = {0, 0};
  uint32_t m_nRead[2] = {0, 0};
  int m_nWriteIdx = 0;
  int m_nReadIdx = 0;
  int m_nReadPos = 0;
  bool m_bWaitKey = true;
  bool m_bOverflow = false;
  bool m_bFirstRead = true;
};
