// The chunk ring: buffer maps from the device, chunk storage, requests, maps and answers for partners, and
// paced play-out of the frames that the device's chunks carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CMultiBufferCtrl.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/core/fake_clock.h"

namespace {

struct Ring {
  tk::FakeClock clock;
  CCMultiBufferCtrl ctrl{false, true, &clock};

  void bm(uint32_t newest, int count, const std::vector<uint32_t>& stampsNewestFirst = {}) {
    uint32_t st[10] = {};
    for (size_t i = 0; i < stampsNewestFirst.size() && i < 10; ++i) st[i] = stampsNewestFirst[i];
    uint32_t oldest = 0, top = 0;
    ctrl.addnewbm(newest - uint32_t(count) + 1, count, st, &oldest, &top, true);
  }
  bool write(const tk::DeviceChunk& c) {
    auto h = c.header();
    return ctrl.WriteChunk(h.data(), c.bytes.data(), c.bytes.size());
  }
};

// A chunk holding one whole frame record of `frameLen` bytes.
tk::DeviceChunk SmallChunk(uint32_t number, uint32_t stamp, size_t frameLen = 4, uint8_t type = 1) {
  tk::StreamFrame f;
  f.type = type;
  f.stamp = stamp;
  f.bytes.assign(frameLen, uint8_t(number));
  auto chunks = tk::buildChunks({f}, number);
  chunks[0].stamp = stamp;
  return chunks[0];
}

TEST(StreamRing, BufferMapOf61NewChunksShiftsOneOf62Renumbers) {
  for (uint32_t jump : {61u, 62u}) {
    SCOPED_TRACE(jump);
    Ring r;
    r.bm(10, 10);
    EXPECT_EQ(r.ctrl.NumberAt(0), 10u);
    EXPECT_EQ(r.ctrl.NumberAt(9), 1u);
    EXPECT_EQ(r.ctrl.NumberAt(10), 0u);
    ASSERT_TRUE(r.write(SmallChunk(1, 100)));
    EXPECT_FALSE(r.ctrl.GetView().bFirstChunkPending);

    r.bm(10 + jump, 1);
    auto v = r.ctrl.GetView();
    EXPECT_EQ(r.ctrl.NumberAt(0), 10 + jump);
    EXPECT_EQ(v.nPlayPos, 61);
    EXPECT_TRUE(v.bNeedKey);
    EXPECT_FALSE(v.bAudioThrough);
    if (jump == 61) {
      // Shifted: the chunks that were there keep their places one by one; 1..9 fell out.
      EXPECT_EQ(r.ctrl.NumberAt(61), 10u);
      EXPECT_FALSE(v.bFirstChunkPending);
      EXPECT_EQ(v.nExpected, 10u);
    } else {
      // Renumbered from the newest chunk down; play starts over at the oldest end.
      EXPECT_EQ(r.ctrl.NumberAt(61), 11u);
      EXPECT_TRUE(v.bFirstChunkPending);
    }
    EXPECT_EQ(v.nNewestPos, 61);
  }
}

TEST(StreamRing, SecondCopyAndOversizedChunkAreRefused) {
  Ring r;
  r.bm(5, 5);
  auto c = SmallChunk(3, 10);
  ASSERT_TRUE(r.write(c));
  auto other = c;
  std::fill(other.bytes.begin() + 16, other.bytes.end(), 0xEE);
  EXPECT_FALSE(r.write(other));
  EXPECT_EQ(r.ctrl.GetStat().nRPCount, 1u);
  std::vector<uint8_t> msg(CCMultiBufferCtrl::kMaxReplyBytes);
  int len = 0;
  ASSERT_TRUE(r.ctrl.BuildChunkReply(3, msg.data(), &len));
  EXPECT_EQ(std::vector<uint8_t>(msg.begin(), msg.begin() + len), c.message());

  tk::DeviceChunk big;
  big.number = 4;
  big.firstFrameOffset = 0;
  big.bytes.assign(16385, 1);
  EXPECT_FALSE(r.write(big));
  auto st = r.ctrl.GetStat();
  EXPECT_EQ(st.nNoBCount, 1u);
  EXPECT_EQ(st.nRPCount, 2u);
  EXPECT_FALSE(r.ctrl.ChunkAt(1).bHasData);
  EXPECT_EQ(r.ctrl.ChunkAt(1).nNumber, 4u);
}

TEST(StreamRing, ShortOrInconsistentPayloadsAreNotRead) {
  auto c = SmallChunk(1, 0);
  auto m = c.message();
  const uint8_t* payload = m.data() + 5;
  size_t n = m.size() - 5;
  STCHUNKHEAD h;
  const uint8_t* data = nullptr;
  ASSERT_TRUE(ParseChunkPayload(payload, n, &h, &data));
  EXPECT_EQ(h.nNumber, 1u);
  EXPECT_EQ(data, payload + 32);
  EXPECT_FALSE(ParseChunkPayload(payload, 31, &h, &data));     // shorter than the header
  EXPECT_FALSE(ParseChunkPayload(payload, n - 1, &h, &data));  // header claims more than arrived

  uint32_t st[10], newest = 0;
  int32_t count = 0;
  auto bmMsg = tk::deviceBufferMap(9, 3, st);
  EXPECT_FALSE(ParseDeviceBM(bmMsg.data() + 5, 47, &newest, &count, st));
  ASSERT_TRUE(ParseDeviceBM(bmMsg.data() + 5, 48, &newest, &count, st));
  EXPECT_EQ(newest, 9u);
  EXPECT_EQ(count, 3);

  Ring r;
  r.bm(1, 1);
  auto hd = c.header();
  EXPECT_FALSE(r.ctrl.WriteChunk(hd.data(), c.bytes.data(), c.bytes.size() - 1));
  auto stat = r.ctrl.GetStat();
  EXPECT_EQ(stat.nRPCount + stat.nNoBCount + stat.nNoIDCount, 0u);
  EXPECT_FALSE(r.ctrl.ChunkAt(0).bHasData);
}

TEST(StreamRing, BufferMapAndMissAnswerForPartners) {
  Ring r;
  std::vector<uint8_t> msg(CCMultiBufferCtrl::kMaxReplyBytes);
  int len = 0;
  EXPECT_FALSE(r.ctrl.BuildBM(msg.data(), &len));  // nothing held yet
  r.bm(10, 10);
  for (uint32_t n : {2u, 3u, 5u}) ASSERT_TRUE(r.write(SmallChunk(n, n * 100)));
  ASSERT_TRUE(r.ctrl.BuildBM(msg.data(), &len));
  const std::vector<uint8_t> bm = {0x94, 10, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0x68, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(msg.begin(), msg.begin() + len), bm);

  EXPECT_FALSE(r.ctrl.BuildChunkReply(7, msg.data(), &len));
  std::vector<uint8_t> miss = {0xA0, 4, 0, 0, 0, 7, 0, 0, 0};
  miss.insert(miss.end(), bm.begin(), bm.end());
  EXPECT_EQ(std::vector<uint8_t>(msg.begin(), msg.begin() + len), miss);
}

TEST(StreamRing, FirstRequestsCoverTheLastFiveSecondsOldestFirst) {
  Ring r;
  r.bm(10, 10, {10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000});
  std::vector<STREQ> reqs;
  int count = 0;
  ASSERT_TRUE(r.ctrl.SelectRequests(reqs, &count));
  ASSERT_EQ(count, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(reqs[size_t(i)].nChunk, uint32_t(5 + i));
    EXPECT_TRUE(reqs[size_t(i)].bUrgent);
  }
  EXPECT_EQ(r.ctrl.GetStat().nFREQID, 5u);
  EXPECT_EQ(r.ctrl.GetView().nExpected, 5u);

  ASSERT_TRUE(r.write(SmallChunk(5, 5000)));
  EXPECT_EQ(r.ctrl.GetStat().nFRCVID, 5u);
  ASSERT_TRUE(r.ctrl.SelectRequests(reqs, &count));
  std::vector<uint32_t> nums;
  for (auto& q : reqs) nums.push_back(q.nChunk);
  std::sort(nums.begin(), nums.end());
  EXPECT_EQ(nums, (std::vector<uint32_t>{6, 7, 8, 9, 10}));
}

// One chunk with a key frame and two frames after it, 30 chunks announced so play lies in the old end.
struct PacedRing : Ring {
  std::vector<uint8_t> out = std::vector<uint8_t>(CCMultiBufferCtrl::kMaxFrame);
  uint8_t type = 0;
  int len = 0;
  int rate = 0;

