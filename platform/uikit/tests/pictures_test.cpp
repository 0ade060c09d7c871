// Named pictures drawn from the bundle's table: every entry of the shipped table draws at its size, and a
// small table shows families, states, captions, turned glyphs, the table's errors and a file winning over
// its entry.
#include "platform/uikit/pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class PicturesTest : public tk::UIKitTest {};

uint8_t alphaAt(const UIImage& i, int x, int y) { return i.pixelRGBA(x, y) & 0xFF; }

// Pixels (of the picture at its scale) that carry any paint.
int paintedPixels(const UIImage& i) {
  int n = 0;
  for (int y = 0; y < i.pixelHeight(); ++y)
    for (int x = 0; x < i.pixelWidth(); ++x) n += alphaAt(i, x, y) > 0;
  return n;
}

int translucentPixels(const UIImage& i) {
  int n = 0;
  for (int y = 0; y < i.pixelHeight(); ++y)
    for (int x = 0; x < i.pixelWidth(); ++x) n += alphaAt(i, x, y) < 255;
  return n;
}

int differingPixels(const UIImage& a, const UIImage& b) {
  int n = 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x) n += a.pixelRGBA(x, y) != b.pixelRGBA(x, y);
  return n;
}

// Writes every picture of the shipped table with its name into sheets of 96, for a person to look over
// (TOLLIVANE_PICTURE_SHEET=prefix: prefix-1.png, prefix-2.png, ...).
void writeSheet(const std::vector<std::string>& names, const std::string& path) {
  const int columns = 8;
  const double cell = 120;
  const int rows = static_cast<int>((names.size() + columns - 1) / columns);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(columns * cell, rows * cell), true, 1);
  CGContext* c = UIGraphicsGetCurrentContext();
  cairo_t* cr = c->cairo();
  cairo_set_source_rgb(cr, 0.85, 0.87, 0.9);
  cairo_paint(cr);
  for (size_t i = 0; i < names.size(); ++i) {
    double x = static_cast<double>(i % columns) * cell, y = static_cast<double>(i / columns) * cell;
    auto p = UIImage::imageNamed(names[i]);
    if (p) {
      CGSize s = p->size();
      double k = std::min({1.0, (cell - 8) / s.width, (cell - 30) / s.height});
      p->draw(cr, CGRectMake(x + (cell - s.width * k) / 2, y + 4, s.width * k, s.height * k));
    }
    auto label = tv::TextLayout::make(names[i], UIFont::systemFontOfSize(9), UIColor::blackColor(),
                                      tv::TextLayoutSpec{cell - 4, 24, 2, NSLineBreakByCharWrapping});
    label.draw(cr, CGRectMake(x + 2, y + cell - 24, cell - 4, 24));
  }
  auto sheet = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto png = UIImagePNGRepresentation(sheet);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
}

TEST_F(PicturesTest, EveryEntryOfTheShippedTableDrawsAtItsSize) {
  EXPECT_EQ(tv::tablePictureErrors(), std::vector<std::string>{});
  auto names = tv::tablePictureNames();
  ASSERT_GT(names.size(), 700u);
  int opaque = 0;
  for (const auto& name : names) {
    auto p = UIImage::imageNamed(name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->name, name);
    EXPECT_EQ(p->scale(), 2) << name;
    EXPECT_GT(p->size().width, 0) << name;
    // Never an empty picture: a glyph the font lacks or a shape left without colour would draw nothing.
    EXPECT_GT(paintedPixels(*p), 0) << name << " draws nothing";
    // One said to be opaque replaces what lies under it: a pixel it left translucent would show the page's
    // leftovers through it.
    EXPECT_EQ(p->opaque ? translucentPixels(*p) : 0, 0) << name << " is said to be opaque";
    opaque += p->opaque;
  }
  EXPECT_GT(opaque, 20) << "the launch and guide scenes are opaque";
  if (const char* sheet = std::getenv("TOLLIVANE_PICTURE_SHEET"))
    for (size_t at = 0; at < names.size(); at += 96)
      writeSheet(std::vector<std::string>(names.begin() + static_cast<long>(at),
                                          names.begin() + static_cast<long>(std::min(names.size(), at + 96))),
                 std::string(sheet) + "-" + std::to_string(at / 96 + 1) + ".png");
}

