/*
 * Exercises the send buffer, the receive buffer, the error texts, the default congestion
 * controller and the peer cache one by one, without opening a socket. Where time matters, a fake
 * clock becomes the default, so expiry and rate steps depend on advanceMs and not on real delays.
 * The receive tests borrow units from a CUnitQueue, fill their packets and place them by slot
 * offset; ackData then moves the acknowledged end forward. The queue's m_iCount afterwards tells
 * how many units the buffer still holds.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/rudp/buffer.h"
#include "VtlSDK/src/rudp/ccc.h"
#include "VtlSDK/src/rudp/queue.h"
#include "testkit/core/fake_clock.h"

using namespace VTL_UDT;

TEST(RudpSndBuffer, BlocksMessageWordsGrowthAndExpiry) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  CSndBuffer b(32, 100);
  std::vector<char> one(100, 'a');
  b.addBuffer(one.data(), 100);
  char* data = nullptr;
  int32_t msg = 0;
  ASSERT_EQ(b.readData(&data, msg, nullptr), 100);
  EXPECT_EQ(uint32_t(msg) & 0xC0000000u, 0xC0000000u);  // first and last of its message
  EXPECT_EQ(msg & 0x1FFFFFFF, 1);
  EXPECT_EQ(b.readData(&data, msg, nullptr), 0);  // everything sent once

  b.addBuffer(one.data(), 100);  // two unacknowledged now
  std::vector<char> thirty(30 * 100, 'b');
  b.addBuffer(thirty.data(), int(thirty.size()));
  EXPECT_EQ(b.size(), 64);  // 30 + 2 >= 32: grew by the first size
  // 1 + 1 + 30 blocks: the block already read still counts, because reading frees nothing until
  // ackData.
  EXPECT_EQ(b.getCurrBufSize(), 32);

  b.setNextMsgNo(0x1FFFFFFE);
  b.addBuffer(one.data(), 10, 100);  // lives 100 ms
  b.addBuffer(one.data(), 10);
  int len = 0;
  // The offset counts blocks from the first unacknowledged one. 32 blocks lie ahead, so the two
  // short messages sit at 32 and 33.
  ASSERT_EQ(b.readData(&data, 32, msg, len, nullptr), 10);
  EXPECT_EQ(msg & 0x1FFFFFFF, 0x1FFFFFFE);
  ASSERT_EQ(b.readData(&data, 33, msg, len, nullptr), 10);
  EXPECT_EQ(msg & 0x1FFFFFFF, 1);  // numbering wraps to 1
  clock.advanceMs(150);
  // 150 ms is past the 100 ms lifetime. The -1 result hands back the bare message number, without
  // the boundary bits masked off above, and in len the number of blocks to skip.
  EXPECT_EQ(b.readData(&data, 32, msg, len, nullptr), -1);
  EXPECT_EQ(msg, 0x1FFFFFFE);
  EXPECT_EQ(len, 1);
  b.ackData(34);
  EXPECT_EQ(b.getCurrBufSize(), 0);

  iovec v[3] = {{const_cast<char*>("abc"), 3}, {nullptr, 0}, {const_cast<char*>("defgh"), 5}};
  b.addBufferVec(v, 3, 8);
  int got = 0;
  std::string all;
  while ((got = b.readData(&data, msg, nullptr)) > 0) all.append(data, size_t(got));
  // Sequential reading stopped after the very first block, so the collected text may begin with
  // older bytes; only the last eight are compared.
  EXPECT_EQ(all.substr(all.size() - 8), "abcdefgh");
}

TEST(RudpRcvBuffer, NotchAckAndSkippedSlots) {
  CUnitQueue q;
  q.init(32, 1000, AF_INET);
  CRcvBuffer r(&q, 8192);
  // One slot is held back, so a size of 8192 reports 8191 free.
  EXPECT_EQ(r.getAvailBufSize(), 8191);
  CUnit* u = q.getNextAvailUnit();
  std::vector<char> payload(1000);
  for (int i = 0; i < 1000; ++i) payload[size_t(i)] = char(i);
  memcpy(u->m_Packet.m_pcData, payload.data(), 1000);
  u->m_Packet.setLength(1000);
  ASSERT_EQ(r.addData(u, 0), 0);
  CUnit* dup = q.getNextAvailUnit();
  EXPECT_EQ(r.addData(dup, 0), -1);  // slot taken
  CUnit* later = q.getNextAvailUnit();
  later->m_Packet.setLength(3);
  memcpy(later->m_Packet.m_pcData, "xyz", 3);
  ASSERT_EQ(r.addData(later, 2), 0);  // slot 1 never arrives (a dropped message)
  r.ackData(3);
  // The size counts slots, not bytes: offsets 0 to 2 make 3, although slot 1 is empty.
  EXPECT_EQ(r.getRcvDataSize(), 3);
  char out[2000];
  // A partial read leaves the unit in place and remembers the position; the next read resumes at
  // byte 100.
  ASSERT_EQ(r.readBuffer(out, 100), 100);
  EXPECT_EQ(memcmp(out, payload.data(), 100), 0);
  ASSERT_EQ(r.readBuffer(out, 2000), 903);  // the rest, the empty slot skipped, then "xyz"
  EXPECT_EQ(memcmp(out, payload.data() + 100, 900), 0);
  EXPECT_EQ(std::string(out + 900, 3), "xyz");
  // Both stored units went back once read to the end, and the refused duplicate was never counted.
  EXPECT_EQ(q.m_iCount.load(), 0);
}

TEST(RudpError, MessagesAndCodes) {
  // The code is major * 1000 + minor, so {5, 4} gives 5004. The text joins the major part, the
  // minor part and, for a nonzero err, the system's message with colons, and ends in a full stop.
  struct Case {
    int major, minor, err;
    const char* text;
    int code;
  } cases[] = {
      {1, 1, 0, "Connection setup failure: connection time out.", 1001},
      {2, 3, 0, ".", 2003},
      {6, 3, 0, "Non-blocking call failure.", 6003},
      {5, 4, 0, "Operation not supported: Invalid socket ID.", 5004},
      {0, 0, 0, "Success.", 0},
      {9, 0, 0, "Unknown error.", 9000},
      {3, 2, 12, "System resource failure: unable to allocate buffers: Cannot allocate memory.", 3002},
  };
  // The last row expects glibc's wording for errno 12; another C library may word it differently.
  for (const Case& c : cases) {
    CUDTException e(c.major, c.minor, c.err);
    EXPECT_STREQ(e.getErrorMessage(), c.text);
    EXPECT_EQ(e.getErrorCode(), c.code);
    EXPECT_FALSE(e.isSet());
  }
}

TEST(RudpCongestion, DefaultControllerAndAckTimer) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  CUDTCC cc;
  cc.setACKTimer(1000);
  EXPECT_EQ(cc.m_iACKPeriod, 1000);
  // The ACK period is capped at 10000, so asking for 20000 yields the cap.
  cc.setACKTimer(20000);
  EXPECT_EQ(cc.m_iACKPeriod, 10000);
  cc.setMaxCWndSize(25600);
  cc.setSndCurrSeqNo(100);
  cc.setRTT(20000);
  cc.init();
  EXPECT_TRUE(cc.m_bSlowStart);
  // 11 ms is just over the 10000 microsecond rate interval; UDT's controller ignores an
  // acknowledgement that comes sooner after its last rate step.
  clock.advanceMs(11);
  cc.onACK(150);
  // The window starts at 16 and grows by the inclusive span from 100 to 150, which is 51 packets.
  EXPECT_DOUBLE_EQ(cc.m_dCWndSize, 16 + 51);
  // A loss before any receive rate: one packet every (RTT + interval) / window microseconds.
  int32_t loss[1] = {120};
  cc.onLoss(loss, 1);
  EXPECT_FALSE(cc.m_bSlowStart);
  EXPECT_GT(cc.m_dPktSndPeriod, 1.0);
  // 30000 / 67 is about 447.8, and the loss stretches it by an eighth to about 503.7, rounded up
  // to 504.
  EXPECT_NEAR(cc.m_dPktSndPeriod, std::ceil((20000.0 + 10000.0) / 67.0 * 1.125), 1.0);
}

TEST(RudpCache, KeysBucketsAndEviction) {
  CCache cache(1024);
  auto v4 = [](const char* ip) {
    CInfoBlock b;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    b.m_iIPversion = AF_INET;
    CInfoBlock::convert(&a, AF_INET, b.m_piIP);
    return b;
  };
  CInfoBlock high = v4("10.0.0.200");  // last byte >= 128: negative key, never cached
  high.m_iRTT = 5;
  EXPECT_EQ(cache.update(&high), -1);
  EXPECT_EQ(cache.lookup(&high), -1);
  // The last byte stays below 100, so none of these keys is negative; i = 1023 becomes 10.0.10.23.
  for (int i = 0; i < 1024; ++i) {
    CInfoBlock b = v4(("10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100)).c_str());
    b.m_iRTT = i;
    ASSERT_EQ(cache.update(&b), 0);
  }
  // Reaching the capacity of 1024 already evicts one entry, so 1023 remain.
  EXPECT_EQ(cache.size(), 1023);
  CInfoBlock first = v4("10.0.0.0");
  EXPECT_EQ(cache.lookup(&first), -1);  // the least recently used went
  CInfoBlock last = v4("10.0.10.23");
  ASSERT_EQ(cache.lookup(&last), 0);
  // lookup matched on the address alone and filled in the stored RTT.
  EXPECT_EQ(last.m_iRTT, 1023);
}

// Whole messages in the receive buffer: boundaries (2 first, 0 middle, 1 last, 3 alone), the in-order bit
// and the acknowledged part decide; a leading message with a hole is released.
TEST(RudpRcvBuffer, WholeMessages) {
  struct Unit {
    int offset, boundary;
    bool ordered;
  };
  struct Case {
    const char* name;
    std::vector<Unit> units;
    int acked;
    int want;
    int unitsLeft;
  } cases[] = {
      {"empty", {}, 0, 0, 0},
      {"one acknowledged packet alone", {{0, 3, true}}, 1, 1, 1},
      {"first and middle, the last missing", {{0, 2, true}, {1, 0, true}}, 2, 0, 2},
      {"first, middle and last", {{0, 2, true}, {1, 0, true}, {2, 1, true}}, 3, 1, 3},
      {"a leading message with a hole goes, the next one counts", {{0, 2, true}, {2, 1, true}, {3, 3, true}}, 4, 1, 1},
      {"an ordered message past the acknowledged part waits", {{1, 3, true}}, 0, 0, 1},
      {"an unordered one past it may be read", {{1, 3, false}}, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUnitQueue q;
    q.init(32, 1000, AF_INET);
    CRcvBuffer r(&q, 64);
    for (const Unit& u : c.units) {
      CUnit* unit = q.getNextAvailUnit();
      // Boundary in the top two bits, order flag in bit 29, number below: {0, 2, true} gives
      // 0xA0000007. Every packet has number 7, so boundaries alone separate the messages.
      unit->m_Packet.m_iMsgNo = (uint32_t(u.boundary) << 30) | (u.ordered ? 1u << 29 : 0u) | 7u;
      unit->m_Packet.setLength(10);
      ASSERT_EQ(r.addData(unit, u.offset), 0);
    }
    if (c.acked > 0) r.ackData(c.acked);
    // This call also releases a leading message with a hole, so it must run before the unit count
    // is checked. In that row slots 0 and 2 are given back and only slot 3 stays.
    EXPECT_EQ(r.getRcvMsgNum(), c.want);
    EXPECT_EQ(q.m_iCount.load(), c.unitsLeft);
  }
}
