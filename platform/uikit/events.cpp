/*
 * Turns finger events into gestures and view touches. The window's sendTouch hit-tests a new
 * finger, gathers recognizers from that view up through its ancestors, and hands the event to
 * deliver, which runs the recognizers before the view and cuts the view off once a gesture takes
 * over. Recognizers change state through setState, which asks the delegate, waits for other
 * recognizers where required, calls the actions and notifies those waiting. The first responder is
 * kept here too, in file-level state. Gesture timing and timers use the main run loop.
 */
#include <algorithm>
#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/window.h"

// --- Touches and responders -----------------------------------------------------------------------------------

CGPoint UITouch::locationInView(const std::shared_ptr<UIView>& v) const {
  // The stored point is in window coordinates, which a null source view stands for in the
  // conversion.
  return v ? v->convertPointFromView(windowLocation, nullptr) : windowLocation;
}
CGPoint UITouch::previousLocationInView(const std::shared_ptr<UIView>& v) const {
  return v ? v->convertPointFromView(previousWindowLocation, nullptr) : previousWindowLocation;
}

// By default a touch climbs the responder chain until some responder overrides the method or the
// chain ends. The three methods below do the same.
void UIResponder::touchesBegan(const UITouchSet& t, const UIEvent& e) {
  if (auto n = nextResponder()) n->touchesBegan(t, e);
}
void UIResponder::touchesMoved(const UITouchSet& t, const UIEvent& e) {
  if (auto n = nextResponder()) n->touchesMoved(t, e);
}
void UIResponder::touchesEnded(const UITouchSet& t, const UIEvent& e) {
  if (auto n = nextResponder()) n->touchesEnded(t, e);
}
void UIResponder::touchesCancelled(const UITouchSet& t, const UIEvent& e) {
  if (auto n = nextResponder()) n->touchesCancelled(t, e);
}

namespace {
UIResponder* g_first = nullptr;  // main thread only; cleared by the responder as it resigns or dies
// g_first gives identity by address; this reference tells whether that object still exists.
// isFirstResponder needs both.
std::weak_ptr<UIResponder> g_firstRef;
}  // namespace

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return g_firstRef.lock(); }
bool UIResponder::isFirstResponder() const { return g_first == this && !g_firstRef.expired(); }
bool UIResponder::becomeFirstResponder() { return false; }
bool UIResponder::resignFirstResponder() {
  dropFirstResponder();
  return true;
}
// The present holder is asked to resign first. If it refuses, nothing changes and the result is
// false.
bool UIResponder::takeFirstResponder(const std::shared_ptr<UIResponder>& self) {
  if (isFirstResponder()) return true;
  if (auto old = currentFirstResponder())
    if (!old->resignFirstResponder()) return false;
  g_first = self.get();
  g_firstRef = self;
  return true;
}
// Does nothing for a responder that is not the first one, so it cannot clear another's place.
void UIResponder::dropFirstResponder() {
  if (g_first == this) {
    g_first = nullptr;
    g_firstRef.reset();
  }
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
  // A view's controller comes before its superview in the chain.
  if (auto c = controller_.lock()) return c;
  return superview();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g) {
  if (!g) return;
  // A recognizer sits on one view at a time, so it leaves the old view first. Adding it again to
  // the same view moves it to the end of the list.
  if (auto old = g->view()) old->removeGestureRecognizer(g);
  recognizers_.push_back(g);
  g->attach(shared_from_this());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), g);
  if (it == recognizers_.end()) return;
  // Detached before the erase, because g may be a reference to the list's own element, which the
  // erase would change or destroy.
  g->attach(nullptr);
  recognizers_.erase(it);
}

bool UIView::endEditing(bool force) {
  auto first = UIResponder::currentFirstResponder();
  auto v = std::dynamic_pointer_cast<UIView>(first);
  // True here means that nothing inside this view was being edited, so there was nothing to end.
  if (!v || !v->isDescendantOfView(shared_from_this())) return true;
  bool resigned = v->resignFirstResponder();
  if (!resigned && force) {
    // With force, a refusal is overridden by clearing the first responder directly.
    v->dropFirstResponder();
    resigned = true;
  }
  return resigned;
}

