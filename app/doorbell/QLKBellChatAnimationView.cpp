#include "app/doorbell/QLKBellChatAnimationView.h"

#include "app/video/QLKChatAudioView.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

namespace {
const double kA[7] = {12, 28, 20, 34, 20, 28, 12};
const double kB[7] = {28, 12, 34, 20, 34, 12, 28};
double unit() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height) / 720;
}
}  // namespace

double QLKBellChatAnimationView::heightA(int i) { return i >= 0 && i < 7 ? kA[i] : 0; }
double QLKBellChatAnimationView::heightB(int i) { return i >= 0 && i < 7 ? kB[i] : 0; }

QLKBellChatAnimationView::QLKBellChatAnimationView(CGRect frame) : UIView("QLKBellChatAnimationView", frame) {}

std::shared_ptr<QLKBellChatAnimationView> QLKBellChatAnimationView::initWithFrame(CGRect frame) {
  auto v = std::shared_ptr<QLKBellChatAnimationView>(new QLKBellChatAnimationView(frame));
  v->setUp();
  return v;
}

QLKBellChatAnimationView::~QLKBellChatAnimationView() {
  if (_timer) _timer->invalidate();
}

void QLKBellChatAnimationView::drawRect(CGRect rect) {
  UIView::drawRect(rect);
  if (_timer) return;  // a second draw keeps the one timer
  std::weak_ptr<QLKBellChatAnimationView> weak = std::static_pointer_cast<QLKBellChatAnimationView>(shared_from_this());
  _timer = NSTimer::scheduledTimerWithTimeInterval(0.49, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto self = weak.lock()) self->setUp();
  });
}

void QLKBellChatAnimationView::setUp() {
  ++count;
  for (auto& l : cycleBefore_) l->removeFromSuperlayer();
  cycleBefore_ = std::move(lastCycle_);
  lastCycle_.clear();
  for (int i = 0; i < 7; ++i) {
    auto shape = CAShapeLayer::layer();
    shape->setFrame(bounds());
    shape->fillColor = UIColor::clearColor();
    shape->strokeColor = color_;
    shape->opacity = 0.9;
    layer()->insertSublayerAtIndex(shape, 0);
    lastCycle_.push_back(shape);
    addAnimation(shape, i);
  }
}

void QLKBellChatAnimationView::addAnimation(const std::shared_ptr<CALayer>& layer, int num) {
  auto shape = std::dynamic_pointer_cast<CAShapeLayer>(layer);
  if (!shape || num < 0 || num > 6) return;
  const double m = unit();
  const CGRect b = bounds();
  shape->lineWidth = 4 * m;
  shape->lineCap = kCALineCapRound;
  shape->lineJoin = kCALineJoinRound;
  const double x = (b.size.width - 76 * m) / 2 + num * 12 * m;
  auto bar = [&](double h) {
    h *= m;
    auto p = UIBezierPath::bezierPath();
    p->moveToPoint(CGPointMake(x, (b.size.height - h) / 2));
    p->addLineToPoint(CGPointMake(x, (b.size.height - h) / 2 + h));
    return p->CGPath();
  };
  const bool odd = count % 2 == 1;
  addWaveSwing(*shape, odd ? bar(kB[num]) : bar(kA[num]), odd ? bar(kA[num]) : bar(kB[num]));
}

void QLKBellChatAnimationView::destroyView() {
  for (auto& l : cycleBefore_) l->removeFromSuperlayer();
  for (auto& l : lastCycle_) l->removeFromSuperlayer();
  cycleBefore_.clear();
  lastCycle_.clear();
  if (!_timer) return;
  _timer->setFireDate(tv::kDistantFutureSeconds);
  _timer->invalidate();
  _timer.reset();
}
