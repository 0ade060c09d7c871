// Send buffer (messages cut into blocks, kept until acknowledged) and receive buffer (ring of receive units).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CUnit;
class CUnitQueue;

class CSndBuffer {
 public:
  // The size asked for is not used: the buffer starts with 4 blocks and grows by 4.
  CSndBuffer(int size = 32, int mss = 1500);
  ~CSndBuffer();
  CSndBuffer(const CSndBuffer&) = delete;
  CSndBuffer& operator=(const CSndBuffer&) = delete;

  // Appends one message; throws CUDTException(3, 2, 0) when it cannot grow.
  void addBuffer(const char* data, int len, int ttl = -1, bool order = false);
  // Next block to send for the first time: its length, or 0.
  // With `copyTo`, the block's bytes (at most `copySize`) are copied there under the buffer's lock and *data
  // points at the copy: an acknowledgement may hand the block back to a sender, who fills it again, while
  // the packet is still on its way out.
  int readData(char** data, int32_t& msgno, char* copyTo = nullptr, int copySize = 0);
  // Next block to send for the first time, handed out as it is (no copy), as the first readData without
  // `copyTo`; the block stays the sender's until releaseHeld. A peer that acknowledges it meanwhile (ahead of
  // anything it can have received) has the acknowledgement counted at once, but the block is not freed, and
  // so not filled again, before the release.
  int readDataHeld(char** data, int32_t& msgno);
  // The blocks readDataHeld handed out have left: what was acknowledged of them is freed now.
  void releaseHeld();
  // Block at `offset` from the first unacknowledged one, for sending again: its length, or -1 with the
  // message number and block count of an expired message. `copyTo` as above.
  int readData(char** data, const int offset, int32_t& msgno, int& msglen, char* copyTo = nullptr, int copySize = 0);
  void ackData(int offset);
  int getCurrBufSize();
  int getSize() const { return m_iSize; }
  // True while a block waits to be sent for the first time.
  bool hasUnsent();

 private:
  void increase();

  struct Block {
    char* m_pcData;
    int m_iLength;
    int32_t m_iMsgNo;
    uint64_t m_OriginTime;
    int m_iTTL;
    Block* m_pNext;
  };
  struct Buffer {
    char* m_pcData;
    Block* m_pBlocks;
    int m_iSize;
    Buffer* m_pNext;
  };

  std::mutex m_BufLock;
  Block* m_pFirstBlock;
  Block* m_pCurrBlock;
  Block* m_pLastBlock;
  Buffer* m_pBuffer;
  int32_t m_iNextMsgNo;
  int m_iSize;
  int m_iMSS;
  int m_iCount;
  // The storage list's last record: growing appends there without walking a list that gains a record
  // every 4 blocks.
  Buffer* m_pLastBuffer;
  // The block the last read for sending again found, and its offset from the first block (guarded by
  // m_BufLock): resends come mostly in sequence order, so the next one walks on from here rather than from the
  // first block, through a list of blocks scattered over thousands of small records.
  Block* m_pReadBlock = nullptr;
  int m_iReadOffset = 0;
  // Blocks readDataHeld handed out since the last release, the first of them, and how many blocks from it on
  // were acknowledged meanwhile (guarded by m_BufLock). Those stay in place, m_pFirstBlock stops at the first
  // held one and m_iCount still counts them, until the release frees them; offsets and the size given out
  // are those of the acknowledged position.
  int m_iHeld = 0;
  Block* m_pHeldFirst = nullptr;
  int m_iAckOwed = 0;
  // Frees up to `n` blocks from m_pFirstBlock on, stopping at `stop`; gives the number freed.
  int freeFirst(int n, const Block* stop);
};

class CRcvBuffer {
 public:
  CRcvBuffer(CUnitQueue* queue, int bufsize = 65536);
  ~CRcvBuffer();
  CRcvBuffer(const CRcvBuffer&) = delete;
  CRcvBuffer& operator=(const CRcvBuffer&) = delete;

  int addData(CUnit* unit, int offset);
  int readBuffer(char* data, int len);
  void ackData(int len);
  int getAvailBufSize() const;
  int getRcvDataSize() const;
  void dropMsg(int32_t first, int32_t last);
  int readMsg(char* data, int len);
  int getSize() const { return m_iSize; }
  int getMaxPos() const { return m_iMaxPos; }
  // Slots whose storage is allocated: the ring's pointer array is made in pages as the flow window is used,
  // so a connection that moves little data does not pay for the whole window.
  int allocatedSlots() const;
  // With read-ahead on, a message that lies beyond the acknowledged position is readable once every slot
  // before it holds a packet: in-order data need not wait for its ACK to go out. Off, only the acknowledged
  // part is read.
  void setInOrderReadAhead(bool on) { m_bReadAhead = on; }

 private:
  bool scanMsg(int& start, int& end, bool& passack);
  void freeUnit(int pos);

  // One page of the unit ring. The receive worker stores units, the reader takes them out; each slot is an
  // atomic pointer so that a unit placed beyond the acknowledged position is seen whole by the reader.
  static const int kPageSlots = 256;
  using Slot = std::atomic<CUnit*>;
  CUnit* unitAt(int pos) const {
    Slot* page = m_pPages[size_t(pos / kPageSlots)].load(std::memory_order_acquire);
    return page ? page[pos % kPageSlots].load(std::memory_order_acquire) : nullptr;
  }
  // Stores into a slot, making its page when needed; false when the page cannot be made.
  bool setUnit(int pos, CUnit* u);

  std::atomic<Slot*>* m_pPages;
  int m_iPages;
  int m_iSize;
  CUnitQueue* m_pUnitQueue;
  std::atomic<int> m_iStartPos;
  std::atomic<int> m_iLastAckPos;
  std::atomic<int> m_iMaxPos;
  int m_iNotch;
  bool m_bReadAhead = false;
};