  void setup(uint32_t newestStamp, uint32_t secondGap) {
    std::vector<tk::StreamFrame> frames(3);
    frames[0] = {1, 0, std::vector<uint8_t>(100, 1)};
    frames[1] = {2, secondGap, std::vector<uint8_t>(50, 2)};
    frames[2] = {2, secondGap + 40, std::vector<uint8_t>(50, 3)};
    auto chunk = tk::buildChunks(frames, 1)[0];
    bm(30, 30, {newestStamp});
    ASSERT_TRUE(write(chunk));
  }
  bool read() { return ctrl.readplaybuffer(&type, out.data(), &len, &rate); }
};

TEST(StreamRing, NothingComesOutDuringTheStartDelay) {
  PacedRing r;
  r.setup(1000, 40);
  r.clock.advanceMs(3999);
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.rate, 0);
  r.clock.advanceMs(1);
  ASSERT_TRUE(r.read());
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.len, 100);
}

TEST(StreamRing, FrameDelayFollowsTheLagBehindTheNewestChunk) {
  struct Case {
    uint32_t lag;
    uint32_t gap;
    int delay;
  } cases[] = {
      {50000, 40, 1},  // far behind: as fast as possible
      {3000, 5, 1},    // 5 - 9 counts as 1 ms
      {1000, 5, 10},   // close to the newest: gap + 5
      {1500, 40, 44},  // gap + 4
      {8000, 40, 25},  // gap - 15
      {3000, 400, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lag " << c.lag << " gap " << c.gap);
    PacedRing r;
    r.setup(c.lag, c.gap);
    r.clock.advanceMs(4000);
    ASSERT_TRUE(r.read());  // the key frame
    ASSERT_EQ(r.type, 1);
    if (c.delay > 1) {
      r.clock.advanceMs(c.delay - 1);
      EXPECT_FALSE(r.read());
    }
    r.clock.advanceMs(1);
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.begin() + r.len), std::vector<uint8_t>(50, 2));
  }
}

