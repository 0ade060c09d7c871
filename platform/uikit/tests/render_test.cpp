// Rendering view trees to pixels: what each layer property draws (probed pixel by pixel), goldens of a
// small scene and of a full screen at 1125x2436, and that the output is the same on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/window.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/sample_screen.h"
#include "testkit/uikit/uikit_fixture.h"
#include "testkit/uikit/view_dump.h"

namespace {

// Colours are packed as 0xRRGGBBAA, the form pixelRGBA returns, so a shift by 24 reads red and a
// shift by 8 reads blue. A pixel nothing has painted in a translucent context reads 0, which is
// distinct from kWhite.
constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kGreen = 0x00FF00FF;

class RenderTest : public tk::UIKitTest {
 protected:
  // The background is opaque white, so a spot where nothing else draws reads kWhite instead of
  // transparent 0. The view is attached to no window and is handed to renderView directly.
  std::shared_ptr<UIView> canvas(double w, double h) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, w, h));
    v->setBackgroundColor(UIColor::whiteColor());
    return v;
  }
};

// Each case builds a 40x40 scene and probes pixels at scale 1.
struct Probe {
  const char* name;
  // Receives the fresh white root and adds the case's views or layers to it. What it adds must
  // stay alive through the root, because the lambda's locals are gone before rendering.
  std::function<void(const std::shared_ptr<UIView>& root)> build;
  int x, y;
  // Expected colour, compared channel by channel with a tolerance of 6.
  uint32_t rgba;
};

