/*
 * Draws synthetic 4:2:0 pictures through the GL view, directly or through the QLO functions, and
 * checks return codes, present counts and pixels read back from the layer. openView gives a view
 * with a layout change pending, Picture supplies the planes and expectedRgb the colours to compare
 * with. The first render after a layout change rebuilds the surface, returns 2 and presents
 * nothing, so tests that look at pixels render at least twice. On the view that 2 stays until
 * setChangeFrame(0), whereas QLO_Render gives 1 on the next call without a reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "NPlayer/view/GlView.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

struct Ycc {
  uint8_t y, cb, cr;
};

// A 4:2:0 picture with padded rows; `at` gives the colour of each 2x2 block by its luma position.
struct Picture {
  // Pitches are bytes per row: yPitch must be at least w and cPitch at least w / 2, or rows
  // overlap. Chroma has h / 2 rows, so h is expected to be even.
  int w, h, yPitch, cPitch;
  std::vector<uint8_t> y, cb, cr;
  Picture(int w_, int h_, int yp, int cp, const std::function<Ycc(int, int)>& at)
      : w(w_), h(h_), yPitch(yp), cPitch(cp) {
    // The padding behind each row stays 0, so a plane read with the wrong stride mixes zeros into
    // the picture and the colours drift from the expected ones.
    y.assign(size_t(yp) * h, 0);
    cb.assign(size_t(cp) * h / 2, 0);
    cr.assign(size_t(cp) * h / 2, 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) y[size_t(r) * yp + c] = at(c, r).y;
    for (int r = 0; r < h / 2; ++r)
      for (int c = 0; c < w / 2; ++c) {
        // A block takes its chroma from its top left pixel, while luma is set per pixel. At width
        // 642 the first patch ends after x = 160, so the block at 160 and 161 has luma of two
        // patches but chroma of the left one.
        Ycc v = at(2 * c, 2 * r);
        cb[size_t(r) * cp + c] = v.cb;
        cr[size_t(r) * cp + c] = v.cr;
      }
  }
  int render(GlView& view, int result = 1) const {
    // The view's U buffer carries Cr, its V buffer Cb.
    return view.renderViewImageBufferY(y.data(), cr.data(), cb.data(), yPitch, cPitch, w, h, result);
  }
};

// The conversion the drawing applies, computed on the CPU from the same coefficients.
std::array<int, 3> expectedRgb(Ycc c) {
  // Video range maps to full range: luma 235 with chroma 128 gives 255 in each channel, 16 gives 0
  // and 128 gives 130. Results outside 0 to 1 are clamped before scaling, as a colour buffer does.
  const double y = c.y / 255.0, cb = c.cb / 255.0, cr = c.cr / 255.0;
  const double rgb[3] = {y * 1.164384 + cr * 1.792741 - 0.972945,
                         y * 1.164384 - cb * 0.213249 - cr * 0.532909 + 0.301483,
                         y * 1.164384 + cb * 2.112402 - 1.133402};
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = int(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255));
  return out;
}

// Layout finishes on a worker thread, so the flag is polled for 5000 sleeps of 1 ms. Reading it
// once more at the end tells a late success from a timeout.
bool waitForLayout(const std::shared_ptr<MyUIView>& v) {
  for (int i = 0; i < 5000 && !v->isChangeFrame(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return v->isChangeFrame();
}

// A view laid out at the given size whose surface was rebuilt, ready to present pictures.
std::shared_ptr<GlView> openView(int w, int h) {
  auto view = GlView::initGlView();
  // Without a surface there is nothing to lay out; callers assert on the null pointer before they
  // draw.
  if (view->kxOpenGLView() == nullptr) return nullptr;
  // One layout, as being put into a window gives: a new size lays the view out by itself. A second one
  // would land on its own worker after the wait below and rebuild the surface under the first picture.
  const auto& v = view->kxOpenGLView();
  const QLORect was = v->frame();
  v->setFrame({0, 0, double(w), double(h)});
  if (was.width == w && was.height == h) v->layoutSubviews();
  if (!waitForLayout(v)) return nullptr;
  return view;
}

// Two rows of four patches. The first two have neutral chroma and reach white and black; the
// others have differing Cb and Cr, so swapped chroma planes would show.
const Ycc kPatches[8] = {{235, 128, 128}, {16, 128, 128}, {81, 90, 240},   {145, 54, 34},
                         {41, 240, 110},  {170, 166, 16}, {106, 202, 222}, {128, 60, 180}};

// Integer division picks the cell: in a 640x360 picture, x = 400 and y = 200 give column 2 of row
// 1, entry 6.
Ycc patchAt(int x, int y, int w, int h) { return kPatches[(y * 2 / h) * 4 + (x * 4 / w)]; }

struct PitchCase {
  int width, yPitch, cPitch;
};
class ViewColours : public ::testing::TestWithParam<PitchCase> {};

TEST_P(ViewColours, PatchesReadBackAsTheCoefficientsGiveThem) {
  const int w = GetParam().width, h = 360;
  auto view = openView(w, h);
  ASSERT_NE(view, nullptr);
  Picture pic(w, h, GetParam().yPitch, GetParam().cPitch, [&](int x, int y) { return patchAt(x, y, w, h); });
  EXPECT_EQ(pic.render(*view), 2);  // the surface is rebuilt first; nothing presented
  view->setChangeFrame(0);
  EXPECT_EQ(pic.render(*view), 0);
  auto layer = view->kxOpenGLView()->layer();
  EAGLLayerContents c = layer->contents();
  ASSERT_EQ(c.width, w);
  ASSERT_EQ(c.height, h);
  for (int py = 0; py < 2; ++py)
    for (int px = 0; px < 4; ++px) {
      // Samples the middle of each patch, away from edges where neighbouring chroma can blend in.
      // For 640x360 that is x = 80, 240, 400, 560 and y = 90, 270.
      int x = px * w / 4 + w / 8, y = py * h / 2 + h / 4;
      auto want = expectedRgb(patchAt(x, y, w, h));
      const uint8_t* got = c.pixel(x, y);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], 3) << "patch " << px << "," << py << " ch " << ch;
    }
  view->closeOpenglView();
}

// 640 with tight rows and with decoder padding; 642 (chroma 321) with rows that need repacking to the
// 4-byte alignment and with rows that already have it (644 and 324).
INSTANTIATE_TEST_SUITE_P(Pitches, ViewColours,
                         ::testing::Values(PitchCase{640, 640, 320}, PitchCase{640, 672, 336}, PitchCase{642, 642, 321},
                                           PitchCase{642, 644, 324}),
                         [](const auto& info) {
                           // Test names must be unique within the suite; width and luma pitch
                           // together already tell the four cases apart.
                           return std::string("w") + std::to_string(info.param.width) + "_pitch" +
                                  std::to_string(info.param.yPitch);
                         });

TEST(ViewPort, RenderAfterALayoutChangeReturnsTwoThenOne) {
  QLO_Handle* h = QLO_Open();
  ASSERT_NE(h, nullptr);
  auto surface = QLO_GetView(h);
  surface->setFrame({0, 0, 64, 48});
  ASSERT_TRUE(waitForLayout(surface));
  Picture pic(64, 48, 64, 32, [](int, int) { return Ycc{128, 128, 128}; });
  // Cr goes before Cb here too, matching the plane order in Picture::render.
  QLO_Picture rec{pic.y.data(), 64, pic.cr.data(), 32, pic.cb.data(), 32, 64, 48, 1};
  EXPECT_EQ(QLO_Render(h, &rec), 2);
  EXPECT_EQ(QLO_Render(h, &rec), 1);
  EXPECT_EQ(QLO_Clear(h), 1);
  surface->setFrame({0, 0, 32, 32});
  ASSERT_TRUE(waitForLayout(surface));
  EXPECT_EQ(QLO_Clear(h), 2);  // a clear carries out the pending rebuild
  EXPECT_EQ(QLO_Render(h, &rec), 1);
  EXPECT_EQ(QLO_SetViewCount(h, 2), 1);
  EXPECT_EQ(QLO_ViewPort(h, 0, 0, 16, 16), 1);
  QLO_Close(h);
}

TEST(View, TestPictureIsKeptAsPng) {
  const int w = 640, h = 360;
  std::string src = tk::mediaDir() + "/view_src.png";
  ASSERT_EQ(tk::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360",
                            "-frames:v", "1", src}),
            0);
  auto frames = tk::ffmpegDecodeYuv(src, w, h);
  ASSERT_EQ(frames.size(), 1u);
  auto view = openView(w, h);
  ASSERT_NE(view, nullptr);
  const auto& f = frames[0];
  // This call is used up by the rebuild. The next one draws the picture although it also returns
  // 2, because the change flag is not reset in between.
  view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1);
  EXPECT_EQ(view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1), 2);
  std::string out = tk::mediaDir() + "/view_testsrc2.png";
  ASSERT_TRUE(view->kxOpenGLView()->layer()->contents().savePNG(out));
  Json::Value s = tk::probeStream(tk::ffprobe(out), "video");
  // Checks the size of the saved file, not its pixels; colours are covered by the patch test.
  EXPECT_EQ(s["width"].asInt(), w);
  EXPECT_EQ(s["height"].asInt(), h);
  view->closeOpenglView();
}

TEST(View, ViewCountTwoDrawsTwoHalfWidthCopies) {
  const int w = 320, h = 240;
  auto view = openView(w, h);
  ASSERT_NE(view, nullptr);
  const Ycc a{200, 128, 128}, b{40, 128, 128};
  Picture pic(w, h, w, w / 2, [&](int x, int) { return x < w / 2 ? a : b; });
  pic.render(*view);
  pic.render(*view);
  // Green stands in for brightness: with both chroma values at 128 the three channels come out
  // equal, 214 for luma 200 and 28 for luma 40.
  auto lumaAt = [&](int x) { return int(view->kxOpenGLView()->layer()->contents().pixel(x, h / 2)[1]); };
  const int bright = expectedRgb(a)[1], dark = expectedRgb(b)[1];
  EXPECT_NEAR(lumaAt(w / 8), bright, 3);
  EXPECT_NEAR(lumaAt(5 * w / 8), dark, 3);
  view->hiddenWithOpenGLView(true);
  pic.render(*view);
  // Each copy squeezes the whole picture into 160 columns, so its bright half is 80 wide and the
  // samples fall at x = 40, 120, 200 and 280.
  const int quarters[4] = {bright, dark, bright, dark};
  for (int q = 0; q < 4; ++q) EXPECT_NEAR(lumaAt(q * w / 4 + w / 8), quarters[q], 3) << "quarter " << q;
  view->hiddenWithOpenGLView(false);
  pic.render(*view);
  // x = 120 tells the two modes apart: it is dark with two copies and bright with one.
  EXPECT_NEAR(lumaAt(3 * w / 8), bright, 3);
  view->closeOpenglView();
}

TEST(View, LayoutChangeRebuildsThenPresentsAtTheNewSize) {
  auto view = openView(320, 240);
  ASSERT_NE(view, nullptr);
  Picture pic(320, 240, 320, 160, [](int, int) { return Ycc{128, 128, 128}; });
  EXPECT_EQ(pic.render(*view), 2);
  EXPECT_EQ(pic.render(*view), 2);  // stays at 2 until the caller resets it
  view->setChangeFrame(0);
  EXPECT_EQ(pic.render(*view), 0);
  auto surface = view->kxOpenGLView();
  surface->setFrame({0, 0, 160, 100});
  ASSERT_TRUE(waitForLayout(surface));
  auto layer = surface->layer();
  uint64_t presents = layer->presentCount();
  EXPECT_EQ(pic.render(*view), 2);
  EXPECT_EQ(layer->presentCount(), presents);  // nothing presented while rebuilding
  view->setChangeFrame(0);
  EXPECT_EQ(pic.render(*view), 0);
  EXPECT_EQ(layer->presentCount(), presents + 1);
  // The contents follow the surface's size, not the 320x240 of the picture.
  EXPECT_EQ(layer->contents().width, 160);
  EXPECT_EQ(layer->contents().height, 100);
  view->closeOpenglView();
}

TEST(View, ZeroDecodeResultOnlyPresentsAndViewPortAppliesFromTheSecondRender) {
  const int w = 320, h = 240;
  auto view = openView(w, h);
  ASSERT_NE(view, nullptr);
  Picture grey(w, h, w, w / 2, [](int, int) { return Ycc{128, 128, 128}; });
  Picture white(w, h, w, w / 2, [](int, int) { return Ycc{235, 128, 128}; });
  Picture black(w, h, w, w / 2, [](int, int) { return Ycc{16, 128, 128}; });
  grey.render(*view);
  grey.render(*view);
  auto layer = view->kxOpenGLView()->layer();
  auto green = [&](int x, int y) { return int(layer->contents().pixel(x, y)[1]); };
  const int g = expectedRgb({128, 128, 128})[1];
  ASSERT_NEAR(green(10, 10), g, 3);
  uint64_t presents = layer->presentCount();
  // With a decode result of 0 the white planes are not taken over: the present count rises, but
  // the pixel stays grey.
  white.render(*view, 0);
  EXPECT_EQ(layer->presentCount(), presents + 1);
  EXPECT_NEAR(green(10, 10), g, 3);

  view->updateDecoderFrame(0, 0, w / 2, h / 2);  // GL counts rows from the bottom: the lower left quarter
  white.render(*view);
  // The new view port is not in force yet, as white still reaches both upper corners.
  EXPECT_NEAR(green(10, 10), 255, 3);
  EXPECT_NEAR(green(w - 10, 10), 255, 3);
  black.render(*view);
  EXPECT_NEAR(green(10, h - 10), 0, 3);
  // White outside the quarter also shows that drawing does not clear the rest of the surface
  // first.
  EXPECT_NEAR(green(w - 10, 10), 255, 3);
  EXPECT_NEAR(green(10, 10), 255, 3);
  view->closeOpenglView();
}

TEST(View, ClosedOrNullHandlesDoNothing) {
  EXPECT_EQ(QLO_ViewPort(nullptr, 0, 0, 1, 1), -1);
  EXPECT_EQ(QLO_Render(nullptr, nullptr), -1);
  EXPECT_EQ(QLO_SetViewCount(nullptr, 2), -1);
  EXPECT_EQ(QLO_Clear(nullptr), -1);
  EXPECT_EQ(QLO_GetView(nullptr), nullptr);
  QLO_Close(nullptr);
  auto view = GlView::initGlView();
  view->closeOpenglView();
  uint8_t plane[64] = {};
  EXPECT_EQ(view->renderViewImageBufferY(plane, plane, plane, 8, 4, 8, 8, 1), 0);
  QLO_Handle* h = QLO_Open();  // sizes no texture can hold are not drawn; the surface is still presented
  ASSERT_NE(h, nullptr);
  // The planes hold 64 bytes while the record claims 2^20 rows of 2^20 bytes, so the size has to
  // be refused before any plane is read.
  QLO_Picture huge{plane, 1 << 20, plane, 1 << 19, plane, 1 << 19, 1 << 20, 1 << 20, 1};
  EXPECT_EQ(QLO_Render(h, &huge), 1);
  QLO_Close(h);
  view->clearVideo();
  view->closeOpenglView();
}

TEST(View, RendersFromAnotherThreadThanTheOpener) {
  auto view = openView(64, 64);
  ASSERT_NE(view, nullptr);
  Picture pic(64, 64, 64, 32, [](int, int) { return Ycc{235, 128, 128}; });
  int results[2] = {};
  // A GL context is current per thread, so rendering has to make it current on this one. The join
  // orders the writes to results before the checks.
  std::thread t([&] {
    results[0] = pic.render(*view);
    view->setChangeFrame(0);
    results[1] = pic.render(*view);
  });
  t.join();
  EXPECT_EQ(results[0], 2);
  EXPECT_EQ(results[1], 0);
  EXPECT_NEAR(view->kxOpenGLView()->layer()->contents().pixel(32, 32)[1], 255, 3);
  view->closeOpenglView();
}

}  // namespace

TEST(View, AViewPortNobodyClosedIsClosedWithItsView) {
  auto view = GlView::initGlView();
  // This extra reference keeps the surface alive after the view is gone, so its context can still
  // be examined.
  auto surface = view->kxOpenGLView();
  if (!surface) GTEST_SKIP() << "no OpenGL ES context here";
  ASSERT_TRUE(surface->eaglContext());
  view.reset();  // dropped with no closeOpenglView
  EXPECT_EQ(surface->eaglContext(), nullptr);
}
