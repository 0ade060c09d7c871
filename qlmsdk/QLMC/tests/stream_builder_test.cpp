// The test kit's device stream builder, pinned byte for byte so the ring and the builder cannot share a
// mistake in the chunk and frame-record layouts.
#include "testkit/channel/stream_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(StreamBuilder, FramesSpanChunksAndHeadsNeverStraddle) {
  std::vector<tk::StreamFrame> frames = {
      {1, 1000, Bytes(10, 0x11)}, {4, 1020, Bytes(30, 0x22)}, {2, 1040, Bytes(4, 0x33)}};
  auto chunks = tk::buildChunks(frames, 7, 40);
  ASSERT_EQ(chunks.size(), 3u);

  // 26 bytes: fewer than 16 left after the key frame, so the chunk ends there.
  EXPECT_EQ(chunks[0].bytes,
            Cat({{0x01, 0, 0, 0, 10, 0, 0, 0, 0xE8, 0x03, 0, 0, 0xDF, 0xBE, 0x10, 0x5E}, Bytes(10, 0x11)}));
  EXPECT_EQ(chunks[0].number, 7u);
  EXPECT_TRUE(chunks[0].flag);
  EXPECT_EQ(chunks[0].firstFrameOffset, 0);
  EXPECT_EQ(chunks[0].stamp, 1000u);

  EXPECT_EQ(chunks[1].bytes,
            Cat({{0x04, 1, 0, 0, 30, 0, 0, 0, 0xFC, 0x03, 0, 0, 0x05, 0x0B, 0xC7, 0xEF}, Bytes(24, 0x22)}));
  EXPECT_FALSE(chunks[1].flag);
  EXPECT_EQ(chunks[1].value, 1);

  // The audio frame's last 6 bytes, then the next record.
  EXPECT_EQ(
      chunks[2].bytes,
      Cat({Bytes(6, 0x22), {0x02, 2, 0, 0, 4, 0, 0, 0, 0x10, 0x04, 0, 0, 0x79, 0x95, 0x39, 0x31}, Bytes(4, 0x33)}));
  EXPECT_EQ(chunks[2].firstFrameOffset, 6);
  EXPECT_EQ(chunks[2].stamp, 1020u);
  EXPECT_EQ(chunks[2].completeStamp, 1040u);

  Bytes msg = chunks[2].message();
  Bytes head = {0x9E, 58,   0, 0, 0,           // type, 32 + 26
                9,    0,    0, 0, 0, 0, 0, 0,  // number, padding
                26,   0,    0, 0, 0, 0, 0, 0,  // 64-bit length
                0,    0,    0, 0,              // flag, padding
                2,    0,    0, 0,              // value
                6,    0,    0, 0,              // first frame offset
                0xFC, 0x03, 0, 0};             // chunk stamp
  ASSERT_EQ(msg.size(), 5u + 32u + 26u);
  EXPECT_EQ(Bytes(msg.begin(), msg.begin() + 37), head);
}

TEST(StreamBuilder, DeviceBufferMap) {
  uint32_t st[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0x01020304};
  Bytes m = tk::deviceBufferMap(0x11223344, 40, st);
  ASSERT_EQ(m.size(), 53u);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 17),
            (Bytes{0x94, 48, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 40, 0, 0, 0, 9, 0, 0, 0}));
  EXPECT_EQ(Bytes(m.end() - 4, m.end()), (Bytes{4, 3, 2, 1}));
}

}  // namespace