TEST_F(PicturesTest, FamiliesStatesCaptionsAndTurnsComeFromOneLine) {
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "# a comment\n"
                    "btn_{n,p,s,x:off} 20x20 circle add fill=#3366CC ink=#FFFFFF\n"
                    "dot{1..3} 10x10 glyph arrow_upward ink=#000000 turn=0..180\n"
                    "badge_{en,zh-Hans} 40x20 pill fill=#FFFFFF ink=#000000 text=Cloud|云存储\n"
                    "\"with space\" 8x6 round fill=#FF0000\n"
                    "tip 12x12 glyph info ink=#FF9966\n"
                    "fade_{n,unsupport} 12x12 glyph info ink=#000000\n");
  EXPECT_EQ(tv::tablePictureErrors(), std::vector<std::string>{});
  EXPECT_EQ(tv::tablePictureNames(),
            (std::vector<std::string>{"badge_en", "badge_zh-Hans", "btn_n", "btn_p", "btn_s", "btn_x", "dot1", "dot2",
                                      "dot3", "fade_n", "fade_unsupport", "tip", "with space"}));

  auto normal = UIImage::imageNamed("btn_n"), pressed = UIImage::imageNamed("btn_p");
  auto selected = UIImage::imageNamed("btn_s"), off = UIImage::imageNamed("btn_x");
  ASSERT_TRUE(normal && pressed && selected && off);
  EXPECT_EQ(normal->size(), CGSizeMake(20, 20));
  // A point of the disc the glyph leaves bare: the fill as given, darker when pressed, the brand colour
  // when selected, grey when off.
  const int x = 20, y = 5;
  EXPECT_EQ(normal->pixelRGBA(x, y), 0x3366CCFFu);
  uint32_t p = pressed->pixelRGBA(x, y);
  EXPECT_LT(p >> 24, 0x33u);
  EXPECT_LT((p >> 8) & 0xFF, 0xCCu);
  EXPECT_EQ(selected->pixelRGBA(x, y), 0x21C9B8FFu);
  EXPECT_EQ(off->pixelRGBA(x, y), 0xB4B8BCFFu);
  // Corners stay clear outside the circle.
  EXPECT_EQ(alphaAt(*normal, 0, 0), 0);

  // The family's glyph turns from 0 to 180 degrees: the last arrow is the first upside down.
  auto up = UIImage::imageNamed("dot1"), down = UIImage::imageNamed("dot3");
  ASSERT_TRUE(up && down);
  int h = up->pixelHeight(), w = up->pixelWidth(), mirrored = 0, same = 0;
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      bool a = alphaAt(*up, xx, yy) > 128, b = alphaAt(*down, w - 1 - xx, h - 1 - yy) > 128;
      (a == b ? same : mirrored)++;
    }
  EXPECT_GT(same, 9 * mirrored);
  EXPECT_GT(differingPixels(*up, *down), 20);

  // Each language's caption is its own.
  auto en = UIImage::imageNamed("badge_en"), hans = UIImage::imageNamed("badge_zh-Hans");
  ASSERT_TRUE(en && hans);
  EXPECT_GT(differingPixels(*en, *hans), 40);

  // A faded variant keeps its glyph at a fraction of the ink.
  auto full = UIImage::imageNamed("fade_n"), faded = UIImage::imageNamed("fade_unsupport");
  uint8_t most = 0, mostFaded = 0;
  for (int yy = 0; yy < full->pixelHeight(); ++yy)
    for (int xx = 0; xx < full->pixelWidth(); ++xx) {
      most = std::max(most, alphaAt(*full, xx, yy));
      mostFaded = std::max(mostFaded, alphaAt(*faded, xx, yy));
    }
  EXPECT_EQ(most, 255);
  EXPECT_LT(mostFaded, 110);

  // A name with a blank and one asked with a file's extension or scale find their entries, under the name
  // asked for; the same picture each time.
  auto spaced = UIImage::imageNamed("with space");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->pixelRGBA(8, 6), 0xFF0000FFu);
  auto tip = UIImage::imageNamed("tip.png"), tip2 = UIImage::imageNamed("tip@2x.png");
  ASSERT_TRUE(tip && tip2);
  EXPECT_EQ(tip->name, "tip.png");
  EXPECT_EQ(tip->surface(), UIImage::imageNamed("tip")->surface());
  EXPECT_EQ(UIImage::imageNamed("tip"), UIImage::imageNamed("tip"));
}

