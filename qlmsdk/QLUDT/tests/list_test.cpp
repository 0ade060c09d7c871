/*
 * Drives the sender's and the receiver's loss lists directly, without sockets, and checks how
 * ranges of sequence numbers are added, taken out and reported, also across the wrap from
 * 0x7FFFFFFF to 0. On the sender's side ranges go in and getLostSeq takes the first number out on
 * each call, giving -1 once the list is empty. On the receiver's side numbers are removed singly
 * or by range, and getLossArray reports what is left at most once per interval. Those reports
 * depend on time, so their fixture installs a fake clock before a list is made.
 */
#include "qlmsdk/QLUDT/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"

TEST(SndLossList, InsertKeepsAdjacentRangesApartAndGivesNewCount) {
  CSndLossList l(1024);
  EXPECT_EQ(l.insert(10, 12), 3);
  EXPECT_EQ(l.insert(11, 11), 0);
  EXPECT_EQ(l.insert(13, 15), 3);
  EXPECT_EQ(l.getLossLength(), 6);
  EXPECT_EQ(l.getLostSeq(), 10);
  EXPECT_EQ(l.getLossLength(), 5);
  std::vector<int32_t> rest;
  for (int32_t s; (s = l.getLostSeq()) >= 0;) rest.push_back(s);
  EXPECT_EQ(rest, (std::vector<int32_t>{11, 12, 13, 14, 15}));
}

TEST(SndLossList, MergesOverlapsAndRemovesUpTo) {
  CSndLossList l(1024);
  l.insert(10, 12);
  l.insert(14, 14);
  // The range 13 to 16 holds four numbers, but 14 is already listed, so three are new and the
  // total is 3 + 1 + 3 = 7.
  EXPECT_EQ(l.insert(13, 16), 3);
  EXPECT_EQ(l.getLossLength(), 7);

  CSndLossList r(1024);
  r.insert(10, 15);
  r.remove(12);
  EXPECT_EQ(r.getLossLength(), 3);
  r.remove(9);
  EXPECT_EQ(r.getLossLength(), 3);
  EXPECT_EQ(r.getLostSeq(), 13);
  r.remove(100);
  EXPECT_EQ(r.getLossLength(), 0);
  EXPECT_EQ(r.getLostSeq(), -1);
}

TEST(SndLossList, WorksAcrossTheSequenceWrap) {
  CSndLossList l(64);
  EXPECT_EQ(l.insert(0x7FFFFFFE, 1), 4);
  // Removal up to a number follows sequence order: 0 and 1 come after 0x7FFFFFFF and stay, though
  // they are smaller as integers.
  l.remove(0x7FFFFFFF);
  EXPECT_EQ(l.getLossLength(), 2);
  EXPECT_EQ(l.getLostSeq(), 0);
  EXPECT_EQ(l.getLostSeq(), 1);
  EXPECT_EQ(l.getLostSeq(), -1);
}

class RcvLossListTest : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock scoped{clock};
};

TEST_F(RcvLossListTest, ReportsRangesOncePerInterval) {
  CRcvLossList l(1024);
  l.insert(5, 7);
  l.insert(8, 9);
  EXPECT_EQ(l.getLossLength(), 5);
  EXPECT_TRUE(l.remove(7));
  EXPECT_EQ(l.getLossLength(), 4);

  int32_t arr[16];
  int len = -1;
  l.getLossArray(arr, len, 16, 1000);
  EXPECT_EQ(len, 0) << "within the interval of the last change";
  clock.advanceUs(1001);
  l.getLossArray(arr, len, 16, 1000);
  ASSERT_EQ(len, 4);
  // A word with the top bit set opens a range and the next word closes it. With 7 removed, the
  // list reads as 5 to 6 and 8 to 9.
  EXPECT_EQ(uint32_t(arr[0]), 5u | 0x80000000u);
  EXPECT_EQ(arr[1], 6);
  EXPECT_EQ(uint32_t(arr[2]), 8u | 0x80000000u);
  EXPECT_EQ(arr[3], 9);
  l.getLossArray(arr, len, 16, 1000);
  EXPECT_EQ(len, 0) << "right after a report";

  EXPECT_FALSE(l.remove(100));
  EXPECT_FALSE(l.remove(4));
  EXPECT_EQ(l.getLossLength(), 4);
  EXPECT_EQ(l.getFirstLostSeq(), 5);
}

TEST_F(RcvLossListTest, SingleNumbersAndRangeRemovalAcrossWrap) {
  CRcvLossList l(1024);
  l.insert(0x7FFFFFFD, 2);
  EXPECT_EQ(l.getLossLength(), 6);
  // Of the six numbers 0x7FFFFFFD to 2, this takes the middle four, leaving one on each side of
  // the wrap.
  EXPECT_TRUE(l.remove(0x7FFFFFFE, 1));
  EXPECT_EQ(l.getLossLength(), 2);
  EXPECT_EQ(l.getFirstLostSeq(), 0x7FFFFFFD);
  EXPECT_TRUE(l.remove(0x7FFFFFFD));
  EXPECT_EQ(l.getFirstLostSeq(), 2);
}

TEST_F(RcvLossListTest, HugeOrBackwardRangeRemovalIsBoundedByTheList) {
  CRcvLossList l(1024);
  l.insert(100, 110);
  // A hostile drop request can name nearly every sequence number; only listed ones cost anything.
  EXPECT_TRUE(l.remove(50, 40));  // wraps: 50..0x7FFFFFFF and 0..40
  EXPECT_EQ(l.getLossLength(), 0);
  l.insert(200, 200);
  EXPECT_TRUE(l.remove(0, 0x7FFFFFFF));
  EXPECT_EQ(l.getLossLength(), 0);
  EXPECT_EQ(l.getFirstLostSeq(), -1);
}

TEST(LossLists, NoArraysUntilFirstInsert) {
  CSndLossList s(1 << 20);
  EXPECT_EQ(s.getLostSeq(), -1);
  s.remove(5);
  EXPECT_EQ(s.getLossLength(), 0);
  CRcvLossList r(1 << 20);
  EXPECT_FALSE(r.remove(3));
  EXPECT_EQ(r.getFirstLostSeq(), -1);
}
