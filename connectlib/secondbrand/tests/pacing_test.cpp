// Decode steps and pacing of one stream, driven directly without the network.
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>

#include "connectlib/secondbrand/zr_media_stream.h"
#include "testkit/core/fake_clock.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/secondbrand/stream_media_peer.h"

namespace {

constexpr int kPic = 64;  // a small fake picture for pacing

// A stream whose slot A holds a picture stamped `stampA`, with `extra` frames waiting behind it.
void primeSlotA(CMediaStream& s, uint64_t stampA, uint64_t refStamp, uint64_t lastOut, int extra) {
  s.pictures.assign(2 * kPic, 7);
  s.picture_size = kPic;
  s.y_size = 32;
  s.u_size = s.v_size = 16;
  s.width = s.height = 4;
  s.y_stride = 8;
  s.uv_stride = 4;
  s.slot_a = s.pictures.data();
  s.stamp_a = stampA;
  s.ref_stamp = refStamp;
  s.last_out = lastOut;
  for (int i = 0; i < extra; ++i) s.received.push_back(std::make_unique<CMediaDataFrame>());
}

struct Outs {
  uint8_t buf[2 * kPic];
  int len = sizeof buf, ys, us, vs, w, h, yst, uvst, err = -1;
};

bool take(CMediaStream& s, uint64_t now, Outs& o) {
  return zr_stream_take_frame(&s, now, o.buf, &o.len, &o.ys, &o.us, &o.vs, &o.w, &o.h, &o.yst, &o.uvst, &o.err);
}

struct PaceCase {
  const char* what;
  uint64_t stampA, refStamp;
  int backlogBehind;  // frames waiting besides the one in slot A
  int dueAfterMs;
};

TEST(SecondBrandPacing, PictureIsDueAfterTheStampIntervalScaledByBacklog) {
  const PaceCase cases[] = {
      {"short backlog, 40 ms stamps: 1.4 x 40", 1040, 1000, 0, 56},
      {"30 frames at 25 fps: 1.2 x 40", 1040, 1000, 29, 48},
      {"200 frames: 0.7 x 40", 1040, 1000, 199, 28},
      {"stamps 5 ms apart fall back to 40 ms", 1005, 1000, 0, 56},
      {"stamps 400 ms apart fall back to 40 ms", 1400, 1000, 0, 56},
      {"a stamp that goes back falls back to 40 ms", 900, 1000, 0, 56},
      {"100 ms stamps at 10 fps count as 15 fps", 1100, 1000, 0, 140},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMediaStream s;
    primeSlotA(s, c.stampA, c.refStamp, 10000, c.backlogBehind);
    Outs o;
    EXPECT_FALSE(take(s, 10000 + uint64_t(c.dueAfterMs) - 1, o));
    EXPECT_EQ(o.err, 0);
    EXPECT_TRUE(take(s, 10000 + uint64_t(c.dueAfterMs), o));
    EXPECT_EQ(o.len, kPic);
    EXPECT_EQ(s.ref_stamp, c.stampA);
    EXPECT_EQ(s.slot_a, nullptr);
  }
}

TEST(SecondBrandPacing, SmallBufferGetsErrorOneAndTheSamePictureLater) {
  CMediaStream s;
  primeSlotA(s, 1040, 1000, 10000, 0);
  s.pictures[0] = 42;
  Outs o;
  o.len = kPic - 1;
  EXPECT_FALSE(take(s, 10056, o));
  EXPECT_EQ(o.err, 1);
  EXPECT_EQ(o.len, kPic);
  ASSERT_NE(s.slot_a, nullptr);
  // Same picture, offered again at the next due time (ref moved to its stamp: the fall-back 40 ms).
  o.len = kPic;
  EXPECT_FALSE(take(s, 10056 + 55, o));
  EXPECT_TRUE(take(s, 10056 + 56, o));
  EXPECT_EQ(o.buf[0], 42);
}

TEST(SecondBrandPacing, EmptyStreamReportsErrorTwoOnlyWhenItsLinkIsGone) {
  CMediaStream s;
  Outs o;
  EXPECT_FALSE(take(s, 1, o));
  EXPECT_EQ(o.err, 0);
  s.state = 2;
  EXPECT_FALSE(take(s, 1, o));
  EXPECT_EQ(o.err, 2);
}

TEST(SecondBrandPacing, SlotBMovesToSlotAWithoutBeingOverwritten) {
  // Two pictures decoded, one taken, a third decoded: the new B must not land on the picture now in A.
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  tk::sb::SmStream sm = tk::sb::smStreamFromClip(*clip);
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  CDecodeWorker w;  // not started: steps run here
  CMediaStream s;
  auto push = [&](bool header, size_t i) {
    auto f = std::make_unique<CMediaDataFrame>();
    f->is_header = header;
    f->data = header ? sm.header : sm.frames[i];
    f->is_key = !header && sm.key[i];
    f->stamp = 40 * (i + 1);
    f->sequence = uint32_t(i + 1);
    s.received.push_back(std::move(f));
  };
  push(true, 0);
  for (size_t i = 0; i < 3; ++i) push(false, i);
  s.queued = true;
  while (zr_decode_step(&w, &s) == 0) {
  }
  ASSERT_NE(s.slot_b, nullptr);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 3u);
  Outs o;
  std::vector<uint8_t> big(size_t(s.picture_size));
  int len = s.picture_size, ys, us, vs, wd, ht, yst, uvst, err;
  clock.advanceMs(5000);
  ASSERT_TRUE(
      zr_stream_take_frame(&s, uint64_t(clock.nowMs()), big.data(), &len, &ys, &us, &vs, &wd, &ht, &yst, &uvst, &err));
  EXPECT_TRUE(tk::samePlane(big.data(), yst, ref[0].y, wd, ht));
  s.queued = true;
  while (zr_decode_step(&w, &s) == 0) {
  }
  clock.advanceMs(5000);
  ASSERT_TRUE(
      zr_stream_take_frame(&s, uint64_t(clock.nowMs()), big.data(), &len, &ys, &us, &vs, &wd, &ht, &yst, &uvst, &err));
  EXPECT_TRUE(tk::samePlane(big.data(), yst, ref[1].y, wd, ht))
      << "row " << tk::firstDifferentRow(big.data(), yst, ref[1].y, wd, ht);
  clock.advanceMs(5000);
  ASSERT_TRUE(
      zr_stream_take_frame(&s, uint64_t(clock.nowMs()), big.data(), &len, &ys, &us, &vs, &wd, &ht, &yst, &uvst, &err));
  EXPECT_TRUE(tk::samePlane(big.data(), yst, ref[2].y, wd, ht));
}