// --- The window's delivery -----------------------------------------------------------------------------------

namespace {
double loopSeconds() { return static_cast<double>(tv::RunLoop::main().nowUs()) / 1e6; }

// Controls keep their own single taps: a one-tap recognizer on an ancestor does not take them.
bool controlKeepsTouch(const std::shared_ptr<UIView>& hit, const std::shared_ptr<UIGestureRecognizer>& g) {
  auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(g);
  if (!tap || tap->numberOfTapsRequired != 1) return false;
  // Looks for a control from the touched view up to, but not including, the recognizer's own view.
  // A tap recognizer placed on the control itself therefore still gets the touch.
  for (auto v = hit; v && v != g->view(); v = v->superview())
    if (dynamic_cast<UIControl*>(v.get())) return true;
  return false;
}
}  // namespace

// One UITouch object follows a finger from Began to Ended or Cancelled, found again by its
// identifier. A sequence starts with the first finger down and lasts until none is left, and its
// recognizers stay in sequence_ throughout.
void UIWindow::sendTouch(long finger, UITouchPhase phase, CGPoint point) {
  UIKIT_MAIN_THREAD();
  auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](auto& t) { return t->identifier == finger; });
  std::shared_ptr<UITouch> touch;
  if (phase == UITouchPhaseBegan) {
    if (it != touches_.end()) return;  // that finger is already down
    // The first finger of a new sequence drops the recognizers and cancelled views of the last
    // one.
    if (touches_.empty()) {
      sequence_.clear();
      cancelled_.clear();
    }
    touch = std::make_shared<UITouch>();
    touch->identifier = finger;
    touch->window = self;
    touch->windowLocation = touch->previousWindowLocation = point;
    touch->view = hitTest(point);
    if (!touch->view) return;
    // A second finger on a view that takes one only goes nowhere.
    if (!touches_.empty() && !touch->view->isMultipleTouchEnabled() && touches_.front()->view == touch->view &&
        touch->view->gestureRecognizers().empty()) {
      // The finger is dropped only if no ancestor has a recognizer either, since a gesture further
      // up, such as a pinch, may need it.
      bool anyMulti = false;
      for (auto v = touch->view; v; v = v->superview()) anyMulti = anyMulti || !v->gestureRecognizers().empty();
      if (!anyMulti) return;
    }
    touches_.push_back(touch);
    // Inner views come first, so their recognizers see each event before those of their ancestors.
    for (auto v = touch->view; v; v = v->superview()) {
      for (auto& g : v->gestureRecognizers()) {
        if (!g->enabled || controlKeepsTouch(touch->view, g)) continue;
        // A recognizer already brought in by an earlier finger must not be listed twice, or it
        // would get each touch twice.
        if (std::find(sequence_.begin(), sequence_.end(), g) != sequence_.end()) continue;
        if (auto d = g->delegate.lock())
          if (!d->gestureRecognizerShouldReceiveTouch(*g, *touch)) continue;
        // Clears a result left from an earlier sequence; without this a finished recognizer would
        // ignore the new touch.
        g->resetIfFinished();
        sequence_.push_back(g);
      }
    }
  } else {
    // Moves and lifts of a finger that was never accepted, such as one that hit no view, end here.
    if (it == touches_.end()) return;
    touch = *it;
    touch->previousWindowLocation = touch->windowLocation;
    touch->windowLocation = point;
  }
  touch->phase = phase;
  touch->timestamp = loopSeconds();
  deliver(touch, phase);
  // Removed after delivery, so the event's allTouches still includes the finger being lifted.
  if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
    touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
  }
}

