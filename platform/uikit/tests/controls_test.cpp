// The standard controls' state and look: per-state button content and its layout, image views, the
// activity indicator, the progress view and text alignment.
#include "platform/uikit/controls.h"

#include <gtest/gtest.h>

#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Gives the tests small pictures that can be told apart by name.
class ControlsTest : public tk::UIKitTest {
 protected:
  // Draws an opaque red picture of w x h points. At scale 1 a point is a pixel, and the name is
  // what dumpImageName() reports for a view showing it.
  static std::shared_ptr<UIImage> named(const std::string& name, double w, double h) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 0, 0, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w, h));
    // The picture has to be taken while its context is still current; the call after it ends the
    // context, so that begin and end stay paired.
    auto img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    img->name = name;
    return img;
  }
};

TEST_F(ControlsTest, ButtonShowsTheContentOfItsStateFallingBackToNormal) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setTitle("Play", UIControlStateNormal);
  b->setTitle("Pause", UIControlStateSelected);
  b->setImage(named("play", 10, 10), UIControlStateNormal);
  b->setImage(named("play_hl", 10, 10), UIControlStateHighlighted);
  b->setTitleColor(UIColor::redColor(), UIControlStateDisabled);
  // Each row sets three flags and names the content expected. Selected and highlighted together
  // show the selected title and the normal picture: with no entry for the pair, the selected one
  // is used, then the normal one, and play_hl is not considered.
  struct Case {
    bool selected, highlighted, enabled;
    const char* title;
    const char* image;
    bool red;
  } cases[] = {
      {false, false, true, "Play", "play", false},   {true, false, true, "Pause", "play", false},
      {false, true, true, "Play", "play_hl", false}, {true, true, true, "Pause", "play", false},
      {false, false, false, "Play", "play", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + std::string(" ") + c.image);
    // All three flags are set for every row, so nothing carries over from the row before.
    b->setSelected(c.selected);
    b->setHighlighted(c.highlighted);
    b->setEnabled(c.enabled);
    EXPECT_EQ(b->currentTitle(), c.title);
    EXPECT_EQ(b->dumpImageName(), c.image);
    auto color = b->titleColorForState(b->state());
    // True only for the colour set for the disabled state; in the other rows the button's default
    // must not match it.
    EXPECT_EQ(color->green == 0 && color->red == 1, c.red);
  }
}

TEST_F(ControlsTest, ButtonPlacesItsImageLeftOfItsTitleCentred) {
  // Wider and taller than its content, so the place of both parts comes from centring alone.
  auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 200, 40));
  b->setTitle("Hello world", UIControlStateNormal);
  b->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  b->setImage(named("icon", 20, 20), UIControlStateNormal);
  b->layoutIfNeeded();
  // Title 91 x 21 (measured 90.34 x 20.57 rounded up), image 20 x 20: together 111 wide, centred.
  EXPECT_EQ(b->imageView()->frame(), CGRectMake(44.5, 10, 20, 20));
  // The group starts at (200 - 111) / 2 = 44.5 and the title follows the picture at 44.5 + 20.
  // Each part is centred by its own height: (40 - 20) / 2 = 10 and (40 - 21) / 2 = 9.5.
  EXPECT_EQ(b->titleLabel()->frame(), CGRectMake(64.5, 9.5, 91, 21));
  b->contentHorizontalAlignment = UIControlContentHorizontalAlignmentLeft;
  b->setContentEdgeInsets(UIEdgeInsetsMake(0, 8, 0, 0));
  b->layoutIfNeeded();
  EXPECT_EQ(b->imageView()->frame().origin.x, 8);
  // Left inset 8, picture 20 and title 91 make 119; the height is that of the taller part, the
  // title's 21.
  EXPECT_EQ(b->sizeThatFits(CGSizeZero), CGSizeMake(119, 21));
  // A title too long for the button is cut to the room left.
  b->setTitle("A very long title that does not fit in two hundred points", UIControlStateNormal);
  b->layoutIfNeeded();
  EXPECT_EQ(b->titleLabel()->frame().size.width, 200 - 8 - 20);
  EXPECT_TRUE(b->titleLabel()->currentLayout().truncated());
}