TEST(SecondBrandDecodeStep, FramesBeforeHeaderOrKeyAreDroppedAndUnknownCodecIsRefused) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  tk::sb::SmStream sm = tk::sb::smStreamFromClip(*clip);
  CDecodeWorker w;
  CMediaStream s;
  auto step = [&](std::unique_ptr<CMediaDataFrame> f) {
    s.received.push_back(std::move(f));
    return zr_decode_step(&w, &s);
  };
  auto frame = [&](size_t i) {
    auto f = std::make_unique<CMediaDataFrame>();
    f->data = sm.frames[i];
    f->is_key = sm.key[i];
    f->stamp = 40 * (i + 1);
    return f;
  };
  // Codec 1 known through a header would be needed first; without one the codec is unknown: -1.
  EXPECT_EQ(step(frame(0)), -1);
  auto h = std::make_unique<CMediaDataFrame>();
  h->is_header = true;
  h->data = sm.header;
  EXPECT_EQ(step(std::move(h)), 0);
  EXPECT_EQ(step(frame(1)), 0);  // not a key frame: dropped while waiting for one
  EXPECT_EQ(s.slot_a, nullptr);
  EXPECT_TRUE(s.need_key);
  EXPECT_EQ(step(frame(0)), 0);
  EXPECT_FALSE(s.need_key);
  EXPECT_NE(s.slot_a, nullptr);
  // A header with codec 3 makes every following frame unknown.
  auto bad = std::make_unique<CMediaDataFrame>();
  bad->is_header = true;
  bad->data = {3, 0, 0, 0, 1, 0x67};
  EXPECT_EQ(step(std::move(bad)), -1);
  EXPECT_EQ(step(frame(1)), -1);
}

