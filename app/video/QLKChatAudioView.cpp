/*
 * Draws a sound wave by laying thirteen fresh shape layers into the view on each timer tick, and
 * puts that wave with a caption on a talk button. The first drawRect starts the timer, whose ticks
 * run setUp; setUp picks each bar's two lengths by the parity of count and hands them to
 * addWaveSwing. The talk sign functions work on pointers the caller owns: a null wave means no
 * sign is up.
 */
#include "app/video/QLKChatAudioView.h"

#include "platform/uikit/cg_context.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"

namespace {
const double kA[13] = {5, 8, 11, 9, 12, 15, 10, 15, 12, 9, 11, 8, 5};
}  // namespace

// A bar's two lengths add up to 20, so short bars grow while long ones shrink: bar 0 swings
// between 5 and 15, bar 5 between 15 and 5, and bar 6 stays at 10. Outside 0 to 12 both give 0.
double QLKChatAudioView::lengthA(int n) { return n >= 0 && n < 13 ? kA[n] : 0; }
double QLKChatAudioView::lengthB(int n) { return n >= 0 && n < 13 ? (n == 6 ? 10 : 20 - kA[n]) : 0; }

QLKChatAudioView::QLKChatAudioView(const std::string& className, CGRect frame, double lineWidth, int firstBar,
                                   int lastBar)
    : UIView(className, frame), lineWidth_(lineWidth), firstBar_(firstBar), lastBar_(lastBar) {}

std::shared_ptr<QLKChatAudioView> QLKChatAudioView::initWithFrame(CGRect frame) {
  return std::shared_ptr<QLKChatAudioView>(new QLKChatAudioView("QLKChatAudioView", frame, 2, 1, 11));
}

QLKChatAudioView::~QLKChatAudioView() {
  if (timer) timer->invalidate();
}

void QLKChatAudioView::drawRect(CGRect rect) {
  UIView::drawRect(rect);
  if (timer) return;  // drawing again (a size change) keeps the one timer
  // The weak pointer keeps the timer from holding the view alive; shared_from_this needs a view
  // already owned by a shared_ptr, as initWithFrame returns.
  std::weak_ptr<QLKChatAudioView> weak = std::static_pointer_cast<QLKChatAudioView>(shared_from_this());
  timer = NSTimer::scheduledTimerWithTimeInterval(0.49, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto self = weak.lock()) self->setUp();
  });
}

void QLKChatAudioView::setUp() {
  ++count;
  // Layers of the tick before last have finished their half-second animation: they draw nothing any more.
  for (auto& l : tickBefore_) l->removeFromSuperlayer();
  tickBefore_ = std::move(lastTick_);
  lastTick_.clear();
  const CGRect b = bounds();
  const double midY = b.size.height / 2;
  for (int n = 0; n <= 12; ++n) {
    auto shape = CAShapeLayer::layer();
    shape->setFrame(b);
    shape->fillColor = UIColor::clearColor();
    shape->strokeColor = color_;
    shape->opacity = 0.9;
    shape->lineWidth = lineWidth_;
    shape->lineCap = kCALineCapRound;
    shape->lineJoin = kCALineJoinRound;
    layer()->insertSublayerAtIndex(shape, 0);
    lastTick_.push_back(shape);
    if (n < firstBar_ || n > lastBar_) continue;
    // Bars stand 4 points apart: in a view 100 wide, bar 0 is at 25.5 and bar 12 at 73.5.
    const double x = (b.size.width - 49) / 2 + 4 * n;
    auto line = [&](double len) {
      auto p = UIBezierPath::bezierPath();
      p->moveToPoint(CGPointMake(x, midY - len / 2));
      p->addLineToPoint(CGPointMake(x, midY + len / 2));
      return p->CGPath();
    };
    // An odd tick swings from B to A and the next even one from A to B, so each swing begins at
    // the length where the last one ended.
    const bool even = count % 2 == 0;
    const CGPathRef from = line(even ? lengthA(n) : lengthB(n)), to = line(even ? lengthB(n) : lengthA(n));
    // The layer's own path is the end length, so the bar keeps it once the animation is removed.
    shape->path = to;
    addWaveSwing(*shape, from, to);
  }
}

void QLKChatAudioView::destroyView() {
  if (!timer) return;
  timer->setFireDate(tv::kDistantFutureSeconds);
  timer->invalidate();
  timer.reset();
}

void addWaveSwing(CAShapeLayer& bar, CGPathRef from, CGPathRef to) {
  auto anim = CABasicAnimation::animationWithKeyPath("path");
  anim->fromValue = from;
  anim->toValue = to;
  auto group = std::make_shared<CAAnimationGroup>();
  group->animations = {anim};
  group->duration = 0.5;
  group->fillMode = kCAFillModeForwards;
  group->removedOnCompletion = true;
  bar.addAnimation(group, "wave");
}

// Overwrites both pointers, so an earlier sign must be gone first; toggleTalkSign checks wave for
// that.
void showTalkSign(UIButton& button, std::shared_ptr<QLKChatAudioView>& wave, std::shared_ptr<UILabel>& label,
                  const std::string& closeText) {
  const double w = button.bounds().size.width;
  wave = QLKChatAudioView::initWithFrame(CGRectMake((w - 100) / 2, 10, 100, 50));
  wave->setBackgroundColor(UIColor::clearColor());
  wave->setUserInteractionEnabled(false);
  wave->setColor(UIColor::whiteColor());
  label = std::make_shared<UILabel>(CGRectMake(0, w / 2, w, 20));
  label->setText(closeText);
  label->setTextColor(UIColor::whiteColor());
  label->setFont(UIFont::systemFontOfSize(13));
  label->setTextAlignment(NSTextAlignmentCenter);
  button.addSubview(wave);
  button.addSubview(label);
}

void removeTalkSign(std::shared_ptr<QLKChatAudioView>& wave, std::shared_ptr<UILabel>& label) {
  if (wave) {
    wave->removeFromSuperview();
    wave->destroyView();
    wave.reset();
  }
  if (label) {
    label->setText("");
    label->removeFromSuperview();
    label.reset();
  }
}

void toggleTalkSign(UIButton& button, std::shared_ptr<QLKChatAudioView>& wave, std::shared_ptr<UILabel>& label,
                    const std::string& closeText) {
  // The button flips first, so the tests below read its new state.
  button.setSelected(!button.isSelected());
  if (!button.isSelected())
    removeTalkSign(wave, label);
  else if (!wave)
    showTalkSign(button, wave, label, closeText);
}
