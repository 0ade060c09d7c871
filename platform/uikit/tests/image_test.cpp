// Pictures: names resolved in the bundle per scale, decoding (and refusing damaged or oversized data),
// encoding, raw buffers, GIF frames, cap insets and pattern colours.
#include "platform/uikit/image.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF;

class ImageTest : public tk::UIKitTest {
 protected:
  // A solid picture of w x h pixels.
  static std::shared_ptr<UIImage> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
    return UIImage::imageWithRGBA(px.data(), w, h, w * 4);
  }
  static std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
  static std::vector<uint8_t> pngOf(int w, int h) { return UIImagePNGRepresentation(solid(w, h, 10, 200, 30)); }
  static std::vector<uint8_t> jpegOf(int w, int h) { return UIImageJPEGRepresentation(solid(w, h, 10, 200, 30), 0.9); }

  // A GIF of `frames` frames of 4x4 pixels (frame i coloured by palette entry i + 1; entry 0 transparent in
  // the last frame's top row), each shown for 10 hundredths of a second.
  static std::vector<uint8_t> gifOf(int frames, int width = 4, int height = 4) {
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* d, int n) {
          auto* v = static_cast<std::vector<uint8_t>*>(g->UserData);
          v->insert(v->end(), d, d + n);
          return n;
        },
        &err);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    for (int f = 0; f < frames; ++f) {
      GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 10, f == frames - 1 && f > 0 ? 0 : NO_TRANSPARENT_COLOR};
      GifByteType ext[4];
      size_t len = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
      EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
      std::vector<GifPixelType> line(static_cast<size_t>(width));
      for (int y = 0; y < height; ++y) {
        for (auto& p : line) p = static_cast<GifPixelType>((f == frames - 1 && f > 0 && y == 0) ? 0 : (f % 3) + 1);
        EGifPutLine(gif, line.data(), width);
      }
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
  }
};

TEST_F(ImageTest, NamesResolvePerScalePngBeforeJpegAndNeverLeaveTheBundle) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  auto& f = foundation();
  f.writeBundleFile("a.png", bytes(pngOf(1, 1)));
  f.writeBundleFile("a@2x.png", bytes(pngOf(2, 2)));
  f.writeBundleFile("a@3x.png", bytes(pngOf(3, 3)));
  f.writeBundleFile("b.png", bytes(pngOf(1, 1)));
  f.writeBundleFile("c@2x.png", bytes(pngOf(2, 2)));
  f.writeBundleFile("c.jpg", bytes(jpegOf(1, 1)));
  f.writeBundleFile("d.jpg", bytes(jpegOf(1, 1)));
  f.writeBundleFile("e@3x.png", bytes(pngOf(3, 3)));
  f.writeBundleFile("p@2x.png", bytes(pngOf(2, 2)));
  f.writeBundleFile("p@2x.jpg", bytes(jpegOf(2, 2)));
  f.writeBundleFile("icons/f.png", bytes(pngOf(1, 1)));
  f.scratch("secret");
  f.writeBundleFile("../secret/s.png", bytes(pngOf(1, 1)));  // beside the bundle, not in it
  // A link inside the bundle that points out of it.
  ASSERT_EQ(::symlink((f.scratch("secret") + "/s.png").c_str(), (f.useScratchBundle() + "/link.png").c_str()), 0);
  struct Case {
    const char* name;
    double scale;
    const char* expected;  // empty: not found
  } cases[] = {
      {"a", 1, "a.png"},      {"a", 2, "a@2x.png"},
      {"a", 3, "a@3x.png"},   {"b", 3, "b.png"},
      {"c", 1, "c.jpg"},      {"c", 2, "c@2x.png"},
      {"c", 3, "c@2x.png"},   {"d", 2, "d.jpg"},
      {"e", 2, "e@3x.png"},   {"e", 1, "e@3x.png"},
      {"p", 2, "p@2x.png"},   {"a.png", 2, "a@2x.png"},
      {"c.jpg", 2, "c.jpg"},  {"icons/f", 2, "icons/f.png"},
      {"missing", 2, ""},     {"", 2, ""},
      {"../secret/s", 2, ""}, {"icons/../../secret/s", 2, ""},
      {"/etc/passwd", 2, ""}, {"link", 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tv::resolveImageName(c.name, c.scale), c.expected) << c.name << " @" << c.scale;

  // Through the screen: the picture carries its name and its size in points.
  ui().useProfile("iPhone6Plus");
  auto a = UIImage::imageNamed("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(a->scale(), 3);
  EXPECT_EQ(a->size(), CGSizeMake(1, 1));
  ui().useProfile("iPhone4");
  auto c = UIImage::imageNamed("c");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixelWidth(), 2);
  EXPECT_EQ(c->size(), CGSizeMake(1, 1));
  EXPECT_FALSE(UIImage::imageNamed("missing"));
  EXPECT_FALSE(UIImage::imageNamed("../secret/s"));
}