TEST_F(RenderTest, LayerPropertiesDrawWhereExpected) {
  // Adds a red square covering 10 to 30 on both axes and returns it, so a case can still change it
  // after it joined the root.
  auto redBox = [](const std::shared_ptr<UIView>& root) {
    auto v = std::make_shared<UIView>(CGRectMake(10, 10, 20, 20));
    v->setBackgroundColor(UIColor::redColor());
    root->addSubview(v);
    return v;
  };
  // The lambdas capture redBox by reference, which holds because the table is used up inside this
  // same function.
  const Probe cases[] = {
      {"background fills the frame", [&](auto r) { redBox(r); }, 15, 15, kRed},
      {"outside the frame stays white", [&](auto r) { redBox(r); }, 5, 5, kWhite},
      {"hidden draws nothing", [&](auto r) { redBox(r)->setHidden(true); }, 15, 15, kWhite},
      {"alpha 0 draws nothing", [&](auto r) { redBox(r)->setAlpha(0); }, 15, 15, kWhite},
      {"corner radius leaves the corner", [&](auto r) { redBox(r)->layer()->cornerRadius = 10; }, 10, 10, kWhite},
      {"border draws inside the edge",
       [&](auto r) {
         // A border 4 wide inside the edge covers x from 10 to 14. The probe at x 11 hits it, and
         // y 20 keeps well away from the corners.
         auto v = redBox(r);
         v->layer()->borderWidth = 4;
         v->layer()->borderColor = UIColor::blueColor();
       },
       11, 20, kBlue},
      {"clipping cuts a subview",
       [&](auto r) {
         // The child's frame is in the box's coordinates, so it spans 20 to 50 in the root. The
         // probe at 35 is inside the child but outside the box, which ends at 30.
         auto v = redBox(r);
         v->setClipsToBounds(true);
         auto child = std::make_shared<UIView>(CGRectMake(10, 10, 30, 30));
         child->setBackgroundColor(UIColor::greenColor());
         v->addSubview(child);
       },
       35, 35, kWhite},
      {"without clipping the subview spills over",
       [&](auto r) {
         // Same geometry as the clipping case with the flag left at its default, so the two cases
         // differ in nothing but the clip.
         auto v = redBox(r);
         auto child = std::make_shared<UIView>(CGRectMake(10, 10, 30, 30));
         child->setBackgroundColor(UIColor::greenColor());
         v->addSubview(child);
       },
       35, 35, kGreen},
      {"later subviews draw on top",
       [&](auto r) {
         // Both squares cover exactly the same area, so the drawing order alone decides which
         // colour the probe finds.
         redBox(r);
         auto g = std::make_shared<UIView>(CGRectMake(10, 10, 20, 20));
         g->setBackgroundColor(UIColor::greenColor());
         r->addSubview(g);
       },
       15, 15, kGreen},
      {"send to back reorders the layers",
       [&](auto r) {
         redBox(r);
         auto g = std::make_shared<UIView>(CGRectMake(10, 10, 20, 20));
         g->setBackgroundColor(UIColor::greenColor());
         r->addSubview(g);
         // Green was added last and would cover red; moving it to the back must change the drawing
         // order too, not just the list of subviews.
         r->sendSubviewToBack(g);
       },
       15, 15, kRed},
      {"bounds origin shifts the content",
       [&](auto r) {
         auto v = redBox(r);
         // Content x 10 now sits at the box's left edge, so the child at 10 to 15 lands on root x
         // 10 to 15. Without the shift it would start at 20 and the probe at 12 would find red.
         v->setBounds(CGRectMake(10, 0, 20, 20));
         auto child = std::make_shared<UIView>(CGRectMake(10, 0, 5, 20));
         child->setBackgroundColor(UIColor::blueColor());
         v->addSubview(child);
       },
       12, 15, kBlue},
      {"a mask layer hides what it leaves out",
       [&](auto r) {
         auto v = redBox(r);
         auto m = CALayer::layer();
         // The mask's frame is in the masked layer's coordinates: it covers the box's left half,
         // root x 10 to 20. The probe at 25 falls in the half that is left out.
         m->setFrame(CGRectMake(0, 0, 10, 20));
         // A mask works by its alpha, not its colour, so opaque black keeps the content beneath it
         // fully visible.
         m->backgroundColor = UIColor::blackColor();
         v->layer()->mask = m;
       },
       25, 15, kWhite},
      {"a rotation moves the content",
       [&](auto r) {
         // The bar covers y 15 to 25 around the centre (20, 20). A quarter turn about that centre
         // makes it span x 15 to 25 over the full height, which brings red to (20, 3).
         auto v = std::make_shared<UIView>(CGRectMake(0, 15, 40, 10));
         v->setBackgroundColor(UIColor::redColor());
         v->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
         r->addSubview(v);
       },
       20, 3, kRed},
      {"gradient layer runs start to end",
       [&](auto r) {
         auto g = CAGradientLayer::layer();
         g->setFrame(CGRectMake(0, 0, 40, 40));
         // With the default top-to-bottom direction the middle of row 1 is 1.5/40 of the way down,
         // giving red of about 245 and blue of about 10. Both are within 6 of the expected 250 and
         // 5.
         g->colors = {UIColor::redColor(), UIColor::blueColor()};
         r->layer()->addSublayer(g);
       },
       20, 1, 0xFA0005FF},
      {"shape layer strokes only up to stroke end",
       [&](auto r) {
         auto s = CAShapeLayer::layer();
         auto p = UIBezierPath::bezierPath();
         p->moveToPoint(CGPointMake(0, 20));
         p->addLineToPoint(CGPointMake(40, 20));
         s->path = p->CGPath();
         s->strokeColor = UIColor::redColor();
         s->lineWidth = 4;
         // Half of the 40-long path is stroked, up to x 20. The probe at x 30 is on the line
         // itself but past that end.
         s->strokeEnd = 0.5;
         r->layer()->addSublayer(s);
       },
       30, 20, kWhite},
  };
  // Each case gets its own root, so nothing one case adds can show up in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = canvas(40, 40);
    c.build(root);
    auto img = tv::renderView(root, 1);
    // A failed ASSERT leaves the whole test, so a case that gives no image also stops the cases
    // after it. The EXPECTs below let the loop go on.
    ASSERT_TRUE(img);
    uint32_t got = img->pixelRGBA(c.x, c.y);
    // Walks the four bytes from alpha (shift 0) up to red (shift 24). The tolerance absorbs
    // rounding and soft edges, yet the solid colours used here are far further apart than 6.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(double((got >> shift) & 0xFF), double((c.rgba >> shift) & 0xFF), 6) << std::hex << got;
  }
}

