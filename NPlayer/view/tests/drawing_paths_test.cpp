// The view port draws on the processor where the GL's renderer is software: the same pictures must come out as
// the GL program draws them, whatever the sizes, pitches, viewport and view count.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "NPlayer/view/GlView.h"

namespace {

using tv::gles::PictureDrawing;

struct Noise {
  int w, h, yPitch, cPitch;
  std::vector<uint8_t> y, cb, cr;
  Noise(int w_, int h_, int yp, int cp, unsigned seed) : w(w_), h(h_), yPitch(yp), cPitch(cp) {
    std::mt19937 g(seed);
    y.resize(size_t(yp) * h);
    cb.resize(size_t(cp) * (h / 2));
    cr.resize(size_t(cp) * (h / 2));
    for (auto* plane : {&y, &cb, &cr})
      for (auto& v : *plane) v = uint8_t(g());
  }
  int render(GlView& view, int result = 1) const {
    return view.renderViewImageBufferY(y.data(), cr.data(), cb.data(), yPitch, cPitch, w, h, result);
  }
};

bool waitForLayout(const std::shared_ptr<MyUIView>& v) {
  for (int i = 0; i < 5000 && !v->isChangeFrame(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return v->isChangeFrame();
}

std::shared_ptr<GlView> openView(PictureDrawing how, int w, int h) {
  tv::gles::setPictureDrawing(how);
  auto view = GlView::initGlView();
  tv::gles::setPictureDrawing(PictureDrawing::kAutomatic);
  if (view->kxOpenGLView() == nullptr) return nullptr;
  const auto& v = view->kxOpenGLView();
  const QLORect was = v->frame();
  v->setFrame({0, 0, double(w), double(h)});
  if (was.width == w && was.height == h) v->layoutSubviews();
  return waitForLayout(v) ? view : nullptr;
}

struct Case {
  const char* name;
  int pictureW, pictureH, yPitch, cPitch, viewW, viewH, viewCount;
  int vpX, vpY, vpW, vpH;  // a viewport given after the first picture; width 0: none
  bool nearTies = false;   // a view split at half a pixel
};

class DrawingPaths : public ::testing::TestWithParam<Case> {};

// Both ways get the same calls; every picture presented must agree to one level in every channel (the GL's
// colour maths rounds a little differently from exact arithmetic), and alpha exactly. Where a sample's
// coordinate lies within a rounding of the middle between two weights (a few columns of a view split at half a
// pixel), the GL's float maths may take the other weight: such pixels, a few in a thousand, may differ by 3.
TEST_P(DrawingPaths, TheProcessorDrawsWhatTheGlDraws) {
  const Case& c = GetParam();
  auto gl = openView(PictureDrawing::kGL, c.viewW, c.viewH);
  auto cpu = openView(PictureDrawing::kProcessor, c.viewW, c.viewH);
  ASSERT_NE(gl, nullptr);
  ASSERT_NE(cpu, nullptr);
  const Noise first(c.pictureW, c.pictureH, c.yPitch, c.cPitch, 1),
      second(c.pictureW, c.pictureH, c.yPitch, c.cPitch, 2);
  std::vector<std::function<void(GlView&)>> steps = {
      [&](GlView& v) { v.hiddenWithOpenGLView(c.viewCount == 2); },
      [&](GlView& v) { first.render(v); },  // rebuilds the surface
      [&](GlView& v) { v.clearVideo(); },   // a fresh buffer
      [&](GlView& v) { first.render(v); },
      [&](GlView& v) {
        if (c.vpW != 0) v.updateDecoderFrame(c.vpX, c.vpY, c.vpW, c.vpH);
      },
      [&](GlView& v) { second.render(v); },  // still the whole view
      [&](GlView& v) { first.render(v); },   // the given viewport, over the picture before
      [&](GlView& v) { second.render(v, 0); },
  };
  int step = 0;
  for (const auto& s : steps) {
    s(*gl);
    s(*cpu);
    ++step;
    const EAGLLayerContents a = gl->kxOpenGLView()->layer()->contents(), b = cpu->kxOpenGLView()->layer()->contents();
    ASSERT_EQ(gl->kxOpenGLView()->layer()->presentCount(), cpu->kxOpenGLView()->layer()->presentCount()) << step;
    ASSERT_EQ(a.width, b.width) << step;
    ASSERT_EQ(a.height, b.height) << step;
    int worst = 0, worstAlpha = 0;
    size_t offByMore = 0;
    for (size_t p = 0; p < a.rgba.size(); p += 4) {
      int pixelWorst = 0;
      for (size_t ch = 0; ch < 3; ++ch)
        pixelWorst = std::max(pixelWorst, std::abs(int(a.rgba[p + ch]) - int(b.rgba[p + ch])));
      worst = std::max(worst, pixelWorst);
      if (pixelWorst > 1) ++offByMore;
      worstAlpha = std::max(worstAlpha, std::abs(int(a.rgba[p + 3]) - int(b.rgba[p + 3])));
    }
    EXPECT_LE(worst, c.nearTies ? 3 : 1) << "after step " << step;
    EXPECT_LE(double(offByMore), 0.006 * double(a.rgba.size() / 4)) << "after step " << step;
    EXPECT_EQ(worstAlpha, 0) << "after step " << step;
  }
  gl->closeOpenglView();
  cpu->closeOpenglView();
}

// A tile at its own size; rows with decoder padding; a width whose chroma rows are odd and whose rows end in steps of
// 16, 8 and single pixels (the conversion's widths); enlarged and reduced; twice side by side, also split at half a
// pixel; a viewport inside the view and one past its edges (pixels outside it keep the picture before).
INSTANTIATE_TEST_SUITE_P(Cases, DrawingPaths,
                         ::testing::Values(Case{"tile", 320, 240, 320, 160, 320, 240, 1, 0, 0, 0, 0},
                                           Case{"padded_rows", 320, 240, 352, 176, 320, 240, 1, 0, 0, 0, 0},
                                           Case{"odd_chroma_width", 346, 242, 346, 173, 346, 242, 1, 0, 0, 0, 0},
                                           Case{"enlarged", 320, 240, 320, 160, 500, 300, 1, 0, 0, 0, 0},
                                           Case{"reduced", 640, 360, 640, 320, 320, 240, 1, 0, 0, 0, 0},
                                           Case{"twice", 320, 240, 320, 160, 320, 240, 2, 0, 0, 0, 0},
                                           Case{"twice_odd_view", 320, 240, 320, 160, 321, 241, 2, 0, 0, 0, 0, true},
                                           Case{"viewport_inside", 320, 240, 320, 160, 320, 240, 1, 40, 30, 161, 97},
                                           Case{"viewport_over_the_edges", 320, 240, 320, 160, 320, 240, 2, -50, -20,
                                                500, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