void UIWindow::deliver(const std::shared_ptr<UITouch>& touch, UITouchPhase phase) {
  UIEvent event;
  event.allTouches = touches_;
  event.timestamp = touch->timestamp;
  UITouchSet one{touch};
  auto seq = sequence_;  // a recognizer's action may change the tree
  for (auto& g : seq) {
    // Compared with the state after the event, this separates a gesture that starts now from one
    // already running. Only a new start makes others fail.
    bool was = g->isActive();
    g->handleTouches(phase, one, event);
    if (was || !g->isActive()) continue;
    // A gesture that just took hold makes the others of the sequence fail unless both may run.
    for (auto& o : seq) {
      // Those already running or finished are left as they are.
      if (o == g || o->state() != UIGestureRecognizerStatePossible) continue;
      // Consent from either delegate is enough for both to run.
      auto dg = g->delegate.lock();
      auto dOther = o->delegate.lock();
      if ((dg && dg->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*g, *o)) ||
          (dOther && dOther->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*o, *g)))
        continue;
      o->fail();
    }
  }
  // A recognizer that took the sequence cancels the view's touches.
  bool taken = false;
  // Ended counts as active, so a tap recognized on the lift gives the view touchesCancelled in
  // place of touchesEnded.
  for (auto& g : seq) taken = taken || (g->cancelsTouchesInView && g->isActive());
  auto view = touch->view;
  bool wasCancelled = std::find(cancelled_.begin(), cancelled_.end(), view) != cancelled_.end();
  // After its cancel a view hears nothing more until a new sequence starts.
  if (wasCancelled) return;
  if (taken) {
    cancelled_.push_back(view);
    // On Began the view has not yet been told of this touch, so there is no cancel to send for it.
    if (phase != UITouchPhaseBegan) view->touchesCancelled(one, event);
    return;
  }
  switch (phase) {
    case UITouchPhaseBegan:
      view->touchesBegan(one, event);
      break;
    case UITouchPhaseMoved:
    case UITouchPhaseStationary:
      view->touchesMoved(one, event);
      break;
    case UITouchPhaseEnded:
      view->touchesEnded(one, event);
      break;
    case UITouchPhaseCancelled:
      view->touchesCancelled(one, event);
      break;
  }
}

// --- Recognizers ------------------------------------------------------------------------------------------------

UIGestureRecognizer::~UIGestureRecognizer() { cancelTimer(); }

void UIGestureRecognizer::addEntry(const void* key, Action action) { entries_.push_back({key, std::move(action)}); }

// Takes out all entries added under this key, not just the first.
void UIGestureRecognizer::removeTarget(const void* target) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.key == target; }),
                 entries_.end());
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  // The links are weak on both sides, so neither recognizer keeps the other alive.
  // waitingForFailure reads this list; the other's dependents_ is used to call otherFinished here.
  mustFail_.push_back(other);
  other->dependents_.push_back(weak_from_this());
}

CGPoint UIGestureRecognizer::centroid() const {
  // With no finger down the last known point is given, so a location asked for after the lift
  // still makes sense. With fingers at (0, 0) and (10, 20) the result is (5, 10).
  if (touches_.empty()) return lastCentroid_;
  double x = 0, y = 0;
  for (auto& t : touches_) {
    x += t->windowLocation.x;
    y += t->windowLocation.y;
  }
  return CGPointMake(x / touches_.size(), y / touches_.size());
}

CGPoint UIGestureRecognizer::locationInView(const std::shared_ptr<UIView>& v) const {
  CGPoint c = centroid();
  return v ? v->convertPointFromView(c, nullptr) : c;
}

double UIGestureRecognizer::nowSeconds() const { return loopSeconds(); }

// Ended is included because a tap goes straight from Possible to Ended, and deliver must still see
// that it took hold.
bool UIGestureRecognizer::isActive() const {
  return state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged ||
         state_ == UIGestureRecognizerStateEnded;
}

void UIGestureRecognizer::resetIfFinished() {
  if (state_ == UIGestureRecognizerStatePossible) return;
  // A gesture still in progress must not be reset by another finger.
  if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged) return;
  // Set directly, not through setState, so no action or dependent hears of the reset.
  state_ = UIGestureRecognizerStatePossible;
  pending_ = UIGestureRecognizerStatePossible;
  touches_.clear();
  cancelTimer();
  reset();
}

