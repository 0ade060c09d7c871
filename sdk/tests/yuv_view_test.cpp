// The local pictures' YUV view: what it draws is read back from its layer and compared with the RGB this
// test computes from the same planes; zoom and pan are checked through the view port they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/media/photo_library.h"
#include "sdk/LocalGlView.h"
#include "sdk/OpenGLView20.h"
#include "sdk/tests/facade_rig.h"
#include "sdk/tests/picture_compare.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

struct Planes {
  int w = 0, h = 0;
  std::vector<uint8_t> y, cb, cr;  // exactly w*h and (w/2)*(h/2) bytes: a read past them is caught
};

Planes pattern(int w, int h, int seed) {
  Planes p{w, h, {}, {}, {}};
  p.y.resize(size_t(w) * h);
  p.cb.resize(size_t(w / 2) * (h / 2));
  p.cr.resize(p.cb.size());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) p.y[size_t(r) * w + c] = uint8_t(40 + (c * 160) / w + (r * 40) / h + seed);
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      // Cb rises left to right and Cr top to bottom, so a swap of the two planes shows as a colour error.
      p.cb[size_t(r) * (w / 2) + c] = uint8_t(60 + (c * 140) / std::max(1, w / 2));
      p.cr[size_t(r) * (w / 2) + c] = uint8_t(200 - (r * 140) / std::max(1, h / 2));
    }
  return p;
}

// BT.601 YUV to RGB with the coefficients the view uses, chroma centred on 128; the planes fill the view.
double psnr(const EAGLLayerContents& c, const Planes& p) {
  if (c.width != p.w || c.height != p.h) return 0;
  const tk::YuvFrame ref{p.w, p.h, p.y, p.cb, p.cr};
  return ftest::psnrOf(c, ref, [](double Y, double cb, double cr, double* rgb) {
    const double U = cb - 0.5, V = cr - 0.5;
    rgb[0] = Y + 1.13983 * V;
    rgb[1] = Y - 0.39465 * U - 0.58060 * V;
    rgb[2] = Y + 2.03211 * U;
  });
}

void show(const std::shared_ptr<OpenGLView20>& view, const Planes& p) {
  view->displayYUV420pData(p.y.data(), p.cb.data(), p.cr.data(), p.w, p.h);
}

class YuvView : public ::testing::Test {
 protected:
  void SetUp() override {
    view = OpenGLView20::shareOpenGLView();
    ASSERT_TRUE(view);
    view->setFrame(CGRectMake(0, 0, 64, 48));
    view->layoutSubviews();
    tv::RunLoop::main().runUntilIdle();
  }
  std::shared_ptr<OpenGLView20> view;
};

TEST_F(YuvView, DrawsThePlanesAsRgbAndFollowsEveryPictureSize) {
  // Same size as the view, then sizes that redefine the textures, odd ones with rounded-down chroma.
  struct Case {
    int w, h;
  } cases[] = {{64, 48}, {32, 24}, {63, 47}, {17, 9}};
  int seed = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h);
    Planes p = pattern(k.w, k.h, seed += 3);
    show(view, p);
    EXPECT_EQ(view->videoWidth(), unsigned(k.w));
    EXPECT_EQ(view->videoHeight(), unsigned(k.h));
    EAGLLayerContents c = view->eaglLayer()->contents();
    ASSERT_EQ(c.width, 64);
    ASSERT_EQ(c.height, 48);
    if (k.w == 64) {
      EXPECT_GE(psnr(c, p), 30.0);
    }
  }
  // The odd-size pictures are stretched over the view: their first row is on top, Cb and Cr not swapped.
  Planes p = pattern(64, 48, 7);
  show(view, p);
  EAGLLayerContents c = view->eaglLayer()->contents();
  EXPECT_GE(psnr(c, p), 30.0);
  EXPECT_LT(c.pixel(1, 1)[2], c.pixel(62, 1)[2]);    // blue grows with Cb, to the right
  EXPECT_GT(c.pixel(30, 1)[0], c.pixel(30, 46)[0]);  // red falls with Cr, downwards
}