TEST_F(RenderTest, HalfTransparentViewBlendsWithWhatIsBelow) {
  auto root = canvas(10, 10);
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  v->setBackgroundColor(UIColor::blackColor());
  v->setAlpha(0.5);
  root->addSubview(v);
  uint32_t p = tv::renderView(root, 1)->pixelRGBA(5, 5);
  // Black at half strength over 255 leaves 255 * 0.5 = 127.5. The result is grey, so looking at
  // red is enough.
  EXPECT_NEAR(double(p >> 24), 127.5, 2);
}

TEST_F(RenderTest, ShadowIsTheShapeMovedAndBlurred) {
  // The box is white on a white canvas, so whatever is darker than 255 comes from the shadow.
  // Rendering at scale 2 means pixel coordinates are twice the points.
  auto shadowed = [&](double radius) {
    auto root = canvas(60, 60);
    auto v = std::make_shared<UIView>(CGRectMake(10, 10, 30, 30));
    v->setBackgroundColor(UIColor::whiteColor());
    v->layer()->shadowOpacity = 1;
    // The box covers y 10 to 40, so its shadow covers 16 to 46, with x unchanged at 10 to 40.
    v->layer()->shadowOffset = CGSizeMake(0, 6);
    v->layer()->shadowRadius = radius;
    root->addSubview(v);
    return tv::renderView(root, 2);
  };
  // Black on white gives equal channels, so red stands for the brightness: 0 is full shadow and
  // 255 is none.
  auto grey = [](const std::shared_ptr<UIImage>& img, int x, int y) { return double(img->pixelRGBA(x, y) >> 24); };
  auto sharp = shadowed(0), soft = shadowed(6);
  // Below the box (points y 40..46 -> pixels 80..92): solid black when sharp, shaded when soft.
  EXPECT_EQ(grey(sharp, 50, 88), 0);
  // Both limits matter: the blur has to lighten the solid black, but must still leave a shade
  // clearly apart from white.
  EXPECT_GT(grey(soft, 50, 88), 20);
  EXPECT_LT(grey(soft, 50, 88), 230);
  // The blur spreads past the shape's edge and fades with distance.
  EXPECT_EQ(grey(sharp, 50, 96), 255);
  // Pixel 96 is point 48, two points below the sharp shadow's edge at 46.
  EXPECT_LT(grey(soft, 50, 96), 255);
  // The added 1 turns the strict comparison into "no lighter than" for whole values, so equal
  // shades also pass.
  EXPECT_LT(grey(soft, 50, 96), grey(soft, 50, 104) + 1);
  // Pixel 118 is point 59, 13 points past the edge, where a blur of radius 6 must have faded out
  // completely.
  EXPECT_EQ(grey(soft, 50, 118), 255);
  // Above the box the moved shadow does not show; the box itself stays white.
  EXPECT_EQ(grey(soft, 50, 10), 255);
  // Pixel 50 is point 25, inside both the box and its shadow. It stays white because the box is
  // drawn over the shadow.
  EXPECT_EQ(grey(soft, 50, 50), 255);
}

TEST_F(RenderTest, ImagesAreAtTheScreenScaleAndZeroSizeGivesNil) {
  auto root = canvas(40, 20);
  // With no scale given, the screen's own is used, so 40 x 20 points become 80 x 40 pixels.
  auto img = tv::renderView(root);  // iPhone6: scale 2
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 80);
  EXPECT_EQ(img->pixelHeight(), 40);
  // The size is in points, pixels divided by scale, so it equals the view's size again.
  EXPECT_EQ(img->size(), CGSizeMake(40, 20));
  EXPECT_FALSE(tv::renderView(canvas(0, 20)));
  // A zero size leaves no current context and gives no image, but the begin is still paired with
  // an end below.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(0, 0), false, 0);
  EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
  EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
  UIGraphicsEndImageContext();
}