void UIGestureRecognizer::handleTouches(UITouchPhase phase, const UITouchSet& touches, const UIEvent& event) {
  // An action run from here may remove this recognizer from its view and drop the last outside
  // reference.
  auto keep = shared_from_this();
  bool finished = state_ == UIGestureRecognizerStateFailed || state_ == UIGestureRecognizerStateCancelled ||
                  state_ == UIGestureRecognizerStateEnded;
  // Touches are recorded even when the recognizer is finished or disabled, so touches_ keeps
  // following the fingers; only the handlers below are skipped.
  if (phase == UITouchPhaseBegan) {
    for (auto& t : touches) touches_.push_back(t);
  }
  lastCentroid_ = centroid();
  if (!finished && enabled) {
    switch (phase) {
      case UITouchPhaseBegan:
        touchesBegan(touches, event);
        break;
      case UITouchPhaseMoved:
      case UITouchPhaseStationary:
        touchesMoved(touches, event);
        break;
      case UITouchPhaseEnded:
        touchesEnded(touches, event);
        break;
      case UITouchPhaseCancelled:
        touchesCancelled(touches, event);
        break;
    }
  }
  // The lifted touch leaves the list after the handler has run. That is why touchesEnded can
  // compare touches_.size() with the number lifting to see whether other fingers remain down.
  if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
    // Taken before the removal, while the lifted finger still counts.
    lastCentroid_ = centroid();
    for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
  }
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {
  // A gesture that had begun reports Cancelled to its actions; one that had not fails without
  // calling them.
  if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
    setState(UIGestureRecognizerStateCancelled);
  else
    setState(UIGestureRecognizerStateFailed);
}

bool UIGestureRecognizer::waitingForFailure() const {
  for (auto& w : mustFail_) {
    auto o = w.lock();
    // A recognizer that no longer exists does not block. One that is Possible, running or Ended
    // does.
    if (o && o->state_ != UIGestureRecognizerStateFailed && o->state_ != UIGestureRecognizerStateCancelled) return true;
  }
  return false;
}

// Asks the delegate and waits for others only when leaving Possible for Began or Ended; other
// changes take effect directly. Actions run before the dependents are told.
void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
  auto keep = shared_from_this();
  bool starting = state_ == UIGestureRecognizerStatePossible &&
                  (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateEnded);
  if (starting) {
    if (auto d = delegate.lock()) {
      if (!d->gestureRecognizerShouldBegin(*this)) s = UIGestureRecognizerStateFailed;
    }
    if (s != UIGestureRecognizerStateFailed && waitingForFailure()) {
      pending_ = s;  // reported when what it waits for fails
      // state_ is still Possible while the result is held back, so the gesture can yet be failed.
      return;
    }
  }
  state_ = s;
  if (s == UIGestureRecognizerStateFailed || s == UIGestureRecognizerStateCancelled) {
    cancelTimer();
    pending_ = UIGestureRecognizerStatePossible;
  }
  // Failed and Possible are silent; Began, Changed, Ended and Cancelled reach the actions.
  if (s != UIGestureRecognizerStateFailed && s != UIGestureRecognizerStatePossible) callActions();
  // Changed tells a waiting recognizer nothing new. Failed and Cancelled are passed on as not
  // recognized.
  if (s != UIGestureRecognizerStateChanged) {
    bool recognized = s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateBegan;
    // A copy, because a notified recognizer may run actions that add to the list.
    auto deps = dependents_;
    for (auto& d : deps)
      if (auto o = d.lock()) o->otherFinished(*this, recognized);
  }
}

