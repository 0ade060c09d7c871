// G.729: the frame's bit layout, the block sizes and refusals, and speech through the coder judged by level,
// pitch and bcg729's own decoder reading the frames we write.
extern "C" {
#include <bcg729/decoder.h>
}
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "NPlayer/src/codec/audio_codec.h"
#include "NPlayer/src/codec/g729.h"
#include "testkit/media/audio_fixtures.h"

namespace {

class G729 : public testing::Test {
 protected:
  void TearDown() override { g729_release(); }
};

TEST_F(G729, PackedBitsSitWhereTheLayoutPutsThem) {
  G729Params p;
  p.p[0] = 0x80 | 5;
  uint8_t out[10];
  g729_pack(p, out);
  EXPECT_EQ(out[0], 0x85);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(out[i], 0) << i;

  G729Params q;
  q.p[3] = 1;  // the parity bit
  g729_pack(q, out);
  EXPECT_EQ(out[3], 0x20);

  // Each parameter at its widest value lands on its own bits, byte by byte as laid out.
  G729Params all;
  for (int i = 0; i < 11; ++i) all.p[i] = uint16_t((1u << kG729ParamBits[i]) - 1);
  g729_pack(all, out);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 0xFF) << i;
  G729Params p2;
  p2.p[1] = 0x3FF;  // byte 1 and the top two bits of byte 2
  p2.p[7] = 0x1F;   // the low five bits of byte 6
  p2.p[9] = 0x1;    // the top bit of byte 9 (parameter 10's bit 0)
  g729_pack(p2, out);
  const uint8_t want[10] = {0x00, 0xFF, 0xC0, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x80};
  EXPECT_EQ(std::memcmp(out, want, 10), 0);
}

TEST_F(G729, UnpackInvertsPackForAnyInRangeParameters) {
  std::mt19937 rng(7);
  for (int n = 0; n < 500; ++n) {
    G729Params p;
    for (int i = 0; i < 11; ++i) p.p[i] = uint16_t(rng() & ((1u << kG729ParamBits[i]) - 1));
    uint8_t bytes[10];
    g729_pack(p, bytes);
    const G729Params back = g729_unpack(bytes);
    for (int i = 0; i < 11; ++i) ASSERT_EQ(back.p[i], p.p[i]) << "parameter " << i + 1;
    uint8_t again[10];
    g729_pack(back, again);
    ASSERT_EQ(std::memcmp(bytes, again, 10), 0);
  }
}

TEST_F(G729, BlockSizesAndRefusals) {
  QAE_AudioParam p;
  p.codec = 3;
  QAE_Encoder* enc = QAE_EncodeOpenEx(&p);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(QAE_EncodeBufferBytes(enc), 120);
  const std::vector<uint8_t> silence(960, 0);
  uint8_t* coded = nullptr;
  ASSERT_EQ(QAE_EncodeOneFrameEx(enc, silence.data(), &coded), 60);
  for (int f = 0; f < 6; ++f) EXPECT_TRUE(g729_parity_ok(g729_unpack(coded + f * 10))) << "frame " << f;
  EXPECT_EQ(QAE_EncodeOneFrameEx(enc, nullptr, &coded), -1);
  QAE_EncodeCloseEx(enc);

  uint8_t out[64];
  std::memset(out, 0xAA, sizeof out);
  int len = -5;
  EXPECT_FALSE(g729_encode_block(silence.data(), 959, out, &len));
  EXPECT_FALSE(g729_encode_block(silence.data(), 961, out, &len));
  EXPECT_FALSE(g729_encode_block(silence.data(), 960, nullptr, &len));
  EXPECT_FALSE(g729_encode_block(nullptr, 960, out, &len));
  EXPECT_EQ(len, -5);
  for (uint8_t b : out) ASSERT_EQ(b, 0xAA);

  QAD_Decoder* dec = QAD_DecodeOpenEx(3);
  ASSERT_NE(dec, nullptr);
  const uint8_t zeros[60] = {};
  int16_t* pcm = nullptr;
  EXPECT_EQ(QAD_DecodeOneFrameEx(dec, zeros, &pcm), 960);
  EXPECT_NE(pcm, nullptr);
  QAD_DecodeCloseEx(dec);
  int16_t samples[480];
  EXPECT_EQ(g729_decode_block(zeros, 59, samples), -1);
  EXPECT_EQ(g729_decode_block(zeros, 60, nullptr), -1);
}

// Encodes `pcm` block by block through the dispatch; the frames, 60 bytes per 480 samples.
std::vector<uint8_t> encodeAll(const tk::Pcm& pcm) {
  QAE_AudioParam p;
  p.codec = 3;
  QAE_Encoder* enc = QAE_EncodeOpenEx(&p);
  std::vector<uint8_t> frames;
  if (!enc) return frames;
  for (size_t i = 0; i + 480 <= pcm.size(); i += 480) {
    uint8_t* coded = nullptr;
    if (QAE_EncodeOneFrameEx(enc, pcm.data() + i, &coded) != 60) break;
    frames.insert(frames.end(), coded, coded + 60);
  }
  QAE_EncodeCloseEx(enc);
  return frames;
}