// An image context ended by handing over its pixels gives the picture a copy of it gives, translucent or opaque,
// and leaves the context that was current before it current again.
TEST_F(RenderTest, AnImageContextsPixelsHandedOverAreTheOnesACopyGives) {
  // This outer context stays open so that the loop can check that ending an inner one makes it
  // current again.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 10), false, 1);
  CGContextRef outer = UIGraphicsGetCurrentContext();
  for (bool opaque : {false, true}) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(6, 4), opaque, 2);
    cairo_t* cr = UIGraphicsGetCurrentContext()->cairo();
    // Half alpha matters here: cairo stores premultiplied colour, so a difference in how the two
    // ways convert it back would show in the values.
    cairo_set_source_rgba(cr, 0.9, 0.3, 0.1, 0.5);
    // The right edge falls at 1 + 3.3 = 4.3, between pixels, so partly covered pixels are compared
    // as well as full ones.
    cairo_rectangle(cr, 1, 1, 3.3, 2);
    cairo_fill(cr);
    // The copy has to come first, because taking the image ends the context that both read from.
    auto copied = UIGraphicsGetImageFromCurrentImageContext();
    auto taken = tv::endImageContextTakingImage();
    ASSERT_TRUE(copied && taken) << opaque;
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer) << opaque;
    EXPECT_EQ(taken->scale(), 2);
    ASSERT_EQ(taken->pixelWidth(), 12);
    ASSERT_EQ(taken->pixelHeight(), 8);
    // Compares all 12 x 8 pixels exactly, with no tolerance, so unpainted and partly covered
    // pixels have to agree too.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) EXPECT_EQ(taken->pixelRGBA(x, y), copied->pixelRGBA(x, y)) << opaque << x << y;
  }
  UIGraphicsEndImageContext();
  // With the outer context ended there is nothing left to take, and the call gives a null image.
  EXPECT_FALSE(tv::endImageContextTakingImage());
}

TEST_F(RenderTest, CoreGraphicsCallsDrawIntoImageContexts) {
  // Scale 1 makes one unit one pixel, so the probes below use the drawing coordinates directly.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 40), true, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  ASSERT_TRUE(c);
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 40, 40));
  // A clip to the left half: the fill that follows stays inside it.
  CGContextSaveGState(c);
  // The clip is set between save and restore, since a clip can be narrowed but not widened again
  // by another clip call.
  CGContextClipToRect(c, CGRectMake(0, 0, 20, 40));
  CGContextSetFillColorWithColor(c, UIColor::redColor()->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, 40, 10));
  CGContextRestoreGState(c);
  // Restored state: the fill colour is white again and the clip is gone.
  CGContextFillRect(c, CGRectMake(30, 0, 10, 10));
  // Dashed stroke: dash 4, gap 4 along y = 20.
  CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
  CGContextSetLineWidth(c, 2);
  const double dash[] = {4, 4};
  // Starting at phase 0, x 0 to 4 is painted and 4 to 8 is left out: the probe at 2 finds blue and
  // the one at 6 finds white.
  CGContextSetLineDash(c, 0, dash, 2);
  CGContextMoveToPoint(c, 0, 20);
  CGContextAddLineToPoint(c, 40, 20);
  CGContextStrokePath(c);
  // An empty pattern makes later strokes solid again; the dash is context state and would
  // otherwise stay.
  CGContextSetLineDash(c, 0, nullptr, 0);
  // A translated, filled arc (clockwise on screen from 0 to pi: the lower half of a circle).
  CGContextTranslateCTM(c, 20, 30);
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextMoveToPoint(c, 0, 0);
  // With y pointing down, angles grow from the right towards the bottom, so 0 to pi passes through
  // (0, 8). After the translation that is (20, 38), the lower half.
  CGContextAddArc(c, 0, 0, 8, 0, M_PI, 0);
  CGContextClosePath(c);
  CGContextFillPath(c);
  // The image has to be fetched before the context is ended.
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelRGBA(10, 5), kRed);
  EXPECT_EQ(img->pixelRGBA(25, 5), kWhite);
  // Would be red if the restore had lifted the clip but kept the fill colour.
  EXPECT_EQ(img->pixelRGBA(35, 5), kWhite);
  EXPECT_EQ(img->pixelRGBA(2, 20), kBlue);
  EXPECT_EQ(img->pixelRGBA(6, 20), kWhite);
  EXPECT_EQ(img->pixelRGBA(20, 35), kGreen);  // below the centre: drawn
  EXPECT_EQ(img->pixelRGBA(20, 25), kWhite);  // above: not
}