TEST(StreamRing, WhileWaitingForAKeyFrameOtherFramesAreSkipped) {
  Ring r;
  std::vector<tk::StreamFrame> frames = {
      {2, 0, std::vector<uint8_t>(30, 1)}, {4, 10, std::vector<uint8_t>(20, 2)}, {1, 40, std::vector<uint8_t>(60, 3)}};
  auto chunk = tk::buildChunks(frames, 1)[0];
  r.bm(30, 30, {1000});
  ASSERT_TRUE(r.write(chunk));
  r.clock.advanceMs(4000);
  std::vector<uint8_t> out(CCMultiBufferCtrl::kMaxFrame);
  uint8_t type = 0;
  int len = 0, rate = 0;
  std::vector<uint8_t> types;
  for (int i = 0; i < 20; ++i) {
    r.clock.advanceMs(5);
    if (r.ctrl.readplaybuffer(&type, out.data(), &len, &rate)) types.push_back(type);
  }
  // The chunk does not begin with a key frame, so the reader moves on: nothing plays from it.
  EXPECT_TRUE(types.empty());
  EXPECT_GE(r.ctrl.GetStat().nNoICount, 1u);
}

// A chunk in which no frame starts holds the tail of a frame; its first bytes are never taken for a head,
// even when they look like one.
TEST(StreamRing, ChunkWithoutAFrameStartIsNotReadAsFrames) {
  Ring r;
  r.bm(30, 30, {1000});
  std::vector<tk::StreamFrame> lookalike = {{1, 900, std::vector<uint8_t>(40, 0xCC)}};
  tk::DeviceChunk tail = tk::buildChunks(lookalike, 1)[0];
  tail.firstFrameOffset = -1;
  tail.flag = false;
  ASSERT_TRUE(r.write(tail));
  auto real = SmallChunk(2, 950, 8, 1);
  ASSERT_TRUE(r.write(real));
  r.clock.advanceMs(4000);
  std::vector<uint8_t> out(CCMultiBufferCtrl::kMaxFrame);
  uint8_t type = 0;
  int len = 0, rate = 0;
  std::vector<std::vector<uint8_t>> got;
  for (int i = 0; i < 40; ++i) {
    r.clock.advanceMs(5);
    if (r.ctrl.readplaybuffer(&type, out.data(), &len, &rate)) got.emplace_back(out.begin(), out.begin() + len);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::vector<uint8_t>(8, 2));
}