TEST_F(G729, SpeechKeepsLevelAndPitchAndBcg729ReadsOurFrames) {
  const tk::Pcm& speech = tk::speech8k();
  if (speech.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const tk::Pcm in(speech.begin(), speech.begin() + long(speech.size() / 480 * 480));
  const std::vector<uint8_t> frames = encodeAll(in);
  ASSERT_EQ(frames.size(), in.size() / 8);
  for (size_t f = 0; f < frames.size(); f += 10) ASSERT_TRUE(g729_parity_ok(g729_unpack(&frames[f]))) << f;

  tk::Pcm ours;
  QAD_Decoder* dec = QAD_DecodeOpenEx(3);
  ASSERT_NE(dec, nullptr);
  for (size_t i = 0; i < frames.size(); i += 60) {
    int16_t* pcm = nullptr;
    ASSERT_EQ(QAD_DecodeOneFrameEx(dec, &frames[i], &pcm), 960);
    ours.insert(ours.end(), pcm, pcm + 480);
  }
  QAD_DecodeCloseEx(dec);

  // A decoder of the library's own, frame by frame as an RTP receiver would feed it.
  tk::Pcm theirs(frames.size() * 8);
  bcg729DecoderChannelContextStruct* judge = initBcg729DecoderChannel();
  ASSERT_NE(judge, nullptr);
  for (size_t f = 0; f < frames.size() / 10; ++f) bcg729Decoder(judge, &frames[f * 10], 10, 0, 0, 0, &theirs[f * 80]);
  closeBcg729DecoderChannel(judge);

  // Past the coder's start-up; the coder delays by a few milliseconds, which level and pitch ignore.
  const tk::Pcm a(in.begin() + 800, in.end());
  for (const tk::Pcm* out : {&ours, &theirs}) {
    const tk::Pcm b(out->begin() + 800, out->end());
    EXPECT_NEAR(tk::levelDb(b), tk::levelDb(a), 3.0);
    // The voice's fundamental (its first harmonic lies above 300 Hz and can outweigh it in a whole clip).
    EXPECT_NEAR(tk::dominantHz(b, 8000, 70, 300), tk::dominantHz(a, 8000, 70, 300), 6.0);
  }
  EXPECT_EQ(ours, theirs);
}

TEST_F(G729, HistoryCarriesFromBlockToBlockUntilTheNextOpen) {
  const tk::Pcm& speech = tk::speech8k();
  if (speech.size() < 8000) GTEST_SKIP() << "espeak-ng or sox missing";
  // Two blocks from the middle of the speech, where there is voice.
  const tk::Pcm two(speech.begin() + 4000, speech.begin() + 4960);
  const std::vector<uint8_t> both = encodeAll(two);
  ASSERT_EQ(both.size(), 120u);
  const std::vector<uint8_t> alone = encodeAll(tk::Pcm(two.begin() + 480, two.end()));
  ASSERT_EQ(alone.size(), 60u);
  EXPECT_NE(std::vector<uint8_t>(both.begin() + 60, both.end()), alone);
  // Opening again resets: the same input gives the same frames.
  EXPECT_EQ(encodeAll(two), both);
}

// Two channels coding at once, block by block in turn: each handle gives exactly what it gives alone.
TEST_F(G729, HandlesUsedAtOnceKeepTheirOwnHistories) {
  const tk::Pcm& speech = tk::speech8k();
  if (speech.size() < 8000) GTEST_SKIP() << "espeak-ng or sox missing";
  const tk::Pcm a(speech.begin() + 2400, speech.begin() + 2400 + 4800);
  const tk::Pcm b = tk::tone(440, 600, 8000);
  ASSERT_EQ(b.size(), a.size());
  const std::vector<uint8_t> codedA = encodeAll(a), codedB = encodeAll(b);
  ASSERT_EQ(codedA.size(), 600u);

  QAE_AudioParam p;
  p.codec = 3;
  QAE_Encoder* enc[2] = {QAE_EncodeOpenEx(&p), QAE_EncodeOpenEx(&p)};
  QAD_Decoder* dec[2] = {QAD_DecodeOpenEx(3), QAD_DecodeOpenEx(3)};
  ASSERT_TRUE(enc[0] && enc[1] && dec[0] && dec[1]);
  const tk::Pcm* in[2] = {&a, &b};
  const std::vector<uint8_t>* coded[2] = {&codedA, &codedB};
  std::vector<uint8_t> together[2];
  tk::Pcm heard[2];
  for (size_t block = 0; block < 10; ++block)
    for (int c = 0; c < 2; ++c) {
      uint8_t* out = nullptr;
      ASSERT_EQ(QAE_EncodeOneFrameEx(enc[c], in[c]->data() + block * 480, &out), 60);
      together[c].insert(together[c].end(), out, out + 60);
      int16_t* pcm = nullptr;
      ASSERT_EQ(QAD_DecodeOneFrameEx(dec[c], coded[c]->data() + block * 60, &pcm), 960);
      heard[c].insert(heard[c].end(), pcm, pcm + 480);
    }
  for (int c = 0; c < 2; ++c) {
    QAE_EncodeCloseEx(enc[c]);
    QAD_DecodeCloseEx(dec[c]);
  }
  EXPECT_EQ(together[0], codedA);
  EXPECT_EQ(together[1], codedB);

  // What one decoder alone makes of each stream.
  for (int c = 0; c < 2; ++c) {
    QAD_Decoder* alone = QAD_DecodeOpenEx(3);
    ASSERT_NE(alone, nullptr);
    tk::Pcm expect;
    for (size_t block = 0; block < 10; ++block) {
      int16_t* pcm = nullptr;
      ASSERT_EQ(QAD_DecodeOneFrameEx(alone, coded[c]->data() + block * 60, &pcm), 960);
      expect.insert(expect.end(), pcm, pcm + 480);
    }
    QAD_DecodeCloseEx(alone);
    EXPECT_EQ(heard[c], expect) << "channel " << c;
  }
}

}  // namespace