void UIGestureRecognizer::otherFinished(UIGestureRecognizer&, bool recognized) {
  if (recognized) {
    // What it waited for happened: this gesture did not.
    if (state_ == UIGestureRecognizerStatePossible) {
      pending_ = UIGestureRecognizerStatePossible;
      setState(UIGestureRecognizerStateFailed);
    }
    return;
  }
  // Releases the held result once nothing blocks it. For a single tap that waits on a double tap,
  // the first lift stores Ended in pending_; when no second tap comes in time the double tap
  // fails, and this sends the stored Ended on.
  if (pending_ != UIGestureRecognizerStatePossible && !waitingForFailure()) {
    auto s = pending_;
    pending_ = UIGestureRecognizerStatePossible;
    // Goes through setState again, so the delegate's gestureRecognizerShouldBegin is asked a
    // second time.
    setState(s);
  }
}

void UIGestureRecognizer::callActions() {
  // A copy, so an action may add or remove targets while the list is walked.
  auto entries = entries_;
  for (auto& e : entries) e.action(*this);
}

// Holds one timer per recognizer: a new task replaces the one before.
void UIGestureRecognizer::after(double seconds, std::function<void()> task) {
  cancelTimer();
  std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
  // cancelTimer also raises the number, so a task from an earlier call that still gets to run
  // finds a mismatch and stops.
  uint64_t gen = ++generation_;
  timer_ = tv::RunLoop::main().postAfter(static_cast<int64_t>(seconds * 1e6), [weak, gen, task] {
    // The lock also keeps the recognizer alive during the task, whose lambda holds a bare this.
    auto self = weak.lock();
    if (!self || self->generation_ != gen) return;
    self->timer_ = 0;
    task();
  });
}

void UIGestureRecognizer::cancelTimer() {
  ++generation_;
  if (timer_) tv::RunLoop::main().cancel(timer_);
  timer_ = 0;
}

namespace {
double dist(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

// Tap: the touches lift within the movement allowance; a multiple tap fails when the next does not come.
void UITapGestureRecognizer::reset() {
  taps_ = 0;
  maxTouches_ = 0;
}
void UITapGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&) {
  cancelTimer();
  // Set by the first finger of the first tap alone, so movement during later taps is measured from
  // that same place.
  if (touches_.size() == 1 && taps_ == 0) start_ = centroid();
  maxTouches_ = std::max<long>(maxTouches_, static_cast<long>(touches_.size()));
  if (maxTouches_ > numberOfTouchesRequired) setState(UIGestureRecognizerStateFailed);
}
void UITapGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) {
  if (dist(centroid(), start_) > kAllowableMovement) setState(UIGestureRecognizerStateFailed);
}
void UITapGestureRecognizer::touchesEnded(const UITouchSet& t, const UIEvent&) {
  // The lifting fingers are still in touches_, so a larger list means others remain down.
  if (touches_.size() > t.size()) return;  // wait for every finger to lift
  if (maxTouches_ != numberOfTouchesRequired) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  ++taps_;
  // The finger count starts over for the next tap, while taps_ keeps adding up.
  maxTouches_ = 0;
  if (taps_ >= numberOfTapsRequired) {
    setState(UIGestureRecognizerStateEnded);
    return;
  }
  // The next touchesBegan cancels this timer; if none comes, the multiple tap fails.
  after(kTapInterval, [this] { setState(UIGestureRecognizerStateFailed); });
}

// Long press: held still for the minimum time, then reported as it moves and lifts.
void UILongPressGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (static_cast<long>(touches_.size()) != numberOfTouchesRequired) {
    // Too few fingers just wait for more; too many fail the press.
    if (static_cast<long>(touches_.size()) > numberOfTouchesRequired) setState(UIGestureRecognizerStateFailed);
    return;
  }
  start_ = centroid();
  // Moving too far or lifting early fails the press, and setState stops this timer on failure.
  after(minimumPressDuration, [this] { setState(UIGestureRecognizerStateBegan); });
}
void UILongPressGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) {
  if (state() == UIGestureRecognizerStatePossible) {
    if (dist(centroid(), start_) > allowableMovement) setState(UIGestureRecognizerStateFailed);
  } else {
    // Once the press has begun, allowableMovement no longer applies and each move is reported.
    setState(UIGestureRecognizerStateChanged);
  }
}
void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateEnded);
}