// The device's live stream end to end through the ring: chunks announced as they complete, requested and
// delivered at once, frames played out from the first key frame on in order and unchanged. Answers that
// come newest first, or requests that go unanswered (asked again later), may move the start to a later key
// frame but lose nothing after it.
TEST(StreamRing, LiveStreamPlaysOutEveryFrameInOrder) {
  struct Case {
    bool newestFirst;
    int loseEvery;
  } cases[] = {{false, 0}, {true, 0}, {false, 3}, {true, 4}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "newest first " << cs.newestFirst << ", lose every " << cs.loseEvery);
    const int loseEvery = cs.loseEvery;
    int asked = 0;
    auto frames = tk::makeStream(60, 25, 50, 40000, 60000, 7);
    auto chunks = tk::buildChunks(frames, 1);
    Ring r;
    std::map<uint32_t, const tk::DeviceChunk*> byNumber;
    for (auto& c : chunks) byNumber[c.number] = &c;
    std::vector<uint8_t> out(CCMultiBufferCtrl::kMaxFrame);
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> played;
    size_t announced = 0;
    std::vector<STREQ> reqs;
    const int endMs = 60000 + 15000;
    int lastRate = -1;
    for (int t = 0; t <= endMs; t += 5) {
      if (t % 40 == 0) {
        while (announced < chunks.size() && chunks[announced].completeStamp <= uint32_t(t) + 1000) ++announced;
        if (announced > 0) {
          uint32_t newest = chunks[announced - 1].number;
          std::vector<uint32_t> st;
          for (size_t i = 0; i < 10 && i < announced; ++i) st.push_back(chunks[announced - 1 - i].stamp);
          r.bm(newest, int(std::min<size_t>(announced, 40)), st);
        }
      }
      if (t % 30 == 0) {
        int count = 0;
        if (r.ctrl.SelectRequests(reqs, &count)) {
          if (cs.newestFirst) std::reverse(reqs.begin(), reqs.end());
          for (auto& q : reqs) {
            if (loseEvery && ++asked % loseEvery == 0) continue;
            auto it = byNumber.find(q.nChunk);
            ASSERT_NE(it, byNumber.end()) << "asked for a chunk never announced: " << q.nChunk;
            ASSERT_LE(q.nChunk, chunks[announced - 1].number);
            r.write(*it->second);
          }
        }
      }
      uint8_t type = 0;
      int len = 0, rate = 0;
      while (r.ctrl.readplaybuffer(&type, out.data(), &len, &rate)) {
        played.emplace_back(type, std::vector<uint8_t>(out.begin(), out.begin() + len));
        lastRate = 100;
      }
      if (played.empty() && rate >= 0) lastRate = rate;
      r.clock.advanceMs(5);
    }
    ASSERT_FALSE(played.empty());
    // From the first key frame played on, every frame comes, in order and unchanged (while waiting for
    // it, audio may have been let through).
    auto firstKey = std::find_if(played.begin(), played.end(), [](const auto& p) { return p.first == 1; });
    ASSERT_NE(firstKey, played.end());
    size_t j = size_t(firstKey - played.begin());
    auto first = std::find_if(frames.begin(), frames.end(),
                              [&](const tk::StreamFrame& f) { return f.type == 1 && f.bytes == firstKey->second; });
    ASSERT_NE(first, frames.end());
    size_t k = size_t(first - frames.begin());
    if (!cs.newestFirst && !cs.loseEvery) {
      EXPECT_EQ(k, 0u);
      EXPECT_EQ(j, 0u);
    }
    EXPECT_LE(k, 200u);
    ASSERT_EQ(played.size() - j, frames.size() - k);
    for (size_t i = 0; j + i < played.size(); ++i) {
      ASSERT_EQ(played[j + i].first, frames[k + i].type) << i;
      ASSERT_EQ(played[j + i].second, frames[k + i].bytes) << i;
    }
    EXPECT_EQ(lastRate, 100);
    auto st = r.ctrl.GetStat();
    EXPECT_EQ(st.nErrCount, 0u);
    if (k == 0) {
      EXPECT_EQ(st.nJumpCount, 0u);
    }
  }
}

}  // namespace

