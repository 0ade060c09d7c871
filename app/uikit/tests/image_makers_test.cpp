#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/image_extras.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/text.h"

namespace {

uint8_t alphaOf(uint32_t rgba) { return rgba & 0xFF; }

// A picture of `w` x `h` points at scale 1 filled with opaque `color`.
std::shared_ptr<UIImage> filled(double w, double h, const std::shared_ptr<UIColor>& color) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 1);
  CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), color);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w, h));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// A picture JPEG cannot squeeze much: every pixel from a fixed pseudo-random sequence.
std::shared_ptr<UIImage> noise(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < rgba.size(); ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    rgba[i] = (i % 4 == 3) ? 255 : uint8_t(x);
  }
  return UIImage::imageWithRGBA(rgba.data(), w, h, w * 4);
}

TEST(ImageMakers, ColourFillIsOnePixelOfTheColour) {
  auto red = QLRegularUtils::imageWithColor(UIColor::colorWithRed(1, 0, 0, 1));
  ASSERT_TRUE(red);
  EXPECT_EQ(red->pixelWidth(), 1);
  EXPECT_EQ(red->pixelHeight(), 1);
  EXPECT_EQ(red->size().width, 1);
  EXPECT_EQ(red->pixelRGBA(0, 0), 0xFF0000FFu);
  auto clear = tv::uikit::imageWithColor(UIColor::colorWithRed(0, 0, 1, 0));
  ASSERT_TRUE(clear);
  EXPECT_EQ(alphaOf(clear->pixelRGBA(0, 0)), 0);
  EXPECT_FALSE(tv::uikit::imageWithColor(nullptr));
}

// A tinted picture keeps its shape, size, scale and name and takes the one colour: a dark glyph turns white.
TEST(ImageMakers, TintKeepsTheShapeAndNameInTheNewColour) {
  std::vector<uint8_t> rgba(4 * 2 * 4, 0);
  for (int i = 0; i < 4; ++i) rgba[size_t(i) * 4 + 3] = 255;  // the top row opaque black, the bottom one clear
  auto dark = UIImage::imageWithRGBA(rgba.data(), 4, 2, 16);
  ASSERT_TRUE(dark);
  dark->name = "btn-nav-back";
  auto white = tv::uikit::imageTintedWithColor(dark, UIColor::whiteColor());
  ASSERT_TRUE(white);
  EXPECT_EQ(white->name, "btn-nav-back");
  EXPECT_EQ(white->pixelWidth(), 4);
  EXPECT_EQ(white->scale(), dark->scale());
  EXPECT_EQ(white->pixelRGBA(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(alphaOf(white->pixelRGBA(1, 1)), 0);
  EXPECT_FALSE(tv::uikit::imageTintedWithColor(nullptr, UIColor::whiteColor()));
  EXPECT_FALSE(tv::uikit::imageTintedWithColor(dark, nullptr));
}

TEST(ImageMakers, ScalingFitsAndCentresLeavingBandsTransparent) {
  auto blue = UIColor::colorWithRed(0, 0, 1, 1);
  const struct {
    double w, h, W, H;
    int insideX, insideY;    // a pixel the picture covers
    int outsideX, outsideY;  // a pixel of a transparent band (-1: none)
  } cases[] = {
      {200, 100, 100, 100, 50, 25, 50, 24},  // fills the width, centred vertically at y 25
      {200, 100, 100, 100, 50, 74, 50, 75},
      {100, 200, 100, 100, 25, 50, 24, 50},  // fills the height, centred horizontally at x 25
      {100, 200, 100, 100, 74, 50, 75, 50},
      {40, 30, 40, 30, 39, 29, -1, -1},    // already the size: redrawn whole
      {50, 50, 100, 100, 99, 99, -1, -1},  // equal factors: scaled up, origin 0
  };
  for (const auto& c : cases) {
    auto scaled = tv::uikit::imageByScalingToSize(filled(c.w, c.h, blue), CGSizeMake(c.W, c.H));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), int(c.W));
    EXPECT_EQ(scaled->pixelHeight(), int(c.H));
    EXPECT_EQ(scaled->pixelRGBA(c.insideX, c.insideY), 0x0000FFFFu) << c.w << "x" << c.h;
    if (c.outsideX >= 0) {
      EXPECT_EQ(alphaOf(scaled->pixelRGBA(c.outsideX, c.outsideY)), 0) << c.w << "x" << c.h;
    }
  }
  EXPECT_FALSE(tv::uikit::imageByScalingToSize(nullptr, CGSizeMake(10, 10)));
  EXPECT_FALSE(tv::uikit::imageByScalingToSize(filled(10, 10, blue), CGSizeMake(0, 10)));
}

