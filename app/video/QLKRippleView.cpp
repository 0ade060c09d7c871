/*
 * Runs a repeating timer that adds one expanding circle layer per tick and drops the oldest. The
 * first drawRect starts it and setUp does the work of a tick; rings_ holds the layers oldest
 * first, so the front is the one to remove. stopTimer clears both timer and rings, and a later
 * draw starts them again.
 */
#include "app/video/QLKRippleView.h"

#include <cmath>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

QLKRippleView::QLKRippleView(CGRect frame) : UIView("QLKRippleView", frame) {}

std::shared_ptr<QLKRippleView> QLKRippleView::initWithFrame(CGRect frame, const std::shared_ptr<UIButton>& button) {
  std::shared_ptr<QLKRippleView> v(new QLKRippleView(frame));
  v->btn = button;
  v->setBackgroundColor(UIColor::clearColor());
  return v;
}

QLKRippleView::~QLKRippleView() { stopTimer(); }

void QLKRippleView::drawRect(CGRect rect) {
  UIView::drawRect(rect);
  if (timer) return;
  setAlpha(0.7);
  // The weak pointer lets the view go while its timer is scheduled; a tick that finds it gone ends
  // the timer.
  std::weak_ptr<QLKRippleView> weak = std::static_pointer_cast<QLKRippleView>(shared_from_this());
  timer = NSTimer::scheduledTimerWithTimeInterval(0.8, true, [weak](const std::shared_ptr<NSTimer>& t) {
    if (auto self = weak.lock())
      self->setUp();
    else
      t->invalidate();
  });
}

void QLKRippleView::setUp() {
  // A ring lives 2 s and one starts every 0.8 s: the fourth oldest has finished and goes.
  while (rings_.size() >= 3) {
    // At the fourth tick the front ring is 3 x 0.8 = 2.4 s old, past its 2 s.
    rings_.front()->removeFromSuperlayer();
    rings_.erase(rings_.begin());
  }
  const CGRect b = bounds();
  auto ring = CAShapeLayer::layer();
  ring->setFrame(b);
  ring->fillColor = UIColor::clearColor();
  ring->strokeColor = UIColor::colorWithRed(224 / 255.0, 224 / 255.0, 224 / 255.0, 1);
  ring->opacity = 0.9;
  ring->lineWidth = 0.5;
  // A layer can only be placed below a sibling, so the button's layer counts only when it sits
  // directly in this view's layer.
  if (btn && btn->layer()->superlayer() == layer().get())
    layer()->insertSublayerBelow(ring, btn->layer());
  else
    layer()->insertSublayerAtIndex(ring, 0);
  const CGPoint c = CGPointMake(b.size.width / 2, 55);
  // A screen 360 points wide gives 360 x 310 / 720 / 2, a radius of 77.5.
  const double end = UIScreen::mainScreen().bounds().size.width * 310 / 720 / 2;
  auto path = [&](double r) { return UIBezierPath::bezierPathWithArcCenter(c, r, 0, 2 * M_PI, true)->CGPath(); };
  auto grow = CABasicAnimation::animationWithKeyPath("path");
  grow->fromValue = path(b.size.width / 4);
  grow->toValue = path(end);
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->fromValue = 0.35;
  fade->toValue = 0.06;
  auto group = std::make_shared<CAAnimationGroup>();
  group->animations = {grow, fade};
  group->duration = 2;
  group->fillMode = kCAFillModeForwards;
  group->removedOnCompletion = true;
  ring->path = path(end);
  ring->addAnimation(group, "wave");
  rings_.push_back(ring);
}

void QLKRippleView::stopTimer() {
  if (timer) {
    timer->invalidate();
    timer.reset();
  }
  for (auto& r : rings_) r->removeFromSuperlayer();
  rings_.clear();
}
