/*
 * Plays scripted touches and typing into a window, and finds views in a tree for tests to act on.
 * Gestures are built from down, move, up and wait. The first three run the main loop until idle
 * after sending, so handlers have run before the next step, while wait moves the clock on.
 * Touching or typing at nothing usable records a test failure and returns, so the test carries on.
 * The finders share one depth-first walk order.
 */
#include "testkit/uikit/touch_injector.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/text_view.h"

namespace tk {

TouchInjector::TouchInjector(std::shared_ptr<UIWindow> window)
    : window_(window ? std::move(window) : UIApplication::sharedApplication().keyWindow()) {}

// The loop counts in microseconds, so 0.05 becomes 50000; any fraction of a microsecond is cut
// off.
void TouchInjector::wait(double seconds) { tv::RunLoop::main().runFor(static_cast<int64_t>(seconds * 1e6)); }

void TouchInjector::down(CGPoint p, long finger) {
  // Layout comes before the touch, so a view moved or added just before is hit at its new frame.
  window_->layoutIfNeeded();
  window_->sendTouch(finger, UITouchPhaseBegan, p);
  tv::RunLoop::main().runUntilIdle();
}
void TouchInjector::move(CGPoint p, long finger) {
  window_->sendTouch(finger, UITouchPhaseMoved, p);
  tv::RunLoop::main().runUntilIdle();
}
void TouchInjector::up(CGPoint p, long finger) {
  window_->sendTouch(finger, UITouchPhaseEnded, p);
  tv::RunLoop::main().runUntilIdle();
}

void TouchInjector::tap(CGPoint point, long taps) {
  for (long i = 0; i < taps; ++i) {
    down(point);
    wait(0.05);
    up(point);
    // The gap falls only between taps: two taps take 0.05 + 0.1 + 0.05 = 0.2 seconds, with no wait
    // after the last lift.
    if (i + 1 < taps) wait(0.1);
  }
}

CGPoint TouchInjector::centerOf(const std::shared_ptr<UIView>& view) const {
  window_->layoutIfNeeded();
  CGRect b = view->bounds();
  // The midpoint includes the bounds origin, so a view scrolled to bounds (0,200,100,50) gives
  // (50,225) before conversion. A null target means window space.
  return view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
}

void TouchInjector::tap(const std::shared_ptr<UIView>& view) {
  if (!view || view->window() != window_) {
    ADD_FAILURE() << "tap: the view is not on the window";
    return;
  }
  tap(centerOf(view));
}

void TouchInjector::longPress(CGPoint point, double seconds) {
  down(point);
  wait(seconds);
  up(point);
}

void TouchInjector::drag(CGPoint from, CGPoint to, double seconds, int steps) {
  // At least one step, so the divisions below never meet zero.
  steps = std::max(1, steps);
  down(from);
  for (int i = 1; i <= steps; ++i) {
    // The wait precedes each move and none follows the last, so the finger lifts while still
    // moving. With 0.1 seconds and 5 steps, it moves a fifth of the way every 0.02 seconds.
    wait(seconds / steps);
    double f = static_cast<double>(i) / steps;
    move(CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
  }
  up(to);
}

void TouchInjector::pinch(CGPoint c, double fromSpread, double toSpread, double seconds, int steps) {
  steps = std::max(1, steps);
  auto at = [&](double spread, int finger) {
    double d = spread / 2 * (finger == 1 ? -1 : 1);
    // The fingers sit on a diagonal through the centre, and dividing by the root of 2 makes the
    // distance between them equal the spread: 100 gives offsets of about -35.4 and +35.4 on both
    // axes.
    return CGPointMake(c.x + d / std::sqrt(2.0), c.y + d / std::sqrt(2.0));
  };
  down(at(fromSpread, 1), 1);
  down(at(fromSpread, 2), 2);
  double s = fromSpread;
  for (int i = 1; i <= steps; ++i) {
    wait(seconds / steps);
    s = fromSpread + (toSpread - fromSpread) * i / steps;
    move(at(s, 1), 1);
    move(at(s, 2), 2);
  }
  // After the loop s equals toSpread, so both fingers lift where they last moved.
  up(at(s, 1), 1);
  up(at(s, 2), 2);
}

size_t TouchInjector::type(const std::string& text) {
  auto responder = UIResponder::currentFirstResponder();
  if (auto view = std::dynamic_pointer_cast<UITextView>(responder)) {
    size_t kept = view->insertText(text);
    tv::RunLoop::main().runUntilIdle();
    return kept;
  }
  // A null responder also casts to null and ends in the failure below.
  auto field = std::dynamic_pointer_cast<UITextField>(responder);
  if (!field) {
    ADD_FAILURE() << "type: no text field is editing";
    return 0;
  }
  size_t kept = field->insertText(text);
  tv::RunLoop::main().runUntilIdle();
  return kept;
}

namespace {
std::shared_ptr<UIView> findFirst(const std::shared_ptr<UIView>& root,
                                  const std::function<bool(const std::shared_ptr<UIView>&)>& match) {
  if (!root) return nullptr;
  if (match(root)) return root;
  for (auto& s : root->subviews())
    if (auto f = findFirst(s, match)) return f;
  return nullptr;
}
}  // namespace

std::shared_ptr<UIView> findByTag(const std::shared_ptr<UIView>& root, long tag) {
  return findFirst(root, [tag](auto& v) { return v->tag() == tag; });
}

std::shared_ptr<UIView> findByIdentifier(const std::shared_ptr<UIView>& root, const std::string& identifier) {
  return findFirst(root, [&](auto& v) { return v->accessibilityIdentifier() == identifier; });
}

std::vector<std::shared_ptr<UIView>> findByClass(const std::shared_ptr<UIView>& root, const std::string& name) {
  std::vector<std::shared_ptr<UIView>> out;
  // Compares the exact class name, so instances of subclasses are left out.
  for (auto& v : findAll<UIView>(root))
    if (v->className() == name) out.push_back(v);
  return out;
}

std::shared_ptr<UIView> findByText(const std::shared_ptr<UIView>& root, const std::string& text) {
  // Buttons are passed over, but their subviews are still searched.
  return findFirst(root, [&](auto& v) { return !std::dynamic_pointer_cast<UIButton>(v) && v->dumpText() == text; });
}

std::shared_ptr<UIView> findByTitle(const std::shared_ptr<UIView>& root, const std::string& title) {
  return findFirst(root, [&](auto& v) {
    auto b = std::dynamic_pointer_cast<UIButton>(v);
    return b && b->currentTitle() == title;
  });
}

}  // namespace tk
