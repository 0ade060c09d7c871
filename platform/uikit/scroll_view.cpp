/*
 * A scroll view whose position is the origin of its bounds. Offset changes made here go through
 * applyOffset(), which moves the bounds, places the indicators and tells observers and delegate. A
 * drag reaches panned(), which follows the finger and picks a target on release; startMotion() and
 * tick() then move there with one main-loop timer per frame. Pinches go through setZoomScale(),
 * which resizes the content. Callbacks may release the view, so timers hold it weakly and running
 * methods keep a strong pointer to it.
 */
#include "platform/uikit/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"

namespace {
constexpr int64_t kFrameUs = 16667;  // the display's refresh, 60 Hz
constexpr double kAnimationSeconds = 0.3;
// A fling faster than this (points per millisecond) turns the page.
constexpr double kPageFlickSpeed = 0.3;

// The scroll view's own pan: it takes hold only along an axis the scroll view can move on, so a sideways
// drag over a vertical list stays free for the list's rows.
class ScrollPan : public UIPanGestureRecognizer {
 public:
  ScrollPan() = default;

 protected:
  bool mayBegin(CGPoint start, CGPoint now) const override {
    auto owner = std::dynamic_pointer_cast<UIScrollView>(view());
    if (!owner || !UIPanGestureRecognizer::mayBegin(start, now) || !owner->scrollEnabled) return false;
    // Two fingers on a zooming scroll view are a pinch.
    if (touches_.size() > 1 && owner->maximumZoomScale > owner->minimumZoomScale) return false;
    // A vertical list refuses a drag of 10 across and 4 down, while a view that moves both ways
    // accepts it. An exact diagonal passes on either axis.
    double dx = std::fabs(now.x - start.x), dy = std::fabs(now.y - start.y);
    bool h = owner->canScrollHorizontally(), v = owner->canScrollVertically();
    if (h && v) return true;
    if (v) return dy >= dx;
    if (h) return dx >= dy;
    return false;
  }
};

// Beyond an edge the content moves half as far as the finger: 40 points over show as 20.
double rubberBand(double over) { return over / 2; }

// Indicator bars: thickness, distance from the edges, shortest length.
constexpr double kBar = 3, kBarInset = 3, kBarMinLength = 36;

UIScrollView::IndicatorAlphaHook& indicatorAlphaHook() {
  static UIScrollView::IndicatorAlphaHook hook;  // main thread only
  return hook;
}
UIScrollView::TouchesBeganHook& touchesBeganHook() {
  static UIScrollView::TouchesBeganHook hook;  // main thread only
  return hook;
}

// Length and start of a bar along an axis of `visible` points showing [offset, offset + visible) of
// `content` points whose offsets run from lo to hi.
std::pair<double, double> barAlong(double visible, double content, double offset, double lo, double hi) {
  // For 600 visible points of 2400 the track is 594 and the bar 148.5 long; halfway through the
  // range it starts at 3 + 222.75 = 225.75.
  double track = std::max(0.0, visible - 2 * kBarInset);
  double length = content > 0 ? track * std::min(1.0, visible / content) : track;
  // The shortest length gives way to the track, so a bar in a very small view still fits.
  length = std::min(track, std::max(kBarMinLength, length));
  // The clamp holds the bar at its end while the content is pulled past an edge, and the test
  // avoids dividing by an empty range.
  double f = hi > lo ? std::clamp((offset - lo) / (hi - lo), 0.0, 1.0) : 0;
  return {length, kBarInset + (track - length) * f};
}
}  // namespace

void UIScrollView::setIndicatorAlphaHook(IndicatorAlphaHook hook) { indicatorAlphaHook() = std::move(hook); }
void UIScrollView::setTouchesBeganHook(TouchesBeganHook hook) { touchesBeganHook() = std::move(hook); }

void UIScrollView::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  // The base is not called, so a touch that begins here is not passed along the responder chain;
  // only the hook sees it.
  if (auto& hook = touchesBeganHook()) hook(*this, touches, event);
}

UIScrollView::UIScrollView(CGRect frame) : UIScrollView("UIScrollView", frame) {}
UIScrollView::UIScrollView(const std::string& className, CGRect frame) : UIView(className, frame) {
  setClipsToBounds(true);
}

UIScrollView::~UIScrollView() {
  stopMotion();
  if (fade_) tv::RunLoop::main().cancel(fade_);
}

