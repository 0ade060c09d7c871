/*
 * Shows a busy indicator over a view: a black cover with a small box that holds a spinning ring
 * and an optional message. showToView creates the HUD, adds it to the view and lays it out. No
 * list of HUDs is kept, so the static calls that hide, resize or restyle find them again among the
 * view's direct subviews. Restyling goes through relayout, which swaps in a new ring, because the
 * ring's parts are sized and coloured when it is built.
 */
#include "app/uikit/LSProgressHUD.h"

#include <cfloat>
#include <cmath>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

namespace {
std::shared_ptr<UIColor> white(double a) { return UIColor::colorWithWhite(1, a); }
std::shared_ptr<LSProgressHUD> topmost(const std::shared_ptr<UIView>& view) {
  if (!view) return nullptr;
  // Later subviews lie in front, so walking backwards finds the frontmost HUD first.
  auto& subs = view->subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (auto hud = std::dynamic_pointer_cast<LSProgressHUD>(*it)) return hud;
  return nullptr;
}
}  // namespace

std::vector<std::shared_ptr<UIColor>> LSGraintCircleLayer::graintFromColor(const std::shared_ptr<UIColor>& from,
                                                                           const std::shared_ptr<UIColor>& to,
                                                                           long count) {
  std::vector<std::shared_ptr<UIColor>> out;
  // count steps give count + 1 colours, both ends included: 4 steps from alpha 0.3 to 1 give 0.3,
  // 0.475, 0.65, 0.825 and 1. A count below 1 returns early, which also avoids dividing by zero.
  if (!from || !to || count < 1) return out;
  for (long i = 0; i <= count; ++i) out.push_back(midColorWithFromColor(from, to, static_cast<double>(i) / count));
  return out;
}

std::shared_ptr<UIColor> LSGraintCircleLayer::midColorWithFromColor(const std::shared_ptr<UIColor>& from,
                                                                    const std::shared_ptr<UIColor>& to, double p) {
  return UIColor::colorWithRed(from->red + (to->red - from->red) * p, from->green + (to->green - from->green) * p,
                               from->blue + (to->blue - from->blue) * p, from->alpha + (to->alpha - from->alpha) * p);
}

