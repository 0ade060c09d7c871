// The chunk ring of a channel in partner mode: the device cuts its live stream into numbered chunks,
// announces them in buffer maps and sends the ones a client asks for; partners pass chunks to each other.
// The ring keeps the most recent chunks, says which to request, builds the buffer maps and chunk answers
// partners exchange, and re-assembles frames for play at the pace of their time stamps.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "CBufferCtrl.h"

// One chunk slot of the ring.
struct STCCHUNK {
  uint32_t nNumber = 0;  // 0: none
  int64_t nLength = 0;
  bool bFlag = false;
  int32_t nValue = -1;
  int32_t nFirstFrame = -1;  // offset of the first frame record that starts in the chunk; -1: none
  uint32_t nTime = 0;
  bool bRead = false;
  bool bReady = false;
  int64_t nReadPos = -1;
  int nDataOffset = 0;
  bool bHasData = false;

  void Reset() {
    nNumber = 0;
    nLength = 0;
    bFlag = false;
    nValue = -1;
    nFirstFrame = -1;
    nTime = 0;
    bRead = false;
    bReady = false;
    nReadPos = -1;
    bHasData = false;
  }
};

// A chunk to ask a partner or the device for.
struct STREQ {
  uint32_t nChunk = 0;
  uint64_t tTime = 0;
  bool bFirst = false;
  bool bUrgent = false;
};

// Chunk header as it travels in QLM_RSP_CHUNKDATA (32 bytes, little-endian).
struct STCHUNKHEAD {
  static constexpr size_t kSize = 32;
  uint32_t nNumber = 0;
  int64_t nLength = 0;
  bool bFlag = false;
  int32_t nValue = -1;
  int32_t nFirstFrame = -1;
  uint32_t nTime = 0;

  void Write(uint8_t* p) const;
  static STCHUNKHEAD Read(const uint8_t* p);
};

// Message types the ring reads and writes.
constexpr uint8_t kMsgBufferMap = 0x94;
constexpr uint8_t kMsgChunkData = 0x9E;
constexpr uint8_t kMsgChunkMiss = 0xA0;

// Splits a QLM_RSP_CHUNKDATA payload into header and bytes. False (nothing to store) when the payload is
// shorter than the header or the header's length does not match the bytes that follow.
bool ParseChunkPayload(const uint8_t* payload, size_t n, STCHUNKHEAD* head, const uint8_t** data);
// Reads the device's buffer map payload (newest number, count, ten stamps). False when shorter than 48 bytes.
bool ParseDeviceBM(const uint8_t* payload, size_t n, uint32_t* newest, int32_t* count, uint32_t stamps[10]);

class CCMultiBufferCtrl : public CCBaseBufferCtrl {
 public:
  static constexpr int kChunkBytes = 16384;
  static constexpr int kDataBytes = 1024000;
  static constexpr int kSlots = kDataBytes / kChunkBytes;  // 62
  static constexpr int kMaxFrame = 500000;
  static constexpr int kFrameHead = 16;
  // Largest buffer map this ring writes, and largest chunk answer (chunk data, or a miss and a map).
  static constexpr int kMaxBMBytes = 13 + (kSlots + 7) / 8;
  static constexpr int kMaxReplyBytes = kChunkBytes + 37;

  CCMultiBufferCtrl(bool bRelayed, bool bSharing, tv::Clock* clock = nullptr);
  ~CCMultiBufferCtrl() override;

