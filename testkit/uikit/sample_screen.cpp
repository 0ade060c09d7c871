/*
 * Builds one fixed, crowded screen under a given root view, mixing views, bare layers and custom
 * drawing. Widths follow the root's width while heights and rows are constants, so the same root
 * size gives the same layout. The sections run from top to bottom, and a few decorations are added
 * at the end because later siblings are painted over earlier ones. The dial draws itself when
 * asked to, whereas the icons are rendered to images while the tree is built. The result is
 * counted by walking the finished tree, not from the calls that added views.
 */
#include "testkit/uikit/sample_screen.h"

#include <cmath>
#include <functional>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/text.h"

namespace tk {

namespace {

// A speed dial: a track arc, ticks and scale numbers turned along the arc.
class SampleDialView : public UIView {
 public:
  // The clear background lets the root show around the arc and in the gap below it.
  explicit SampleDialView(CGRect frame) : UIView(frame) { setBackgroundColor(UIColor::clearColor()); }
  void drawRect(CGRect rect) override {
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGPoint mid = CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect));
    // The 10 points kept free hold the stroke's outer half: a 160-point dial has r = 70, and its
    // 10-point line reaches 75 of the 80 available.
    double r = std::min(rect.size.width, rect.size.height) / 2 - 10;
    // With y pointing down this sweeps 270 degrees clockwise, from lower left (-225) over the top
    // (-90) to lower right (45), leaving the gap at the bottom.
    const double start = -5 * M_PI / 4, end = M_PI / 4;
    CGContextSetLineWidth(c, 10);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetRGBStrokeColor(c, 0.9, 0.92, 0.94, 1);
    CGContextAddArc(c, mid.x, mid.y, r, start, end, 0);
    CGContextStrokePath(c);
    CGContextSetRGBStrokeColor(c, 0.2, 0.6, 1, 1);
    // Drawn over the grey track with the same centre, radius and start, so it reads as the filled
    // 62 percent of it.
    CGContextAddArc(c, mid.x, mid.y, r, start, start + (end - start) * 0.62, 0);
    CGContextStrokePath(c);
    CGContextSetLineWidth(c, 2);
    // Round caps would lengthen the 8-point ticks at both ends.
    CGContextSetLineCap(c, kCGLineCapButt);
    CGContextSetRGBStrokeColor(c, 0.4, 0.4, 0.4, 1);
    // Nine ticks bound eight equal steps, so both ends of the arc get one. For i = 4 the angle is
    // -5π/4 + 3π/4 = -π/2, the top, labelled 40.
    for (int i = 0; i <= 8; ++i) {
      double a = start + i * (end - start) / 8;
      CGContextMoveToPoint(c, mid.x + std::cos(a) * (r - 20), mid.y + std::sin(a) * (r - 20));
      CGContextAddLineToPoint(c, mid.x + std::cos(a) * (r - 12), mid.y + std::sin(a) * (r - 12));
      CGContextStrokePath(c);
      // Each label moves and turns the coordinate system; without the save and restore the turns
      // would add up and the next tick would land elsewhere.
      CGContextSaveGState(c);
      CGContextTranslateCTM(c, mid.x + std::cos(a) * (r - 34), mid.y + std::sin(a) * (r - 34));
      // The quarter turn makes the text follow the arc: at the top a = -π/2, so the rotation is 0
      // and the label stands upright.
      CGContextRotateCTM(c, a + M_PI / 2);
      std::string label = std::to_string(i * 10);
      NSStringAttributes attrs{{NSFontAttributeName, UIFont::systemFontOfSize(11)},
                               {NSForegroundColorAttributeName, UIColor::darkGrayColor()}};
      CGSize s = sizeWithAttributes(label, attrs);
      // The origin is now the label's middle, so half its measured size is taken off to centre it
      // there.
      drawAtPoint(label, CGPointMake(-s.width / 2, -s.height / 2), attrs);
      CGContextRestoreGState(c);
    }
    auto needle = UIBezierPath::bezierPath();
    // Must use the same fraction as the blue arc, or the needle would not point at that arc's end.
    double a = start + (end - start) * 0.62;
    needle->moveToPoint(mid);
    needle->addLineToPoint(CGPointMake(mid.x + std::cos(a) * (r - 40), mid.y + std::sin(a) * (r - 40)));
    needle->lineWidth = 3;
    needle->lineCapStyle = kCGLineCapRound;
    CGContextSetRGBStrokeColor(c, 0.9, 0.3, 0.2, 1);
    needle->stroke();
    CGContextSetRGBFillColor(c, 0.9, 0.3, 0.2, 1);
    // Filled last so that the hub covers the needle's round start.
    CGContextFillEllipseInRect(c, CGRectMake(mid.x - 6, mid.y - 6, 12, 12));
  }
};

