// Audio encoder and decoder dispatch: G.711 against ffmpeg, AMR-NB and G.711 round trips of a tone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NPlayer/src/codec/audio_codec.h"
#include "NPlayer/src/codec/g711.h"
#include "testkit/media/audio_fixtures.h"

namespace {

TEST(G711, EveryCodeDecodesAsFfmpegDoes) {
  std::vector<uint8_t> codes(256);
  for (int i = 0; i < 256; ++i) codes[size_t(i)] = uint8_t(i);
  for (const char* fmt : {"alaw", "mulaw"}) {
    SCOPED_TRACE(fmt);
    const tk::Pcm judge = tk::ffmpegDecodeG711(fmt, codes);
    ASSERT_EQ(judge.size(), 256u) << "ffmpeg could not decode";
    for (int i = 0; i < 256; ++i)
      EXPECT_EQ(std::string(fmt) == "alaw" ? g711_alaw_to_linear(uint8_t(i)) : g711_ulaw_to_linear(uint8_t(i)),
                judge[size_t(i)])
          << "code " << i;
  }
}

TEST(G711, FixedPointsOfBothLaws) {
  EXPECT_EQ(g711_ulaw_to_linear(0xFF), 0);
  EXPECT_EQ(g711_alaw_to_linear(0xD5), 8);
  EXPECT_EQ(g711_linear_to_ulaw(-32768), 0x00);
  EXPECT_EQ(g711_linear_to_ulaw(32767), 0x80);
  EXPECT_EQ(g711_linear_to_alaw(0), 0xD5);
  // Every code survives decode then encode.
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(g711_linear_to_alaw(g711_alaw_to_linear(uint8_t(c))), c);
    // mu-law has two codes for zero (0x7F and 0xFF); the encoder picks the positive one.
    if (c != 0x7F) {
      EXPECT_EQ(g711_linear_to_ulaw(g711_ulaw_to_linear(uint8_t(c))), c);
    }
  }
}

TEST(G711, EncodeModes) {
  g711_init_tables();
  std::vector<int16_t> samples(320, 0);
  std::vector<uint8_t> out(400, 0xAA);
  G711Output o;
  o.buffer = out.data();
  o.user = 77;
  o.reserved0 = 5;
  EXPECT_EQ(g711_encode(10, 0, samples.data(), &o), 160);
  EXPECT_EQ(o.count, 160);
  EXPECT_EQ(o.reserved0, 0u);
  EXPECT_EQ(o.user, 77u);
  EXPECT_EQ(out[0], 0xD5);
  EXPECT_EQ(out[160], 0xAA);                              // one byte per sample, no more
  EXPECT_EQ(g711_encode(3, 0, samples.data(), &o), 320);  // stereo mode: 320 samples
  EXPECT_EQ(g711_encode(16, 0, samples.data(), &o), -1);
  EXPECT_STREQ(g711_mode(2).name, "PCMU-16K-Mono");
  EXPECT_STREQ(g711_mode(15).name, "PCMA-48K-Stereo");
  EXPECT_EQ(g711_mode(0).payloadType, 0);
  EXPECT_EQ(g711_mode(8).payloadType, 8);
}

TEST(AudioCodec, OpenRefusesUnknownCodecs) {
  for (uint32_t codec : {4u, 5u, 99u}) {
    QAE_AudioParam p;
    p.codec = codec;
    EXPECT_EQ(QAE_EncodeOpenEx(&p), nullptr) << codec;
  }
  EXPECT_EQ(QAE_EncodeOpenEx(nullptr), nullptr);
  for (int codec : {-1, 4, 5}) EXPECT_EQ(QAD_DecodeOpenEx(codec), nullptr) << codec;
  int16_t* pcm = nullptr;
  uint8_t unit[320] = {};
  EXPECT_EQ(QAD_DecodeOneFrameEx(nullptr, unit, &pcm), -1);
  EXPECT_EQ(pcm, nullptr);
  EXPECT_EQ(QAE_EncodeOneFrameEx(nullptr, unit, nullptr), -1);
  QAD_DecodeCloseEx(nullptr);
  QAE_EncodeCloseEx(nullptr);
}

struct RoundTrip {
  uint32_t codec;
  int encodedBytes;
  int bufferBytes;
};