// Swipe: far enough along an allowed direction, quickly, without leaning off it.
void UISwipeGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (static_cast<long>(touches_.size()) > numberOfTouchesRequired) setState(UIGestureRecognizerStateFailed);
  // Start point and time are taken again with each finger, so the jump of the centroid is not read
  // as movement.
  start_ = centroid();
  startTime_ = nowSeconds();
}
void UISwipeGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) {
  CGPoint c = centroid();
  double dx = c.x - start_.x, dy = c.y - start_.y;
  // Checked as the fingers move; no timer runs for it.
  if (nowSeconds() - startTime_ > kMaximumDuration) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  unsigned dir = 0;
  double along = 0, across = 0;
  // The longer axis decides the direction, and a tie counts as horizontal.
  if (std::fabs(dx) >= std::fabs(dy)) {
    dir = dx > 0 ? UISwipeGestureRecognizerDirectionRight : UISwipeGestureRecognizerDirectionLeft;
    along = std::fabs(dx);
    across = std::fabs(dy);
  } else {
    dir = dy > 0 ? UISwipeGestureRecognizerDirectionDown : UISwipeGestureRecognizerDirectionUp;
    along = std::fabs(dy);
    across = std::fabs(dx);
  }
  // Decided once, at the first move that is long enough. If 60 along is enough, 30 across passes
  // and 31 fails, as does a direction not in the mask or a wrong number of fingers.
  if (along >= kMinimumDistance) {
    if ((direction & dir) && across <= along / 2 && static_cast<long>(touches_.size()) == numberOfTouchesRequired)
      setState(UIGestureRecognizerStateEnded);
    else
      setState(UIGestureRecognizerStateFailed);
  }
}
void UISwipeGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {
  if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

// Pan: begins once the touches moved past the hysteresis; the translation counts from there.
void UIPanGestureRecognizer::reset() {
  velocity_ = CGPointZero;
  lastTime_ = 0;
}
void UIPanGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (static_cast<long>(touches_.size()) > maximumNumberOfTouches) {
    // One finger too many fails a pan that has not begun, but ends a running one normally.
    setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                         : UIGestureRecognizerStateEnded);
    return;
  }
  if (touches_.size() == 1) start_ = centroid();
  // The centroid jumps when a finger is added; starting again from here keeps that jump out of the
  // velocity.
  lastPoint_ = centroid();
  lastTime_ = nowSeconds();
}
bool UIPanGestureRecognizer::mayBegin(CGPoint start, CGPoint now) const { return dist(start, now) > kHysteresis; }
void UIPanGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) {
  CGPoint c = centroid();
  double now = nowSeconds();
  // Two moves at the same time keep the earlier velocity instead of dividing by zero. Moving 10
  // points in 0.02 seconds gives 500 points per second.
  if (now > lastTime_)
    velocity_ = CGPointMake((c.x - lastPoint_.x) / (now - lastTime_), (c.y - lastPoint_.y) / (now - lastTime_));
  lastPoint_ = c;
  lastTime_ = now;
  if (state() == UIGestureRecognizerStatePossible) {
    if (static_cast<long>(touches_.size()) < minimumNumberOfTouches || !mayBegin(start_, c)) return;
    // Set before setState, so the Began action already reads a translation of zero.
    origin_ = c;
    setState(UIGestureRecognizerStateBegan);
  } else {
    setState(UIGestureRecognizerStateChanged);
  }
}
void UIPanGestureRecognizer::touchesEnded(const UITouchSet& t, const UIEvent&) {
  // The pan goes on until the last finger lifts.
  if (touches_.size() > t.size()) return;
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateEnded);
}
CGPoint UIPanGestureRecognizer::translationInView(const std::shared_ptr<UIView>& v) const {
  if (state() == UIGestureRecognizerStatePossible) return CGPointZero;
  CGPoint c = centroid();
  if (!v) return CGPointMake(c.x - origin_.x, c.y - origin_.y);
  // Both points are converted before subtracting, so the view's position cancels out and its scale
  // or rotation still counts.
  CGPoint a = v->convertPointFromView(origin_, nullptr), b = v->convertPointFromView(c, nullptr);
  return CGPointMake(b.x - a.x, b.y - a.y);
}
// Moves the origin so that translationInView reads t at the present point. With the centroid at
// (50, 80) and t of (10, 0) the origin becomes (40, 80); a zero t restarts the count, which suits
// callers that apply steps.
void UIPanGestureRecognizer::setTranslation(CGPoint t, const std::shared_ptr<UIView>& v) {
  CGPoint c = centroid();
  if (v) {
    CGPoint cv = v->convertPointFromView(c, nullptr);
    origin_ = v->convertPointToView(CGPointMake(cv.x - t.x, cv.y - t.y), nullptr);
  } else {
    origin_ = CGPointMake(c.x - t.x, c.y - t.y);
  }
}
CGPoint UIPanGestureRecognizer::velocityInView(const std::shared_ptr<UIView>& v) const {
  if (!v) return velocity_;
  // A velocity has no position, so the converted zero point is subtracted to leave only the view's
  // scale and rotation.
  CGPoint a = v->convertPointFromView(CGPointZero, nullptr), b = v->convertPointFromView(velocity_, nullptr);
  return CGPointMake(b.x - a.x, b.y - a.y);
}