TEST_F(RenderTest, EvenOddFillsRadialGradientsClipsAndImagesUpright) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 40), false, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  // Two nested squares filled even-odd: a frame with a hole.
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  // A point in the ring lies in one rectangle and is filled. A point in the middle, such as (10,
  // 10), lies in two, an even number, and stays empty; a winding fill would paint it.
  CGContextAddRect(c, CGRectMake(0, 0, 20, 20));
  CGContextAddRect(c, CGRectMake(5, 5, 10, 10));
  CGContextEOFillPath(c);
  // A radial gradient, blue at its centre.
  CGContextSaveGState(c);
  // The gradient extends past its end circle without limit, so the clip keeps it from covering the
  // other quarters.
  CGContextClipToRect(c, CGRectMake(20, 0, 20, 20));
  auto g = CGGradientCreateWithColors({UIColor::blueColor(), UIColor::greenColor()}, {0, 1});
  // The circles run from radius 0 to 10. Pixel (21, 1) is about 12 from the centre, so it shows
  // the end colour only because of the extension.
  CGContextDrawRadialGradient(c, g, CGPointMake(30, 10), 0, CGPointMake(30, 10), 10, kCGGradientDrawsAfterEndLocation);
  CGContextRestoreGState(c);
  // A picture whose top row is red and the rest blue lands upright.
  std::vector<uint8_t> px;
  // Rows are laid out top first with four bytes a pixel, hence the stride of 16 passed below.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px.insert(px.end(), {uint8_t(y == 0 ? 255 : 0), 0, uint8_t(y == 0 ? 0 : 255), 255});
  // Each source row is stretched to 5 pixels, so red covers y 20 to 25 and blue the rest. Drawn
  // upside down, the probes at y 21 and 38 would swap colours.
  CGContextDrawImage(c, CGRectMake(0, 20, 20, 20), UIImage::imageWithRGBA(px.data(), 4, 4, 16));
  // A round clip from a Bézier path.
  CGContextSaveGState(c);
  // The path clips whichever context is current, so this has to run while c is on top.
  UIBezierPath::bezierPathWithOvalInRect(CGRectMake(20, 20, 20, 20))->addClip();
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextFillRect(c, CGRectMake(20, 20, 20, 20));
  CGContextRestoreGState(c);
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_EQ(img->pixelRGBA(2, 2), kRed);
  EXPECT_EQ(img->pixelRGBA(10, 10), 0u) << "the hole";
  // The pixel's middle is about 0.7 from the gradient's centre, where blue has already dropped to
  // roughly 237, so a lower limit is used.
  EXPECT_GT((img->pixelRGBA(30, 10) >> 8) & 0xFF, 225u) << "blue at the centre";
  EXPECT_EQ(img->pixelRGBA(21, 1), kGreen) << "past the end, extended";
  EXPECT_EQ(img->pixelRGBA(10, 21), kRed);
  EXPECT_EQ(img->pixelRGBA(10, 38), kBlue);
  EXPECT_EQ(img->pixelRGBA(30, 30), kGreen);
  // Inside the filled square but about 12 from the centre of a circle of radius 10.
  EXPECT_EQ(img->pixelRGBA(21, 21), 0u) << "outside the round clip";
}