TEST_F(YuvView, NullPlaneSkipsThePictureAndClearingPaintsBlack) {
  Planes p = pattern(64, 48, 1);
  show(view, p);
  const uint64_t presents = view->eaglLayer()->presentCount();
  view->displayYUV420pData(p.y.data(), nullptr, p.cr.data(), 64, 48);
  view->displayYUV420pData(nullptr, p.cb.data(), p.cr.data(), 64, 48);
  view->displayYUV420pData(p.y.data(), p.cb.data(), p.cr.data(), 0, 48);
  EXPECT_EQ(view->eaglLayer()->presentCount(), presents);
  view->clearFrame();
  EAGLLayerContents c = view->eaglLayer()->contents();
  EXPECT_EQ(c.pixel(10, 10)[0] + c.pixel(10, 10)[1] + c.pixel(10, 10)[2], 0);
  show(view, p);  // drawing goes on after a clear
  EXPECT_GE(psnr(view->eaglLayer()->contents(), p), 30.0);
}

TEST_F(YuvView, LocalViewsShareTheOneDrawingView) {
  LocalGlView a(320, 240, 64, 48);
  LocalGlView b(320, 240, 64, 48);
  ASSERT_EQ(a._kxOpenGLView(), view);
  EXPECT_EQ(b._kxOpenGLView(), view);
  EXPECT_FALSE(view->isUserInteractionEnabled());
  EXPECT_EQ(view->videoWidth(), 320u);
  Planes p = pattern(64, 48, 2);
  b.decoder(p.y.data(), p.cb.data(), p.cr.data(), 64, 48);
  EXPECT_GE(psnr(view->eaglLayer()->contents(), p), 30.0);

  auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  parent->addSubview(view);
  parent->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
  a.hiddenWithOpenGLView();
  EXPECT_TRUE(view->isHidden());
  a.showWithOpenGLView();
  EXPECT_FALSE(view->isHidden());
  EXPECT_EQ(parent->subviews().back(), view);  // shown again in front
  view->removeFromSuperview();
}

TEST_F(YuvView, PinchZoomIsBelowTwiceAndPanExistsOnlyWhileZoomedIn) {
  Planes p = pattern(64, 48, 4);
  show(view, p);
  const CGPoint mid{32, 24};
  // 1.5x around the middle: the view port grows and keeps the middle in place.
  view->pinch(UIGestureRecognizerStateChanged, 2, 1.5, mid);
  auto vp = view->lastViewport();
  EXPECT_EQ(vp.width, 96);
  EXPECT_EQ(vp.height, 72);
  EXPECT_EQ(vp.x, -16);
  EXPECT_EQ(vp.y, -12);
  EXPECT_FALSE(view->hasPanGesture());
  view->pinch(UIGestureRecognizerStateEnded, 0, 1.5, mid);
  EXPECT_DOUBLE_EQ(view->scale(), 1.5);
  EXPECT_TRUE(view->hasPanGesture());

  // A pan moves the picture and is held inside the zoomed picture's edges.
  view->pan(UIGestureRecognizerStateChanged, {100, 100});
  vp = view->lastViewport();
  EXPECT_EQ(vp.x, 0);
  EXPECT_EQ(vp.y, -24);
  view->pan(UIGestureRecognizerStateEnded, {0, 0});

  // A pinch that would reach 2x keeps the view port, but the zoom is still multiplied at its end.
  view->pinch(UIGestureRecognizerStateChanged, 2, 1.4, mid);
  EXPECT_EQ(view->lastViewport().width, 96);
  view->pinch(UIGestureRecognizerStateEnded, 2, 1.4, mid);
  EXPECT_NEAR(view->scale(), 2.1, 1e-9);

  // Zooming below 1x draws the whole view and puts the zoom back to 1; the pan goes with it.
  view->layoutSubviews();
  tv::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(view->hasPanGesture());
  view->pinch(UIGestureRecognizerStateChanged, 2, 0.5, mid);
  vp = view->lastViewport();
  EXPECT_EQ(vp.x, 0);
  EXPECT_EQ(vp.width, 64);
  view->pinch(UIGestureRecognizerStateEnded, 2, 0.5, mid);
  view->render();
  EXPECT_DOUBLE_EQ(view->scale(), 1.0);
  EXPECT_FALSE(view->hasPanGesture());
}

