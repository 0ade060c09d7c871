// Legacy buffer control pacing, waiting statistics and the closing record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qlmsdk/QLMC/CBufferCtrl.h"
#include "testkit/core/fake_clock.h"

namespace {

std::vector<uint8_t> OldFrame(uint8_t seq, size_t len, uint8_t fill) {
  std::vector<uint8_t> f(len + 1, fill);
  f[0] = seq;  // the sequence byte the control drops on the way out
  return f;
}

TEST(StreamOldBuffer, StoresFramesOfAGroupAndDropsTheSequenceByte) {
  tk::FakeClock clock;
  CCOldBufferCtrl ctrl(3, false, &clock);
  auto key = OldFrame(7, 100, 0xAA);
  auto p = OldFrame(8, 50, 0xBB);
  // Nothing but a key frame opens a group.
  EXPECT_FALSE(ctrl.WriteOldFrame(2, p.data(), int(p.size()), 40));
  EXPECT_TRUE(ctrl.WriteOldFrame(1, key.data(), int(key.size()), 40));
  EXPECT_TRUE(ctrl.WriteOldFrame(2, p.data(), int(p.size()), 40));
  EXPECT_FALSE(ctrl.WriteOldFrame(5, p.data(), int(p.size()), 40));  // not a stream frame type
  std::vector<uint8_t> out(1000);
  uint8_t type = 0;
  int len = 0;
  ASSERT_TRUE(ctrl.ReadFrame(&type, out.data(), int(out.size()), &len));  // the first frame goes at once
  EXPECT_EQ(type, 1);
  ASSERT_EQ(len, 100);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + len), std::vector<uint8_t>(100, 0xAA));
  clock.advanceMs(40);
  ASSERT_TRUE(ctrl.ReadFrame(&type, out.data(), int(out.size()), &len));
  EXPECT_EQ(type, 2);
  EXPECT_EQ(len, 50);
  EXPECT_FALSE(ctrl.ReadFrame(&type, out.data(), int(out.size()), &len));
}

TEST(StreamOldBuffer, KeyFrameAfterHalfFullStartsTheOtherBuffer) {
  tk::FakeClock clock;
  CCOldBufferCtrl ctrl(0, false, &clock);
  auto big = OldFrame(1, 1100000, 1);
  auto key2 = OldFrame(2, 10, 2);
  auto p2 = OldFrame(3, 10, 3);
  ASSERT_TRUE(ctrl.WriteOldFrame(1, big.data(), int(big.size()), 40));
  ASSERT_TRUE(ctrl.WriteOldFrame(1, key2.data(), int(key2.size()), 40));
  ASSERT_TRUE(ctrl.WriteOldFrame(2, p2.data(), int(p2.size()), 40));
  std::vector<uint8_t> out(CCOldBufferCtrl::kGroupBytes);
  uint8_t type = 0;
  int len = 0;
  std::vector<int> lens;
  for (int i = 0; i < 10; ++i) {
    clock.advanceMs(40);
    if (ctrl.ReadFrame(&type, out.data(), int(out.size()), &len)) lens.push_back(len);
  }
  EXPECT_EQ(lens, (std::vector<int>{1100000, 10, 10}));
}

TEST(StreamOldBuffer, FrameLargerThanTheCallersBufferIsDroppedNotCopied) {
  tk::FakeClock clock;
  CCOldBufferCtrl ctrl(0, false, &clock);
  auto big = OldFrame(1, 5000, 1);
  auto small = OldFrame(2, 64, 2);
  ASSERT_TRUE(ctrl.WriteOldFrame(1, big.data(), int(big.size()), 40));
  ASSERT_TRUE(ctrl.WriteOldFrame(2, small.data(), int(small.size()), 40));
  // a guard after the buffer's end shows any write past it
  std::vector<uint8_t> out(1000 + 16, 0xEE);
  uint8_t type = 0;
  int len = -1;
  EXPECT_FALSE(ctrl.ReadFrame(&type, out.data(), 1000, &len));
  EXPECT_EQ(len, -1);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>(out.size(), 0xEE));
  clock.advanceMs(1000);
  ASSERT_TRUE(ctrl.ReadFrame(&type, out.data(), 1000, &len));  // the stream goes on with the next frame
  EXPECT_EQ(type, 2);
  EXPECT_EQ(len, 64);
  EXPECT_EQ(out[1000], 0xEE);
}

