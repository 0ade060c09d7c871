/*
 * Exercises the frame queue, the text and byte helpers, the MD5 class and the voice changer
 * directly, without a player. The queue cases turn on a count that starts at one with no frame
 * behind it, so a new queue's first pop gives null and must be spent before a frame is expected. A
 * push adds a frame and one count. The taker owns a popped frame and hands it to releaseFrame,
 * while hex_dump and hex_digest return arrays the caller frees with delete[].
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "QLKPlayerSDK/utils/DataBuffer.h"
#include "QLKPlayerSDK/utils/VoiceChanger.h"
#include "QLKPlayerSDK/utils/putils.h"

namespace {

TEST(DataBuffer, CopiesFramesAndHandsThemOutOldestFirstAcrossThreads) {
  CDataBuffer q("7");
  // The count starts one ahead of the frames: the first take finds nothing and the caller takes again.
  EXPECT_EQ(q.pop(), nullptr);
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) {
      uint8_t payload[3] = {uint8_t(i), 1, 2};
      HVFrame f{};
      f.nType = HV_FRAME_P;
      f.nSize = 3;
      f.pBuf = payload;
      f.ullTs = uint64_t(i);
      f.nSource = 1;
      ASSERT_EQ(q.push(&f), 1);
      payload[0] = 0xEE;  // the queue kept its own copy
    }
  });
  for (int i = 0; i < 100; ++i) {
    HVFrame* f = q.pop();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ullTs, uint64_t(i));
    EXPECT_EQ(f->pBuf[0], uint8_t(i));
    EXPECT_EQ(f->nSource, 1);
    CDataBuffer::releaseFrame(f);
  }
  producer.join();
}

TEST(DataBuffer, MarkerCarriesNoPayloadAndClearLeavesTheCountAhead) {
  CDataBuffer q("AUDIO7");
  EXPECT_EQ(q.pop(), nullptr);
  uint8_t b[4] = {1, 2, 3, 4};
  // The type stays zero, and that makes it a marker: the size and buffer set below are dropped by
  // the push.
  HVFrame marker{};
  marker.nSize = 4;
  marker.pBuf = b;
  q.push(&marker);
  HVFrame* m = q.pop();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nSize, 0);
  EXPECT_EQ(m->pBuf, nullptr);
  CDataBuffer::releaseFrame(m);

  HVFrame f{};
  f.nType = HV_FRAME_AUDIO;
  f.nSize = 4;
  f.pBuf = b;
  // Two pushes bring the count to 2; clear drops both frames but not the count, so exactly two
  // takes come back empty at once.
  q.push(&f);
  q.push(&f);
  EXPECT_EQ(q.size(), 2u);
  q.clear();
  EXPECT_EQ(q.size(), 0u);
  EXPECT_EQ(q.pop(), nullptr);  // counted takes remain and find nothing, without blocking
  EXPECT_EQ(q.pop(), nullptr);
}

TEST(DataBuffer, CloseWakesAWaitingTake) {
  CDataBuffer q("9");
  EXPECT_EQ(q.pop(), nullptr);
  // Starts true so that the check after the join proves the closed take wrote false.
  bool timedOut = true;
  std::thread t([&] { EXPECT_EQ(q.pop(600000, &timedOut), nullptr); });
  q.close();
  t.join();
  EXPECT_FALSE(timedOut);  // woken by the close, not by the end of its wait
  EXPECT_TRUE(q.closed());
}

TEST(DataBuffer, ATakeWaitsNoLongerThanItsBound) {
  CDataBuffer q("10");
  bool timedOut = false;
  EXPECT_EQ(q.pop(0, &timedOut), nullptr);  // the count starts one ahead: nothing, at once
  EXPECT_FALSE(timedOut);
  // The count is now 0, so this take runs out its wait. It uses up no count, so the push below is
  // still matched by the next take.
  EXPECT_EQ(q.pop(20, &timedOut), nullptr);
  EXPECT_TRUE(timedOut);
  HVFrame f{};
  f.nType = HV_FRAME_P;
  ASSERT_EQ(q.push(&f), 1);
  HVFrame* got = q.pop(20, &timedOut);
  ASSERT_NE(got, nullptr);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(got->nType, HV_FRAME_P);
  CDataBuffer::releaseFrame(got);
}

TEST(PlayerUtils, TextKindHexDumpAndTag) {
  struct Case {
    std::string text;
    // 1 is ASCII or empty, 2 UTF-8, 3 GBK, and 0 none of these, as with a trailing 0xA9 that lacks
    // its second byte.
    int kind;
  } cases[] = {{"abc", 1}, {"", 1}, {"x\xE4\xB8\xAD", 2}, {"\xC4\xE3", 3}, {"ab\xA9", 0}};
  for (auto& c : cases) EXPECT_EQ(guess_text_kind(c.text.c_str()), c.kind) << c.text;

  const uint8_t two[] = {0x01, 0xFF};
  char* d = hex_dump(two, 0, 2);
  EXPECT_STREQ(d, "{ 01, FF, }");
  delete[] d;
  const uint8_t eight[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  d = hex_dump(eight, 0, 8);
  // Each byte takes four characters: 32, plus 3 for the braces and the space, plus 1 for the '$',
  // is 36.
  EXPECT_EQ(strlen(d), 8u * 4 + 1 + 3);
  EXPECT_STREQ(d + strlen(d) - 2, "$}");
  delete[] d;
  uint8_t nine[9] = {};
  d = hex_dump(nine, 0, 9);
  EXPECT_NE(strchr(d, '\n'), nullptr);
  delete[] d;

  EXPECT_EQ(has_qls_tag(reinterpret_cast<const uint8_t*>("QLSx")), 1);
  EXPECT_EQ(has_qls_tag(reinterpret_cast<const uint8_t*>("QLx")), 0);
  EXPECT_EQ(has_qls_tag(nullptr), 0);
}

TEST(PlayerUtils, GbkConvertsAndUnconvertibleTextComesBackAsItWas) {
  GBK g("\xC4\xE3\xBA\xC3");  // "ni hao"
  EXPECT_STREQ(g.toUTF8(), "\xE4\xBD\xA0\xE5\xA5\xBD");
  g.setText("\xFF\xFF");
  EXPECT_STREQ(g.toUTF8(), "\xFF\xFF");
  // Empty text gives null, not an empty string, so callers must check before reading the result.
  g.setText("");
  EXPECT_EQ(g.toUTF8(), nullptr);
}

}  // namespace

#include "QLKPlayerSDK/utils/md5.h"

namespace {
TEST(PlayerUtils, Md5InPiecesAndItsMisuse) {
  MD5 m;
  char* early = m.hex_digest();
  EXPECT_STREQ(early, "");
  delete[] early;
  m.update("The quick brown fox ", 20);
  m.update("jumps over the lazy dog", 23);
  m.finalize();
  m.update("x", 1);  // ignored
  m.finalize();      // changes nothing
  char* hex = m.hex_digest();
  EXPECT_STREQ(hex, "9e107d9d372bb6826bd81d3542a419d6");
  delete[] hex;
}
}  // namespace

TEST(VoiceChanger, HandsOutWholeFramesOnceEnoughIsProcessed) {
  HVSoundTouch* h = HVSoundTouch_Create();
  ASSERT_NE(h, nullptr);
  HVSoundTouch_SetChannels(h, 1);
  HVSoundTouch_SetSampleRate(h, 8000);
  HVSoundTouch_SetTempo(h, 1.0f);
  HVSoundTouch_SetPitchSemiTones(h, 3.0f);
  std::vector<uint8_t> block(320);
  for (size_t i = 0; i < block.size(); i += 2) block[i + 1] = uint8_t(i * 7);  // some signal
  uint8_t* out = nullptr;
  // One block is half of a 640-byte frame, so 0 means "not enough yet", unlike the -1 for refused
  // input below.
  EXPECT_EQ(HVSoundTouch_Process(h, block.data(), 320, &out, 1), 0);
  int frames = 0;
  for (int i = 0; i < 200; ++i) {
    int n = HVSoundTouch_Process(h, block.data(), 320, &out, 1);
    ASSERT_TRUE(n == 0 || n == 640) << n;
    if (n == 640) {
      ++frames;
      ASSERT_NE(out, nullptr);
    }
  }
  // Two 320-byte blocks per frame in the long run, less what the processor holds back.
  EXPECT_GT(frames, 80);
  // With the first block, 201 * 320 = 64320 bytes went in, enough for 100 whole frames at
  // unchanged tempo.
  EXPECT_LE(frames, 100);
  std::vector<uint8_t> big(9000);
  EXPECT_EQ(HVSoundTouch_Process(h, big.data(), 9000, &out, 1), -1);
  EXPECT_EQ(HVSoundTouch_Process(nullptr, block.data(), 320, &out, 1), -1);
  HVSoundTouch_Release(h);
}