TEST_F(PicturesTest, ABundleFileWinsAndUnknownNamesAreRecorded) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table", "logo 4x4 circle fill=#00FF00\n");
  std::vector<uint8_t> red(4 * 4 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  auto png = UIImagePNGRepresentation(UIImage::imageWithRGBA(red.data(), 4, 4, 16));
  EXPECT_EQ(UIImage::imageNamed("logo")->pixelRGBA(4, 4), 0x00FF00FFu);
  f.writeBundleFile("logo@2x.png", std::string(png.begin(), png.end()));
  EXPECT_EQ(UIImage::imageNamed("logo")->pixelRGBA(1, 1), 0xFF0000FFu);

  tv::setRecordsMissingPictures(true);
  EXPECT_FALSE(UIImage::imageNamed("nowhere"));
  EXPECT_FALSE(UIImage::imageNamed("logo_x"));
  EXPECT_TRUE(UIImage::imageNamed("logo"));
  EXPECT_EQ(tv::missingPictures(), (std::set<std::string>{"logo_x", "nowhere"}));
  tv::setRecordsMissingPictures(false);
  EXPECT_FALSE(UIImage::imageNamed("elsewhere"));
  EXPECT_EQ(tv::missingPictures().count("elsewhere"), 0u);
}

// A launch hands its views pictures it may never show (pages out of sight, a cover shown later): a table picture
// costs its pixels only once something wants them, and every form of it shares that one drawing.
TEST_F(PicturesTest, APictureIsDrawnWhenItsPixelsAreFirstWanted) {
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table", "page 40x30 round fill=#21C9B8 radius=0\n");
  auto page = UIImage::imageNamed("page");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->drawn());
  EXPECT_EQ(page->pixelWidth(), 80);
  EXPECT_EQ(page->pixelHeight(), 60);
  EXPECT_EQ(page->size().width, 40);
  auto named = UIImage::imageNamed("page.png");
  auto stretched = page->resizableImageWithCapInsets(UIEdgeInsetsMake(2, 2, 2, 2));
  EXPECT_FALSE(page->drawn());
  EXPECT_FALSE(named->drawn());
  EXPECT_FALSE(stretched->drawn());

  // Drawn where the context lets nothing through (a scroll view's later page): still no pixels made.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 30), true, 2);
  cairo_t* cr = UIGraphicsGetCurrentContext()->cairo();
  page->draw(cr, CGRectMake(40, 0, 40, 30));
  stretched->draw(cr, CGRectMake(-40, 0, 40, 30));
  EXPECT_FALSE(page->drawn());
  EXPECT_FALSE(stretched->drawn());
  // Drawn in sight: drawn once, and the copies show the same pixels without drawing again.
  page->draw(cr, CGRectMake(20, 0, 40, 30));
  auto shot = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_TRUE(page->drawn());
  EXPECT_EQ(shot->pixelRGBA(60, 30), 0x21C9B8FFu);
  EXPECT_EQ(shot->pixelRGBA(20, 30), 0x000000FFu);
  EXPECT_EQ(named->surface(), page->surface());
  EXPECT_EQ(stretched->surface(), page->surface());
  EXPECT_EQ(named->pixelRGBA(10, 10), 0x21C9B8FFu);

  // A copy wanted first draws the one it was made from.
  f.writeBundleFile("pictures.table", "other 4x4 circle fill=#FF0000\n");
  auto first = UIImage::imageNamed("other.png");
  auto original = UIImage::imageNamed("other");
  EXPECT_FALSE(original->drawn());
  EXPECT_EQ(first->pixelRGBA(4, 4), 0xFF0000FFu);
  EXPECT_TRUE(original->drawn());
  EXPECT_EQ(first->surface(), original->surface());
}

