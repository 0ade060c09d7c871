// Figures of the UI kit, each beside an anchor measured in the same run:
//  - rendering a screen of about 250 views at 1125x2436 to pixels and to PNG bytes (anchor: clearing a
//    surface of that size);
//  - text measurements per second, Latin and Chinese labels wrapped at 150 points (anchor: looking up
//    the same characters' advances in FreeType directly);
//  - laying out 1,000 views constrained one below the other (anchor: setting the same 1,000 frames);
//  - decoding a 1280x720 JPEG into a picture (anchor: TurboJPEG decoding into a plain buffer).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/bench/timing.h"
#include "platform/uikit/constraints.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/sample_screen.h"

namespace {

using bench::Clock;
using bench::line;
using bench::sample;
using bench::Stats;

// Times the whole window drawn to pixels and to PNG bytes against one shared anchor. The anchor
// creates, whites out and frees a bitmap on each run, so its figure includes allocation as well as
// the fill.
void renderBench() {
  UIScreen::setProfile("iPhoneX");
  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  int views = tk::buildSampleScreen(window);
  std::printf("screen: %d views at 1125x2436\n", views);
  tv::renderView(window);  // warm caches (faces, glyphs)
  Stats anchor = sample(60, [] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1125, 2436);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  });
  line("render screen to pixels", sample(60, [&] { tv::renderView(window); }), anchor);
  line("render screen to PNG bytes", sample(30, [&] { tv::renderViewToPNG(window); }), anchor);
}

// Measures layouts per second for one Latin and one Chinese label. Both sides run the same number
// of passes over the same text, so the ratio is the cost of a full layout over bare advance
// lookups.
void textBench() {
  tv::TextLayoutSpec spec;
  spec.width = 150;
  auto font = UIFont::systemFontOfSize(15);
  const std::string latin = "Front door camera number 12 is online";
  const std::string cjk = "客厅摄像头已离线请检查网络连接";
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face dejavu, wqy;
  FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &dejavu);
  FT_New_Face(lib, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, &wqy);
  for (const auto& [name, text, face] : {std::tuple{"Latin label", latin, dejavu}, std::tuple{"CJK label", cjk, wqy}}) {
    const int kBatch = 2000;
    // Decoded once outside the samples, so the anchor pays for glyph lookups and not for UTF-8.
    auto cps = tv::utf8Decode(text);
    // Volatile, so the compiler has to keep the additions and can't drop the measured work as
    // unused.
    volatile double sink = 0;
    Stats anchor = sample(20, [&] {
      for (int i = 0; i < kBatch; ++i)
        for (uint32_t cp : cps) {
          FT_Fixed adv = 0;
          // The faces are opened without setting a size, so the advance is asked for in unscaled
          // font units.
          FT_Get_Advance(face, FT_Get_Char_Index(face, cp), FT_LOAD_NO_SCALE, &adv);
          sink = sink + adv;
        }
    });
    Stats s = sample(20, [&] {
      for (int i = 0; i < kBatch; ++i) sink = sink + tv::TextLayout::make(text, font, nullptr, spec).size().height;
    });
    // The median is in milliseconds per batch, hence the division by 1000: a p50 of 4 ms gives
    // 2000 / 0.004 = 500,000 labels per second.
    std::printf("text measurement, %-12s %10.0f /s  (p50 batch of %d: %.3f ms)   anchor %10.0f /s   ratio=%5.1fx\n",
                name, kBatch / (s.p50 / 1000), kBatch, s.p50, kBatch / (anchor.p50 / 1000), s.p50 / anchor.p50);
  }
  FT_Done_Face(dejavu);
  FT_Done_Face(wqy);
  FT_Done_FreeType(lib);
}

// Builds the views and their constraints once, untimed; the samples then time only solving and
// applying them.
void layoutBench() {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 375, 30000));
  std::vector<std::shared_ptr<UIView>> views;
  for (int i = 0; i < 1000; ++i) {
    auto v = std::make_shared<UIView>();
    root->addSubview(v);
    views.push_back(v);
  }
  for (int i = 0; i < 1000; ++i) {
    // The first view has no predecessor and is pinned to the top at 0; each later one hangs 2
    // points below the one before, so the constraints form a single chain of 1,000 links.
    auto prev = i ? views[static_cast<size_t>(i) - 1] : nullptr;
    views[static_cast<size_t>(i)]->mas_makeConstraints([&](MASConstraintMaker& make) {
      make.left().equalTo(nullptr).offset(8);
      make.right().equalTo(nullptr).offset(-8);
      if (prev)
        make.top().equalTo(prev->mas_bottom()).offset(2);
      else
        make.top().mas_equalTo(0);
      make.height().mas_equalTo(20);
    });
  }
  // Width and spacing follow from the constraints: 375 - 8 - 8 = 359 wide, and 20 high plus a gap
  // of 2 puts a row every 22 points.
  Stats anchor = sample(30, [&] {
    for (int i = 0; i < 1000; ++i) views[static_cast<size_t>(i)]->setFrame(CGRectMake(8, i * 22.0 + (i & 1), 359, 20));
  });
  Stats s = sample(30, [&] {
    // Marks the tree dirty before each run; otherwise layoutIfNeeded would find nothing to do
    // after the first one.
    root->setNeedsLayout();
    root->layoutIfNeeded();
  });
  line("layout of 1,000 constrained views", s, anchor);
}

void jpegBench() {
  const int w = 1280, h = 720;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // Red rises with x and green with y: x = 640 gives 640 * 255 / 1280 = 127. The XOR in blue
      // adds fine detail, so the picture is not just a smooth ramp.
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
      p[3] = 255;
    }
  // Encoded once, so both decoders get the same bytes.
  auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithRGBA(rgba.data(), w, h, w * 4), 0.8);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  tjhandle tj = tjInitDecompress();
  // Decodes into a buffer allocated beforehand, so the anchor has no output allocation in its
  // time.
  Stats anchor =
      sample(50, [&] { tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), w, w * 4, h, TJPF_BGRA, 0); });
  tjDestroy(tj);
  Stats s = sample(50, [&] { UIImage::imageWithData(jpeg); });
  line("decode 1280x720 JPEG", s, anchor);
}

}  // namespace

// Binds the main run loop to this thread before any window or view is made.
int main() {
  tv::RunLoop::main().bindToCurrentThread();
  renderBench();
  textBench();
  layoutBench();
  jpegBench();
  return 0;
}
