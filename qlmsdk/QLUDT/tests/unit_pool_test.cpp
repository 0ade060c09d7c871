// The receive unit pool hands out any free unit: a datagram is only dropped for want of a unit when every
// unit really holds data.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

#include "qlmsdk/QLUDT/queue.h"

namespace {

// Takes `n` units from the pool the way a receive buffer keeps them (flag 1, counted in use).
std::vector<CUnit*> hold(CUnitQueue& q, int n) {
  std::vector<CUnit*> held;
  for (int i = 0; i < n; ++i) {
    CUnit* u = q.getNextAvailUnit();
    if (!u) break;
    u->m_iFlag = 1;
    ++q.m_iCount;
    held.push_back(u);
  }
  return held;
}

void release(CUnitQueue& q, CUnit* u) {
  u->m_iFlag = 0;
  --q.m_iCount;
}

}  // namespace

TEST(UnitPool, FindsTheOneFreeUnitWhereverItLies) {
  // A pool of one block of 8 units, all taken in order, so the last unit handed out is the last of the block.
  // Freeing one unit (below the growth threshold: 7 of 8 is under 90 %) must make exactly that one the next.
  struct Case {
    const char* name;
    int blockUnits;
    int blocks;  // blocks filled before the unit is freed (growth adds one block at a time)
    int freed;   // index, in hand-out order, of the unit given back
  };
  const Case cases[] = {
      {"first unit of the block", 8, 1, 0},
      {"a unit before the last one handed out", 8, 1, 3},
      {"the last unit of the block", 8, 1, 7},
      {"the last unit of the first of two blocks", 4, 2, 3},
      {"a unit of the first block while the second is current", 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUnitQueue q;
    ASSERT_EQ(q.init(c.blockUnits, 64, AF_INET), 0);
    std::vector<CUnit*> held = hold(q, c.blockUnits * c.blocks);
    ASSERT_EQ(int(held.size()), c.blockUnits * c.blocks);
    // Mark every unit taken but keep the count low, as units a receive worker holds for a batch are: the pool
    // may not grow then, so it must find the freed unit by searching.
    release(q, held[size_t(c.freed)]);
    for (CUnit* u : held) u->m_iFlag = u == held[size_t(c.freed)] ? 0 : 4;
    q.m_iCount = 0;
    const int size = q.m_iSize;
    EXPECT_EQ(q.getNextAvailUnit(), held[size_t(c.freed)]);
    EXPECT_EQ(q.m_iSize, size) << "found without growing";
  }
}

TEST(UnitPool, HandsOutEveryUnitBeforeReportingNone) {
  CUnitQueue q;
  ASSERT_EQ(q.init(8, 64, AF_INET), 0);
  std::vector<CUnit*> first = hold(q, 8);
  ASSERT_EQ(first.size(), 8u);
  // Give back every other unit; each comes out again, and none twice.
  for (size_t i = 0; i < first.size(); i += 2) release(q, first[i]);
  std::vector<CUnit*> again;
  for (int i = 0; i < q.m_iSize; ++i) {
    CUnit* u = q.getNextAvailUnit();
    if (!u) break;
    u->m_iFlag = 4;  // taken for a batch: not in use, so the pool does not grow for it
    again.push_back(u);
  }
  for (size_t i = 0; i < first.size(); i += 2)
    EXPECT_NE(std::find(again.begin(), again.end(), first[i]), again.end()) << "unit " << i << " was never found";
  std::sort(again.begin(), again.end());
  EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end()) << "a unit was handed out twice";
  EXPECT_EQ(int(again.size()), q.m_iSize - 4) << "every free unit of both blocks, no more";
}

// The further datagrams of a train read joined need units while the receive worker holds a batch's worth
// marked taken: a pool those marks fill grows by a block for them, and a pool with room enough does not.
TEST(UnitPool, ASpareUnitGrowsThePoolWhenTheBatchHoldsIt) {
  CUnitQueue q;
  ASSERT_EQ(q.init(8, 64, AF_INET), 0);
  std::vector<CUnit*> batch;
  for (int i = 0; i < 8; ++i) {
    CUnit* u = q.getNextAvailUnit();
    ASSERT_NE(u, nullptr);
    u->m_iFlag = 4;
    batch.push_back(u);
  }
  EXPECT_EQ(q.getNextAvailUnit(), nullptr) << "the batch's marks are not counted in use: no growth";
  CUnit* spare = q.getSpareUnit();
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(q.m_iSize, 16);
  EXPECT_EQ(std::count(batch.begin(), batch.end(), spare), 0);

  // Half a pool marked: a spare unit is a free one of it, and the pool keeps its size.
  CUnitQueue small;
  ASSERT_EQ(small.init(8, 64, AF_INET), 0);
  std::vector<CUnit*> marked;
  for (int i = 0; i < 4; ++i) {
    CUnit* u = small.getNextAvailUnit();
    u->m_iFlag = 4;
    marked.push_back(u);
  }
  CUnit* free = small.getSpareUnit();
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(free->m_iFlag, 0);
  EXPECT_EQ(small.m_iSize, 8);
}
