#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "VtlSDK/src/rudp/common.h"
#include "VtlSDK/src/rudp/list.h"
#include "VtlSDK/src/rudp/window.h"
#include "testkit/core/fake_clock.h"

using namespace VTL_UDT;

namespace {
std::vector<int32_t> drain(CSndLossList& l) {
  std::vector<int32_t> out;
  for (int32_t s; (s = l.getLostSeq()) != -1;) out.push_back(s);
  return out;
}
std::vector<int32_t> range(int32_t a, int32_t b) {
  std::vector<int32_t> v;
  for (int32_t s = a;; s = CSeqNo::incseq(s)) {
    v.push_back(s);
    if (s == b) break;
  }
  return v;
}
}  // namespace

TEST(RudpSndLossList, InsertMergeAndTake) {
  CSndLossList a(1024);
  EXPECT_EQ(a.insert(10, 20), 11);
  EXPECT_EQ(a.insert(15, 25), 5);
  EXPECT_EQ(a.getLossLength(), 16);
  EXPECT_EQ(drain(a), range(10, 25));

  CSndLossList b(1024);
  EXPECT_EQ(b.insert(30, 30), 1);
  EXPECT_EQ(b.insert(29, 29), 1);
  EXPECT_EQ(b.getLostSeq(), 29);
  EXPECT_EQ(b.getLostSeq(), 30);
  EXPECT_EQ(b.getLostSeq(), -1);

  CSndLossList c(1024);
  EXPECT_EQ(c.insert(10, 20), 11);
  EXPECT_EQ(c.insert(22, 30), 9);
  EXPECT_EQ(c.insert(15, 24), 1);
  EXPECT_EQ(c.getLossLength(), 21);
  EXPECT_EQ(drain(c), range(10, 30));

  CSndLossList w(64);  // across the wrap
  EXPECT_EQ(w.insert(0x7FFFFFFE, 1), 4);
  EXPECT_EQ(w.insert(0x7FFFFFFF, 0x7FFFFFFF), 0);
  EXPECT_EQ(drain(w), range(0x7FFFFFFE, 1));
}

TEST(RudpSndLossList, RemoveUpTo) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> inserts;
    int32_t remove;
    std::vector<int32_t> left;
  } cases[] = {
      {{{10, 20}}, 15, range(16, 20)},
      {{{10, 20}}, 10, range(11, 20)},
      {{{10, 20}}, 20, {}},
      {{{10, 12}, {15, 15}, {18, 20}}, 16, range(18, 20)},
      {{{10, 12}, {15, 15}, {18, 20}}, 15, range(18, 20)},
      {{{10, 12}, {15, 15}, {18, 20}}, 5, {10, 11, 12, 15, 18, 19, 20}},
      {{{10, 12}, {15, 15}}, 100000, {}},
  };
  for (const Case& c : cases) {
    CSndLossList l(1024);
    for (auto [a, b] : c.inserts) l.insert(a, b);
    l.remove(c.remove);
    EXPECT_EQ(l.getLossLength(), int(c.left.size())) << c.remove;
    EXPECT_EQ(drain(l), c.left) << c.remove;
  }
}

TEST(RudpRcvLossList, RemoveSplitsArrayAndRanges) {
  CRcvLossList l(1024);
  l.insert(100, 110);
  EXPECT_TRUE(l.remove(105));
  EXPECT_FALSE(l.remove(105));
  EXPECT_EQ(l.getLossLength(), 10);
  int32_t arr[10];
  int len = 0;
  l.getLossArray(arr, len, 10);
  ASSERT_EQ(len, 4);
  EXPECT_EQ(uint32_t(arr[0]), 100u | 0x80000000u);
  EXPECT_EQ(arr[1], 104);
  EXPECT_EQ(uint32_t(arr[2]), 106u | 0x80000000u);
  EXPECT_EQ(arr[3], 110);
  l.getLossArray(arr, len, 1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(l.getFirstLostSeq(), 100);
  EXPECT_TRUE(l.remove(100));
  EXPECT_EQ(l.getFirstLostSeq(), 101);

  CRcvLossList w(1024);
  w.insert(0x7FFFFFF0, 5);
  EXPECT_EQ(w.getLossLength(), 22);
  EXPECT_TRUE(w.remove(0x7FFFFFF0, 5));
  EXPECT_EQ(w.getLossLength(), 0);
  EXPECT_EQ(w.getFirstLostSeq(), -1);
}

TEST(RudpRcvLossList, HostileRangesCostOnlyWhatIsHeld) {
  // A range spanning 2^31 or running backwards must finish at once and remove only what it covers.
  CRcvLossList l(1024);
  l.insert(1000, 1010);
  l.insert(1020, 1020);
  EXPECT_TRUE(l.remove(1005, 0x7FFFFFFF));  // spans nearly the whole space
  EXPECT_EQ(l.getLossLength(), 5);
  l.insert(1030, 1040);
  EXPECT_TRUE(l.remove(2000000000, 1002));  // backwards: 2e9..max and 0..1002
  EXPECT_EQ(l.getLossLength(), 2 + 11);
  EXPECT_EQ(l.getFirstLostSeq(), 1003);
  EXPECT_TRUE(l.remove(0x7FFFFFFF, 0));  // covers nothing held
  EXPECT_EQ(l.getLossLength(), 13);
  EXPECT_FALSE(l.remove(int32_t(0x90000000)));  // out of range numbers are not held
  int32_t arr[8];
  int len = 0;
  l.getLossArray(arr, len, 8);
  EXPECT_EQ(len, 4);
}

TEST(RudpWindows, AckHistoryArrivalSpeedAndFilters) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  CACKWindow acks(1024);
  acks.store(1, 100);
  clock.advanceUs(2500);
  int32_t data = 0;
  EXPECT_EQ(acks.acknowledge(1, data), 2500);
  EXPECT_EQ(data, 100);
  EXPECT_EQ(acks.acknowledge(1, data), -1);
  acks.store(7, 1);
  for (int i = 0; i < 1024; ++i) acks.store(1000 + i, i);
  EXPECT_EQ(acks.acknowledge(7, data), -1);  // overwritten
  EXPECT_EQ(acks.acknowledge(1000 + 1023, data), 0);

  CPktTimeWindow fresh(16, 64);
  EXPECT_EQ(fresh.getPktRcvSpeed(), 1);
  CPktTimeWindow nine(16, 64);
  for (int i = 0; i < 16; ++i) nine.setArrivalInterval(i, i <= 8 ? 1000 : 1000000);
  EXPECT_EQ(nine.getPktRcvSpeed(), 1000);
  CPktTimeWindow eight(16, 64);
  for (int i = 0; i < 16; ++i) eight.setArrivalInterval(i, i <= 7 ? 1000 : 1000000);
  EXPECT_EQ(eight.getPktRcvSpeed(), 0);
  EXPECT_EQ(fresh.getBandwidth(), 1000);

  CWinFilter f;
  EXPECT_EQ(f.runningMax(10, 0, 5), 5u);
  EXPECT_EQ(f.runningMax(10, 3, 4), 5u);
  EXPECT_EQ(f.runningMax(10, 12, 3), 4u);
  CWinFilter m;
  m.reset(0, 50000);
  EXPECT_EQ(m.runningMin(300, 1, 40000), 40000u);
  EXPECT_EQ(m.runningMin(300, 2, 45000), 40000u);
}