std::shared_ptr<LSGraintCircleLayer> LSGraintCircleLayer::layerWithWithBounds(CGRect bounds, CGPoint position,
                                                                              const std::shared_ptr<UIColor>& from,
                                                                              const std::shared_ptr<UIColor>& to,
                                                                              double lineWidth) {
  auto ring = std::make_shared<LSGraintCircleLayer>();
  ring->bounds = bounds;
  ring->position = position;
  double W = bounds.size.width, H = bounds.size.height;
  auto colours = graintFromColor(from, to, 4);
  // The quarters run clockwise from the top right, each gradient starting where the one before it
  // ends. Quarter q uses colours q and q + 1, so neighbours share the colour at their joint.
  const CGPoint positions[] = {{3 * W / 4, H / 4}, {3 * W / 4, 3 * H / 4}, {W / 4, 3 * H / 4}, {W / 4, H / 4}};
  const CGPoint starts[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const CGPoint ends[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  if (colours.size() > 1) {
    for (int q = 0; q < 4; ++q) {
      auto g = CAGradientLayer::layer();
      g->bounds = CGRectMake(0, 0, W / 2, H / 2);
      g->position = positions[q];
      g->colors = {colours[static_cast<size_t>(q)], colours[static_cast<size_t>(q) + 1]};
      g->locations = {0, 1};
      g->startPoint = starts[q];
      g->endPoint = ends[q];
      ring->addSublayer(g);
    }
  }
  auto mask = CAShapeLayer::layer();
  // For 20 x 20 bounds and a line width of 2 the path is a circle of radius 8, and its stroke
  // covers radius 7 to 9, inside the quarters. The gradients show just where the mask is painted,
  // so its fill must stay clear.
  CGRect mb = CGRectMake(0, 0, std::max(0.0, W - 2 * lineWidth), std::max(0.0, H - 2 * lineWidth));
  mask->bounds = mb;
  mask->position = CGPointMake(W / 2, H / 2);
  mask->strokeColor = UIColor::blackColor();
  mask->fillColor = UIColor::clearColor();
  mask->path = UIBezierPath::bezierPathWithRoundedRect(mb, mb.size.width / 2)->CGPath();
  mask->lineWidth = lineWidth;
  mask->lineCap = kCALineCapRound;
  mask->strokeStart = 0.015;
  mask->strokeEnd = 0.985;
  ring->mask = mask;
  return ring;
}

double LSProgressHUD::fontSizeForWindowNumber(long n) { return n == 4 ? 12 : n == 9 ? 10 : n == 16 ? 9 : 14; }

LSProgressHUD::LSProgressHUD(CGRect frame, long windowNumber) : UIView(frame) {
  setClassName("LSProgressHUD");
  setupViewsWindowNumber(windowNumber);
}

CGSize LSProgressHUD::measure(const std::string& text) const {
  NSStringAttributes attrs{{NSFontAttributeName, messageLabel->font()}};
  // The width is taken without a limit, then the height at that width. Rounding up keeps a lost
  // fraction of a point from forcing a wrap. messageLabel needs its font before this is called.
  double w = std::ceil(boundingRectWithSize(text, CGSizeMake(DBL_MAX, 20), attrs).size.width);
  double h = std::ceil(boundingRectWithSize(text, CGSizeMake(w, DBL_MAX), attrs).size.height);
  return {w, h};
}

void LSProgressHUD::setupViewsWindowNumber(long n) {
  setBackgroundColor(UIColor::blackColor());
  contentView = std::make_shared<UIView>();
  contentView->setBackgroundColor(UIColor::blackColor());
  contentView->layer()->cornerRadius = 5;
  contentView->setClipsToBounds(true);
  addSubview(contentView);
  messageLabel = std::make_shared<UILabel>();
  messageLabel->setTextAlignment(NSTextAlignmentCenter);
  messageLabel->setTextColor(white(1));
  messageLabel->setFont(UIFont::systemFontOfSize(fontSizeForWindowNumber(n)));
  messageLabel->setNumberOfLines(0);
  contentView->addSubview(messageLabel);
  // The height of a fixed sample gives the ring's diameter, so it follows the font and not the
  // message.
  double D = measure("nihao").height;
  circleLayer = LSGraintCircleLayer::layerWithWithBounds(CGRectMake(0, 0, D, D), CGPointZero, white(0.3), white(1), 2);
  contentView->layer()->addSublayer(circleLayer);
}

void LSProgressHUD::spin() {
  auto anim = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
  anim->toValue = 0.5235988f;  // each 0.1 s cycle turns another 30 degrees
  anim->duration = 0.1;
  // Each cycle goes on from the angle the last one reached; without this the ring would snap back
  // every 0.1 s. Twelve cycles, 1.2 s, make a full turn.
  anim->cumulative = true;
  anim->repeatCount = HUGE_VAL;
  anim->removedOnCompletion = false;
  anim->fillMode = kCAFillModeForwards;
  // With a fixed key, a repeated spin replaces the running animation instead of adding another.
  circleLayer->addAnimation(anim, "ss");
}

LSProgressHUD& LSProgressHUD::setViewsMessageAndFrame(const std::string& message, const std::shared_ptr<UIView>& view) {
  if (view) setFrame(view->bounds());
  bgView = view;
  messageLabel->setText(message);
  double D = circleLayer->bounds.size.height;
  // The box holds a square of the text's height for the ring, a gap of 5 and the text. A message
  // measured at 60 x 17 gives a box 82 wide, the ring's centre at (8.5, 10) and the label at x =
  // 22, y = 1.5.
  if (!message.empty()) {
    CGSize s = measure(message);
    contentView->setFrame(CGRectMake(0, 0, s.height + 5 + s.width, 20));
    circleLayer->position = CGPointMake(s.height / 2, 10);
    messageLabel->setFrame(CGRectMake(s.height + 5, (20 - s.height) / 2, s.width, s.height));
  } else {
    // The ring alone, in the middle of its box.
    contentView->setFrame(CGRectMake(0, 0, 49, 20));
    circleLayer->position = CGPointMake(24.5, 10);
    messageLabel->setFrame(CGRectMake(5, 10, 0, 0));
    (void)D;
  }
  if (view) contentView->setCenter(CGPointMake(view->bounds().size.width / 2, view->bounds().size.height / 2));
  spin();
  return *this;
}

std::shared_ptr<LSProgressHUD> LSProgressHUD::showToView(const std::shared_ptr<UIView>& view,
                                                         const std::string& message, long windowNumber) {
  if (!view) return nullptr;
  auto hud = std::make_shared<LSProgressHUD>(view->bounds(), windowNumber);
  view->addSubview(hud);
  hud->setViewsMessageAndFrame(message, view);
  return hud;
}

std::shared_ptr<LSProgressHUD> LSProgressHUD::showWithMessage(const std::string& message, long windowNumber) {
  return showToView(UIApplication::sharedApplication().keyWindow(), message, windowNumber);
}

void LSProgressHUD::hideFromView(const std::shared_ptr<UIView>& view) {
  // Removes one HUD, the frontmost; stacked ones need a call each.
  if (auto hud = topmost(view)) hud->removeFromSuperview();
}

void LSProgressHUD::hide() { hideFromView(UIApplication::sharedApplication().keyWindow()); }

bool LSProgressHUD::existFromView(const std::shared_ptr<UIView>& view) {
  if (!view) return false;
  for (auto& s : view->subviews())
    if (std::dynamic_pointer_cast<LSProgressHUD>(s)) return true;
  return false;
}

void LSProgressHUD::fitToView(const std::shared_ptr<UIView>& view) {
  if (!view) return;
  const CGRect b = view->bounds();
  // Reaches each HUD in the view, not just the frontmost. The box keeps its size and is centred
  // anew.
  for (const auto& sub : view->subviews())
    if (auto hud = std::dynamic_pointer_cast<LSProgressHUD>(sub)) {
      hud->setFrame(b);
      if (hud->contentView) hud->contentView->setCenter(CGPointMake(b.size.width / 2, b.size.height / 2));
    }
}

void LSProgressHUD::relayout(double w, double h, const std::shared_ptr<UIColor>& from,
                             const std::shared_ptr<UIColor>& to) {
  // w and h are the text's size, and h is also the diameter of the new ring. An empty text gets
  // the same 49-wide box as in setViewsMessageAndFrame.
  bool text = !messageLabel->text().empty();
  contentView->setFrame(text ? CGRectMake(0, 0, h + 5 + w, 20) : CGRectMake(0, 0, 49, 20));
  circleLayer->hidden = true;
  auto ring = LSGraintCircleLayer::layerWithWithBounds(CGRectMake(0, 0, h, h), CGPointZero, from, to, 2);
  for (auto& sub : layer()->sublayers()) {
    for (auto& s : sub->sublayers())
      if (std::dynamic_pointer_cast<LSGraintCircleLayer>(s)) {
        s->removeFromSuperlayer();
        // The removal changes the list being walked, so the inner loop has to stop here.
        break;
      }
  }
  contentView->layer()->addSublayer(ring);
  // spin animates whatever circleLayer points to, so the new ring must be stored first.
  circleLayer = ring;
  spin();
  ring->position = text ? CGPointMake(h / 2, 10) : CGPointMake(24.5, 10);
  messageLabel->setFrame(CGRectMake(h + 5, (20 - h) / 2, w, h));
  // If the host view is gone, the box keeps the centre it had.
  if (auto host = bgView.lock())
    contentView->setCenter(CGPointMake(host->bounds().size.width / 2, host->bounds().size.height / 2));
}

void LSProgressHUD::changeFrameView(const std::shared_ptr<UIView>& view, CGSize textSize, int fontSize) {
  auto hud = topmost(view);
  if (!hud) return;
  hud->messageLabel->setFont(UIFont::systemFontOfSize(fontSize));
  // The text size comes from the caller unmeasured, and the ring returns to the default white
  // fade.
  hud->relayout(textSize.width, textSize.height, white(0.3), white(1));
}

void LSProgressHUD::setBackgroundColorWithColor(const std::shared_ptr<UIColor>& background,
                                                const std::shared_ptr<UIColor>& textColor,
                                                const std::shared_ptr<UIColor>& fromCircleColor,
                                                const std::shared_ptr<UIColor>& toCircleColor,
                                                const std::shared_ptr<UIView>& view) {
  auto hud = topmost(view);
  if (!hud) return;
  hud->setBackgroundColor(background);
  hud->contentView->setBackgroundColor(background);
  hud->messageLabel->setTextColor(textColor);
  CGSize s = hud->measure(hud->messageLabel->text());
  hud->messageLabel->setFont(UIFont::systemFontOfSize(12));
  // New colours reach the ring through a rebuild. If either is null, graintFromColor returns no
  // colours and the ring has nothing to show.
  hud->relayout(s.width, s.height, fromCircleColor, toCircleColor);
}

void LSProgressHUD::updateProgress() {
  // Adds 30 degrees to the layer's own transform, so twelve calls make a full turn. relayout
  // replaces the layer, which starts the angle over.
  circleLayer->transform = CGAffineTransformConcat(circleLayer->transform, CGAffineTransformMakeRotation(M_PI / 6));
}
