/*
 * Checks the packet layout and the buffers between application and network: the send buffer, the
 * receive buffer and the unit pool that feeds it. Send tests add messages, read blocks out and
 * acknowledge them, comparing bytes and message words. Receive tests take units from a pool, place
 * them by their offset from the acknowledged position, then acknowledge and read. Block counts,
 * sizes and the pool's in-use count show whether storage is reused or given back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qlmsdk/QLUDT/buffer.h"
#include "qlmsdk/QLUDT/packet.h"
#include "qlmsdk/QLUDT/queue.h"

TEST(Packet, PackAndAccessors) {
  CPacket p;
  p.pack(UDT_KEEPALIVE);
  // The top bit marks a control packet and the type sits from bit 16 up, so type 1 gives
  // 0x80010000.
  EXPECT_EQ(p.m_nHeader[0], 0x80010000u);
  EXPECT_EQ(p.getLength(), 4);
  EXPECT_EQ(p.getFlag(), 1);
  EXPECT_EQ(p.getType(), UDT_KEEPALIVE);

  uint32_t ackno = 77;
  int32_t words[4] = {1, 2, 3, 4};
  p.pack(UDT_ACK, &ackno, words, 16);
  EXPECT_EQ(p.getAckSeqNo(), 77);
  EXPECT_EQ(p.getLength(), 16);

  uint32_t sub = 5;
  p.pack(0xFFFF, &sub);
  // The type field has 15 bits, as the bit above it is the control flag: 0xFFFF reads back as
  // 0x7FFF. The word passed along comes back as the extended type.
  EXPECT_EQ(p.getType(), 0x7FFF);
  EXPECT_EQ(p.getExtendedType(), 5);
  EXPECT_EQ(p.getLength(), 4);

  CPacket d;
  // 0xE is binary 1110: the top two bits give boundary 3 (first and last block at once), the next
  // is the order flag, and the bits below hold the message number.
  d.m_nHeader[1] = 0xE0000000u | 12345;
  EXPECT_EQ(d.getMsgBoundary(), 3);
  EXPECT_TRUE(d.getMsgOrderFlag());
  EXPECT_EQ(d.getMsgSeq(), 12345);

  char payload[5] = {1, 2, 3, 4, 5};
  d.setData(payload);
  d.setLength(5);
  d.m_iSeqNo = 42;
  // The clone is a heap object the caller must delete, with a payload buffer of its own, so it
  // does not depend on the array on this stack.
  std::unique_ptr<CPacket> c(d.clone());
  EXPECT_EQ(c->m_iSeqNo, 42);
  EXPECT_EQ(c->getLength(), 5);
  EXPECT_NE(c->data(), d.data());
  EXPECT_EQ(memcmp(c->data(), payload, 5), 0);
}

TEST(Packet, HandshakeRoundTripAndHookRules) {
  CHandShake h;
  h.m_iVersion = 4;
  h.m_iReqType = -1;
  h.m_chGroup[0] = 'A';
  h.m_chGroup[1] = 'B';
  h.m_uchReqFlag = 1;
  h.m_uchRspFlag = 1;
  h.m_uchVirtual = 1;
  h.m_iReqVersion2 = 20170518;
  char buf[140];
  int size = 140;
  ASSERT_EQ(h.serialize(buf, size), 0);
  EXPECT_EQ(size, 140);
  uint32_t w[35];
  memcpy(w, buf, 140);
  // The first group character lands in the low byte: 'A' is 0x41 and 'B' is 0x42, so the word
  // reads 0x4241.
  EXPECT_EQ(w[26], 0x4241u);
  EXPECT_EQ(w[32], 0x0101u);
  EXPECT_EQ(w[30], 1u);
  CHandShake r;
  ASSERT_EQ(r.deserialize(buf, 140), 0);
  EXPECT_EQ(r.m_iReqType, -1);
  EXPECT_EQ(r.m_chGroup[1], 'B');
  EXPECT_EQ(r.m_uchRspFlag, 1);
  EXPECT_EQ(r.m_iReqVersion2, 20170518);
  // One byte short of the full 140 is refused.
  EXPECT_EQ(r.deserialize(buf, 139), -1);

  for (int len : {8, 13, 20, 22, 36, 37, 40, 41, 44, 45}) EXPECT_TRUE(UDTIsHookLength(len)) << len;
  for (int len : {0, 11, 12, 14, 140, 152}) EXPECT_FALSE(UDTIsHookLength(len)) << len;
  uint8_t t[16] = {0x4D, 0x3E, 0x2F, 0x1A, 16, 0, 0, 0};
  // The same bytes with three lengths: the answer depends on the length passed in, not on the
  // bytes alone.
  EXPECT_TRUE(UDTIsTagged(t, 16));
  EXPECT_FALSE(UDTIsTagged(t, 15));
  EXPECT_FALSE(UDTIsTagged(t, 8));
}

TEST(SndBuffer, BlocksMessageNumbersAndGrowth) {
  const int M = 100;
  CSndBuffer b(32, M);
  std::vector<char> msg(2 * M + 1, 'x');
  b.addBuffer(msg.data(), 2 * M);
  EXPECT_EQ(b.getCurrBufSize(), 2);
  // 201 bytes at 100 a block take three blocks, the last holding a single byte, which makes five
  // with the two already there.
  b.addBuffer(msg.data(), 2 * M + 1);
  EXPECT_EQ(b.getCurrBufSize(), 5);
  b.addBuffer(msg.data(), 0);  // no block, still a message number

  char* data;
  int32_t no;
  ASSERT_EQ(b.readData(&data, no), M);
  // In the message word the top bit marks a message's first block, the next bit its last, and the
  // rest is the message number. Message 1 has two blocks, so each carries one mark.
  EXPECT_EQ(uint32_t(no), 0x80000000u | 1);
  ASSERT_EQ(b.readData(&data, no), M);
  EXPECT_EQ(uint32_t(no), 0x40000000u | 1);
  ASSERT_EQ(b.readData(&data, no), M);
  EXPECT_EQ(uint32_t(no), 0x80000000u | 2);
  b.readData(&data, no);
  ASSERT_EQ(b.readData(&data, no), 1);
  EXPECT_EQ(uint32_t(no), 0x40000000u | 2);
  EXPECT_EQ(b.readData(&data, no), 0);

  std::vector<char> one(10, 'y');
  b.addBuffer(one.data(), 10);
  ASSERT_EQ(b.readData(&data, no), 10);
  EXPECT_EQ(uint32_t(no), 0xC0000000u | 4) << "one-block message, number 3 used by the empty message";

  int msglen;
  // The offset counts from the first unacknowledged block. This overload reads a block again for
  // resending, whereas the one without an offset hands out the next unsent block.
  ASSERT_EQ(b.readData(&data, 0, no, msglen), M) << "resend of the first block";
  // Six blocks in all: two, three and one; the empty message added none.
  b.ackData(6);
  EXPECT_EQ(b.getCurrBufSize(), 0);

  CSndBuffer big(32, M);
  std::vector<char> twelve(12 * M, 'z');
  big.addBuffer(twelve.data(), int(twelve.size()));
  // The ring grows by 4 and keeps one block free: 12 blocks do not fit in 4, 8 or 12, so it ends
  // at 16.
  EXPECT_EQ(big.getSize(), 16);
}

// A block sent for the first time goes out as it is and stays its sender's until released. A peer that
// acknowledges it meanwhile (ahead of anything it can have received) has that counted at once, but new
// messages do not fill the block before the release, and offsets still count from the acknowledged position.
TEST(SndBuffer, HeldBlockIsNotFilledAgainBeforeItsRelease) {
  const int M = 16;
  CSndBuffer b(32, M);
  const std::vector<char> first(M, 'a'), next(M, 'b');
  b.addBuffer(first.data(), M);
  char* held = nullptr;
  int32_t no = 0;
  // From here until releaseHeld the pointer must keep showing the first message's bytes, whatever
  // is acknowledged or added.
  ASSERT_EQ(b.readDataHeld(&held, no), M);
  b.ackData(1);
  EXPECT_EQ(b.getCurrBufSize(), 0);
  // Enough messages to go round the 4 blocks the buffer started with.
  for (int i = 0; i < 6; ++i) b.addBuffer(next.data(), M);
  EXPECT_EQ(b.getCurrBufSize(), 6);
  EXPECT_EQ(0, memcmp(held, first.data(), M)) << "the held block was filled again before its release";
  char* data = nullptr;
  int msglen = 0;
  ASSERT_EQ(b.readData(&data, 0, no, msglen), M);
  EXPECT_EQ(uint32_t(no), 0xC0000000u | 2) << "offset 0 is the first block not acknowledged";
  EXPECT_EQ(data[0], 'b');
  b.releaseHeld();
  EXPECT_EQ(b.getCurrBufSize(), 6);
  ASSERT_EQ(b.readData(&data, 5, no, msglen), M);
  // Offset 5 is the sixth of the messages added after the first, hence number 7. The release must
  // not shift offsets.
  EXPECT_EQ(uint32_t(no), 0xC0000000u | 7);
  // The freed block is filled again once everything is acknowledged.
  b.ackData(6);
  EXPECT_EQ(b.getCurrBufSize(), 0);
  const int size = b.getSize();
  // size - 1 one-block messages are the most that fit without growth, so a released block that
  // never came back into use would show as a larger size.
  for (int i = 0; i < size - 1; ++i) b.addBuffer(next.data(), M);
  EXPECT_EQ(b.getSize(), size);
}

// Growth while blocks are in flight: the ring is split and spliced many times (over 250 storage records), and
// every block, sent or not, still reads back its own bytes and message word in order.
TEST(SndBuffer, GrowsAcrossManyRecordsWithDataIntact) {
  const int M = 16;
  CSndBuffer b(32, M);
  // The test's own record of one block: its payload and the message word it must come back with.
  struct Expected {
    std::vector<char> bytes;
    uint32_t word;
  };
  std::vector<Expected> unacked;  // from the first block on
  size_t sent = 0;                // of `unacked`, handed out for the first time
  // `size` follows the ring size the buffer should have, starting at 4 blocks; `msgNo` is the
  // number the next message should get.
  int size = 4, msgNo = 1;
  // Bytes depend on both the message and the position in it, so a block read from the wrong place
  // does not match.
  auto fill = [](int msg, int i) { return char((msg * 31 + i * 7) & 0xFF); };

  // Every block read back for sending again: in order, backwards, and by strides from the middle, so each
  // read starts before, at and after the block the read before it found.
  auto checkAll = [&] {
    ASSERT_EQ(b.getCurrBufSize(), int(unacked.size()));
    std::vector<size_t> order;
    for (size_t k = 0; k < unacked.size(); ++k) order.push_back(k);
    for (size_t k = unacked.size(); k-- > 0;) order.push_back(k);
    // The step grows by one each time: with 10 blocks this reads 5, 6 and 8.
    for (size_t k = unacked.size() / 2, s = 1; k < unacked.size(); k += s, ++s) order.push_back(k);
    for (size_t k : order) {
      char* data = nullptr;
      int32_t no = 0;
      int msglen = 0;
      const int n = b.readData(&data, int(k), no, msglen);
      ASSERT_EQ(n, int(unacked[k].bytes.size())) << "block " << k;
      ASSERT_EQ(uint32_t(no), unacked[k].word) << "block " << k;
      ASSERT_EQ(0, memcmp(data, unacked[k].bytes.data(), size_t(n))) << "block " << k;
    }
  };

  for (int round = 0; round < 130; ++round) {
    // A few messages of 1 to 5 blocks, the last block short.
    for (int m = 0; m < 3; ++m, ++msgNo) {
      const int blocks = 1 + (round + m) % 5;
      // The last block holds 1 to 16 bytes. In round 2 with m = 1 there are 4 blocks and 3 * 16 +
      // 1 + 7 = 56 bytes, 8 of them in the last block.
      const int len = (blocks - 1) * M + 1 + (round * 3 + m) % M;
      std::vector<char> msg(static_cast<size_t>(len));
      for (int i = 0; i < len; ++i) msg[size_t(i)] = fill(msgNo, i);
      while (blocks + int(unacked.size()) >= size) size += 4;
      b.addBuffer(msg.data(), len);
      for (int k = 0; k < blocks; ++k) {
        const int from = k * M, n = std::min(M, len - from);
        uint32_t word = uint32_t(msgNo);
        // Both marks go on the same word when the message is a single block.
        if (k == 0) word |= 0x80000000u;
        if (k == blocks - 1) word |= 0x40000000u;
        unacked.push_back({std::vector<char>(msg.begin() + from, msg.begin() + from + n), word});
      }
      ASSERT_EQ(b.getSize(), size) << "grows by 4 only when the message does not fit";
    }
    // Send some for the first time, then acknowledge fewer than were added, so the data grows and the first
    // block keeps moving through the ring.
    for (int k = 0; k < 4 && sent < unacked.size(); ++k, ++sent) {
      char* data = nullptr;
      int32_t no = 0;
      const int n = b.readData(&data, no);
      ASSERT_EQ(n, int(unacked[sent].bytes.size()));
      ASSERT_EQ(uint32_t(no), unacked[sent].word);
      ASSERT_EQ(0, memcmp(data, unacked[sent].bytes.data(), size_t(n)));
    }
    // At most 2 blocks a round, and no more than were sent, since a block must go out before it
    // can be acknowledged.
    const int ack = int(std::min<size_t>(sent, size_t(round % 3)));
    b.ackData(ack);
    unacked.erase(unacked.begin(), unacked.begin() + ack);
    // `sent` is an index into `unacked`, so it moves down with the entries erased from the front.
    sent -= size_t(ack);
    if (round % 20 == 19) checkAll();
  }
  // The 130 rounds add 1170 blocks and acknowledge 129, which leaves 1041 in the ring.
  ASSERT_GT(size, 1000);
  checkAll();

  // Everything acknowledged: the blocks are reused, the buffer does not grow again.
  b.ackData(int(unacked.size()));
  // The largest message that fits an empty ring of this size, as one block stays free.
  std::vector<char> big(size_t(size - 1) * M, 'q');
  b.addBuffer(big.data(), int(big.size()));
  EXPECT_EQ(b.getSize(), size);
}

namespace {
// Supplies the receive tests with filled units. It is declared before the CRcvBuffer in each test,
// so the buffer is destroyed first, while the pool it points to still exists.
struct Pool {
  CUnitQueue q;
  Pool() { q.init(64, 100, AF_INET); }
  // Boundary is 3 for a whole message, 2 for its first packet and 1 for its last. Flag and in-use
  // count stay untouched here; the unit counts as used once addData accepts it. The text is copied
  // without its terminator.
  CUnit* unit(int32_t seq, int boundary, int32_t msg, const char* text) {
    CUnit* u = q.getNextAvailUnit();
    u->m_Packet.m_iSeqNo = seq;
    u->m_Packet.m_nHeader[1] = (uint32_t(boundary) << 30) | uint32_t(msg);
    int n = int(strlen(text));
    memcpy(u->m_Packet.data(), text, size_t(n));
    u->m_Packet.setLength(n);
    return u;
  }
};
}  // namespace

TEST(RcvBuffer, MessagesOnlyFromAcknowledgedPartAndInOrder) {
  Pool p;
  CRcvBuffer b(&p.q, 16);
  // One of the 16 slots stays unused, so at most 15 packets fit.
  EXPECT_EQ(b.getAvailBufSize(), 15);
  char out[64];
  EXPECT_EQ(b.readMsg(out, 64), 0);

  ASSERT_EQ(b.addData(p.unit(100, 3, 1, "one"), 0), 0);
  ASSERT_EQ(b.addData(p.unit(102, 3, 3, "three"), 2), 0);  // 101 missing
  EXPECT_EQ(b.addData(p.unit(102, 3, 3, "dup"), 2), -1);
  EXPECT_EQ(b.readMsg(out, 64), 0) << "nothing acknowledged yet";
  b.ackData(1);
  ASSERT_EQ(b.readMsg(out, 64), 3);
  EXPECT_EQ(std::string(out, 3), "one");
  EXPECT_EQ(b.readMsg(out, 64), 0) << "message 3 may not overtake the missing message 2";

  // Offsets count from the acknowledged position: after ackData(1), packet 101 belongs at offset 0
  // and 102, placed earlier at offset 2, is now at 1.
  ASSERT_EQ(b.addData(p.unit(101, 3, 2, "two"), 0), 0);
  EXPECT_EQ(b.addData(p.unit(102, 3, 3, "again"), 1), -1) << "slot of 102 is taken";
  b.ackData(2);
  ASSERT_EQ(b.readMsg(out, 64), 3);
  EXPECT_EQ(std::string(out, 3), "two");
  ASSERT_EQ(b.readMsg(out, 64), 5);
  EXPECT_EQ(std::string(out, 5), "three");
  EXPECT_EQ(b.readMsg(out, 64), 0);
}

TEST(RcvBuffer, ReadAheadHandsOutInOrderMessagesBeforeTheirAck) {
  Pool p;
  CRcvBuffer b(&p.q, 16);
  b.setInOrderReadAhead(true);
  char out[64];
  ASSERT_EQ(b.addData(p.unit(100, 3, 1, "one"), 0), 0);
  // Boundary 2 opens message 3; packet 103 with boundary 1 closes it further down.
  ASSERT_EQ(b.addData(p.unit(102, 2, 3, "thr"), 2), 0);  // 101 missing, message 3 not whole
  ASSERT_EQ(b.readMsg(out, 64), 3) << "in order, not yet acknowledged";
  EXPECT_EQ(std::string(out, 3), "one");
  EXPECT_EQ(b.readMsg(out, 64), 0) << "nothing may overtake the missing packet 101";

  ASSERT_EQ(b.addData(p.unit(101, 3, 2, "two"), 1), 0);
  ASSERT_EQ(b.readMsg(out, 64), 3);
  EXPECT_EQ(std::string(out, 3), "two");
  EXPECT_EQ(b.readMsg(out, 64), 0) << "message 3 is not whole yet";
  EXPECT_EQ(b.getAvailBufSize(), 15) << "reading ahead does not open the flow window before the ACK";
  ASSERT_EQ(b.addData(p.unit(103, 1, 3, "ee"), 3), 0);
  ASSERT_EQ(b.readMsg(out, 64), 5);
  EXPECT_EQ(std::string(out, 5), "three");
  EXPECT_EQ(b.readMsg(out, 64), 0);
  EXPECT_EQ(p.q.m_iCount.load(), 4) << "units read ahead stay until their ACK";

  // This ACK covers packets already read: it only moves the position on and frees their units,
  // opening the window again.
  b.ackData(4);
  EXPECT_EQ(b.readMsg(out, 64), 0) << "nothing is handed out twice";
  EXPECT_EQ(p.q.m_iCount.load(), 0) << "acknowledged units read ahead go back to the pool";
  EXPECT_EQ(b.getAvailBufSize(), 15);
}

// A lone message at the acknowledged position (a round trip's reply) is readable before its ACK with
// read-ahead on, and only after it without.
TEST(RcvBuffer, LoneMessageAtTheAckPosition) {
  for (bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "read-ahead" : "no read-ahead");
    Pool p;
    CRcvBuffer b(&p.q, 16);
    b.setInOrderReadAhead(ahead);
    char out[64];
    EXPECT_EQ(b.readMsg(out, 64), 0) << "nothing arrived";
    for (int32_t seq : {100, 101}) {
      // The offset is 0 both times, because the ACK at the end of the first pass moved the
      // position past packet 100.
      ASSERT_EQ(b.addData(p.unit(seq, 3, seq - 99, "msg"), 0), 0);
      EXPECT_EQ(b.readMsg(out, 64), ahead ? 3 : 0);
      b.ackData(1);
      EXPECT_EQ(b.readMsg(out, 64), ahead ? 0 : 3) << "read once, before or after the ACK";
      EXPECT_EQ(b.readMsg(out, 64), 0);
      EXPECT_EQ(p.q.m_iCount.load(), 0);
    }
  }
}

TEST(RcvBuffer, SlotPagesAreMadeAsTheWindowIsUsed) {
  Pool p;
  CRcvBuffer b(&p.q, 8192);
  EXPECT_EQ(b.getAvailBufSize(), 8191);
  EXPECT_EQ(b.allocatedSlots(), 0) << "a new connection holds no slot storage";
  char out[64];
  EXPECT_EQ(b.readMsg(out, 64), 0);
  // Dropping a message while no slot page exists must cope with the missing pages and make none,
  // as the count of 256 after the next packet confirms.
  b.dropMsg(1, 5);
  // Pages hold 256 slots, so offset 5000 falls in the page of slots 4864 to 5119, and offset 0
  // below needs a second page.
  ASSERT_EQ(b.addData(p.unit(7, 3, 1, "far"), 5000), 0);
  EXPECT_EQ(b.allocatedSlots(), 256) << "only the page of the packet's slot";
  ASSERT_EQ(b.addData(p.unit(8, 3, 2, "near"), 0), 0);
  EXPECT_EQ(b.allocatedSlots(), 512);
  EXPECT_EQ(b.addData(p.unit(9, 3, 3, "again"), 5000), -1);
  b.ackData(1);
  ASSERT_EQ(b.readMsg(out, 64), 4);
  EXPECT_EQ(std::string(out, 4), "near");
  EXPECT_EQ(b.readMsg(out, 64), 0) << "a gap lies before the far packet";
}

TEST(RcvBuffer, StreamReadWithNotchAndShortDestination) {
  Pool p;
  CRcvBuffer b(&p.q, 16);
  b.addData(p.unit(1, 2, 1, "hello"), 0);
  b.addData(p.unit(2, 1, 1, "world"), 1);
  b.ackData(2);
  // The size is counted in packets, not in the 10 bytes they hold.
  EXPECT_EQ(b.getRcvDataSize(), 2);
  char out[16];
  ASSERT_EQ(b.readBuffer(out, 3), 3);
  EXPECT_EQ(std::string(out, 3), "hel");
  // The read resumes inside the first unit, at the 2 bytes left of "hello", and runs on into the
  // next unit: 2 + 5 = 7.
  ASSERT_EQ(b.readBuffer(out, 16), 7);
  EXPECT_EQ(std::string(out, 7), "loworld");
  EXPECT_EQ(p.q.m_iCount.load(), 0);

  b.addData(p.unit(3, 2, 2, "abcd"), 0);
  b.addData(p.unit(4, 1, 2, "efgh"), 1);
  b.ackData(2);
  ASSERT_EQ(b.readMsg(out, 5), 5) << "a short destination still consumes the whole message";
  EXPECT_EQ(std::string(out, 5), "abcde");
  // The 3 bytes that did not fit are gone, not kept for the next read.
  EXPECT_EQ(b.readMsg(out, 16), 0);
}

TEST(UnitQueue, GrowsAtNinetyPercentAndShrinks) {
  CUnitQueue q;
  q.init(32, 100, AF_INET);
  std::vector<CUnit*> held;
  for (int i = 0; i < 29; ++i) {
    CUnit* u = q.getNextAvailUnit();
    ASSERT_NE(u, nullptr);
    // The test plays the receive buffer's part: flag and count change together, as the pool finds
    // free units by the flag and judges how busy it is by the count.
    u->m_iFlag = 1;
    ++q.m_iCount;
    held.push_back(u);
  }
  EXPECT_EQ(q.m_iSize, 32);
  // 29 of 32 units is 90.6 %, past the limit, so this call adds a second block of 32. The loop's
  // last call saw 28 in use, 87.5 %, and did not grow the pool. The unit returned here is never
  // marked, so it needs no release.
  EXPECT_NE(q.getNextAvailUnit(), nullptr);
  EXPECT_EQ(q.m_iSize, 64);
  q.shrink();
  EXPECT_EQ(q.m_iSize, 64) << "units in use";
  for (CUnit* u : held) {
    u->m_iFlag = 0;
    --q.m_iCount;
  }
  q.shrink();
  // With no unit in use the added block goes and the first one stays.
  EXPECT_EQ(q.m_iSize, 32);
}
