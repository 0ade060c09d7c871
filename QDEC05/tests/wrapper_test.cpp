/*
 * Runs H.264 and H.265 streams packet by packet through a QLD05 handle and holds the pictures
 * against ffmpeg's decode of the same file. A call reports two separate things: its return value
 * is the bytes taken, 0 for a rejected packet or -1 for a null argument, while nGotPicture tells
 * whether a picture came out. Further tests feed a corrupt packet and capture stdout to check the
 * messages. Each test calls QLD05_DecodeInit before it opens a handle.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "QDEC05/QLD05.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// What decodeAll saw. results has one entry per packet fed and none for the flush calls, so it
// lines up with the list of frames; firstGot stays -1 until the first call has returned.
struct Decoded {
  int firstGot = -1;  // nGotPicture of the first call
  int calls = 0, zeros = 0;
  std::vector<int> results;
  int matched = 0, mismatched = 0;
};

// Feeds every frame through a handle, then flushes until nothing is left, comparing each picture with
// ffmpeg's own decode of the same stream in order.
void decodeAll(QLD05_Handle* h, const std::vector<tk::Frame>& frames, const std::vector<tk::YuvFrame>& ref,
               Decoded* d) {
  // Index of the reference picture expected next. It moves only when a picture comes out, so a
  // decoder that lags behind its input still compares correctly as long as the order holds.
  size_t next = 0;
  // A failed ASSERT in here leaves only the lambda; decodeAll goes on with the next packet.
  auto check = [&](const QLD05_Picture* p) {
    if (!p->nGotPicture) return;
    ASSERT_LT(next, ref.size());
    const tk::YuvFrame& r = ref[next++];
    ASSERT_EQ(p->nWidth, r.width);
    ASSERT_EQ(p->nHeight, r.height);
    bool same = tk::samePlane(p->pY, p->nYPitch, r.y, r.width, r.height) &&
                tk::samePlane(p->pU, p->nUPitch, r.u, r.width / 2, r.height / 2) &&
                tk::samePlane(p->pV, p->nVPitch, r.v, r.width / 2, r.height / 2);
    (same ? d->matched : d->mismatched)++;
  };
  int32_t noFlush = 0, flush = 1;
  for (const auto& f : frames) {
    QLD05_Packet pkt{int32_t(f.size()), f.data()};
    QLD05_Picture* pic = nullptr;
    int r = QLD05_DecodeOneFrameEx(h, &pkt, &pic, &noFlush);
    d->results.push_back(r);
    ASSERT_NE(pic, nullptr);
    if (d->firstGot < 0) d->firstGot = pic->nGotPicture;
    check(pic);
  }
  // The first call without a picture ends the drain; the limit of 64 keeps a decoder that never
  // runs dry from looping forever.
  for (int i = 0; i < 64; ++i) {
    QLD05_Packet empty{};
    QLD05_Picture* pic = nullptr;
    QLD05_DecodeOneFrameEx(h, &empty, &pic, &flush);
    if (!pic->nGotPicture) break;
    check(pic);
  }
  EXPECT_EQ(next, ref.size()) << "pictures missing after the flush";
}

struct StreamCase {
  bool hevc;
  int width, height;
};

class WrapperStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(WrapperStream, EqualsFfmpegFrameForFrameAndFlushDrainsTheRest) {
  const StreamCase c = GetParam();
  QLD05_DecodeInit();
  std::string name = std::string(c.hevc ? "wrap_hevc_" : "wrap_avc_") + std::to_string(c.width);
  std::string path = tk::makeVideoStream(c.hevc, c.width, c.height, 40, 12, name);
  ASSERT_FALSE(path.empty());
  auto frames = tk::splitAnnexB(tk::readFile(path), c.hevc);
  auto ref = tk::ffmpegDecodeYuv(path, c.width, c.height);
  ASSERT_EQ(ref.size(), 40u);
  QLD05_Handle* h = QLD05_DecodeOpenEx(c.hevc ? 1 : 2, 0);
  ASSERT_NE(h, nullptr);
  Decoded d;
  decodeAll(h, frames, ref, &d);
  EXPECT_EQ(d.matched, 40);
  EXPECT_EQ(d.mismatched, 0);
  // A packet counts as taken whole even when its call gave no picture, as happens while frame
  // threads fill up.
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(d.results[i], int(frames[i].size())) << "frame " << i;
  // hardware_concurrency may return 0 when the count is unknown; that case expects the picture at
  // once, like a single core.
  EXPECT_EQ(d.firstGot, std::thread::hardware_concurrency() > 1 ? 0 : 1);  // frame threads hold the first picture
  QLD05_DecodeCloseEx(h);
}

// 642x362 is no multiple of 16 either way and has odd chroma planes of 321x181, so cropping and
// pitch are tested too.
INSTANTIATE_TEST_SUITE_P(Codecs, WrapperStream,
                         ::testing::Values(StreamCase{false, 320, 240}, StreamCase{true, 320, 240},
                                           StreamCase{false, 642, 362}),
                         [](const auto& info) {
                           // The codec prefix keeps the names unique, since width 320 occurs for
                           // both codecs.
                           return std::string(info.param.hevc ? "H265_" : "H264_") + std::to_string(info.param.width);
                         });

TEST(Wrapper, CorruptPacketGivesZeroAndTheStreamGoesOn) {
  QLD05_DecodeInit();
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  QLD05_Handle* h = QLD05_DecodeOpenEx(0, 1);
  ASSERT_NE(h, nullptr);
  int32_t noFlush = 0;
  QLD05_Picture* pic = nullptr;
  // Bytes without a start code are rejected on their own call.
  std::vector<uint8_t> junk(300, 0x5A);
  // The junk must stay at index 2, which the loop below singles out.
  std::vector<std::vector<uint8_t>> feed = {clip->frames[0], clip->frames[1], junk};
  for (size_t i = 2; i < 40 && i < clip->frames.size(); ++i) feed.push_back(clip->frames[i]);
  int pictures = 0;
  for (size_t i = 0; i < feed.size(); ++i) {
    QLD05_Packet pkt{int32_t(feed[i].size()), feed[i].data()};
    // Captured anew for each packet, so that the failure message can be tied to the junk call
    // alone.
    testing::internal::CaptureStdout();
    int r = QLD05_DecodeOneFrameEx(h, &pkt, &pic, &noFlush);
    std::string out = testing::internal::GetCapturedStdout();
    if (i == 2) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(pic->nGotPicture, 0);
      EXPECT_NE(out.find("QLD05_DecodeOneFrame(Ex) fail\n"), std::string::npos);
    } else {
      EXPECT_EQ(r, int(feed[i].size())) << "packet " << i;
    }
    pictures += pic->nGotPicture;
  }
  // A loose bound, because nothing is flushed here and pictures still held by the decoder are not
  // counted.
  EXPECT_GT(pictures, 20);
  QLD05_DecodeCloseEx(h);
}

TEST(Wrapper, NullArgumentsGiveMinusOne) {
  QLD05_DecodeInit();
  QLD05_Handle* h = QLD05_DecodeOpenEx(0, 0);
  ASSERT_NE(h, nullptr);
  QLD05_Packet pkt{};
  QLD05_Picture* pic = nullptr;
  int32_t flush = 0;
  // One argument is null at a time with the others valid, so each check is proved by itself.
  EXPECT_EQ(QLD05_DecodeOneFrameEx(nullptr, &pkt, &pic, &flush), -1);
  EXPECT_EQ(QLD05_DecodeOneFrameEx(h, nullptr, &pic, &flush), -1);
  EXPECT_EQ(QLD05_DecodeOneFrameEx(h, &pkt, nullptr, &flush), -1);
  EXPECT_EQ(QLD05_DecodeOneFrameEx(h, &pkt, &pic, nullptr), -1);
  QLD05_DecodeCloseEx(h);
}

TEST(Wrapper, MessagesAndLogRouting) {
  QLD05_DecodeInit();
  testing::internal::CaptureStdout();
  QLD05_Handle* hevc = QLD05_DecodeOpenEx(1, 0);
  QLD05_Handle* avc = QLD05_DecodeOpenEx(7, 0);  // any other number is H.264
  ASSERT_NE(hevc, nullptr);
  ASSERT_NE(avc, nullptr);
  // av_log expects its source to point at a struct that starts with an AVClass pointer; a null
  // class is enough to pass for a source.
  struct {
    const AVClass* cls = nullptr;
  } source;
  av_log(&source, AV_LOG_WARNING, "warned\n");
  av_log(&source, AV_LOG_ERROR, "broken %d\n", 7);
  av_log(nullptr, AV_LOG_ERROR, "without source\n");
  av_log(&source, AV_LOG_ERROR, "no newline");
  QLD05_DecodeCloseEx(hevc);
  QLD05_DecodeCloseEx(avc);
  QLD05_DecodeCloseEx(nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("QLD05_DecodeOpenEx: HEVC\nset  threads decode\nQLD05_DecodeOpenEx success"), std::string::npos);
  EXPECT_NE(out.find("QLD05_DecodeOpenEx: H264\n"), std::string::npos);
  // Only errors that have a source get through: the warning and the sourceless error are both
  // dropped.
  EXPECT_EQ(out.find("warned"), std::string::npos);
  EXPECT_EQ(out.find("without source"), std::string::npos);
  EXPECT_NE(out.find("QDEC05: \tbroken 7\n"), std::string::npos);
  // The last character of a message is replaced by the newline, whatever it was, so text without
  // one loses its final letter.
  EXPECT_NE(out.find("QDEC05: \tno newlin\n"), std::string::npos);
  EXPECT_NE(out.find("QLD05_DecodeClose(Ex) success"), std::string::npos);
  EXPECT_NE(out.find("QLD05_DecodeClose(Ex) handle NULL!"), std::string::npos);
}

}  // namespace