TEST_F(ImageTest, NamedPicturesAreDecodedOnceUntilTheirFileChanges) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  auto& f = foundation();
  f.writeBundleFile("a@2x.png", bytes(pngOf(2, 2)));
  ui().useProfile("iPhone6");
  auto first = UIImage::imageNamed("a");
  ASSERT_TRUE(first);
  EXPECT_EQ(UIImage::imageNamed("a"), first);
  // Another name for the same file is its own picture, carrying that name.
  auto withExtension = UIImage::imageNamed("a.png");
  ASSERT_TRUE(withExtension);
  EXPECT_NE(withExtension, first);
  EXPECT_EQ(withExtension->name, "a.png");
  EXPECT_EQ(first->name, "a");
  // Asked on another thread: the same picture.
  std::shared_ptr<UIImage> fromThread;
  std::thread([&] { fromThread = UIImage::imageNamed("a"); }).join();
  EXPECT_EQ(fromThread, first);
  // A resizable form is a copy: the kept picture keeps its insets.
  auto stretched = first->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 1, 0, 0));
  EXPECT_NE(stretched, first);
  EXPECT_EQ(UIImage::imageNamed("a")->capInsets.left, 0);

  // The file replaced on disk is read again; a file gone gives nil.
  f.writeBundleFile("a@2x.png", bytes(pngOf(4, 4)));
  auto second = UIImage::imageNamed("a");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->size(), CGSizeMake(2, 2));
  EXPECT_EQ(first->size(), CGSizeMake(1, 1));  // whoever holds the old one still has it whole
  ASSERT_EQ(::unlink((NSBundle::mainBundle().bundlePath() + "/a@2x.png").c_str()), 0);
  EXPECT_FALSE(UIImage::imageNamed("a"));
}

TEST_F(ImageTest, DamagedDataGivesNil) {
  auto png = pngOf(8, 8), jpeg = jpegOf(16, 16), gif = gifOf(2);
  ASSERT_TRUE(UIImage::imageWithData(png));
  ASSERT_TRUE(UIImage::imageWithData(jpeg));
  ASSERT_TRUE(UIImage::imageWithData(gif));
  auto cut = [](std::vector<uint8_t> v, size_t keep) {
    v.resize(keep);
    return v;
  };
  auto flip = [](std::vector<uint8_t> v, size_t at) {
    v[at] ^= 0x5A;
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"not a picture", std::vector<uint8_t>(64, 0x42)},
      {"PNG signature only", cut(png, 8)},
      {"PNG cut in its data", cut(png, png.size() - 20)},
      {"PNG header damaged", flip(png, 20)},
      {"JPEG start marker only", {0xFF, 0xD8, 0xFF}},
      {"JPEG cut in half", cut(jpeg, jpeg.size() / 2)},
      {"JPEG marker damaged", flip(jpeg, 21)},
      {"GIF signature only", cut(gif, 6)},
      {"GIF cut in its frames", cut(gif, gif.size() - 12)},
  };
  for (const auto& c : cases) EXPECT_FALSE(UIImage::imageWithData(c.data)) << c.name;
}