// An illustration of a screen's size shown stretched (a guide's page filling a window of another size) is drawn from
// its table line straight at the size it is shown: its own-size pixels are never made, it keeps inside its rectangle,
// and it looks as the stretched picture does. One drawn at its own size, faded or nine-sliced, a small illustration
// and an icon still use their pixels.
TEST_F(PicturesTest, AScreenSizedIllustrationShownStretchedIsDrawnAtTheSizeItIsShown) {
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "page{1..4} 360x640 scene add ink=#21C9B8 fill=#F4FBFA to=#DDF5F2 disc=#FFFFFF text=Welcome\n"
                    "small 120x90 scene add ink=#21C9B8 fill=#F4FBFA to=#DDF5F2 disc=#FFFFFF\n"
                    "plain 360x640 round fill=#21C9B8 radius=0\n");
  const CGRect stretched = CGRectMake(5, 5, 375, 667);
  const struct {
    const char* name;
    CGRect rect;
    double alpha;
    bool sliced;
    bool drawsPixels;
  } cases[] = {
      {"page1", stretched, 1, false, false},
      {"page2", CGRectMake(5, 5, 360, 640), 1, false, true},
      {"page3", stretched, 0.5, false, true},
      {"page4", stretched, 1, true, true},
      {"small", CGRectMake(5, 5, 150, 110), 1, false, true},
      {"plain", stretched, 1, false, true},
  };
  for (const auto& c : cases) {
    auto picture = UIImage::imageNamed(c.name);
    ASSERT_TRUE(picture && !picture->drawn()) << c.name;
    if (c.sliced) picture = picture->resizableImageWithCapInsets(UIEdgeInsetsMake(2, 2, 2, 2));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(390, 680), true, 2);
    picture->draw(UIGraphicsGetCurrentContext()->cairo(), c.rect, c.alpha);
    auto shot = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(picture->drawn(), c.drawsPixels) << c.name;
    // Nothing outside the rectangle; its inside painted.
    const int right = static_cast<int>(2 * (c.rect.origin.x + c.rect.size.width));
    EXPECT_EQ(shot->pixelRGBA(8, 8), 0x000000FFu) << c.name;
    EXPECT_EQ(shot->pixelRGBA(right + 2, 60), 0x000000FFu) << c.name;
    EXPECT_NE(shot->pixelRGBA(right - 2, 60), 0x000000FFu) << c.name;
  }

  // The same picture stretched from its pixels, by hand: the two agree but at the edges of its shapes and letters.
  UIGraphicsBeginImageContextWithOptions(stretched.size, true, 2);
  UIImage::imageNamed("page1")->draw(UIGraphicsGetCurrentContext()->cairo(), CGRectMake(0, 0, 375, 667));
  auto direct = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  UIGraphicsBeginImageContextWithOptions(stretched.size, true, 2);
  cairo_t* cr = UIGraphicsGetCurrentContext()->cairo();
  cairo_scale(cr, 375.0 / 360 / 2, 667.0 / 640 / 2);
  cairo_set_source_surface(cr, UIImage::imageNamed("page2")->surface(), 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  auto resampled = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  int far = 0;
  for (int y = 0; y < direct->pixelHeight(); ++y)
    for (int x = 0; x < direct->pixelWidth(); ++x) {
      const uint32_t a = direct->pixelRGBA(x, y), b = resampled->pixelRGBA(x, y);
      int worst = 0;
      for (int shift = 8; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      far += worst > 24;
    }
  EXPECT_LT(far, direct->pixelWidth() * direct->pixelHeight() / 100);
}

TEST_F(PicturesTest, BadLinesAreReportedAndSkipped) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "good 10x10 glyph add\n"
                    "nosize 10 glyph add\n"
                    "huge 9000x10 glyph add\n"
                    "blob 10x10 blob\n"
                    "unknown 10x10 glyph no_such_icon_anywhere\n"
                    "colour 10x10 glyph add ink=#12\n"
                    "key 10x10 glyph add colour=#123\n"
                    "bare 10x10 glyph\n"
                    "open_{n,p 10x10 glyph add\n"
                    "state_{n,x:sideways} 10x10 glyph add\n"
                    "short 10x10\n"
                    "good 10x10 circle fill=#000\n");
  auto errors = tv::tablePictureErrors();
  ASSERT_EQ(errors.size(), 11u);
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_EQ(errors[i].rfind("line " + std::to_string(i + 2) + ":", 0), 0u) << errors[i];
  EXPECT_NE(errors.back().find("twice"), std::string::npos);
  EXPECT_EQ(tv::tablePictureNames(), std::vector<std::string>{"good"});
  EXPECT_TRUE(UIImage::imageNamed("good"));
  EXPECT_FALSE(UIImage::imageNamed("blob"));
  EXPECT_EQ(tv::materialIconCodePoint("add"), 0xE145u);
  EXPECT_EQ(tv::materialIconCodePoint("10k"), 0xE951u);
  EXPECT_EQ(tv::materialIconCodePoint("no_such_icon_anywhere"), 0u);
}