struct ReleaseSeen {
  int calls = 0;
  int unheld = 0;
};
ReleaseSeen g_releaseSeen;

TEST(SecondBrandDecodeStep, H265PictureIsReleasedWhileTheStreamIsStillHeld) {
  // Once a step lets go of the stream the network thread may free a closing one: the decoder's picture
  // must be given back before the stream lock is.
  const tk::VideoClip* clip = tk::h265Clip();
  ASSERT_NE(clip, nullptr);
  tk::sb::SmStream sm = tk::sb::smStreamFromClip(*clip);
  g_releaseSeen = {};
  zr_picture_release_hook = [](CMediaStream* st) {
    ++g_releaseSeen.calls;
    if (pthread_mutex_trylock(st->lock) == 0) {
      ++g_releaseSeen.unheld;
      pthread_mutex_unlock(st->lock);
    }
  };
  CDecodeWorker w;
  CMediaStream s;
  auto push = [&](bool header, size_t i) {
    auto f = std::make_unique<CMediaDataFrame>();
    f->is_header = header;
    f->data = header ? sm.header : sm.frames[i];
    f->is_key = !header && sm.key[i];
    f->stamp = 40 * (i + 1);
    s.received.push_back(std::move(f));
  };
  push(true, 0);
  for (size_t i = 0; i < 4 && i < sm.frames.size(); ++i) push(false, i);
  s.queued = true;
  int steps = 0;
  while (zr_decode_step(&w, &s) == 0 && ++steps < 50) {
  }
  zr_picture_release_hook = nullptr;
  EXPECT_NE(s.slot_b, nullptr);
  EXPECT_GE(g_releaseSeen.calls, 2);
  EXPECT_EQ(g_releaseSeen.unheld, 0);
}

TEST(SecondBrandDecodeStep, ResolutionChangeEmptiesBothSlots) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  std::string other = tk::makeVideoStream(false, 160, 120, 2, 25, "sb_small");
  ASSERT_FALSE(other.empty());
  tk::VideoClip small;
  small.frames = tk::splitAnnexB(tk::readFile(other), false);
  small.key = {true, false};
  tk::sb::SmStream a = tk::sb::smStreamFromClip(*clip), b = tk::sb::smStreamFromClip(small);
  CDecodeWorker w;
  CMediaStream s;
  auto feed = [&](const tk::sb::SmStream& sm, size_t i, bool header) {
    auto f = std::make_unique<CMediaDataFrame>();
    f->is_header = header;
    f->data = header ? sm.header : sm.frames[i];
    f->is_key = !header && sm.key[i];
    f->stamp = 1000 + i * 40;
    s.received.push_back(std::move(f));
    return zr_decode_step(&w, &s);
  };
  feed(a, 0, true);
  feed(a, 0, false);
  ASSERT_NE(s.slot_a, nullptr);
  EXPECT_EQ(s.width, clip->width);
  feed(b, 0, true);
  feed(b, 0, false);
  EXPECT_EQ(s.width, 160);
  EXPECT_EQ(s.height, 120);
  EXPECT_EQ(s.slot_b, nullptr);  // the 320-wide picture was thrown away, not kept behind the new one
  EXPECT_EQ(s.slot_a, s.pictures.data());
}

}  // namespace
