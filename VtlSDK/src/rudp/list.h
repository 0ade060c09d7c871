// Loss lists of one connection: the sender's (numbers the peer reported lost, taken out first for
// retransmission; shared by the send and receive threads) and the receiver's (gaps in what arrived,
// reported back). Ranges sit at array positions that mirror their distance from the smallest one, so
// nothing is allocated per packet.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace VTL_UDT {

class CSndLossList {
 public:
  explicit CSndLossList(int size = 1024);
  CSndLossList(const CSndLossList&) = delete;
  CSndLossList& operator=(const CSndLossList&) = delete;

  // Adds seqno1..seqno2 (equal: one number); returns how many numbers were new.
  int insert(int32_t seqno1, int32_t seqno2);
  // Drops every number up to and including `seqno`.
  void remove(int32_t seqno);
  int getLossLength();
  // Takes out the smallest number; -1 when empty.
  int32_t getLostSeq();

 private:
  std::vector<int32_t> m_piData1;  // first number of the range at each position, -1 empty
  std::vector<int32_t> m_piData2;  // last number, -1 single
  std::vector<int> m_piNext;
  int m_iHead = -1;
  int m_iLength = 0;
  int m_iSize;
  int m_iLastInsertPos = -1;
  std::mutex m_ListLock;
};

class CRcvLossList {
 public:
  explicit CRcvLossList(int size = 1024);

  // Appends seqno1..seqno2, which must lie after every number held.
  void insert(int32_t seqno1, int32_t seqno2);
  bool remove(int32_t seqno);
  // Removes the numbers of seqno1..seqno2 that are held (a range running backwards covers seqno1 up to
  // the maximum and 0 up to seqno2). Works on the stored ranges only, so a hostile range of any width
  // costs no more than the list holds.
  bool remove(int32_t seqno1, int32_t seqno2);
  int getLossLength() const { return m_iLength; }
  int32_t getFirstLostSeq() const { return m_iHead == -1 ? -1 : m_piData1[size_t(m_iHead)]; }
  void getLossArray(int32_t* array, int& len, int limit);

 private:
  struct Range {
    int32_t first;
    int32_t last;  // -1: single
  };
  std::vector<Range> ranges() const;
  void rebuild(const std::vector<Range>& rs);

  std::vector<int32_t> m_piData1;
  std::vector<int32_t> m_piData2;
  std::vector<int> m_piNext;
  std::vector<int> m_piPrior;
  int m_iHead = -1;
  int m_iTail = -1;
  int m_iLength = 0;
  int m_iSize;
};

}  // namespace VTL_UDT