TEST_F(ImageTest, PicturesLargerThanTheDecodeLimitGiveNil) {
  auto png = pngOf(20, 20), jpeg = jpegOf(20, 20), gif = gifOf(1, 20, 20);
  tv::setImageDecodeLimit(399);
  EXPECT_FALSE(UIImage::imageWithData(png));
  EXPECT_FALSE(UIImage::imageWithData(jpeg));
  EXPECT_FALSE(UIImage::imageWithData(gif));
  // An animation's frames count together: three 4x4 frames are 48 pixels.
  tv::setImageDecodeLimit(47);
  EXPECT_FALSE(UIImage::imageWithData(gifOf(3)));
  tv::setImageDecodeLimit(48);
  EXPECT_TRUE(UIImage::imageWithData(gifOf(3)));
  tv::setImageDecodeLimit(400);
  EXPECT_TRUE(UIImage::imageWithData(png));
  EXPECT_TRUE(UIImage::imageWithData(jpeg));
  EXPECT_TRUE(UIImage::imageWithData(gif));
}

TEST_F(ImageTest, EncodingRoundTrips) {
  auto src = solid(16, 8, 200, 40, 90);
  auto png = UIImage::imageWithData(UIImagePNGRepresentation(src));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixelRGBA(3, 3), 0xC8285AFFu);
  auto jpegBytes = UIImageJPEGRepresentation(src, 1.0);
  ASSERT_GT(jpegBytes.size(), 2u);
  EXPECT_EQ(jpegBytes[0], 0xFF);
  EXPECT_EQ(jpegBytes[1], 0xD8);
  auto jpeg = UIImage::imageWithData(jpegBytes);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->pixelWidth(), 16);
  uint32_t p = jpeg->pixelRGBA(8, 4);
  EXPECT_NEAR(double(p >> 24), 200, 4);
  EXPECT_NEAR(double((p >> 16) & 0xFF), 40, 4);
  EXPECT_NEAR(double((p >> 8) & 0xFF), 90, 4);
  EXPECT_LT(UIImageJPEGRepresentation(src, 0.1).size(), jpegBytes.size());
  EXPECT_TRUE(UIImagePNGRepresentation(nullptr).empty());
  EXPECT_TRUE(UIImageJPEGRepresentation(nullptr, 1).empty());
}

TEST_F(ImageTest, RawBuffersAreReadWithTheirStride) {
  // 2x1 BGR24 in rows of 8 bytes: blue then red.
  const uint8_t bgr[] = {255, 0, 0, 0, 0, 255, 9, 9};
  auto img = UIImage::imageWithBGR24(bgr, 2, 1, 8);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelRGBA(0, 0), kBlue);
  EXPECT_EQ(img->pixelRGBA(1, 0), kRed);
  const uint8_t rgba[] = {255, 0, 0, 128, 0, 0, 0, 0};
  auto half = UIImage::imageWithRGBA(rgba, 2, 1, 8);
  ASSERT_TRUE(half);
  EXPECT_NEAR(double(half->pixelRGBA(0, 0) >> 24), 255, 1);
  EXPECT_EQ(half->pixelRGBA(0, 0) & 0xFF, 128u);
  EXPECT_FALSE(UIImage::imageWithBGR24(bgr, 2, 1, 5)) << "stride shorter than a row";
  EXPECT_FALSE(UIImage::imageWithRGBA(nullptr, 2, 1, 8));
  EXPECT_FALSE(UIImage::imageWithRGBA(rgba, 0, 1, 8));
}

TEST_F(ImageTest, AnimatedGifKeepsEveryFrameAndItsDuration) {
  auto img = UIImage::imageWithData(gifOf(3));
  ASSERT_TRUE(img);
  ASSERT_EQ(img->images.size(), 3u);
  EXPECT_NEAR(img->duration, 0.3, 1e-9);
  EXPECT_EQ(img->pixelRGBA(1, 1), kRed) << "still picture is the first frame";
  EXPECT_EQ(img->images[1]->pixelRGBA(1, 1), kBlue);
  // The last frame leaves its transparent top row showing the frame before it.
  EXPECT_EQ(img->images[2]->pixelRGBA(1, 0), kBlue);
  EXPECT_EQ(img->images[2]->pixelRGBA(1, 2), 0x00FF00FFu);
}