// Runs its body once, on first use and not in the constructor, because shared_from_this() needs an
// owning shared_ptr to exist. hitTest() calls it too, so the recognizers are in place when a touch
// is looked up.
void UIScrollView::setup() {
  if (pan_) return;
  pan_ = std::make_shared<ScrollPan>();
  pan_->cancelsTouchesInView = true;
  auto self = std::static_pointer_cast<UIScrollView>(shared_from_this());
  std::weak_ptr<UIScrollView> weak = self;
  // The view owns the recognizer and the recognizer its action, so a strong capture would form a
  // cycle.
  pan_->addAction([weak](UIGestureRecognizer& g) {
    if (auto s = weak.lock()) s->panned(static_cast<UIPanGestureRecognizer&>(g));
  });
  addGestureRecognizer(pan_);
  pinch_ = std::make_shared<UIPinchGestureRecognizer>();
  pinch_->addAction([weak](UIGestureRecognizer& g) {
    if (auto s = weak.lock()) s->pinched(static_cast<UIPinchGestureRecognizer&>(g));
  });
  addGestureRecognizer(pinch_);
}

std::shared_ptr<UIView> UIScrollView::hitTest(CGPoint point) {
  setup();
  return UIView::hitTest(point);
}

void UIScrollView::setContentSize(CGSize size) {
  UIKIT_MAIN_THREAD();
  setup();
  const bool changed = size.width != contentSize_.width || size.height != contentSize_.height;
  contentSize_ = size;
  placeIndicators();
  if (!changed) return;
  // A copy: an observer may add another or let its owner go.
  auto observers = sizeObservers_;
  std::erase_if(sizeObservers_, [](const auto& o) { return o.first.expired(); });
  // Runs over the copy, so an observer added during a call first hears of the next change. Locking
  // the owner keeps it alive through its own call.
  for (auto& [owner, observer] : observers)
    if (auto alive = owner.lock()) observer(*this);
}

void UIScrollView::addContentSizeObserver(const std::shared_ptr<void>& owner, ContentSizeObserver observer) {
  sizeObservers_.emplace_back(owner, std::move(observer));
}

// Stores the inset without moving the content or telling observers. A caller that needs the offset
// inside the new range has to scroll, as the refresh header does.
void UIScrollView::setContentInset(UIEdgeInsets inset) {
  setup();
  inset_ = inset;
}

CGPoint UIScrollView::minimumContentOffset() const { return CGPointMake(-inset_.left, -inset_.top); }

CGPoint UIScrollView::maximumContentOffset() const {
  CGSize b = bounds().size;
  CGPoint lo = minimumContentOffset();
  // Content shorter than the view would put the upper limit below the lower one: 300 points in a
  // 600-point view give -300, raised here to 0. clampOffset() needs this order, because std::clamp
  // is undefined for a reversed range.
  return CGPointMake(std::max(lo.x, contentSize_.width + inset_.right - b.width),
                     std::max(lo.y, contentSize_.height + inset_.bottom - b.height));
}

bool UIScrollView::canScrollHorizontally() const {
  return alwaysBounceHorizontal || maximumContentOffset().x > minimumContentOffset().x;
}
bool UIScrollView::canScrollVertically() const {
  return alwaysBounceVertical || maximumContentOffset().y > minimumContentOffset().y;
}

CGPoint UIScrollView::clampOffset(CGPoint o) const {
  CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  return CGPointMake(std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y));
}