// Title insets move a title within the content, never out of it: a right-aligned title with a left inset (a
// navigation bar's "Help") still ends at the button's right edge, whole; a centred one moves by half its insets.
TEST_F(ControlsTest, TitleInsetsKeepTheTitleInsideItsButton) {
  auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 80, 35));
  b->setTitle("Help", UIControlStateNormal);
  b->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  b->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  b->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
  b->layoutIfNeeded();
  // Keeps the width of the whole title, which the centred case below uses again.
  const CGRect f = b->titleLabel()->frame();
  EXPECT_EQ(CGRectGetMaxX(f), 80);
  EXPECT_FALSE(b->titleLabel()->currentLayout().truncated());
  b->contentHorizontalAlignment = UIControlContentHorizontalAlignmentCenter;
  b->setTitleEdgeInsets(UIEdgeInsetsMake(0, 6, 0, 0));
  b->layoutIfNeeded();
  // The title's room is 74 points wide and starts at 6, so the title starts at 6 + (74 - width) /
  // 2, which is 3 more than without the inset.
  EXPECT_EQ(b->titleLabel()->frame().origin.x, (80 - f.size.width) / 2 + 3);

  // A title set under its image by a negative left inset takes back the image's room: "Continue" whole.
  auto under = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 100));
  under->setImage(named("icon", 50, 50), UIControlStateNormal);
  under->setTitle("Continue", UIControlStateNormal);
  under->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  under->setImageEdgeInsets(UIEdgeInsetsMake(0, 16, 20, 0));
  // The left inset of -57 outweighs the picture's width of 50, so the title has the button's whole
  // width to run in; the top inset of 60 pushes it down.
  under->setTitleEdgeInsets(UIEdgeInsetsMake(60, -57, 0, 0));
  under->layoutIfNeeded();
  EXPECT_FALSE(under->titleLabel()->currentLayout().truncated());
  EXPECT_GT(under->titleLabel()->frame().origin.y, CGRectGetMaxY(under->imageView()->frame()) - 20);
}