// A picture asked for by name is read from its own line alone; it must be the one the whole table's reading gives:
// the first line of the name that reads, none for a name only bad lines give, a family's members and a quoted name
// found, a comment and a last line without its newline read as the whole reading reads them.
TEST_F(PicturesTest, APictureReadAloneIsTheOneTheWholeTableGives) {
  allowMissingPictures();  // asks for names the bad lines leave without a picture, on purpose
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "# first 30x30 glyph add\n"
                    "first 10x10 glyph add\n"
                    "later 10x10 blob\n"
                    "later 12x12 glyph add\n"
                    "first 14x14 glyph add\n"
                    "onlybad 10x10 glyph add ink=#12\n"
                    "btn_{n,p} 16x16 circle add fill=#000\n"
                    "\"with blank\" 18x18 glyph add\n"
                    "\n"
                    "last 20x20 glyph add");
  const struct {
    const char* name;
    double width;  // 0: no picture
  } cases[] = {{"first", 10},      {"later", 12}, {"onlybad", 0}, {"btn_n", 16},   {"btn_p", 16},
               {"with blank", 18}, {"last", 20},  {"#", 0},       {"btn_{n,p}", 0}};
  for (const auto& c : cases) {
    auto image = UIImage::imageNamed(c.name);
    ASSERT_EQ(image != nullptr, c.width > 0) << c.name;
    if (image) {
      EXPECT_EQ(image->size().width, c.width) << c.name;
    }
  }
  EXPECT_EQ(tv::tablePictureNames(),
            (std::vector<std::string>{"btn_n", "btn_p", "first", "last", "later", "with blank"}));
  EXPECT_EQ(tv::tablePictureErrors().size(), 3u);
}

// A switch's knob, a gauge's segment, a subject put aside for the texts a page writes over it, the application's
// mark and a gradient that ends part way down: each where its key puts it, and a bad value of each reported with
// its line.
// A disc's glyph and caption keep inside the disc: no letter of a long caption is drawn outside the fill, where
// its ink would meet whatever lies under the picture (a white caption on a light page reads as cut).
// A caption breaks its line where its table line says, and only there: the album's first-use tip in Chinese ends
// on its whole "tap to go on", not on a lone word the width left over.
TEST_F(PicturesTest, ACaptionBreaksWhereItsLineSays) {
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "one 200x100 scene image fill=#000000 ink=#FFFFFF text=\"Short line\"\n"
                    "two 200x100 scene image fill=#000000 ink=#FFFFFF text=\"Short\\nline\"\n");
  EXPECT_EQ(tv::tablePictureErrors(), std::vector<std::string>{});
  // Lines of the caption, under the disc: bands of rows carrying its ink with bare rows between.
  auto lines = [](const UIImage& i) {
    int bands = 0;
    bool before = false;
    for (int y = i.pixelHeight() * 72 / 100; y < i.pixelHeight(); ++y) {
      bool ink = false;
      for (int x = 0; x < i.pixelWidth() && !ink; ++x) ink = (i.pixelRGBA(x, y) >> 24) > 0xC0;
      bands += ink && !before;
      before = ink;
    }
    return bands;
  };
  auto one = UIImage::imageNamed("one"), two = UIImage::imageNamed("two");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(lines(*one), 1);
  EXPECT_EQ(lines(*two), 2);
}

TEST_F(PicturesTest, TheAlbumTipsChineseCaptionEndsOnItsWholePhrase) {
  for (const char* name : {"pic-photo-tip-zh-Hans", "pic-photo-tip-zh-Hant"}) {
    auto tip = UIImage::imageNamed(name);
    ASSERT_TRUE(tip) << name;
    EXPECT_TRUE(tk::matchesGolden(tip, name));
  }
}

TEST_F(PicturesTest, ADiscsCaptionKeepsInsideTheDisc) {
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "cloud 130x130 circle cloud_upload fill=#21C9B8 ink=#FFFFFF text=\"Cloud video\"\n");
  auto disc = UIImage::imageNamed("cloud");
  ASSERT_TRUE(disc);
  const int w = disc->pixelWidth(), h = disc->pixelHeight();
  const double r = w / 2.0;
  int outside = 0, caption = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      const bool inkLike = alphaAt(*disc, x, y) > 0 && (disc->pixelRGBA(x, y) >> 24) > 0x80;  // red: ink, not fill
      if (std::sqrt(dx * dx + dy * dy) > r + 1) outside += alphaAt(*disc, x, y) > 0;
      if (y > h * 0.6 && inkLike) ++caption;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(caption, 50) << "the caption is drawn";
}