void UIScrollView::applyOffset(CGPoint offset) {
  CGRect b = bounds();
  // An unchanged offset reports nothing, which also ends the recursion when a callback sets the
  // same offset again.
  if (b.origin.x == offset.x && b.origin.y == offset.y) return;
  b.origin = offset;
  setBounds(b);
  // The calls below run outside code that may drop the last reference to this view.
  auto keep = shared_from_this();
  // Only drags and animated motions reveal the bars; a plain jump just moves those that exist.
  if (tracking_ || animating_) showIndicators();
  placeIndicators();
  didScroll();
  tellObservers(false);
  if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

void UIScrollView::addScrollObserver(const std::shared_ptr<void>& owner, ScrollObserver observer) {
  observers_.emplace_back(owner, std::move(observer));
}

void UIScrollView::tellObservers(bool released) {
  // A copy: an observer may add another or let its owner go.
  auto observers = observers_;
  std::erase_if(observers_, [](const auto& o) { return o.first.expired(); });
  for (auto& [owner, observer] : observers)
    if (auto alive = owner.lock()) observer(*this, released);
}

void UIScrollView::setContentOffset(CGPoint offset) {
  UIKIT_MAIN_THREAD();
  setup();
  applyOffset(offset);
}

void UIScrollView::setContentOffsetAnimated(CGPoint offset, bool animated) {
  setup();
  // A motion still running would overwrite the new offset on its next frame.
  stopMotion();
  if (!animated) {
    applyOffset(offset);
    return;
  }
  startMotion(offset, false);
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
  CGRect b = bounds();
  CGPoint o = b.origin;
  // Moves each axis by the least amount that brings the rectangle in. A view 600 high at offset 0
  // goes to 150 for one spanning 700 to 750, and stays put for one already visible.
  if (rect.origin.x < o.x)
    o.x = rect.origin.x;
  else if (CGRectGetMaxX(rect) > o.x + b.size.width)
    o.x = CGRectGetMaxX(rect) - b.size.width;
  if (rect.origin.y < o.y)
    o.y = rect.origin.y;
  else if (CGRectGetMaxY(rect) > o.y + b.size.height)
    o.y = CGRectGetMaxY(rect) - b.size.height;
  setContentOffsetAnimated(clampOffset(o), animated);
}

void UIScrollView::panned(UIPanGestureRecognizer& pan) {
  auto keep = shared_from_this();
  auto self = std::static_pointer_cast<UIView>(keep);
  switch (pan.state()) {
    case UIGestureRecognizerStateBegan: {
      // A new drag catches a running fling, and the start offset is read only once that has
      // stopped.
      stopMotion();
      tracking_ = dragging_ = true;
      dragStart_ = contentOffset();
      if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
      // The movement that got the pan recognized is applied at once, not at the next change.
      [[fallthrough]];
    }
    case UIGestureRecognizerStateChanged: {
      CGPoint t = pan.translationInView(nullptr);
      // Worked out from the drag's start, not from the last offset, so the halving past an edge
      // does not pile up from step to step. Content moves against the finger, hence the minus.
      CGPoint o = CGPointMake(canScrollHorizontally() ? dragStart_.x - t.x : dragStart_.x,
                              canScrollVertically() ? dragStart_.y - t.y : dragStart_.y);
      CGPoint c = clampOffset(o);
      if (bounces) {
        o.x = c.x + rubberBand(o.x - c.x);
        o.y = c.y + rubberBand(o.y - c.y);
      } else {
        o = c;
      }
      applyOffset(o);
      break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
      // Cleared before observers hear of the release, so that the refresh header sees the drag as
      // over and may scroll.
      tracking_ = dragging_ = false;
      // Comes before the target is chosen, so that an inset changed by an observer counts in the
      // limits used below.
      tellObservers(true);
      CGPoint v = pan.velocityInView(nullptr);
      // Points per millisecond, in the content's direction.
      CGPoint vel = CGPointMake(canScrollHorizontally() ? -v.x / 1000 : 0, canScrollVertically() ? -v.y / 1000 : 0);
      CGPoint o = contentOffset();
      CGPoint target;
      if (pagingEnabled) {
        CGSize page = bounds().size;
        // A flick turns one page from where the drag began; a slower release goes to the nearest
        // page. With 320-point pages, a drag from 320 let go at 400 ends at 640 for speed 0.5, but
        // returns to 320 for speed 0.1.
        auto settle = [&](double start, double now, double speed, double size, double lo, double hi) {
          if (size <= 0) return now;
          double p = std::round(start / size);
          if (speed > kPageFlickSpeed)
            p += 1;
          else if (speed < -kPageFlickSpeed)
            p -= 1;
          else
            p = std::round(now / size);
          return std::clamp(p * size, lo, hi);
        };
        CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
        target = CGPointMake(settle(dragStart_.x, o.x, vel.x, page.width, lo.x, hi.x),
                             settle(dragStart_.y, o.y, vel.y, page.height, lo.y, hi.y));
      } else {
        // Speed shrinks by the rate each millisecond, so the whole path is a geometric series. At
        // a rate of 0.998 the factor is 499, and 1 point per millisecond travels 499 points. The
        // rate must stay below 1.
        double reach = decelerationRate / (1 - decelerationRate);
        target = clampOffset(CGPointMake(o.x + vel.x * reach, o.y + vel.y * reach));
      }
      // The delegate may replace the target, so it is asked before the choice between decelerating
      // and stopping.
      if (auto d = scrollDelegate()) d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, vel, &target);
      bool decelerate = std::fabs(target.x - o.x) >= 0.5 || std::fabs(target.y - o.y) >= 0.5;
      if (auto d = scrollDelegate()) d->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
      // A target within half a point is taken as reached and set directly, without a motion.
      if (!decelerate) {
        applyOffset(target);
        scheduleIndicatorFade();
        break;
      }
      // Stays set through the motion, because tick() reads it to choose which end callback to
      // send.
      decelerating_ = true;
      if (auto d = scrollDelegate()) d->scrollViewWillBeginDecelerating(*this);
      // Paging uses the fixed-length ease-out in place of the decay curve, yet still ends as a
      // deceleration.
      startMotion(target, !pagingEnabled);
      break;
    }
    default:
      break;
  }
}