// Despite its name, `hue` is a mix from 0 (blue) to 1 (red) with green fixed at one half.
std::shared_ptr<UIImage> iconImage(double hue) {
  // Not opaque, so the corners outside the disc stay transparent; scale 0 takes the screen's own.
  // The begin must be matched by the end below, with the image fetched in between.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(24, 24), false, 0);
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(c, hue, 0.5, 1 - hue, 1);
  CGContextFillEllipseInRect(c, CGRectMake(2, 2, 20, 20));
  CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
  CGContextSetLineWidth(c, 2);
  CGContextMoveToPoint(c, 7, 12);
  CGContextAddLineToPoint(c, 11, 16);
  CGContextAddLineToPoint(c, 17, 8);
  CGContextStrokePath(c);
  auto img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  // The name keeps only the tenths, so equal mixes share a name: 0.1 gives icon_1 for the back
  // button and for cells 1 and 11.
  img->name = "icon_" + std::to_string(static_cast<int>(hue * 10));
  return img;
}

}  // namespace

int buildSampleScreen(const std::shared_ptr<UIView>& root) {
  int count = 0;
  // Hands the view back so that a caller can create, attach and go on configuring it in one
  // statement. The order of calls is also the painting order among siblings.
  auto add = [&](const std::shared_ptr<UIView>& parent, const std::shared_ptr<UIView>& v) {
    parent->addSubview(v);
    ++count;
    return v;
  };
  const double W = root->bounds().size.width;
  root->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));

  // Navigation bar with a gradient.
  auto nav = add(root, std::make_shared<UIView>(CGRectMake(0, 0, W, 88)));
  auto grad = CAGradientLayer::layer();
  // Bounds rather than frame, since a sublayer is placed in its host layer's own coordinates.
  grad->setFrame(nav->bounds());
  grad->colors = {UIColor::colorWithRed(0.1, 0.5, 0.9, 1), UIColor::colorWithRed(0.3, 0.8, 0.7, 1)};
  // Unit coordinates: equal y values and x from 0 to 1 make the colours run left to right at any
  // width.
  grad->startPoint = CGPointMake(0, 0.5);
  grad->endPoint = CGPointMake(1, 0.5);
  // Attached before the title and the back button so that it lies beneath them.
  nav->layer()->addSublayer(grad);
  auto title = std::make_shared<UILabel>(CGRectMake(60, 44, W - 120, 44));
  title->setText("Device list");
  title->setFont(UIFont::boldSystemFontOfSize(18));
  title->setTextColor(UIColor::whiteColor());
  title->setTextAlignment(NSTextAlignmentCenter);
  add(nav, title);
  auto back = std::make_shared<UIButton>(CGRectMake(8, 44, 44, 44));
  back->setImage(iconImage(0.1), UIControlStateNormal);
  add(nav, back);

  // The dial and a progress ring.
  auto dial = add(root, std::make_shared<SampleDialView>(CGRectMake((W - 160) / 2, 92, 160, 160)));
  // Outside the cards' tags, 100 to 113, so a lookup by tag finds the dial alone.
  dial->setTag(500);
  auto ringHost = add(root, std::make_shared<UIView>(CGRectMake(W - 76, 100, 64, 64)));
  auto track = CAShapeLayer::layer();
  // A full circle that begins at the top, which is where the partial ring below then starts.
  // Radius 26 plus half the 6-point line is 29, inside the 32 available.
  track->path = UIBezierPath::bezierPathWithArcCenter(CGPointMake(32, 32), 26, -M_PI / 2, 3 * M_PI / 2, true)->CGPath();
  // A shape layer fills with black unless told otherwise, which would turn the ring into a disc.
  track->fillColor = UIColor::clearColor();
  track->strokeColor = UIColor::colorWithWhite(0.85, 1);
  track->lineWidth = 6;
  ringHost->layer()->addSublayer(track);
  auto ring = CAShapeLayer::layer();
  ring->path = track->path;
  ring->fillColor = UIColor::clearColor();
  ring->strokeColor = UIColor::colorWithRed(0.95, 0.55, 0.1, 1);
  ring->lineWidth = 6;
  ring->lineCap = kCALineCapRound;
  // Shows the first 70 percent of the shared path: 252 degrees clockwise from the top.
  ring->strokeEnd = 0.7;
  ringHost->layer()->addSublayer(ring);
  auto dashed = CAShapeLayer::layer();
  dashed->path = UIBezierPath::bezierPathWithRoundedRect(CGRectMake(12, 104, 64, 44), 8)->CGPath();
  dashed->fillColor = UIColor::clearColor();
  dashed->strokeColor = UIColor::redColor();
  dashed->lineDashPattern = {4, 3};
  dashed->lineWidth = 1.5;
  // A bare layer on the root, not a view, so it is drawn but does not enter the returned count.
  root->layer()->addSublayer(dashed);

  // A Chinese notice in a blurred band.
  auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect::effectWithStyle(UIBlurEffectStyleDark));
  blur->setFrame(CGRectMake(0, 256, W, 40));
  add(root, blur);
  auto zh = std::make_shared<UILabel>(CGRectMake(12, 0, W - 24, 40));
  zh->setText("设备已离线，请检查网络连接后重试");
  zh->setTextColor(UIColor::whiteColor());
  zh->setFont(UIFont::systemFontOfSize(15));
  // Subviews of an effect view belong in its content view, not in the effect view itself.
  add(blur->contentView(), zh);

  // Device cells: rounded bordered cards with a picture button, a wrapped label and a status dot.
  const int kCells = 14;
  for (int i = 0; i < kCells; ++i) {
    // Two columns, filled row by row: i = 5 gives the right column and y = 300 + 2 * 50 = 400.
    // Cards are 46 high in 50-point rows, leaving 4 between them.
    double x = (i % 2) ? W / 2 + 4 : 8, y = 300 + (i / 2) * 50;
    auto card = add(root, std::make_shared<UIView>(CGRectMake(x, y, W / 2 - 12, 46)));
    card->setBackgroundColor(UIColor::whiteColor());
    card->layer()->cornerRadius = 8;
    card->layer()->borderWidth = 1;
    card->layer()->borderColor = UIColor::colorWithWhite(0.8, 1);
    card->setTag(100 + i);
    auto btn = std::make_shared<UIButton>(CGRectMake(6, 7, 32, 32));
    // The mix restarts after ten cells, keeping it below 1; dividing by 10.0 avoids an integer
    // division that would give 0 each time.
    btn->setImage(iconImage((i % 10) / 10.0), UIControlStateNormal);
    btn->setSelected(i % 3 == 0);
    add(card, btn);
    auto name = std::make_shared<UILabel>(CGRectMake(42, 1, card->bounds().size.width - 62, 28));
    // Zero means no line limit, so the text wraps within the 28 points of height.
    name->setNumberOfLines(0);
    name->setFont(UIFont::systemFontOfSize(12));
    name->setText(i % 4 == 1 ? "客厅摄像头 " + std::to_string(i) : "Front door camera number " + std::to_string(i));
    add(card, name);
    auto status = std::make_shared<UILabel>(CGRectMake(42, 30, card->bounds().size.width - 62, 13));
    status->setFont(UIFont::systemFontOfSize(10));
    status->setTextColor(UIColor::grayColor());
    status->setText(i % 2 ? "Online · Wi-Fi strong" : "Offline since yesterday evening, tap to retry");
    add(card, status);
    auto dot = add(card, std::make_shared<UIView>(CGRectMake(card->bounds().size.width - 16, 8, 8, 8)));
    dot->setBackgroundColor(i % 2 ? UIColor::greenColor() : UIColor::lightGrayColor());
    dot->layer()->cornerRadius = 4;
    auto chevron = std::make_shared<UILabel>(CGRectMake(card->bounds().size.width - 16, 13, 12, 20));
    chevron->setText("›");
    chevron->setTextColor(UIColor::lightGrayColor());
    add(card, chevron);
    auto sep = add(card, std::make_shared<UIView>(CGRectMake(42, 29.5, card->bounds().size.width - 62, 0.5)));
    sep->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    auto badge = add(card, std::make_shared<UIView>(CGRectMake(28, 4, 12, 12)));
    badge->setBackgroundColor(UIColor::redColor());
    badge->layer()->cornerRadius = 6;
    // Shown on cells 0, 5 and 10 only; a hidden badge stays in the tree and is counted all the
    // same.
    badge->setHidden(i % 5 != 0);
    // Added last, so this faint strip tints whatever lies in the card's bottom 4 points (42 + 4 =
    // 46).
    auto shade = add(card, std::make_shared<UIView>(CGRectMake(0, 42, card->bounds().size.width, 4)));
    shade->setBackgroundColor(UIColor::blackColor());
    shade->setAlpha(0.04);
  }

  // A grid of small tool buttons with titles (the live page's tool bar).
  const char* names[] = {"Snapshot", "Record", "Talk", "PTZ", "Playback", "Album", "Share", "Settings"};
  // Starts below the last card row: 300 + 7 * 50 + 4 = 654. The halving relies on an even kCells;
  // with 15, the last card would begin at 650 and run under the buttons.
  double gy = 300 + (kCells / 2) * 50 + 4;
  for (int i = 0; i < 32; ++i) {
    double bw = (W - 16) / 8;
    auto b = std::make_shared<UIButton>(CGRectMake(8 + (i % 8) * bw, gy + (i / 8) * 20, bw - 2, 18));
    b->setTitle(names[i % 8], UIControlStateNormal);
    b->setTitleColor(UIColor::darkGrayColor(), UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(8));
    b->setBackgroundColor(UIColor::colorWithWhite(i % 2 ? 0.93 : 0.88, 1));
    b->layer()->cornerRadius = 3;
    // Disables buttons 3, 10, 17, 24 and 31, so both states are drawn.
    b->setEnabled(i % 7 != 3);
    add(root, b);
  }

  // Footer: a secure field, a progress bar, an indicator and a label that shrinks to fit.
  double fy = gy + 4 * 20 + 4;
  // The footer's offsets hang on fy, 4 points below the four 20-point button rows: 654 + 84 = 738.
  auto field = std::make_shared<UITextField>(CGRectMake(8, fy, W / 2 - 12, 28));
  field->borderStyle = UITextBorderStyleRoundedRect;
  field->secureTextEntry = true;
  field->setText("hunter22");
  add(root, field);
  auto progress = std::make_shared<UIProgressView>(CGRectMake(W / 2 + 4, fy + 14, W / 2 - 12, 2));
  progress->setProgress(0.4);
  add(root, progress);
  auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  spinner->setCenter(CGPointMake(W - 20, fy + 38));
  spinner->startAnimating();
  add(root, spinner);
  auto shrink = std::make_shared<UILabel>(CGRectMake(8, fy + 30, W - 60, 18));
  // The font may shrink to half its size before the text is cut, unlike the label after it, which
  // keeps its size.
  shrink->adjustsFontSizeToFitWidth = true;
  shrink->minimumScaleFactor = 0.5;
  shrink->setText("A long firmware notice that has to shrink to fit on one line of the footer");
  add(root, shrink);
  auto tail = std::make_shared<UILabel>(CGRectMake(8, fy + 48, W - 16, 18));
  tail->setText("Storage card almost full: older recordings will be overwritten from tonight onwards");
  add(root, tail);
  auto rotated = std::make_shared<UILabel>(CGRectMake(W - 70, 180, 80, 20));
  rotated->setText("LIVE");
  rotated->setTextAlignment(NSTextAlignmentCenter);
  rotated->setTextColor(UIColor::whiteColor());
  rotated->setBackgroundColor(UIColor::redColor());
  // Set after the frame, because a frame is not meaningful under a rotation. The label turns about
  // its centre at (W - 30, 190) and its corner reaches about 5 points past the right edge.
  rotated->setTransform(CGAffineTransformMakeRotation(M_PI / 4));
  add(root, rotated);
  // Nothing clips this layer to its bounds, which would cut the shadow off.
  auto shadowed = add(root, std::make_shared<UIView>(CGRectMake(16, 196, 60, 40)));
  shadowed->setBackgroundColor(UIColor::whiteColor());
  shadowed->layer()->cornerRadius = 6;
  shadowed->layer()->shadowOpacity = 0.3;
  shadowed->layer()->shadowOffset = CGSizeMake(0, 2);
  shadowed->layer()->shadowRadius = 4;
  (void)count;
  // Every view in the tree, the buttons' own image and title views included.
  std::function<int(const UIView&)> total = [&](const UIView& v) {
    // Counts the view itself, so a leaf gives 1 and a parent 1 plus its children's totals.
    int n = 1;
    for (const auto& s : v.subviews()) n += total(*s);
    return n;
  };
  // Takes off the root's own 1. Views that were already under the root before the call are
  // included.
  return total(*root) - 1;
}

}  // namespace tk
