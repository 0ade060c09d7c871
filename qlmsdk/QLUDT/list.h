// Loss lists: the sender's (numbers to send again) and the receiver's (gaps to report).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CSndLossList {
 public:
  explicit CSndLossList(int size = 1024);
  ~CSndLossList();
  CSndLossList(const CSndLossList&) = delete;
  CSndLossList& operator=(const CSndLossList&) = delete;

  // Adds seqno1..seqno2; gives how many numbers were new.
  int insert(int32_t seqno1, int32_t seqno2);
  // Removes every number up to and including seqno.
  void remove(int32_t seqno);
  int getLossLength();
  // Gives and removes the first number; -1 when empty.
  int32_t getLostSeq();

 private:
  void allocate();

  int32_t* m_piData1 = nullptr;
  int32_t* m_piData2 = nullptr;
  int* m_piNext = nullptr;
  int m_iHead = -1;
  int m_iLength = 0;
  int m_iSize;
  int m_iLastInsertPos = -1;
  std::mutex m_ListLock;
  // m_iLength as each change under the lock left it, read without the lock: the send worker asks for a number
  // to resend before every packet it makes and the receive worker removes what each ACK covers, and the list
  // is empty nearly always. An empty list read so is one a change made just after the look would have
  // found empty too.
  std::atomic<int> m_iLengthSeen{0};
  // Publishes m_iLength on leaving a change (declared after the change's lock guard: it runs under the lock).
  struct Publish {
    CSndLossList* list;
    ~Publish() { list->m_iLengthSeen.store(list->m_iLength, std::memory_order_release); }
  };
};

class CRcvLossList {
 public:
  explicit CRcvLossList(int size = 1024);
  ~CRcvLossList();
  CRcvLossList(const CRcvLossList&) = delete;
  CRcvLossList& operator=(const CRcvLossList&) = delete;

  // Appends a gap that lies after every gap already listed.
  void insert(int32_t seqno1, int32_t seqno2);
  bool remove(int32_t seqno);
  bool remove(int32_t seqno1, int32_t seqno2);
  int getLossLength() const { return m_iLength; }
  int32_t getFirstLostSeq() const;
  // Loss report of at most `limit` words, given only when `interval` microseconds have passed since the last
  // change or report.
  void getLossArray(int32_t* array, int& len, int limit, uint64_t interval);

 private:
  void allocate();
  bool removeOne(int32_t seqno);

  int32_t* m_piData1 = nullptr;
  int32_t* m_piData2 = nullptr;
  int* m_piNext = nullptr;
  int* m_piPrior = nullptr;
  int m_iHead = -1;
  int m_iTail = -1;
  int m_iLength = 0;
  int m_iSize;
  uint64_t m_ullLastChange;
};