bool UIScreenEdgePanGestureRecognizer::mayBegin(CGPoint start, CGPoint now) const {
  auto v = view();
  auto w = v ? v->window() : nullptr;
  CGRect b = w ? w->bounds() : CGRectZero;
  // The start point, not the present one, must lie near an edge, and one matching edge from the
  // mask is enough. Both point and bounds are in window coordinates.
  bool atEdge = ((edges & UIRectEdgeLeft) && start.x <= kEdgeWidth) ||
                ((edges & UIRectEdgeRight) && start.x >= b.size.width - kEdgeWidth) ||
                ((edges & UIRectEdgeTop) && start.y <= kEdgeWidth) ||
                ((edges & UIRectEdgeBottom) && start.y >= b.size.height - kEdgeWidth);
  return atEdge && UIPanGestureRecognizer::mayBegin(start, now);
}

// Pinch: two touches; the scale is their spread over the spread they began with.
void UIPinchGestureRecognizer::reset() {
  scale = 1;
  velocity = 0;
  startSpread_ = 0;
}
double UIPinchGestureRecognizer::spread() const {
  // Measured between the first two fingers; any further ones do not count.
  return touches_.size() >= 2 ? dist(touches_[0]->windowLocation, touches_[1]->windowLocation) : 0;
}
void UIPinchGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&) {
  // The second finger sets the base for the scale; a third leaves it alone.
  if (touches_.size() == 2) {
    startSpread_ = spread();
    lastScale_ = 1;
    lastTime_ = nowSeconds();
  }
}
void UIPinchGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) {
  // A starting spread of zero would mean dividing by zero, so such a pinch never begins.
  if (touches_.size() < 2 || startSpread_ <= 0) return;
  // A spread going from 100 to 150 gives 1.5.
  double s = spread() / startSpread_;
  double now = nowSeconds();
  // Change of scale per second: from 1.0 to 1.2 in 0.1 seconds gives 2.
  if (now > lastTime_) velocity = (s - lastScale_) / (now - lastTime_);
  lastScale_ = s;
  lastTime_ = now;
  if (state() == UIGestureRecognizerStatePossible) {
    // Small changes are not yet a pinch: 100 to 103 is ignored, 100 to 104 begins it.
    if (std::fabs(spread() - startSpread_) < 4) return;
    scale = s;
    setState(UIGestureRecognizerStateBegan);
  } else {
    scale = s;
    setState(UIGestureRecognizerStateChanged);
  }
}
// The first finger lifted ends a running pinch, while one that had not begun fails.
void UIPinchGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {
  if (state() == UIGestureRecognizerStatePossible)
    setState(UIGestureRecognizerStateFailed);
  else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
    setState(UIGestureRecognizerStateEnded);
}