TEST_F(ImageTest, CapInsetsKeepCornersAndStretchTheMiddle) {
  // 6x6: a 2-pixel red frame round a blue middle.
  std::vector<uint8_t> px;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      bool edge = x < 2 || y < 2 || x > 3 || y > 3;
      px.insert(px.end(), {uint8_t(edge ? 255 : 0), 0, uint8_t(edge ? 0 : 255), 255});
    }
  auto src = UIImage::imageWithRGBA(px.data(), 6, 6, 24);
  auto drawn = [&](const std::shared_ptr<UIImage>& img) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 30), false, 1);
    img->drawInRect(CGRectMake(0, 0, 30, 30));
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
  };
  auto sliced = drawn(src->resizableImageWithCapInsets(UIEdgeInsetsMake(2, 2, 2, 2)));
  auto stretched = drawn(src);
  EXPECT_EQ(sliced->pixelRGBA(1, 15), kRed);
  EXPECT_EQ(sliced->pixelRGBA(5, 15), kBlue) << "the frame stays 2 points wide";
  EXPECT_EQ(sliced->pixelRGBA(28, 28), kRed);
  EXPECT_EQ(stretched->pixelRGBA(5, 15), kRed) << "without insets the frame grows";
  // Resizing by drawing into a smaller context.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 3), false, 1);
  src->drawInRect(CGRectMake(0, 0, 3, 3));
  auto small = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_EQ(small->size(), CGSizeMake(3, 3));
}

TEST_F(ImageTest, PatternColourTilesItsPicture) {
  const uint8_t checker[] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  auto tile = UIImage::imageWithRGBA(checker, 2, 2, 8);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), false, 1);
  CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), UIColor::colorWithPatternImage(tile));
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 8, 8));
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_EQ(img->pixelRGBA(4, 4), kRed);
  EXPECT_EQ(img->pixelRGBA(5, 4), kBlue);
  EXPECT_EQ(img->pixelRGBA(7, 7), kRed);
}

// An opaque picture drawn where it replaces what lies under it leaves the very pixels it leaves blending; where it
// must blend (part alpha, part-covered pixels at a fractional or rounded edge, a turn, the caller's own operator)
// it blends. Each case draws the same pixels said opaque and not over a translucent page, scaled as a screen is.
TEST_F(ImageTest, AnOpaquePictureLeavesThePixelsItWouldBlend) {
  std::vector<uint8_t> px;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 20; ++x)
      px.insert(px.end(), {static_cast<uint8_t>(x * 12), static_cast<uint8_t>(y * 10), static_cast<uint8_t>(90), 255});
  const struct {
    const char* what;
    CGRect rect;
    double alpha;
    bool rounded, turned, insets;
    cairo_operator_t op;
  } cases[] = {
      {"whole pixels, stretched", CGRectMake(1, 1.5, 36, 30.5), 1, false, false, false, CAIRO_OPERATOR_OVER},
      {"half alpha", CGRectMake(1, 1.5, 36, 30.5), 0.5, false, false, false, CAIRO_OPERATOR_OVER},
      {"fractional edges", CGRectMake(1.3, 2.2, 30.1, 25.7), 1, false, false, false, CAIRO_OPERATOR_OVER},
      {"inside a rounded clip", CGRectMake(0, 0, 40, 40), 1, true, false, false, CAIRO_OPERATOR_OVER},
      {"turned", CGRectMake(4, 4, 30, 30), 1, false, true, false, CAIRO_OPERATOR_OVER},
      {"nine slices", CGRectMake(2, 2, 34, 31), 1, false, false, true, CAIRO_OPERATOR_OVER},
      {"the caller's operator", CGRectMake(1, 1.5, 36, 30.5), 1, false, false, false, CAIRO_OPERATOR_ADD},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> drawn[2];
    for (int opaque = 0; opaque < 2; ++opaque) {
      auto image = UIImage::imageWithRGBA(px.data(), 20, 24, 20 * 4);
      image->opaque = opaque == 1;
      if (c.insets) image = image->resizableImageWithCapInsets(UIEdgeInsetsMake(5, 4, 6, 3));
      cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 80);
      cairo_t* cr = cairo_create(page);
      cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.5);
      cairo_paint(cr);
      cairo_scale(cr, 2, 2);
      if (c.rounded) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 20, 20, 17, 0, 2 * M_PI);
        cairo_clip(cr);
      }
      if (c.turned) cairo_rotate(cr, 0.17);
      cairo_set_operator(cr, c.op);
      image->draw(cr, c.rect, c.alpha);
      cairo_destroy(cr);
      cairo_surface_flush(page);
      const uint8_t* data = cairo_image_surface_get_data(page);
      drawn[opaque].assign(data, data + cairo_image_surface_get_stride(page) * 80);
      cairo_surface_destroy(page);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]) << c.what;
  }
}

