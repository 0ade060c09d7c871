// The GL view, headless on Mesa: colour conversion, texture sizes, strided pictures and background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "connectlib/secondbrand/ZR_OpenGLView20.h"
#include "connectlib/secondbrand/ZerviaOSVideoSta.h"

namespace {

// Gives null when there is no GL context, which the tests assert on. The window flag is set by
// hand because no parent view is involved.
std::shared_ptr<ZR_OpenGLView20> makeView(double w, double h) {
  auto v = ZR_OpenGLView20::initWithFrame(ZrRect{0, 0, w, h});
  if (v) {
    v->inWindow = true;
    v->layoutSubviews();
  }
  return v;
}

// Works out the conversion on the CPU, with chroma centred on 0.5 and the result clamped. For Y
// 200, U 64, V 180 red passes 1.0 and clamps to 255, green is 195 and blue 71.
int expected(double y, double u, double v, int channel) {
  const double Y = y / 255.0, U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
  const double rgb[3] = {Y + 1.13983 * V, Y - 0.39465 * U - 0.58060 * V, Y + 2.03211 * U};
  return int(std::lround(std::clamp(rgb[channel], 0.0, 1.0) * 255.0));
}

TEST(SecondBrandGlView, UniformPatchesReadBackAsTheConversionSays) {
  zr_set_application_active(true);
  auto view = makeView(32, 16);
  ASSERT_NE(view, nullptr);
  // The picture is half the view's size each way; being uniform, it keeps its colour however it is
  // scaled.
  const int w = 16, h = 8;
  const struct {
    uint8_t y, u, v;
  } patches[] = {{128, 128, 128}, {200, 64, 180}, {60, 200, 90}, {16, 128, 128}, {235, 100, 160}};
  for (const auto& p : patches) {
    // 192 bytes: Y fills 0 to 127, U 128 to 159 and V 160 to 191.
    std::vector<uint8_t> frame(w * h * 3 / 2);
    std::fill(frame.begin(), frame.begin() + w * h, p.y);
    std::fill(frame.begin() + w * h, frame.begin() + w * h * 5 / 4, p.u);
    std::fill(frame.begin() + w * h * 5 / 4, frame.end(), p.v);
    const uint64_t before = view->layer()->presentCount();
    view->displayYUV420pData(frame.data(), w, h);
    // One display call presents exactly once.
    EXPECT_EQ(view->layer()->presentCount(), before + 1);
    EAGLLayerContents c = view->layer()->contents();
    ASSERT_EQ(c.width, 32);
    const uint8_t* px = c.pixel(16, 8);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(px[ch], expected(p.y, p.u, p.v, ch), 3)
          << "Y" << int(p.y) << " U" << int(p.u) << " V" << int(p.v) << " channel " << ch;
    // The snapshot has the view's size, 32x16, not the picture's 16x8.
    ZrImage snap = view->glToUIImage();
    EXPECT_EQ(snap.width, 32);
    EXPECT_EQ(snap.height, 16);
  }
}

TEST(SecondBrandGlView, TexturesFollowThePictureSize) {
  zr_set_application_active(true);
  auto view = makeView(8, 8);
  ASSERT_NE(view, nullptr);
  std::vector<uint8_t> frame(4 * 2 * 3 / 2, 128);
  view->displayYUV420pData(frame.data(), 4, 2);
  EXPECT_EQ(view->textureWidth(0), 4);
  EXPECT_EQ(view->textureHeight(0), 2);
  EXPECT_EQ(view->textureWidth(1), 2);
  EXPECT_EQ(view->textureHeight(1), 1);
  EXPECT_EQ(view->textureWidth(2), 2);
  EXPECT_EQ(view->textureHeight(2), 1);
  // The same view now gets a larger picture, so textures left at their first size would fail the
  // checks below.
  std::vector<uint8_t> bigger(16 * 8 * 3 / 2, 128);
  view->displayYUV420pData(bigger.data(), 16, 8);
  EXPECT_EQ(view->textureWidth(0), 16);
  EXPECT_EQ(view->textureHeight(1), 4);
}

TEST(SecondBrandGlView, NothingIsDrawnInTheBackgroundOrOutsideAWindow) {
  auto view = makeView(8, 8);
  ASSERT_NE(view, nullptr);
  std::vector<uint8_t> frame(8 * 8 * 3 / 2, 90);
  // The view is in a window here, so only the inactive application can stop the draw; the second
  // case turns that round. The last call meets both conditions and must present once, which shows
  // the zeros were not a view that cannot draw.
  zr_set_application_active(false);
  view->displayYUV420pData(frame.data(), 8, 8);
  EXPECT_EQ(view->layer()->presentCount(), 0u);
  EXPECT_EQ(view->textureWidth(0), 0);  // GL untouched: not even the textures were allocated
  zr_set_application_active(true);
  view->inWindow = false;
  view->displayYUV420pData(frame.data(), 8, 8);
  EXPECT_EQ(view->layer()->presentCount(), 0u);
  view->inWindow = true;
  view->displayYUV420pData(frame.data(), 8, 8);
  EXPECT_EQ(view->layer()->presentCount(), 1u);
}

TEST(SecondBrandGlView, StridedPictureDrawsLikeItsPackedCopy) {
  zr_set_application_active(true);
  // Each Y row carries 64 bytes of padding and each chroma row 32. They hold 0xEE, so a repack
  // that let padding through would change the picture.
  const int w = 640, h = 360, ys = 704, uvs = 352;
  std::vector<uint8_t> packed(w * h * 3 / 2), strided(size_t(ys) * h + size_t(uvs) * h, 0xEE);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // Varies along both rows and columns, so a shifted or skipped row shows up.
      packed[size_t(r) * w + c] = uint8_t((r * 3 + c) & 0xFF);
      strided[size_t(r) * ys + c] = packed[size_t(r) * w + c];
    }
  for (int plane = 0; plane < 2; ++plane)
    for (int r = 0; r < h / 2; ++r)
      for (int c = 0; c < w / 2; ++c) {
        // The 90 added for the second plane makes U and V differ, so swapping them would be
        // noticed.
        uint8_t val = uint8_t((plane * 90 + r + c * 2) & 0xFF);
        packed[size_t(w) * h + size_t(plane) * (w / 2) * (h / 2) + size_t(r) * (w / 2) + c] = val;
        strided[size_t(ys) * h + size_t(plane) * (uvs * h / 2) + size_t(r) * uvs + c] = val;
      }
  auto parent = std::make_shared<ZrParentView>();
  auto a = std::make_shared<ZerviaOSVideoSta>();
  auto b = std::make_shared<ZerviaOSVideoSta>();
  ASSERT_NE(a->addVideoView(parent, ZrRect{0, 0, 64, 36}, "p", "v"), nullptr);
  ASSERT_NE(b->addVideoView(parent, ZrRect{0, 0, 64, 36}, "p", "v"), nullptr);
  // The repack path needs these buffers: while they are empty, displayFrame returns without
  // drawing the strided picture.
  a->initData();
  b->initData();
  // Stride 704 against width 640 sends this one through the repack; the packed copy below has
  // equal stride and width and goes straight to the view.
  a->displayFrame(strided.data(), w, h, ys, uvs, ys * h, uvs * h / 2);
  b->displayFrame(packed.data(), w, h, w, w / 2, w * h, w * h / 4);
  EAGLLayerContents ca = a->openglview->layer()->contents(), cb = b->openglview->layer()->contents();
  ASSERT_EQ(ca.rgba.size(), cb.rgba.size());
  // Two empty layers would also compare equal, so this makes sure something was drawn.
  ASSERT_FALSE(ca.rgba.empty());
  EXPECT_EQ(ca.rgba, cb.rgba);
  // The repacked rows are exactly the picture's.
  EXPECT_TRUE(std::equal(a->yData.begin(), a->yData.begin() + w * h, packed.begin()));
}

}  // namespace