TEST_F(PicturesTest, KnobsArcsSubjectsAsideAndTheMarkDrawWhereTheirKeysSay) {
  allowMissingPictures();  // the bad lines' names have no picture, on purpose
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "sw_on 50x30 pill fill=#21C9B8 knob=right\n"
                    "sw_off 50x30 pill fill=#C8CCD0 knob=left\n"
                    "segment 100x100 circle ring=#FFFFFF line=10 arc=0..90\n"
                    "aside 100x100 round add fill=#000000 ink=#FFFFFF at=0.25,0.25 scale=0.3\n"
                    "scene_aside 200x100 scene cloud fill=#000000 ink=#FFFFFF disc=#FF0000 at=0.85,0.3 scale=0.3\n"
                    "logo 40x40 mark\n"
                    "fade 10x100 bar fill=#000000 to=#FFFFFF end=0.5\n"
                    "bad_knob 50x30 pill fill=#000 knob=up\n"
                    "bad_at 10x10 glyph add at=2,0.5\n"
                    "bad_arc 10x10 circle ring=#000 arc=90..10\n"
                    "bad_end 10x10 bar fill=#000 to=#FFF end=0\n"
                    "pointer 140x70 callout fill=#FF000080\n");
  auto errors = tv::tablePictureErrors();
  ASSERT_EQ(errors.size(), 4u);
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_EQ(errors[i].rfind("line " + std::to_string(i + 8) + ":", 0), 0u) << errors[i];
  EXPECT_FALSE(UIImage::imageNamed("bad_knob"));
  EXPECT_FALSE(UIImage::imageNamed("bad_end"));

  // The gradient is half way at a quarter of the height and white from the middle down (pixels at scale 2).
  auto fade = UIImage::imageNamed("fade");
  ASSERT_TRUE(fade);
  EXPECT_NEAR(double(fade->pixelRGBA(10, 50) >> 24), 128, 3);
  EXPECT_EQ(fade->pixelRGBA(10, 101), 0xFFFFFFFFu);
  EXPECT_EQ(fade->pixelRGBA(10, 199), 0xFFFFFFFFu);

  // The knob is white at the end it names and the track's colour shows at the other (pixels at scale 2).
  auto on = UIImage::imageNamed("sw_on"), off = UIImage::imageNamed("sw_off");
  ASSERT_TRUE(on && off);
  EXPECT_EQ(on->pixelRGBA(80, 30), 0xFFFFFFFFu);
  EXPECT_EQ(on->pixelRGBA(20, 30), 0x21C9B8FFu);
  EXPECT_EQ(off->pixelRGBA(20, 30), 0xFFFFFFFFu);
  EXPECT_EQ(off->pixelRGBA(80, 30), 0xC8CCD0FFu);

  // A quarter ring from twelve to three o'clock: painted at half past one, bare at half past seven.
  auto segment = UIImage::imageNamed("segment");
  ASSERT_TRUE(segment);
  const double r = 90, c = 100;  // the ring's middle line, in pixels
  EXPECT_GT(alphaAt(*segment, int(c + r * 0.7071), int(c - r * 0.7071)), 200);
  EXPECT_EQ(alphaAt(*segment, int(c - r * 0.7071), int(c + r * 0.7071)), 0);

  // The glyph stands at a quarter of the width and height: white there, the bare fill in the middle.
  auto aside = UIImage::imageNamed("aside");
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->pixelRGBA(50, 50), 0xFFFFFFFFu);
  EXPECT_EQ(aside->pixelRGBA(100, 100), 0x000000FFu);
  // A scene's disc goes with it: red at its new place, none in the middle where the texts go.
  auto scene = UIImage::imageNamed("scene_aside");
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->pixelRGBA(int(400 * 0.85) - 25, 60) >> 8, 0xFF0000u);
  EXPECT_NE(scene->pixelRGBA(200, 100) >> 8, 0xFF0000u);

  // The mark fills its square: the brand colour near its edge, its camera white in the middle.
  auto logo = UIImage::imageNamed("logo");
  ASSERT_TRUE(logo);
  const uint32_t edge = logo->pixelRGBA(40, 10);  // the brand's gradient, teal to deep teal
  EXPECT_LE(edge >> 24, 0x21u);
  EXPECT_GE((edge >> 16) & 0xFF, 0x9Eu);
  EXPECT_EQ(edge & 0xFF, 0xFFu);
  EXPECT_EQ(logo->pixelRGBA(36, 40), 0xFFFFFFFFu);

  // A callout's pointer stands in the middle of the top seventh, its corners bare beside it; the box under it
  // and the pointer's foot are one fill, no darker where they meet (pixels at scale 2: 280 x 140).
  auto pointer = UIImage::imageNamed("pointer");
  ASSERT_TRUE(pointer);
  EXPECT_GT(alphaAt(*pointer, 140, 6), 0);
  EXPECT_EQ(alphaAt(*pointer, 100, 6), 0);
  EXPECT_EQ(alphaAt(*pointer, 6, 6), 0);
  EXPECT_EQ(alphaAt(*pointer, 274, 6), 0);
  const uint8_t box = alphaAt(*pointer, 140, 80);
  EXPECT_NEAR(box, 128, 3);
  EXPECT_EQ(alphaAt(*pointer, 140, 20), box);
  EXPECT_EQ(alphaAt(*pointer, 140, 24), box);
  EXPECT_EQ(alphaAt(*pointer, 20, 80), box);
}