TEST(ImageMakers, SizeLimitedJpegEndsUnderTheLimitOrWhenItStopsShrinking) {
  auto picture = noise(1280, 720);
  const int limit = 100 * 1024;
  const auto full = UIImageJPEGRepresentation(picture, 1.0);
  ASSERT_GT(full.size(), size_t(limit));
  int encodings = 0;
  auto data = tv::uikit::compressToJPEG(picture, limit, &encodings);
  ASSERT_FALSE(data.empty());
  EXPECT_LE(data.size(), size_t(limit));
  EXPECT_GT(encodings, 1);
  auto back = UIImage::imageWithData(data);
  ASSERT_TRUE(back);                                                                  // still a readable picture
  EXPECT_NEAR(double(back->pixelWidth()) / back->pixelHeight(), 1280.0 / 720, 0.02);  // shrunk, not cropped

  // A limit no encoding can meet ends once a pass no longer shrinks the data (or nothing is left to draw),
  // not in an endless loop; what comes back is still a JPEG.
  auto tiny = tv::uikit::compressToJPEG(picture, 10, &encodings);
  ASSERT_FALSE(tiny.empty());
  EXPECT_GT(tiny.size(), 10u);
  EXPECT_TRUE(UIImage::imageWithData(tiny));

  // Already under the limit: the quality-1.0 data comes back unchanged, encoded once.
  auto small = filled(64, 64, UIColor::colorWithRed(0, 1, 0, 1));
  const auto smallFull = UIImageJPEGRepresentation(small, 1.0);
  EXPECT_EQ(tv::uikit::compressToJPEG(small, limit, &encodings), smallFull);
  EXPECT_EQ(encodings, 1);
  EXPECT_EQ(QLRegularUtils::compressWithImage(small, limit), smallFull);
  EXPECT_TRUE(QLRegularUtils::compressWithImage(nullptr, limit).empty());
}

TEST(ImageMakers, ColouredPartIsTheFirstOccurrenceInUtf16Units) {
  auto green = UIColor::colorWithRed(0, 1, 0, 1);
  auto text = QLKSting::initWithText("温度 25°C, 25°C", "25°C", green);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string(), "温度 25°C, 25°C");
  auto colourAt = [&](unsigned long i) -> std::shared_ptr<UIColor> {
    auto a = text->attributesAtIndex(i);
    auto it = a.find(NSForegroundColorAttributeName);
    if (it == a.end()) return nullptr;
    return std::get<std::shared_ptr<UIColor>>(it->second);
  };
  EXPECT_FALSE(colourAt(2));
  EXPECT_EQ(colourAt(3), green);  // "温度 " is three UTF-16 units
  EXPECT_EQ(colourAt(6), green);
  EXPECT_FALSE(colourAt(7));
  EXPECT_FALSE(colourAt(11));  // the second occurrence stays plain

  auto plain = QLKSting::initWithText("abc", "x", green);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->string(), "abc");
  EXPECT_FALSE(plain->attributesAtIndex(0).count(NSForegroundColorAttributeName));
}

}  // namespace