// A thread that pumps the play-out blocks until the next frame is due: the ring tells it how long.
TEST(StreamRing, PlayWaitTellsWhenTheNextFrameIsDue) {
  PacedRing r;
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.ctrl.PlayWaitMs(), CCBaseBufferCtrl::kPlayWaitForData) << "no chunk yet: only data can change that";
  r.setup(1000, 40);  // lag 1000 ms: the second frame follows the key frame after 40 + 5 ms
  r.clock.advanceMs(3990);
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.ctrl.PlayWaitMs(), 10) << "the rest of the start delay";
  r.clock.advanceMs(10);
  ASSERT_TRUE(r.read());
  EXPECT_EQ(r.ctrl.PlayWaitMs(), 0) << "after a frame the next may be due at once";
  r.clock.advanceMs(20);
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.ctrl.PlayWaitMs(), 25);
  r.clock.advanceMs(24);
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.ctrl.PlayWaitMs(), 1);
  r.clock.advanceMs(1);
  ASSERT_TRUE(r.read());
  EXPECT_EQ(r.type, 2);
}

// Once the frames of the chunks at hand are out, only the next chunk or a wait limit changes anything: the
// pumping thread is told to wait that long instead of looking again every few milliseconds, and whatever
// stores into the ring moves its change count so that the waiting thread can be woken.
TEST(StreamRing, WaitingForThePlayChunkLastsUntilItsArrivalOrAWaitLimit) {
  PacedRing r;
  uint32_t changes = r.ctrl.ChangeCount();
  r.setup(1000, 40);
  EXPECT_GT(r.ctrl.ChangeCount(), changes) << "a buffer map and a chunk were stored";
  r.clock.advanceMs(4000);
  int frames = 0;
  for (int ms = 0; ms < 1000; ++ms, r.clock.advanceMs(1)) frames += r.read();
  ASSERT_EQ(frames, 3);
  EXPECT_FALSE(r.read());
  int wait = r.ctrl.PlayWaitMs();
  EXPECT_GT(wait, 1000) << "nothing but the next chunk can be released";
  EXPECT_LE(wait, 60001);
  // Just before the limit nothing has changed; the reader is told to wait the rest.
  auto before = r.ctrl.GetView();
  r.clock.advanceMs(wait - 1);
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.ctrl.PlayWaitMs(), 1);
  EXPECT_EQ(r.ctrl.GetView().nPlaySlot, before.nPlaySlot);

  changes = r.ctrl.ChangeCount();
  r.ctrl.Reset();
  EXPECT_GT(r.ctrl.ChangeCount(), changes);
}

TEST(StreamRing, BlockingWaitIsBoundedAndFollowsOnlyTheRealClock) {
  struct Case {
    int64_t due;
    int expected;
  } cases[] = {{-1, 20}, {0, 2}, {1, 2}, {7, 7}, {20, 20}, {50, 20}};
  for (const Case& c : cases) EXPECT_EQ(ChBlockMs(c.due, 2, 20), c.expected) << "due " << c.due;
  tk::FakeClock fake;
  tv::ScopedDefaultClock installed(fake);
  for (const Case& c : cases)
    EXPECT_EQ(ChBlockMs(c.due, 2, 20), 2) << "real time does not move a virtual clock; due " << c.due;
}

namespace {

// A pumping thread that waits for a present frame's pacing may leave the link unread until then; every other
// wait must let it look at the link.
TEST(StreamRing, OnlyAPresentFramesPacingCountsAsAFrameWait) {
  PacedRing r;
  EXPECT_FALSE(r.read());
  EXPECT_FALSE(r.ctrl.PlayWaitIsFrame()) << "no chunk yet";
  r.setup(1000, 40);
  r.clock.advanceMs(3990);
  EXPECT_FALSE(r.read());
  EXPECT_FALSE(r.ctrl.PlayWaitIsFrame()) << "start delay";
  r.clock.advanceMs(10);
  ASSERT_TRUE(r.read());
  r.clock.advanceMs(20);
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.ctrl.PlayWaitMs(), 25);
  EXPECT_TRUE(r.ctrl.PlayWaitIsFrame()) << "the second frame's pacing";
  r.clock.advanceMs(25);
  ASSERT_TRUE(r.read());
  r.clock.advanceMs(1000);
  ASSERT_TRUE(r.read());
  EXPECT_FALSE(r.read());
  EXPECT_FALSE(r.ctrl.PlayWaitIsFrame()) << "waiting for the next chunk";
}