void UIScrollView::startMotion(CGPoint target, bool deceleration) {
  // Leaves one timer at a time; two would both move the content.
  if (tick_) tv::RunLoop::main().cancel(tick_);
  tick_ = 0;
  from_ = contentOffset();
  to_ = target;
  motionStartUs_ = tv::RunLoop::main().nowUs();
  animating_ = true;
  if (deceleration) {
    // The longer axis sets the time for both: 100 points at a rate of 0.998 take about 2.65
    // seconds. At half a point or less the logarithm would give no positive time, so the first
    // frame finishes the motion.
    double dist = std::max(std::fabs(to_.x - from_.x), std::fabs(to_.y - from_.y));
    // The fling stops when less than half a point is left: decelerationRate^ms = 0.5 / dist.
    motionSeconds_ = dist > 0.5 ? std::log(0.5 / dist) / std::log(decelerationRate) / 1000 : 0;
  } else {
    motionSeconds_ = kAnimationSeconds;
  }
  deceleration_ = deceleration;
  std::weak_ptr<UIView> weak = shared_from_this();
  tick_ = tv::RunLoop::main().postAfter(kFrameUs, [weak] {
    if (auto s = std::static_pointer_cast<UIScrollView>(weak.lock())) s->tick();
  });
}

void UIScrollView::stopMotion() {
  if (tick_) tv::RunLoop::main().cancel(tick_);
  tick_ = 0;
  animating_ = false;
  decelerating_ = false;
}

void UIScrollView::tick() {
  // This timer has fired, so its handle must not be cancelled later.
  tick_ = 0;
  // When a callback in applyOffset() stops the motion, the next frame has not been posted yet and
  // cannot be cancelled; it ends at this test.
  if (!animating_) return;
  // Progress follows the clock, not a frame count, so late frames skip ahead and the motion still
  // ends on time.
  double t = static_cast<double>(tv::RunLoop::main().nowUs() - motionStartUs_) / 1e6;
  bool done = t >= motionSeconds_;
  double f;
  // The decay curve only approaches 1, so the last frame is set exactly on the target.
  if (done)
    f = 1;
  else if (deceleration_)
    f = 1 - std::pow(decelerationRate, t * 1000);
  else {
    double p = t / motionSeconds_;
    // Fast at first and slow at the end: half the time covers three quarters of the way.
    f = 1 - (1 - p) * (1 - p);
  }
  auto keep = shared_from_this();
  applyOffset(CGPointMake(from_.x + (to_.x - from_.x) * f, from_.y + (to_.y - from_.y) * f));
  if (!done) {
    std::weak_ptr<UIView> weak = keep;
    tick_ = tv::RunLoop::main().postAfter(kFrameUs, [weak] {
      if (auto s = std::static_pointer_cast<UIScrollView>(weak.lock())) s->tick();
    });
    return;
  }
  animating_ = false;
  scheduleIndicatorFade();
  // Read and cleared before the delegate is called, since the delegate may start a new motion that
  // sets these flags again.
  bool wasDecelerating = decelerating_;
  decelerating_ = false;
  if (auto d = scrollDelegate()) {
    if (wasDecelerating)
      d->scrollViewDidEndDecelerating(*this);
    else
      d->scrollViewDidEndScrollingAnimation(*this);
  }
}

void UIScrollView::setZoomScale(double scale, bool animated) {
  (void)animated;  // applied at once, as an animation block would
  setup();
  // The upper limit is raised to the minimum when it lies below it, as std::clamp needs an ordered
  // range.
  scale = std::clamp(scale, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
  auto d = scrollDelegate();
  auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  zoomScale_ = scale;
  if (!view) return;
  CGSize size = view->bounds().size;
  view->setTransform(CGAffineTransformMakeScale(scale, scale));
  // Puts the scaled view's top left corner at the content's origin. A 100x200 view at scale 2 gets
  // its centre at (100, 200) and a content size of 200x400.
  view->setCenter(CGPointMake(size.width * scale / 2, size.height * scale / 2));
  contentSize_ = CGSizeMake(size.width * scale, size.height * scale);
  // Zooming out shrinks the scrollable range, which may leave the old offset outside it.
  applyOffset(clampOffset(contentOffset()));
  d->scrollViewDidZoom(*this);
}

void UIScrollView::pinched(UIPinchGestureRecognizer& pinch) {
  auto keep = shared_from_this();
  auto d = scrollDelegate();
  auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!view) return;
  switch (pinch.state()) {
    case UIGestureRecognizerStateBegan:
      zooming_ = true;
      // The gesture's scale counts from its start, so each change multiplies this saved value;
      // using the current zoom would compound. From 1.5 a gesture scale of 2 asks for 3, before
      // the limits apply.
      pinchStartScale_ = zoomScale_;
      d->scrollViewWillBeginZooming(*this, view);
      [[fallthrough]];
    case UIGestureRecognizerStateChanged:
      setZoomScale(pinchStartScale_ * pinch.scale);
      break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
      zooming_ = false;
      d->scrollViewDidEndZoomingWithViewAtScale(*this, view, zoomScale_);
      break;
    default:
      break;
  }
}