TEST_F(PicturesTest, ABadgeIsCutOutOfADiscAtTheGlyphsLowerRightWithoutASeam) {
  allowMissingPictures();  // the bad line's name has no picture, on purpose
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "slower 60x60 circle air badge=remove fill=#000000 ink=#FFFFFF\n"
                    "plain 60x60 circle air fill=#000000 ink=#FFFFFF\n"
                    "bare 60x60 glyph mic badge=stop ink=#FFFFFF\n"
                    "bad_badge 10x10 glyph add badge=no_such_glyph\n");
  auto errors = tv::tablePictureErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("line 4:", 0), 0u) << errors[0];
  EXPECT_FALSE(UIImage::imageNamed("bad_badge"));

  // Pixels at scale 2: the glyph is 72 px tall, moved up and left to (55.7, 55.7); the badge's disc stands at
  // (80.2, 80.2) with a radius of 18 px and a gap of 5.8 px around it.
  auto slower = UIImage::imageNamed("slower"), plain = UIImage::imageNamed("plain");
  ASSERT_TRUE(slower && plain);
  EXPECT_EQ(slower->pixelRGBA(80, 80), 0x000000FFu) << "the minus is cut out of the disc, the fill shows";
  EXPECT_EQ(slower->pixelRGBA(80, 68), 0xFFFFFFFFu) << "the disc above the minus is the ink";
  EXPECT_GT(differingPixels(*slower, *plain), 200);
  // The gap between the disc and the glyph is the fill, whole: no lighter seam where the two meet.
  int seams = 0;
  for (int a = 0; a < 360; a += 5) {
    const double t = a * M_PI / 180, d = 18 + 2.9;
    const uint32_t p = slower->pixelRGBA(int(80.2 + d * std::cos(t)), int(80.2 + d * std::sin(t)));
    seams += p != 0x000000FFu;
  }
  EXPECT_EQ(seams, 0);

  // On a bare glyph the cut goes through: the stop square is clear, the disc around it is the ink.
  auto bare = UIImage::imageNamed("bare");
  ASSERT_TRUE(bare);
  EXPECT_EQ(alphaAt(*bare, 94, 94), 0);
  EXPECT_EQ(bare->pixelRGBA(94, 69), 0xFFFFFFFFu);
}