// An inset narrows (or, negative, widens) the room its part is laid out in, by the content alignment: a centred
// part moves by half the difference of its opposite insets, a part aligned to an edge by that edge's inset alone,
// and the far inset only narrows its room.
TEST_F(ControlsTest, EdgeInsetsMoveEachPartWithinItsOwnRoom) {
  auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 120, 60));
  b->setTitle("Help", UIControlStateNormal);
  b->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  b->layoutIfNeeded();
  // Measured without insets, so the size and the centred origin below are the base the rows shift
  // from.
  const CGSize t = b->titleLabel()->frame().size;
  const double cx = (120 - t.width) / 2, cy = (60 - t.height) / 2;
  using H = UIControlContentHorizontalAlignment;
  using V = UIControlContentVerticalAlignment;
  // A row holds the two alignments, the title insets in the order top, left, bottom, right, and
  // the origin the title should get.
  struct Case {
    H h;
    V v;
    UIEdgeInsets insets;
    CGPoint origin;
  };
  // In the first row the room is 110 points wide and starts at 10, so the title starts at 10 +
  // (110 - width) / 2, that is cx + 5. A left inset of -20 makes the room 140 wide from -20 and
  // gives cx - 10. In the rows aligned to an edge, insets on the far sides leave the origin where
  // it was.
  const Case cases[] = {
      {UIControlContentHorizontalAlignmentCenter, UIControlContentVerticalAlignmentCenter, {0, 10, 0, 0}, {cx + 5, cy}},
      {UIControlContentHorizontalAlignmentCenter, UIControlContentVerticalAlignmentCenter, {0, 0, 0, 10}, {cx - 5, cy}},
      {UIControlContentHorizontalAlignmentCenter,
       UIControlContentVerticalAlignmentCenter,
       {0, -20, 0, 0},
       {cx - 10, cy}},
      {UIControlContentHorizontalAlignmentCenter,
       UIControlContentVerticalAlignmentCenter,
       {20, 0, 0, 0},
       {cx, cy + 10}},
      {UIControlContentHorizontalAlignmentCenter, UIControlContentVerticalAlignmentCenter, {0, 0, 8, 0}, {cx, cy - 4}},
      {UIControlContentHorizontalAlignmentLeft, UIControlContentVerticalAlignmentTop, {6, 10, 0, 0}, {10, 6}},
      {UIControlContentHorizontalAlignmentLeft, UIControlContentVerticalAlignmentTop, {0, 0, 6, 10}, {0, 0}},
      {UIControlContentHorizontalAlignmentRight,
       UIControlContentVerticalAlignmentBottom,
       {0, 0, 6, 10},
       {120 - 10 - t.width, 60 - 6 - t.height}},
      {UIControlContentHorizontalAlignmentRight,
       UIControlContentVerticalAlignmentBottom,
       {6, 10, 0, 0},
       {120 - t.width, 60 - t.height}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alignment " << c.h << "/" << c.v << " insets " << c.insets.top << ","
                                    << c.insets.left << "," << c.insets.bottom << "," << c.insets.right);
    b->contentHorizontalAlignment = c.h;
    b->contentVerticalAlignment = c.v;
    b->setTitleEdgeInsets(c.insets);
    b->layoutIfNeeded();
    // The size must stay as first measured: these insets leave room enough, so they move the title
    // without cutting it.
    EXPECT_EQ(b->titleLabel()->frame(), CGRectMake(c.origin.x, c.origin.y, t.width, t.height));
  }

  // The image over its title, centred both: the image's insets give back the title's room beside it and take the
  // title's height above it, the title's the image's width and height.
  auto stacked = std::make_shared<UIButton>(CGRectMake(0, 0, 120, 120));
  stacked->setImage(named("icon", 40, 40), UIControlStateNormal);
  stacked->setTitle("Help", UIControlStateNormal);
  stacked->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  // Side by side the picture would start at (80 - w) / 2 for a title w wide. The right inset of -w
  // moves it by w / 2 to 40, so its middle is at 60; the top inset of -h, h being the title's
  // height, lifts it by h / 2 to 40 - h / 2.
  stacked->setImageEdgeInsets(UIEdgeInsetsMake(-t.height, 0, 0, -t.width));
  // The title moves left by 20, half of 40, to be centred at 60, and down by 20 to 80 - h / 2,
  // exactly where the picture ends.
  stacked->setTitleEdgeInsets(UIEdgeInsetsMake(0, -40, -40, 0));
  stacked->layoutIfNeeded();
  const CGRect image = stacked->imageView()->frame(), title = stacked->titleLabel()->frame();
  EXPECT_EQ(CGRectGetMidX(image), 60);
  EXPECT_EQ(CGRectGetMidX(title), 60);
  EXPECT_EQ(CGRectGetMaxY(image), title.origin.y);
  // The pair runs from 40 - h / 2 to 80 + h / 2, so its middle is the button's.
  EXPECT_EQ((image.origin.y + CGRectGetMaxY(title)) / 2, 60);
}