TEST_F(RenderTest, LinearGradientPaintsOnlyBetweenItsEndsUnlessExtended) {
  // The same picture is drawn with and without extension; the probes at x 2 and 38 lie outside the
  // gradient's span of 10 to 30.
  for (int options : {0, kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation}) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 10), false, 1);
    auto g = CGGradientCreateWithColors({UIColor::redColor(), UIColor::blueColor()});
    CGContextDrawLinearGradient(UIGraphicsGetCurrentContext(), g, CGPointMake(10, 0), CGPointMake(30, 0), options);
    auto img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(img->pixelRGBA(2, 5), options ? kRed : 0u);
    EXPECT_EQ(img->pixelRGBA(38, 5), options ? kBlue : 0u);
  }
}

TEST_F(RenderTest, SmallSceneMatchesItsGolden) {
  auto root = canvas(120, 80);
  auto card = std::make_shared<UIView>(CGRectMake(8, 8, 104, 64));
  card->setBackgroundColor(UIColor::colorWithRed(0.95, 0.97, 1, 1));
  card->layer()->cornerRadius = 10;
  card->layer()->borderWidth = 2;
  card->layer()->borderColor = UIColor::colorWithRed(0.2, 0.5, 0.9, 1);
  root->addSubview(card);
  auto label = std::make_shared<UILabel>(CGRectMake(8, 6, 88, 36));
  // Zero lifts the line limit, so the text may wrap within the label's 36 points of height.
  label->setNumberOfLines(0);
  label->setFont(UIFont::systemFontOfSize(12));
  label->setText("Camera 1 网络 online");
  card->addSubview(label);
  auto ring = CAShapeLayer::layer();
  // A full clockwise turn that starts at the top. The centre is in the card's coordinates, which
  // puts it at (92, 56) in the root.
  ring->path = UIBezierPath::bezierPathWithArcCenter(CGPointMake(84, 48), 10, -M_PI / 2, 3 * M_PI / 2, true)->CGPath();
  // A shape layer fills with black by default, so the fill has to be cleared for a ring.
  ring->fillColor = UIColor::clearColor();
  ring->strokeColor = UIColor::orangeColor();
  ring->lineWidth = 3;
  // Three quarters of the turn end at the left, leaving the upper left quarter open.
  ring->strokeEnd = 0.75;
  card->layer()->addSublayer(ring);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(root, 2), "small_scene"));
}

TEST_F(RenderTest, FullScreenAt1125x2436MatchesItsGoldenRunAfterRun) {
  // The profile has to be chosen before the screen is built, as it decides the window's size: 375
  // x 812 points at scale 3.
  ui().useProfile("iPhoneX");
  int views = tk::buildSampleScreen(window());
  // Guards the test's worth: a sample screen that shrank would make the golden cover much less.
  EXPECT_GE(views, 200);
  auto first = tv::renderViewToPNG(window());
  // The golden is compared with the decoded PNG, so encoding and decoding are part of the check.
  auto img = UIImage::imageWithData(first);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 1125);
  EXPECT_EQ(img->pixelHeight(), 2436);
  EXPECT_TRUE(tk::matchesGolden(img, "sample_screen_1125x2436"));
  // Compares the encoded bytes, which is stricter than the golden's tolerance.
  EXPECT_EQ(tv::renderViewToPNG(window()), first) << "a second render differs";
}