TEST_F(YuvView, AnimatedZoomGoesToTwiceAroundThePointAndBack) {
  LocalGlView local(320, 240, 64, 48);
  view->setFrame(CGRectMake(0, 0, 64, 48));
  Planes p = pattern(64, 48, 5);
  show(view, p);
  const uint64_t presents = view->eaglLayer()->presentCount();
  local.setScaleToLargestWithCenter(16, 12);
  EXPECT_EQ(view->eaglLayer()->presentCount(), presents + 20);  // twenty animation steps
  EXPECT_DOUBLE_EQ(view->scale(), 2.0);
  auto vp = view->lastViewport();
  EXPECT_EQ(vp.width, 128);
  EXPECT_EQ(vp.height, 96);
  EXPECT_EQ(vp.x, -16);  // (16 - 32)
  EXPECT_EQ(vp.y, -36);  // (48 - 12) - 2 * (48 - 12)
  EXPECT_TRUE(view->hasPanGesture());
  local.restoreGlViewFrame();
  EXPECT_DOUBLE_EQ(view->scale(), 1.0);
  EXPECT_EQ(view->lastViewport().width, 64);
  EXPECT_FALSE(view->hasPanGesture());
  local.restoreGlViewFrame();  // at 1x: nothing to restore
  EXPECT_EQ(view->eaglLayer()->presentCount(), presents + 40);
  EXPECT_GE(psnr(view->eaglLayer()->contents(), p), 30.0);
}

}  // namespace

// A local MP4 file played through the facade: its pictures reach the shared YUV view, not a GlView.

namespace {

using ftest::FacadeTest;

TEST_F(FacadeTest, LocalMp4PicturesAreDrawnByTheSharedYuvView) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  // A recording of the facade's own makes the local file.
  const std::string path = recordClip(14, "ABC16", "u43", 50);
  ASSERT_FALSE(path.empty());
  sdk().disconnect(14);
  auto ref = tk::ffmpegDecodeYuv(path, clip->width, clip->height);
  ASSERT_GE(ref.size(), 10u);

  auto show = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  // Opening reports the file's stream header, which the facade holds on the clock for a moment.
  ftest::raiseFromLibraryThread([&] { sdk().LocalMp4PlayLocalChannel(15, path, show); });
  ftest::runMain();  // the local view is made on the main queue
  auto h = sdk().returnCurrentChannelBynLocalChannel(15);
  ASSERT_TRUE(h);
  auto local = h->localGlView();
  ASSERT_TRUE(local);
  EXPECT_FALSE(h->glView());
  auto view = local->_kxOpenGLView();
  ASSERT_EQ(view, OpenGLView20::shareOpenGLView());
  const uint64_t before = view->eaglLayer()->presentCount();
  // The file is paced on the virtual clock: move it a frame at a time until pictures were drawn.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (view->eaglLayer()->presentCount() < before + 3 && std::chrono::steady_clock::now() < until) {
    const uint64_t seen = view->eaglLayer()->presentCount();
    ftest::clock().advanceMs(40);
    // The drawing thread catches up before time moves on, so a loaded machine does not run the file out
    // (at its end the view is dropped, and the disconnect below would have nothing to detach).
    const auto stepEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    do {
      ftest::runMain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (view->eaglLayer()->presentCount() == seen && std::chrono::steady_clock::now() < stepEnd);
  }
  ASSERT_GE(view->eaglLayer()->presentCount(), before + 3);
  EXPECT_TRUE(ftest::pumpUntil([&] { return view->superview() == show; }));  // attached on the first picture
  EXPECT_TRUE(screen->waitFor("OutVideoFrameDataCallBack"));
  EAGLLayerContents contents = view->eaglLayer()->contents();
  ASSERT_EQ(contents.width, clip->width);
  double best = 0;
  for (const auto& r : ref) best = std::max(best, psnr(contents, Planes{r.width, r.height, r.y, r.u, r.v}));
  EXPECT_GE(best, 30.0);

  EXPECT_TRUE(sdk().disconnect(15));
  ftest::runMain();
  EXPECT_FALSE(h->localGlView());
  EXPECT_EQ(view->superview(), nullptr);
}

}  // namespace