TEST_F(ControlsTest, ImageViewShowsItsPictureByContentMode) {
  // A view made from a picture takes the picture's size.
  auto v = std::make_shared<UIImageView>(named("dot", 10, 10));
  EXPECT_EQ(v->frame(), CGRectMake(0, 0, 10, 10));
  EXPECT_EQ(v->dumpImageName(), "dot");
  v->setFrame(CGRectMake(0, 0, 40, 20));
  v->setContentMode(UIViewContentModeScaleAspectFit);
  v->setBackgroundColor(UIColor::whiteColor());
  auto img = tv::renderView(v, 1);
  // Pixels read as red, green, blue, alpha from the highest byte down. The fitted picture covers x
  // from 10 to 30, so 20 is red and 5 shows the background.
  EXPECT_EQ(img->pixelRGBA(20, 10), 0xFF0000FFu);
  EXPECT_EQ(img->pixelRGBA(5, 10), 0xFFFFFFFFu) << "aspect fit leaves the sides";
  v->setHighlightedImage(named("dot_hl", 10, 10));
  v->setHighlighted(true);
  EXPECT_EQ(v->dumpImageName(), "dot_hl");
  // For a 10 x 10 picture in 40 x 20 the side ratios are 4 and 2. Fit takes the smaller, 20 x 20
  // starting at x = 10; fill takes the larger, 40 x 40, which starts at y = (20 - 40) / 2 = -10.
  // The last three modes keep the picture's own size.
  struct Case {
    UIViewContentMode mode;
    CGRect rect;
  } modes[] = {
      {UIViewContentModeScaleToFill, CGRectMake(0, 0, 40, 20)},
      {UIViewContentModeScaleAspectFit, CGRectMake(10, 0, 20, 20)},
      {UIViewContentModeScaleAspectFill, CGRectMake(0, -10, 40, 40)},
      {UIViewContentModeCenter, CGRectMake(15, 5, 10, 10)},
      {UIViewContentModeTopLeft, CGRectMake(0, 0, 10, 10)},
      {UIViewContentModeBottomRight, CGRectMake(30, 10, 10, 10)},
  };
  for (const auto& m : modes)
    EXPECT_EQ(tv::contentModeRect(m.mode, CGRectMake(0, 0, 40, 20), CGSizeMake(10, 10)), m.rect);
}

TEST_F(ControlsTest, ImageViewPlaysAnimatedPicturesOnTheLoopsClock) {
  // One pixel tells the frame shown, since each picture is a single colour.
  auto colour = [](const std::shared_ptr<UIImageView>& v) { return tv::renderView(v, 1)->pixelRGBA(2, 2); };
  auto solid = [](const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    // Four pixels of four bytes each: a 2 x 2 picture with rows of 8 bytes.
    const uint8_t px[] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    auto img = UIImage::imageWithRGBA(px, 2, 2, 8);
    img->name = name;
    return img;
  };
  auto red = solid("red", 255, 0, 0), blue = solid("blue", 0, 0, 255), green = solid("green", 0, 255, 0);
  // An animated picture (a decoded GIF) plays from the moment it is set: three frames in 0.3 s.
  auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, 4, 4));
  // Each frame lasts 0.1 s: red shows from 0, blue from 0.1 and green from 0.2. At 0.35 s the
  // second round is 0.05 s old, so red shows again.
  auto gif = UIImage::animatedImageWithImages({red, blue, green}, 0.3);
  gif->name = "add_device_QRCode_alert_image";
  v->setImage(gif);
  EXPECT_EQ(colour(v), 0xFF0000FFu);
  runForMs(100);
  EXPECT_EQ(colour(v), 0x0000FFFFu);
  runForMs(250);
  EXPECT_EQ(colour(v), 0xFF0000FFu) << "0.35 s: round again";
  // An animated picture reports its own name whatever frame shows; animation images, further down,
  // report the name of the current one.
  EXPECT_EQ(v->dumpImageName(), "add_device_QRCode_alert_image");
  // Animation images play while animating, as often as asked, then the still picture shows again.
  v->setImage(green);
  v->animationImages = {red, blue};
  v->animationDuration = 0.4;
  // Two frames over 0.4 s change every 0.2 s, and two rounds last 0.8 s, which the waits of 200
  // and 600 ms add up to.
  v->animationRepeatCount = 2;
  v->startAnimating();
  EXPECT_TRUE(v->isAnimating());
  EXPECT_EQ(colour(v), 0xFF0000FFu);
  runForMs(200);
  EXPECT_EQ(colour(v), 0x0000FFFFu);
  EXPECT_EQ(v->dumpImageName(), "blue");
  runForMs(600);
  EXPECT_FALSE(v->isAnimating()) << "two rounds of 0.4 s are over";
  // Green is the still picture set before the animation, which did not replace it.
  EXPECT_EQ(colour(v), 0x00FF00FFu);
  // A count of 0 repeats without end: after 10 s, 25 rounds, it is still running.
  v->animationRepeatCount = 0;
  v->startAnimating();
  runForMs(10000);
  EXPECT_TRUE(v->isAnimating());
  v->stopAnimating();
  EXPECT_EQ(colour(v), 0x00FF00FFu);
}