// Play that has consumed the newest chunk can go on only once a newer one is announced: the pumping thread
// is told to wait for data rather than to look again every few milliseconds.
TEST(StreamRing, ConsumedNewestChunkWaitsForData) {
  Ring r;
  std::vector<uint8_t> out(CCMultiBufferCtrl::kMaxFrame);
  uint8_t type = 0;
  int len = 0, rate = 0;
  r.bm(1, 1, {1000});
  ASSERT_TRUE(r.write(SmallChunk(1, 1000)));
  r.clock.advanceMs(4000);
  ASSERT_TRUE(r.ctrl.readplaybuffer(&type, out.data(), &len, &rate));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(r.ctrl.readplaybuffer(&type, out.data(), &len, &rate));
    r.clock.advanceMs(100);
  }
  EXPECT_EQ(r.ctrl.PlayWaitMs(), CCBaseBufferCtrl::kPlayWaitForData);
  // The next chunk moves the ring, and play goes on with it.
  uint32_t changes = r.ctrl.ChangeCount();
  r.bm(2, 2, {1040, 1000});
  ASSERT_TRUE(r.write(SmallChunk(2, 1040)));
  EXPECT_GT(r.ctrl.ChangeCount(), changes);
  bool played = false;
  for (int ms = 0; ms < 1000 && !played; ++ms, r.clock.advanceMs(1))
    played = r.ctrl.readplaybuffer(&type, out.data(), &len, &rate);
  EXPECT_TRUE(played);
}

// A request round that finds nothing to ask for is not repeated until the ring's request count moves: every
// change that can give a round something to ask for must move it, and time alone must not be needed.
TEST(StreamRing, WhatCanGiveARoundSomethingToAskForMovesTheRequestCount) {
  auto frames = tk::makeStream(4, 25, 50, 40000, 60000, 7);
  auto chunks = tk::buildChunks(frames, 1);
  ASSERT_GE(chunks.size(), 6u);
  std::vector<STREQ> reqs;
  int count = 0;
  struct Case {
    const char* name;
    std::function<void(Ring&)> change;
  } cases[] = {
      {"a newer chunk announced",
       [&](Ring& r) {
         r.bm(chunks[3].number, 4, {chunks[3].stamp, chunks[2].stamp, chunks[1].stamp});
       }},
      {"a reset", [](Ring& r) { r.ctrl.Reset(); }},
      {"play moving on",
       [&](Ring& r) {
         std::vector<uint8_t> out(CCMultiBufferCtrl::kMaxFrame);
         uint8_t type = 0;
         int len = 0, rate = 0;
         for (int ms = 0; ms < 3000; ++ms, r.clock.advanceMs(1)) r.ctrl.readplaybuffer(&type, out.data(), &len, &rate);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ring r;
    r.bm(chunks[2].number, 3, {chunks[2].stamp, chunks[1].stamp, chunks[0].stamp});
    ASSERT_TRUE(r.write(chunks[0]));
    ASSERT_TRUE(r.write(chunks[1]));
    r.ctrl.SelectRequests(reqs, &count);
    ASSERT_TRUE(r.write(chunks[2]));
    r.clock.advanceMs(4000);
    EXPECT_FALSE(r.ctrl.SelectRequests(reqs, &count)) << "everything announced is held";
    const int64_t idleAt = r.ctrl.RequestCount();
    r.clock.advanceMs(70000);
    EXPECT_FALSE(r.ctrl.SelectRequests(reqs, &count)) << "time alone gives a round nothing to ask for";
    EXPECT_EQ(r.ctrl.RequestCount(), idleAt);
    c.change(r);
    EXPECT_NE(r.ctrl.RequestCount(), idleAt);
  }
}

}  // namespace
