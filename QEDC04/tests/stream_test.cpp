/*
 * Runs a baseline stream through two decoders and demands identical pictures: ffmpeg decodes the
 * source file, while the QLD04 decoder gets the same stream rewritten to codec-0 frames. All
 * frames of a case go through one decoder handle in stream order, because P frames predict from
 * pictures decoded before them. The comparison is exact on all three planes, so a single differing
 * sample fails the case.
 */
#include <gtest/gtest.h>

#include <string>

#include "QEDC04/QLD04.h"
#include "testkit/media/codec0_rewriter.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

// The gop value is 1 for intra frames only, or 30, which exceeds the longest run here (12 frames),
// so those streams hold one intra frame followed by P frames.
struct StreamCase {
  int width, height, gop, qp;
  bool skipLoopFilter;  // the judge decodes without its loop filter (our frames at QP 15 and below have none)
  int frames;
};

// Serves as the gtest case name and as part of the stream's name, so it keeps to letters, digits
// and underscores. {640, 352, 30, 28} gives 640x352_IPPP_qp28. The frame count and skipLoopFilter
// are not in it: two cases that differ only there would get the same name, which gtest rejects.
std::string caseName(const StreamCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.gop == 1 ? "_I_qp" : "_IPPP_qp") +
         std::to_string(c.qp);
}

class Codec0Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Codec0Stream, EqualsFfmpegDecodeOfTheSourceByteForByte) {
  const StreamCase c = GetParam();
  ASSERT_EQ(QLD04_DecodeInit(), 0);
  std::string path = tk::makeBaselineStream(c.width, c.height, c.frames, c.gop, c.qp, "c0_" + caseName(c));
  ASSERT_FALSE(path.empty());
  tk::Codec0Stream stream = tk::rewriteToCodec0(tk::readFile(path));
  ASSERT_EQ(stream.error, "");
  ASSERT_EQ(int(stream.frames.size()), c.frames);
  std::vector<std::string> judgeArgs = {"-threads", "1"};
  if (c.skipLoopFilter) judgeArgs.insert(judgeArgs.end(), {"-skip_loop_filter", "all"});
  auto ref = tk::ffmpegDecodeYuv(path, c.width, c.height, judgeArgs);
  ASSERT_EQ(int(ref.size()), c.frames);

  QLD04_DecodeParam param{};
  param.nWidth = c.width;
  param.nHeight = c.height;
  QLD04_DecodeParam* dec = QLD04_DecodeOpen(&param);
  ASSERT_NE(dec, nullptr);
  // The loop points pData at the test's own frames, so the buffer set at opening is remembered
  // here and put back before the handle is closed.
  uint8_t* ownBuffer = dec->pData;
  for (int i = 0; i < c.frames; ++i) {
    const tk::Codec0Frame& f = stream.frames[size_t(i)];
    EXPECT_EQ(f.qp, c.qp);
    dec->nFrameType = f.frameType;
    dec->pData = const_cast<uint8_t*>(f.data.data());
    dec->nDataLen = int32_t(f.data.size());
    ASSERT_EQ(QLD04_DecodeOneFrame(dec), 0);
    const tk::YuvFrame& r = ref[size_t(i)];
    EXPECT_EQ(tk::firstDifferentRow(dec->pY, dec->nYPitch, r.y, c.width, c.height), -1) << "luma of frame " << i;
    EXPECT_EQ(tk::firstDifferentRow(dec->pU, dec->nUVPitch, r.u, c.width / 2, c.height / 2), -1) << "Cb of frame " << i;
    EXPECT_EQ(tk::firstDifferentRow(dec->pV, dec->nUVPitch, r.v, c.width / 2, c.height / 2), -1) << "Cr of frame " << i;
    // Later frames predict from this one and would only repeat the difference. Leaving the loop
    // instead of the test still reaches the close below.
    if (HasFailure()) break;
  }
  dec->pData = ownBuffer;
  QLD04_DecodeClose(dec);
}

INSTANTIATE_TEST_SUITE_P(Sources, Codec0Stream,
                         ::testing::Values(
                             // I-only and IPPP at QP 20, 28 and 40 in both sizes.
                             StreamCase{640, 352, 1, 20, false, 6}, StreamCase{640, 352, 1, 28, false, 6},
                             StreamCase{640, 352, 1, 40, false, 6}, StreamCase{640, 352, 30, 20, false, 12},
                             StreamCase{640, 352, 30, 28, false, 12}, StreamCase{640, 352, 30, 40, false, 12},
                             StreamCase{1280, 720, 1, 20, false, 3}, StreamCase{1280, 720, 1, 28, false, 3},
                             StreamCase{1280, 720, 1, 40, false, 3}, StreamCase{1280, 720, 30, 20, false, 6},
                             StreamCase{1280, 720, 30, 28, false, 6}, StreamCase{1280, 720, 30, 40, false, 6},
                             // The ends of the filter tables: the weakest filtered QPs and the strongest.
                             StreamCase{640, 352, 30, 16, false, 6}, StreamCase{640, 352, 30, 17, false, 6},
                             StreamCase{640, 352, 30, 47, false, 6}, StreamCase{640, 352, 30, 51, false, 6},
                             // QP 15 and below: never deblocked, equal to the judge without its loop filter.
                             StreamCase{640, 352, 30, 12, true, 8}, StreamCase{640, 352, 30, 13, true, 8},
                             StreamCase{640, 352, 30, 14, true, 8}, StreamCase{640, 352, 30, 15, true, 8}),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