// Wait before a frame goes, by its arrival interval and the fill of the control (frame interval 40 ms).
TEST(StreamOldBuffer, PacingFollowsFillAndArrivalInterval) {
  struct Case {
    uint32_t arrival;
    int readBefore;  // of 10 frames written: fill = (10 - readBefore) * 10 %
    int wait;
  } cases[] = {
      {30, 9, 30},  // 10 %, A >= F/3: min(A, F)
      {30, 8, 20},  // 20 %: min(A, F/2)
      {30, 6, 13},  // 40 %: min(A, F/3)
      {5, 9, 40},   // A < F/3, 10 %: F
      {5, 7, 26},   // 30 %: F/2 + 6
      {5, 6, 13},   // 40 %: F/3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "A=" << c.arrival << " read=" << c.readBefore);
    tk::FakeClock clock;
    CCOldBufferCtrl ctrl(0, false, &clock);
    auto f = OldFrame(0, 20, 9);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(ctrl.WriteOldFrame(i == 0 ? 1 : 2, f.data(), int(f.size()), c.arrival));
    std::vector<uint8_t> out(100);
    uint8_t type = 0;
    int len = 0;
    for (int i = 0; i < c.readBefore; ++i) {
      clock.advanceMs(1000);
      ASSERT_TRUE(ctrl.ReadFrame(&type, out.data(), int(out.size()), &len));
    }
    clock.advanceMs(c.wait - 1);
    EXPECT_FALSE(ctrl.ReadFrame(&type, out.data(), int(out.size()), &len));
    clock.advanceMs(1);
    EXPECT_TRUE(ctrl.ReadFrame(&type, out.data(), int(out.size()), &len));
  }
}

TEST(StreamOldBuffer, ResetWaitsForTheNextKeyFrame) {
  tk::FakeClock clock;
  CCOldBufferCtrl ctrl(0, false, &clock);
  auto f = OldFrame(0, 20, 9);
  ASSERT_TRUE(ctrl.WriteOldFrame(1, f.data(), int(f.size()), 40));
  ctrl.Reset();
  EXPECT_FALSE(ctrl.WriteOldFrame(2, f.data(), int(f.size()), 40));
  uint8_t type = 0;
  int len = 0;
  std::vector<uint8_t> out(100);
  EXPECT_FALSE(ctrl.ReadFrame(&type, out.data(), int(out.size()), &len));
}

TEST(StreamBufferCtrl, FrameIntervalIsClamped) {
  tk::FakeClock clock;
  CCOldBufferCtrl ctrl(0, false, &clock);
  EXPECT_EQ(ctrl.GetFrameInterval(), 40);
  ctrl.SetFrameInterval(20000);
  EXPECT_EQ(ctrl.GetFrameInterval(), 10000);
  ctrl.SetFrameInterval(-5);
  EXPECT_EQ(ctrl.GetFrameInterval(), 0);
}

TEST(StreamBufferCtrl, WaitStatistics) {
  STSTAT s;
  s.begin(5, 1000);
  s.begin(5, 4000);  // same chunk: the wait keeps its start
  s.finish(8500);
  EXPECT_EQ(s.nWaitCount, 1u);
  EXPECT_EQ(s.nWaitTime, 7u);
  s.finish(9000);  // nothing open
  EXPECT_EQ(s.nWaitCount, 1u);
  s.jump(10, 11);
  EXPECT_EQ(s.nJumpCount, 0u);
  s.jump(10, 14);
  EXPECT_EQ(s.nJumpCount, 3u);
}

TEST(StreamBufferCtrl, ClosingRecordOfAControlThatNeverWaited) {
  setenv("TZ", "UTC", 1);
  tzset();
  tk::FakeClock clock;  // 2026-01-01 00:00:00 UTC
  CCOldBufferCtrl ctrl(0, false, &clock);
  clock.advanceMs(125000);
  std::string rec = ctrl.BuildStatRecord();
  EXPECT_EQ(rec,
            "\n***********************************\nBegin    : 2026-01-01 00:00:00\nEnd      : 2026-01-01 "
            "00:02:05\nTotalTime: 125\nWaitCount: 1\nWaitTime : 0\nTimePWait: 0\nWaitFreqs: 125\nJumpCount: "
            "0\nErrCount : 0\nNoBCount : 0\nRPCount  : 0\nNoIDCount: 0\nNoDCount : 0\nNoICount : 0\nDelayCount: "
            "0\nFREQID   : 0\nFRCVID   : 0\nFirstPlay: [0,0]\nPLAYIMD  : 40\n***********************************");
}

}  // namespace
