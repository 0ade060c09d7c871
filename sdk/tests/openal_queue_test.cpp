// The provisioning screens' queued PCM player on openal-soft's null output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "sdk/MyOpenALBufferViewcontroller.h"
#include "sdk/wav_stream.h"
#include "testkit/core/temp_dir.h"

namespace {

std::shared_ptr<MyOpenALBufferViewcontroller> openPlayer() {
  auto p = MyOpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance();
  EXPECT_EQ(p, MyOpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance());
  p->stopSound();
  EXPECT_TRUE(p->initOpenAL());
  return p;
}

TEST(OpenALQueue, PcmOfEveryKindPlaysAsPcmAndUnknownKindsQueueNothingAudible) {
  // Four seconds of PCM a block, so the source is still playing when it is looked at.
  const std::vector<uint8_t> block(64001, 0x40);
  struct Case {
    int kind, bytes, bits;
  };
  // Kinds 2 and 3 are PCM samples too: they play as 16-bit PCM, never as a tone text.
  for (const Case c : {Case{0, 64001, 8}, Case{1, 64000, 16}, Case{2, 64000, 16}, Case{3, 64000, 16}}) {
    auto p = openPlayer();
    EXPECT_EQ(p->checkOpenAlStatus(), AL_INITIAL);
    p->openAudioFromQueue(block.data(), int(block.size()), c.kind);
    auto q = p->queue();
    EXPECT_EQ(q.buffers, 1) << c.kind;
    EXPECT_EQ(q.lastBytes, c.bytes) << c.kind;
    EXPECT_EQ(q.lastBits, c.bits) << c.kind;
    EXPECT_EQ(q.lastRate, 8000) << c.kind;
    EXPECT_EQ(p->checkOpenAlStatus(), AL_PLAYING) << c.kind;
    EXPECT_TRUE(p->updataQueueBuffer());  // playing: only played buffers are dropped
  }
  auto p = openPlayer();
  p->openAudioFromQueue(block.data(), int(block.size()), 9);
  EXPECT_EQ(p->queue().lastBytes, 0);
  p->stopSound();
}

TEST(OpenALQueue, NullBlocksUnknownNamesAndASecondStopDoNothing) {
  auto p = openPlayer();
  p->openAudioFromQueue(nullptr, 640, 1);
  EXPECT_EQ(p->queue().buffers, 0);
  EXPECT_EQ(p->checkOpenAlStatus(), AL_INITIAL);
  p->playSound("no such sound");
  p->stopSound("no such sound");
  EXPECT_EQ(p->checkOpenAlStatus(), AL_INITIAL);
  EXPECT_TRUE(p->isRunPlayState());
  p->stopSound();
  EXPECT_FALSE(p->isRunPlayState());
  p->stopSound();  // cleans up once
  EXPECT_EQ(p->checkOpenAlStatus(), AL_STOPPED);
  const std::vector<uint8_t> block(640, 1);
  p->openAudioFromQueue(block.data(), 640, 1);  // closed: nothing to queue on
  EXPECT_EQ(p->queue().buffers, 0);
  EXPECT_TRUE(p->initOpenAL());  // opens again after a stop
  EXPECT_EQ(p->checkOpenAlStatus(), AL_INITIAL);
  p->cleanUpOpenAL();
  EXPECT_FALSE(p->isRunPlayState());
}

TEST(OpenALQueue, AudioFilesGiveTheirDataSize) {
  tk::TempDir dir;
  EXPECT_EQ(MyOpenALBufferViewcontroller::openAudioFile(dir.file("none.wav")), nullptr);
  EXPECT_EQ(MyOpenALBufferViewcontroller::audioFileSize(nullptr), 0u);
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + 800, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(8000, 4);
  put(16000, 4);
  put(2, 2);
  put(16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(800, 4);
  b.resize(b.size() + 800);
  std::ofstream(dir.file("a.wav"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
  auto f = MyOpenALBufferViewcontroller::openAudioFile(dir.file("a.wav"));
  ASSERT_TRUE(f);
  EXPECT_EQ(MyOpenALBufferViewcontroller::audioFileSize(f), 800u);
}

}  // namespace