TEST_F(ControlsTest, IndicatorHidesWhenStoppedAndProgressIsClamped) {
  // Hidden from the start, since it hides while stopped and has not been started yet.
  UIActivityIndicatorView spinner(UIActivityIndicatorViewStyleWhiteLarge);
  EXPECT_EQ(spinner.frame().size, CGSizeMake(37, 37));
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_TRUE(spinner.isAnimating());
  EXPECT_FALSE(spinner.isHidden());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  // Takes effect at once on a stopped indicator, without another start or stop.
  spinner.setHidesWhenStopped(false);
  EXPECT_FALSE(spinner.isHidden());

  auto p = std::make_shared<UIProgressView>(CGRectMake(0, 0, 100, 0));
  // The view brings its own height of 2, whatever height the frame asked for.
  EXPECT_EQ(p->frame().size.height, 2);
  // Values outside 0 to 1 go to the nearer limit. NaN compares false with both limits, so two
  // plain comparisons could let it through; it has to come out as 0.
  for (auto [in, out] : {std::pair{0.25, 0.25}, {-1.0, 0.0}, {7.0, 1.0}, {std::nan(""), 0.0}}) {
    p->setProgress(in);
    EXPECT_EQ(p->progress(), out);
  }
  p->setProgress(0.25);
  p->progressTintColor = UIColor::blueColor();
  p->trackTintColor = UIColor::whiteColor();
  auto img = tv::renderView(p, 1);
  // A quarter of 100 points is filled, so x = 20 lies in the progress colour and x = 30 in the
  // track.
  EXPECT_EQ(img->pixelRGBA(20, 1), 0x0000FFFFu);
  EXPECT_EQ(img->pixelRGBA(30, 1), 0xFFFFFFFFu);
}

TEST_F(ControlsTest, LabelAlignmentPlacesTheText) {
  // Draws "Hi" in a label 200 wide and returns the first and last columns with dark text, or -1
  // for both if there are none. The label gets a white background so that the red byte alone
  // separates text from ground.
  auto inkColumns = [](NSTextAlignment a) {
    auto l = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 30));
    l->setBackgroundColor(UIColor::whiteColor());
    l->setText("Hi");
    l->setTextAlignment(a);
    auto img = tv::renderView(l, 1);
    int first = -1, last = -1;
    for (int x = 0; x < img->pixelWidth(); ++x)
      for (int y = 0; y < img->pixelHeight(); ++y)
        if ((img->pixelRGBA(x, y) >> 24) < 128) {
          if (first < 0) first = x;
          last = x;
        }
    return std::pair{first, last};
  };
  auto left = inkColumns(NSTextAlignmentLeft), centre = inkColumns(NSTextAlignmentCenter),
       right = inkColumns(NSTextAlignmentRight);
  EXPECT_LT(left.first, 4);
  // The middle of the text should be the label's, 100; the 3 points allow for uneven space around
  // the letters.
  EXPECT_NEAR((centre.first + centre.second) / 2.0, 100, 3);
  EXPECT_GT(right.second, 195);
}

}  // namespace

namespace {

class TextFieldSideViewsTest : public tk::UIKitTest {
 protected:
  // Columns of `shot` in [x0, x1) holding a dark pixel.
  static int darkColumns(const std::shared_ptr<UIImage>& shot, int x0, int x1) {
    // Counts a column once, however many dark pixels it holds: the inner loop stops at the first.
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < shot->pixelHeight(); ++y)
        if ((shot->pixelRGBA(x, y) >> 24) < 0x80) {
          ++n;
          break;
        }
    return n;
  }
};

