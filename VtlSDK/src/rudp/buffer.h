// Send and receive buffers of one connection. The send buffer keeps the application's bytes in
// packet-sized blocks until the peer acknowledges them; the receive buffer is a ring of packet slots by
// sequence offset, read out as a byte stream.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace VTL_UDT {

class CUnitQueue;
struct CUnit;
class CRateSampler;
struct CRateSample;

struct CDeliveryRecord {
  uint64_t sentTime = 0;
  uint64_t firstSentTime = 0;
  uint8_t appLimited = 0;
  uint64_t delivered = 0;
  uint64_t deliveredTime = 0;
  uint32_t transmissions = 0;
  uint8_t byAck = 0;
  uint8_t byRange = 0;
};

class CSndBuffer {
 public:
  CSndBuffer(int size = 32, int mss = 1500);
  ~CSndBuffer();
  CSndBuffer(const CSndBuffer&) = delete;
  CSndBuffer& operator=(const CSndBuffer&) = delete;

  void addBuffer(const char* data, int len, int ttl = -1, bool order = false);
  void addBufferVec(const iovec* vec, int count, int len, int ttl = -1, bool order = false);
  // Next unsent block: its length (0: none).
  int readData(char** data, int32_t& msgno, CDeliveryRecord** rec);
  // Block at `offset` from the first unacknowledged one; -1 when its message expired (msgno, msglen set).
  int readData(char** data, int offset, int32_t& msgno, int& msglen, CDeliveryRecord** rec);
  // Releases `offset` acknowledged blocks, reporting each to the sampler when one is given.
  void ackData(int offset, CRateSampler* sampler = nullptr, CRateSample* rs = nullptr);
  // Reports the blocks at offsets [from, to] as delivered (a range the peer holds beyond a gap).
  void ackRange(int from, int to, CRateSampler* sampler, CRateSample* rs);
  // Whether the block at `offset` is undelivered and was last sent more than `age` µs before `now`.
  bool isOverdue(int offset, uint64_t now, uint64_t age);
  // isOverdue for the first `count` blocks in one walk.
  std::vector<uint8_t> overdue(int count, uint64_t now, uint64_t age);
  int getCurrBufSize() const {
    std::lock_guard<std::mutex> g(m_BufLock);
    return m_iCount;
  }
  int size() const {
    std::lock_guard<std::mutex> g(m_BufLock);
    return m_iSize;
  }
  int32_t nextMsgNo() const {
    std::lock_guard<std::mutex> g(m_BufLock);
    return m_iNextMsgNo;
  }
  void setNextMsgNo(int32_t n) {
    std::lock_guard<std::mutex> g(m_BufLock);
    m_iNextMsgNo = n;
  }

 private:
  void increase();

  struct Block {
    char* m_pcData = nullptr;
    int m_iLength = 0;
    int32_t m_iMsgNo = 0;
    uint64_t m_OriginTime = 0;
    int m_iTTL = -1;
    CDeliveryRecord m_Delivery;
    Block* m_pNext = nullptr;
  };
  struct Buffer {
    char* m_pcData;
    int m_iSize;
    Buffer* m_pNext;
  };

  // The application adds blocks while the send worker reads them and the receive worker acknowledges them:
  // every member below is guarded by m_BufLock.
  mutable std::mutex m_BufLock;
  Block* m_pBlock = nullptr;
  Block* m_pFirstBlock = nullptr;
  Block* m_pCurrBlock = nullptr;
  Block* m_pLastBlock = nullptr;
  Buffer* m_pBuffer = nullptr;
  int32_t m_iNextMsgNo = 1;
  int m_iSize;
  int m_iMSS;
  int m_iCount = 0;
};

class CRcvBuffer {
 public:
  CRcvBuffer(CUnitQueue* queue, int bufsize = 65536);
  ~CRcvBuffer();
  CRcvBuffer(const CRcvBuffer&) = delete;
  CRcvBuffer& operator=(const CRcvBuffer&) = delete;

  // The receive worker adds and acknowledges units while the application reads them: every call takes
  // m_Lock.
  int addData(CUnit* unit, int offset);
  int readBuffer(char* data, int len);
  void ackData(int len);
  int getAvailBufSize() const;
  int getRcvDataSize() const;
  void dropMsg(int32_t msgno);
  // 1 when a whole message can be read, else 0. Cleans leading units that can never complete a message.
  int getRcvMsgNum();

 private:
  // Finds a readable message: its first and last positions and whether the search passed the acknowledged
  // part. A message larger than the buffer counts once it fills it.
  bool scanMsg(int& first, int& last, bool& passack);
  void releaseAt(int pos);
  int dataSize() const;  // getRcvDataSize under m_Lock
  mutable std::mutex m_Lock;
  std::vector<CUnit*> m_pUnit;
  int m_iSize;
  CUnitQueue* m_pUnitQueue;
  int m_iStartPos = 0;
  int m_iLastAckPos = 0;
  int m_iMaxPos = 0;
  int m_iNotch = 0;
};

}  // namespace VTL_UDT