// A picture drawn whole leaves the pixels it leaves sampled through a sub-rectangle of its surface as large as all
// of it (as each slice is): stretched up and down, at the screens' scales, blended, opaque and replacing, at fractional
// places. Each case is drawn over a translucent page into the same context both ways and compared pixel for pixel.
TEST_F(ImageTest, AWholePictureLeavesThePixelsOfItsWholeSlice) {
  const struct {
    const char* what;
    int w, h;
    double scale, contextScale;
    CGRect rect;
    double alpha;
    bool opaque, replaces;  // replaces: the opaque picture is copied in (it covers whole pixels at full alpha)
  } cases[] = {
      {"a guide stretched to the window", 72, 128, 2, 2, CGRectMake(0, 0, 37.5, 66.5), 1, true, true},
      {"an opaque picture at part-covered pixels", 72, 128, 2, 2, CGRectMake(0, 0, 37.5, 66.7), 1, true, false},
      {"shrunk, blended", 72, 128, 2, 2, CGRectMake(3, 4, 20, 31), 1, false, false},
      {"three times, stretched", 100, 70, 3, 3, CGRectMake(1, 2, 40, 30), 1, true, true},
      {"half alpha, fractional", 31, 17, 1, 2, CGRectMake(1.3, 2.2, 30.1, 25.7), 0.5, false, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> px;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        px.insert(px.end(), {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x ^ y),
                             static_cast<uint8_t>(c.opaque ? 255 : 128 + (x + y) % 128)});
    auto image =
        UIImage::imageWithData(UIImagePNGRepresentation(UIImage::imageWithRGBA(px.data(), c.w, c.h, c.w * 4)), c.scale);
    ASSERT_TRUE(image) << c.what;
    image->opaque = c.opaque;
    const int side = 100;
    std::vector<uint8_t> drawn[2];
    for (int way = 0; way < 2; ++way) {
      cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
      cairo_t* cr = cairo_create(page);
      cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.5);
      cairo_paint(cr);
      cairo_scale(cr, c.contextScale, c.contextScale);
      if (way == 0) {
        image->draw(cr, c.rect, c.alpha);
      } else {
        // The slice of the whole picture, drawn as a slice is.
        const CGSize s = image->size();
        cairo_surface_t* part =
            cairo_surface_create_for_rectangle(image->surface(), 0, 0, s.width * c.scale, s.height * c.scale);
        cairo_rectangle(cr, c.rect.origin.x, c.rect.origin.y, c.rect.size.width, c.rect.size.height);
        cairo_clip(cr);
        cairo_translate(cr, c.rect.origin.x, c.rect.origin.y);
        cairo_scale(cr, c.rect.size.width / s.width / c.scale, c.rect.size.height / s.height / c.scale);
        cairo_set_source_surface(cr, part, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        if (c.replaces) {
          cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
          cairo_paint(cr);
        } else {
          cairo_paint_with_alpha(cr, c.alpha);
        }
        cairo_surface_destroy(part);
      }
      cairo_destroy(cr);
      cairo_surface_flush(page);
      const uint8_t* data = cairo_image_surface_get_data(page);
      drawn[way].assign(data, data + cairo_image_surface_get_stride(page) * side);
      cairo_surface_destroy(page);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]) << c.what;
  }
}

}  // namespace