TEST_F(PicturesTest, ChipsLargerBadgesAndTheScenesFiguresDrawWhereTheirKeysSay) {
  allowMissingPictures();  // the bad lines' names have no picture, on purpose
  auto& f = foundation();
  f.useScratchBundle();
  f.writeBundleFile("pictures.table",
                    "chip 80x40 glyph add ink=#000000 disc=#FF0000 radius=16 scale=0.3\n"
                    "bare 80x40 glyph add ink=#000000 scale=0.3\n"
                    "badge 60x60 circle air badge=remove fill=#000000 ink=#FFFFFF\n"
                    "big_badge 60x60 circle air badge=remove badgesize=0.7 fill=#000000 ink=#FFFFFF\n"
                    "phone 300x200 scene videocam ink=#00FF00 fill=#FFFFFF disc=#FF0000 figure=phone\n"
                    "press 300x200 scene videocam ink=#00FF00 fill=#FFFFFF disc=#FF0000 figure=press\n"
                    "still 300x200 scene videocam ink=#00FF00 fill=#FFFFFF disc=#FF0000\n"
                    "dial 200x200 scene search ink=#0000FF disc=#FFFF00 figure=dial\n"
                    "late 10x100 bar fill=#000000 to=#FFFFFF start=0.5\n"
                    "bad_badgesize 10x10 glyph add badge=remove badgesize=2\n"
                    "bad_figure 10x10 scene add figure=wheel\n"
                    "bad_start 10x10 bar fill=#000 to=#FFF start=1\n");
  auto errors = tv::tablePictureErrors();
  ASSERT_EQ(errors.size(), 3u);
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_EQ(errors[i].rfind("line " + std::to_string(i + 10) + ":", 0), 0u) << errors[i];
  EXPECT_FALSE(UIImage::imageNamed("bad_figure"));

  // A gradient that starts late holds its fill above its start: black down to the middle, half way at three
  // quarters of the height (pixels at scale 2).
  auto late = UIImage::imageNamed("late");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->pixelRGBA(10, 90), 0x000000FFu);
  EXPECT_NEAR(double(late->pixelRGBA(10, 150) >> 24), 128, 4);

  // Pixels at scale 2. A bare glyph with a disc stands on a chip of the radius given: red beside the plus, clear
  // past the chip's edge; without the disc the same point is clear.
  auto chip = UIImage::imageNamed("chip"), bare = UIImage::imageNamed("bare");
  ASSERT_TRUE(chip && bare);
  EXPECT_EQ(chip->pixelRGBA(104, 40), 0xFF0000FFu);
  EXPECT_EQ(alphaAt(*chip, 120, 40), 0);
  EXPECT_EQ(alphaAt(*bare, 104, 40), 0);

  // A larger badge reaches further from the glyph: a point 11.5 points out from its middle is its ink, where the
  // usual badge leaves the gap of the fill.
  auto small = UIImage::imageNamed("badge"), big = UIImage::imageNamed("big_badge");
  ASSERT_TRUE(small && big);
  EXPECT_EQ(big->pixelRGBA(95, 95), 0xFFFFFFFFu);
  EXPECT_EQ(small->pixelRGBA(95, 95), 0x000000FFu);

  // The phone at the left, lit in the ink's tint, sends waves to the subject's red disc at the right.
  auto phone = UIImage::imageNamed("phone");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->pixelRGBA(500, 200), 0xFF0000FFu) << "the subject's disc";
  const uint32_t screen = phone->pixelRGBA(156, 200), wave = phone->pixelRGBA(277, 200);
  EXPECT_EQ((screen >> 16) & 0xFF, 0xFFu);
  EXPECT_LT(screen >> 24, 0xF0u) << "the phone's screen takes the ink's tint";
  EXPECT_LT(wave >> 24, 0xC0u) << "the middle wave";

  // A pressed subject rings: a ripple round its disc where the plain scene shows its background; a finger on it.
  auto press = UIImage::imageNamed("press"), still = UIImage::imageNamed("still");
  ASSERT_TRUE(press && still);
  EXPECT_EQ(still->pixelRGBA(427, 180), 0xFFFFFFFFu);
  EXPECT_LT(press->pixelRGBA(427, 180) >> 24, 0xE8u);
  EXPECT_GT(differingPixels(*press, *still), 2000);

  // A dial without a fill stands on the page: clear corners, its face in the middle left bare for the count,
  // its ring in the ink's tint.
  auto dial = UIImage::imageNamed("dial");
  ASSERT_TRUE(dial);
  EXPECT_EQ(alphaAt(*dial, 2, 2), 0);
  EXPECT_EQ(dial->pixelRGBA(200, 200), 0xFFFF00FFu);
  const uint32_t ring = dial->pixelRGBA(363, 200);
  EXPECT_GT(ring & 0xFF00, 0x4000u) << "blue in the ring";
  EXPECT_LT(ring >> 24, 0xD0u);
}

}  // namespace