TEST_F(RenderTest, GoldenComparisonFailsOnRealDifferencesAndWritesActualAndDiff) {
  // Failing comparisons below write their pictures to the folder named in the environment, so this
  // keeps them in a temporary one.
  tk::TempDir out;
  ::setenv("TOLLIVANE_GOLDEN_OUT", out.path().c_str(), 1);
  ::unsetenv("TOLLIVANE_RECORD_GOLDENS");
  auto base = tv::renderView(canvas(20, 10), 1);
  // One pixel in 200 off by more than the channel tolerance: within a 1 % share, not within 0.1 %.
  auto changed = canvas(20, 10);
  auto dot = std::make_shared<UIView>(CGRectMake(3, 3, 1, 1));
  // 0.9 white is about 230, some 25 below 255: over a tolerance of 8 but under 30.
  dot->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
  changed->addSubview(dot);
  auto img = tv::renderView(changed, 1);
  // One pixel out of 20 x 10 gives a share of 0.005.
  EXPECT_DOUBLE_EQ(tk::differingShare(*base, *img, 8), 1.0 / 200);
  EXPECT_DOUBLE_EQ(tk::differingShare(*base, *img, 30), 0) << "0.9 white is within 30 of white";
  // Pictures of different sizes count as wholly different, not just in the part where they fail to
  // overlap.
  EXPECT_DOUBLE_EQ(tk::differingShare(*base, *tv::renderView(canvas(10, 10), 1), 8), 1) << "sizes differ";
  // This picture is 20 x 10 pixels while the small scene renders at 240 x 160, so the match has to
  // fail and leave both files behind.
  EXPECT_FALSE(tk::matchesGolden(img, "small_scene"));
  std::ifstream actual(out.path() + "/small_scene.actual.png"), diff(out.path() + "/small_scene.diff.png");
  EXPECT_TRUE(actual.good());
  EXPECT_TRUE(diff.good());
  // A name without a golden counts as a failure, so a misspelt name cannot pass unnoticed.
  EXPECT_FALSE(tk::matchesGolden(img, "no_such_golden"));
  ::unsetenv("TOLLIVANE_GOLDEN_OUT");
}

TEST_F(RenderTest, KeyWindowRendersToAPNGFile) {
  tk::TempDir dir;
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  v->setBackgroundColor(UIColor::redColor());
  window()->addSubview(v);
  std::string path = dir.path() + "/shot.png";
  ASSERT_TRUE(tv::renderKeyWindowToPNGFile(path));
  auto img = UIImage::imageWithContentsOfFile(path);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 750);
  EXPECT_EQ(img->pixelHeight(), 1334);
  // The view's 10 points cover 20 pixels at scale 2, so (4, 4) is inside it and (40, 40) shows the
  // bare window.
  EXPECT_EQ(img->pixelRGBA(4, 4), kRed);
  EXPECT_EQ(img->pixelRGBA(40, 40), kWhite);
  // The folders on the way are not created; the write fails and reports false.
  EXPECT_FALSE(tv::renderViewToPNGFile(v, dir.path() + "/missing/folder/x.png"));
  // A folder where a picture's file was named is no picture (a stream once threw reading it).
  EXPECT_FALSE(UIImage::imageWithContentsOfFile(dir.path()));
}

TEST_F(RenderTest, ViewTreeDumpShowsClassFrameTagTextImageHiddenAlpha) {
  auto box = std::make_shared<UIView>(CGRectMake(1, 2, 30.25, 40));
  // The fractional width checks that the dump does not round frames.
  box->setTag(7);
  box->setAlpha(0.5);
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 20, 10));
  label->setText("Hi");
  label->setHidden(true);
  box->addSubview(label);
  auto field = std::make_shared<UITextField>(CGRectMake(0, 10, 20, 10));
  // A secure field is dumped as one bullet for each character, so the three characters of its text
  // never appear.
  field->secureTextEntry = true;
  field->setText("pw1");
  box->addSubview(field);
  // Children follow their parent in subview order, indented by two spaces. Hidden views are listed
  // too, and alpha is the view's own: the parent's 0.5 is not multiplied into the children's 1.
  EXPECT_EQ(tk::dumpViewTree(box),
            "UIView frame=(1,2,30.25,40) tag=7 text=\"\" image=\"\" hidden=0 alpha=0.5\n"
            "  UILabel frame=(0,0,20,10) tag=0 text=\"Hi\" image=\"\" hidden=1 alpha=1\n"
            "  UITextField frame=(0,10,20,10) tag=0 text=\"\u2022\u2022\u2022\" image=\"\" hidden=0 alpha=1\n");
}

}  // namespace