TEST_F(TextFieldSideViewsTest, SideViewsFollowTheirModesAndTheTextRunsBetweenThem) {
  auto field = std::make_shared<UITextField>(CGRectMake(10, 100, 200, 40));
  field->setBackgroundColor(UIColor::whiteColor());
  window()->addSubview(field);
  auto left = std::make_shared<UIView>(CGRectMake(0, 0, 30, 20));
  auto right = std::make_shared<UIButton>(CGRectMake(0, 0, 20, 20));
  field->setLeftView(left);
  field->setRightView(right);
  EXPECT_EQ(left->superview(), nullptr);  // mode "never" by default
  EXPECT_EQ(field->textRectForBounds(field->bounds()), CGRectMake(0, 0, 200, 40));

  // Each mode with whether the side view shows while the field is idle and while it is being
  // edited.
  struct Case {
    UITextFieldViewMode mode;
    bool idle, editing;
  } cases[] = {{UITextFieldViewModeNever, false, false},
               {UITextFieldViewModeWhileEditing, false, true},
               {UITextFieldViewModeUnlessEditing, true, false},
               {UITextFieldViewModeAlways, true, true}};
  // The mode is set while the field is idle and each row ends by giving up editing, so the next
  // starts idle again. The last row leaves the right view's mode at always, which the frames and
  // the tap below depend on.
  for (const auto& c : cases) {
    field->setRightViewMode(c.mode);
    EXPECT_EQ(right->superview() == field, c.idle) << c.mode;
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(right->superview() == field, c.editing) << c.mode;
    field->resignFirstResponder();
    EXPECT_EQ(right->superview() == field, c.idle) << c.mode;
  }

  field->setLeftViewMode(UITextFieldViewModeAlways);
  // Side views keep their size and are centred in height: (40 - 20) / 2 = 10. The right one starts
  // at 200 - 20 = 180, which leaves 200 - 30 - 20 = 150 points for the text.
  EXPECT_EQ(left->frame(), CGRectMake(0, 10, 30, 20));
  EXPECT_EQ(right->frame(), CGRectMake(180, 10, 20, 20));
  EXPECT_EQ(field->textRectForBounds(field->bounds()), CGRectMake(30, 0, 150, 40));
  // A side view keeps its own touches: the button's tap does not start editing.
  int taps = 0;
  right->addAction([&](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
  tk::TouchInjector touch;
  // The field's origin is (10, 100) in the window and the button's middle is (190, 20) in the
  // field, hence (200, 120).
  touch.tap(CGPointMake(200, 120));
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(field->isEditing());

  // The text starts after the left view and is cut before the right one.
  field->setText("WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  auto shot = tv::renderView(field, 1);
  EXPECT_EQ(darkColumns(shot, 0, 30), 0);
  EXPECT_GT(darkColumns(shot, 30, 60), 20);
  EXPECT_EQ(darkColumns(shot, 181, 200), 0);

  // A styled placeholder is drawn in its own colour while the field is empty.
  field->setLeftViewMode(UITextFieldViewModeNever);
  field->setRightViewMode(UITextFieldViewModeNever);
  field->setText("");
  field->placeholder = "WWWW";
  // Counts columns with a pixel that is high in red and low in green. White and grey have equal
  // channels and cannot be both, so neither the background nor a grey placeholder counts.
  auto redColumns = [&] {
    auto shot = tv::renderView(field, 1);
    int n = 0;
    for (int x = 0; x < shot->pixelWidth(); ++x)
      for (int y = 0; y < shot->pixelHeight(); ++y) {
        uint32_t p = shot->pixelRGBA(x, y);
        if ((p >> 24) > 0xC0 && ((p >> 16) & 0xFF) < 0x60) {
          ++n;
          break;
        }
      }
    return n;
  };
  EXPECT_EQ(redColumns(), 0);  // the plain placeholder is grey
  field->attributedPlaceholder = std::make_shared<NSAttributedString>(
      "WWWW", NSStringAttributes{{NSForegroundColorAttributeName, UIColor::redColor()}});
  EXPECT_GT(redColumns(), 20);
  field->setText("typed");
  // Typed text hides the placeholder and is not drawn in its colour.
  EXPECT_EQ(redColumns(), 0);

  // A new view replaces the old one on screen.
  field->setLeftViewMode(UITextFieldViewModeAlways);
  // Replaced while the old view is showing, so the field has to take that one out as well as put
  // the new one in.
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 40, 40));
  field->setLeftView(other);
  EXPECT_EQ(left->superview(), nullptr);
  EXPECT_EQ(other->superview(), field);
}

}  // namespace