class AudioCodecRoundTrip : public testing::TestWithParam<RoundTrip> {};

// A 440 Hz tone through the encoder and back keeps its pitch and level; sizes match the device formats.
TEST_P(AudioCodecRoundTrip, ToneKeepsPitchAndLevel) {
  const RoundTrip rt = GetParam();
  QAE_AudioParam p;
  p.codec = rt.codec;
  QAE_Encoder* enc = QAE_EncodeOpenEx(&p);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(QAE_EncodeBufferBytes(enc), rt.bufferBytes);
  QAD_Decoder* dec = QAD_DecodeOpenEx(int(rt.codec));
  ASSERT_NE(dec, nullptr);

  const tk::Pcm in = tk::tone(440, 2000, 8000);
  const std::vector<uint8_t> bytes = tk::toBytes(in);
  tk::Pcm out;
  for (size_t off = 0; off + 640 <= bytes.size(); off += 640) {
    uint8_t* coded = nullptr;
    ASSERT_EQ(QAE_EncodeOneFrameEx(enc, bytes.data() + off, &coded), rt.encodedBytes);
    int16_t* pcm = nullptr;
    ASSERT_EQ(QAD_DecodeOneFrameEx(dec, coded, &pcm), 640);
    out.insert(out.end(), pcm, pcm + 320);
  }
  QAE_EncodeCloseEx(enc);
  QAD_DecodeCloseEx(dec);
  // Judge past the codec's start-up (the first 200 ms).
  const tk::Pcm a(in.begin() + 1600, in.end()), b(out.begin() + 1600, out.end());
  EXPECT_NEAR(tk::dominantHz(b, 8000, 300, 600), 440.0, 5.0);
  EXPECT_NEAR(tk::levelDb(b), tk::levelDb(a), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioCodecRoundTrip,
                         testing::Values(RoundTrip{0, 42, 120}, RoundTrip{1, 320, 384}, RoundTrip{2, 320, 384}),
                         [](const auto& info) { return std::to_string(info.param.codec); });

TEST(AudioCodec, SilenceSizesAndEightBitAmrInput) {
  QAE_AudioParam p;
  p.codec = 0;
  p.bitsPerSample = 8;
  QAE_Encoder* enc = QAE_EncodeOpenEx(&p);
  ASSERT_NE(enc, nullptr);
  // 8-bit input: only bytes 0-159 and 320-479 are read; the rest must not change the result.
  std::vector<uint8_t> a(640, 128), b(640, 128);
  for (int i = 0; i < 160; ++i) a[size_t(i)] = b[size_t(i)] = uint8_t(128 + 60 * std::sin(i * 0.3));
  for (int i = 160; i < 320; ++i) b[size_t(i)] = uint8_t(i);
  for (int i = 480; i < 640; ++i) b[size_t(i)] = uint8_t(i * 7);
  uint8_t* out = nullptr;
  ASSERT_EQ(QAE_EncodeOneFrameEx(enc, a.data(), &out), 42);
  const std::vector<uint8_t> first(out, out + 42);
  QAE_EncodeCloseEx(enc);
  enc = QAE_EncodeOpenEx(&p);
  ASSERT_EQ(QAE_EncodeOneFrameEx(enc, b.data(), &out), 42);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 42), first);
  QAE_EncodeCloseEx(enc);
}

TEST(AudioCodec, DamagedAmrUnitsDecodeWithoutReadingPastThem) {
  QAD_Decoder* dec = QAD_DecodeOpenEx(0);
  ASSERT_NE(dec, nullptr);
  // Header bytes naming the largest mode (12.2 kbit/s, 32 bytes) in a 42-byte unit: the second frame
  // would run 11 bytes past the unit if decoded in place. ASan watches the heap copy.
  for (uint8_t header : {uint8_t(0x3C), uint8_t(0x7C), uint8_t(0xFF), uint8_t(0x00)}) {
    std::vector<uint8_t> unit(42, 0x5A);
    unit[0] = unit[21] = header;
    int16_t* pcm = nullptr;
    EXPECT_EQ(QAD_DecodeOneFrameEx(dec, unit.data(), &pcm), 640);
  }
  QAD_DecodeCloseEx(dec);
}

}  // namespace