// --- Indicators ----------------------------------------------------------------------------------------------------

void UIScrollView::showIndicators() {
  auto make = [this](std::shared_ptr<UIImageView>& bar, unsigned mask) {
    if (bar) return;
    bar = std::make_shared<UIImageView>();
    bar->setAutoresizingMask(mask);
    bar->setUserInteractionEnabled(false);
    bar->setBackgroundColor(UIColor::colorWithWhite(0, 0.35));
    bar->layer()->cornerRadius = kBar / 2;
    bar->setAlpha(0);
  };
  // Bars are made on first need, and only for an axis that can scroll.
  if (showsVerticalScrollIndicator && canScrollVertically()) make(vIndicator_, UIViewAutoresizingFlexibleLeftMargin);
  if (showsHorizontalScrollIndicator && canScrollHorizontally()) make(hIndicator_, UIViewAutoresizingFlexibleTopMargin);
  // A fade left from an earlier scroll would otherwise hide the bars during this one.
  if (fade_) tv::RunLoop::main().cancel(fade_);
  fade_ = 0;
  for (auto* bar : {&vIndicator_, &hIndicator_}) {
    if (!*bar) continue;
    bool shown = bar == &vIndicator_ ? showsVerticalScrollIndicator && canScrollVertically()
                                     : showsHorizontalScrollIndicator && canScrollHorizontally();
    if (!shown) continue;
    // Above the content, which may have been added after the bar.
    if ((*bar)->superview().get() != this || subviews().back() != *bar) addSubview(*bar);
    setIndicatorAlpha(**bar, 1);
  }
  placeIndicators();
}

void UIScrollView::placeIndicators() {
  // The bars are subviews and would move with the content, so their frames include the offset and
  // are set again at each scroll. In a 320-point-wide view at offset 0 the vertical bar stands at
  // x = 314.
  CGRect b = bounds();
  CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  if (vIndicator_) {
    auto [length, start] = barAlong(b.size.height, contentSize_.height, b.origin.y, lo.y, hi.y);
    vIndicator_->setFrame(CGRectMake(b.origin.x + b.size.width - kBarInset - kBar, b.origin.y + start, kBar, length));
  }
  if (hIndicator_) {
    auto [length, start] = barAlong(b.size.width, contentSize_.width, b.origin.x, lo.x, hi.x);
    hIndicator_->setFrame(CGRectMake(b.origin.x + start, b.origin.y + b.size.height - kBarInset - kBar, length, kBar));
  }
}

void UIScrollView::scheduleIndicatorFade() {
  if (!vIndicator_ && !hIndicator_) return;
  // Starts the delay afresh, so the bars fade after the latest movement, not the first.
  if (fade_) tv::RunLoop::main().cancel(fade_);
  std::weak_ptr<UIView> weak = shared_from_this();
  fade_ = tv::RunLoop::main().postAfter(static_cast<int64_t>(kIndicatorFadeDelay * 1e6), [weak] {
    auto s = std::static_pointer_cast<UIScrollView>(weak.lock());
    if (!s) return;
    s->fade_ = 0;
    for (auto& bar : {s->vIndicator_, s->hIndicator_})
      if (bar) s->setIndicatorAlpha(*bar, 0);
  });
}

void UIScrollView::flashScrollIndicators() {
  setup();
  showIndicators();
  scheduleIndicatorFade();
}

void UIScrollView::setIndicatorAlpha(UIImageView& bar, double alpha) {
  // A hook that returns false has taken over the change; otherwise the alpha is set directly.
  if (auto& hook = indicatorAlphaHook())
    if (!hook(bar, alpha)) return;
  bar.setAlpha(alpha);
}