  // Frame due for play into pBuffer (room for kMaxFrame bytes); the buffering rate in *pRate.
  bool readplaybuffer(uint8_t* pType, uint8_t* pBuffer, int* pLength, int* pRate) override;
  int PlayWaitMs() const override { return m_nPlayWaitMs.load(std::memory_order_relaxed); }
  bool PlayWaitIsFrame() const override { return m_bPlayWaitFrame.load(std::memory_order_relaxed); }
  uint32_t ChangeCount() const override { return m_nChanges.load(std::memory_order_relaxed); }
  int64_t RequestCount() const override { return int64_t(m_nRequestChanges.load(std::memory_order_acquire)); }
  // Stores a chunk (32-byte header and nDataLen bytes); a header length other than nDataLen stores nothing.
  bool WriteChunk(const uint8_t* pHead, const uint8_t* pData, size_t nDataLen) override;
  bool BuildBM(uint8_t* pMsg, int* pLength) override;
  bool SelectRequests(std::vector<STREQ>& reqs, int* pCount) override;
  bool BuildChunkReply(uint32_t nChunk, uint8_t* pMsg, int* pLength) override;
  void addnewbm(uint32_t nFirst, int nCount, const uint32_t stamps[10], uint32_t* pOldest, uint32_t* pNewest,
                bool bFromDevice) override;
  bool IsSharingPoor() override;
  void Reset() override;
  int MarkOlderRead(int nSlot) override;
  bool readdatamore(uint8_t* pBuffer, int64_t nChunkOffset, int64_t nReadPos, const uint8_t* pHead) override;
  void readdataonce(uint8_t* pBuffer, int64_t nChunkOffset, int64_t nReadPos, const uint8_t* pHead) override;
  int GetBufferRate() override;
  int NextChunk(int nSlot) override;

  // State views for the channel, the partner control and tests.
  struct View {
    int nNewestPos;
    int nPlaySlot;
    int nPlayPos;
    uint32_t nExpected;
    uint32_t nLastConsumed;
    bool bNeedKey;
    bool bAudioThrough;
    bool bFirstChunkPending;
    bool bFillPending;
    int nPlayDepth;
    int nReqDepth;
    int nLastRate;
  };
  View GetView();
  uint32_t NumberAt(int pos);
  STCCHUNK ChunkAt(int pos);

 private:
  // Set by each readplaybuffer (see PlayWaitMs); read by the thread that pumps the play-out.
  std::atomic<int> m_nPlayWaitMs{kPlayPollMs};
  std::atomic<bool> m_bPlayWaitFrame{false};
  std::atomic<uint32_t> m_nChanges{0};
  std::atomic<uint32_t> m_nRequestChanges{0};  // see RequestCount
  // A change of the ring under the lock: what the play-out may release and what may be requested.
  void Changed() {
    m_nChanges.fetch_add(1, std::memory_order_relaxed);
    m_nRequestChanges.fetch_add(1, std::memory_order_release);
  }
  // While only time passes, how long until a wait limit of the play-out (a chunk waited for too long, a
  // minute without a release) can change what readplaybuffer does.
  int UntilTimeLimitMs(uint64_t now) const;
  int PosOf(int slot) const;
  int AnnouncedPosOf(int slot) const;
  int FindNumber(uint32_t number) const;
  STCCHUNK& At(int pos) { return m_chunks[size_t(m_order[size_t(pos)])]; }
  uint8_t* DataOf(const STCCHUNK& c) { return m_data.data() + c.nDataOffset; }
  void ShiftNewest(uint32_t number);
  bool StoreChunk(int slot, const STCHUNKHEAD& h, const uint8_t* pData);
  int BuildBMLocked(uint8_t* pMsg);
  void FillRequests(std::vector<STREQ>& reqs, uint32_t window, bool recordFirst);
  void PlayFrom(int pos, bool needKey, bool audioThrough);
  bool MoveNext(bool needKey, bool audioThrough, bool countErr);
  void ConsumePlayChunk(const char* errText, const char* errText2);
  uint32_t NewestStamp() { return At(0).nTime; }

  std::vector<uint8_t> m_data;
  std::array<STCCHUNK, kSlots> m_chunks;
  std::array<int, kSlots> m_order;  // position -> slot; position 0 is the newest
  int m_nNewestPos = -1;
  int m_nPlaySlot = 0;
  uint32_t m_nExpected = 1;
  uint32_t m_nLastConsumed = 0;
  bool m_bNeedKey = true;
  bool m_bAudioThrough = false;
  bool m_bAnyData = false;
  std::minstd_rand m_rand;
};
