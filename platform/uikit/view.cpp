/*
 * Keeps a tree of views in step with a parallel tree of layers, which hold the geometry,
 * visibility, opacity and background. Tree edits change both orders together, because hit testing
 * walks subviews_ while coordinates are converted through the layers. A change of size resizes
 * autoresizing subviews at once and flags the view; layoutIfNeeded() later runs layoutSubviews()
 * from parent to child, where constrained subviews are placed. Superviews own their subviews
 * through shared pointers, while the link back up is a raw pointer that detach() and the
 * destructor clear. Methods that change a view check for the main thread.
 */
#include "platform/uikit/view.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/constraints.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace tv {
CGRect contentModeRect(UIViewContentMode mode, CGRect b, CGSize s) {
  if (s.width <= 0 || s.height <= 0) return b;
  double w = s.width, h = s.height;
  switch (mode) {
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw:
      return b;
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
      double k = mode == UIViewContentModeScaleAspectFit ? std::min(b.size.width / w, b.size.height / h)
                                                         : std::max(b.size.width / w, b.size.height / h);
      w *= k;
      h *= k;
      return CGRectMake(CGRectGetMidX(b) - w / 2, CGRectGetMidY(b) - h / 2, w, h);
    }
    default:
      break;
  }
  // The remaining modes keep the natural size. Both axes start centred and the tests below
  // override one or both, so Top stays centred across while TopLeft matches a test on each axis.
  double x = CGRectGetMidX(b) - w / 2, y = CGRectGetMidY(b) - h / 2;
  if (mode == UIViewContentModeLeft || mode == UIViewContentModeTopLeft || mode == UIViewContentModeBottomLeft)
    x = b.origin.x;
  if (mode == UIViewContentModeRight || mode == UIViewContentModeTopRight || mode == UIViewContentModeBottomRight)
    x = CGRectGetMaxX(b) - w;
  if (mode == UIViewContentModeTop || mode == UIViewContentModeTopLeft || mode == UIViewContentModeTopRight)
    y = b.origin.y;
  if (mode == UIViewContentModeBottom || mode == UIViewContentModeBottomLeft || mode == UIViewContentModeBottomRight)
    y = CGRectGetMaxY(b) - h;
  return CGRectMake(x, y, w, h);
}
}  // namespace tv

UIView::UIView(CGRect frame) : UIView("UIView", frame) {}

UIView::UIView(const std::string& className, CGRect frame, std::shared_ptr<CALayer> layer)
    : className_(className), layer_(layer ? std::move(layer) : std::make_shared<CALayer>()) {
  UIKIT_MAIN_THREAD();
  layer_->view_ = this;
  // Goes straight to the layer, so construction does not pass through boundsSizeChanged().
  layer_->setFrame(frame);
}

// Subviews and the layer may be held elsewhere and outlive this view, so their raw pointers to it
// are cleared.
UIView::~UIView() {
  for (auto& s : subviews_) s->superview_ = nullptr;
  layer_->view_ = nullptr;
}

// --- Geometry ------------------------------------------------------------------------------------------------

void UIView::setFrame(CGRect f) {
  UIKIT_MAIN_THREAD();
  // Read before the layer takes the new frame. If the bounds size comes out the same, as in a
  // plain move, neither autoresizing nor layout is triggered.
  CGSize old = layer_->bounds.size;
  layer_->setFrame(f);
  if (old != layer_->bounds.size) boundsSizeChanged(old);
}

void UIView::setBounds(CGRect b) {
  UIKIT_MAIN_THREAD();
  CGSize old = layer_->bounds.size;
  layer_->bounds = b;
  if (old != b.size) boundsSizeChanged(old);
}

void UIView::setCenter(CGPoint c) {
  UIKIT_MAIN_THREAD();
  layer_->position = c;
}

void UIView::setTransform(const CGAffineTransform& t) {
  UIKIT_MAIN_THREAD();
  layer_->transform = t;
}

// Autoresizing happens here at once, while layoutSubviews() waits for the next pass and so has the
// last word on subview frames.
void UIView::boundsSizeChanged(CGSize oldSize) {
  setNeedsLayout();
  if (autoresizesSubviews_) resizeSubviews(oldSize);
}

void UIView::resizeSubviews(CGSize oldSize) {
  CGSize now = bounds().size;
  // Walks a copy, which keeps the loop valid and the subviews alive if resizing one of them
  // changes subviews_.
  for (auto& sub : std::vector<std::shared_ptr<UIView>>(subviews_)) {
    unsigned m = sub->autoresizingMask_;
    if (m == UIViewAutoresizingNone) continue;
    CGRect f = sub->frame();
    // The change of each axis is shared among its flexible parts in proportion to their sizes.
    auto axis = [](double& origin, double& size, double oldTotal, double newTotal, bool flexLo, bool flexSize,
                   bool flexHi) {
      // With a superview going from 100 to 200 wide and a subview at x = 10, 80 wide, a flexible
      // width takes the whole 100 and becomes 180. With both margins flexible instead, each 10
      // point margin gains 50, so x becomes 60 and the width stays 80.
      double delta = newTotal - oldTotal;
      double lo = origin, mid = size, hi = oldTotal - origin - size;
      double share = (flexLo ? lo : 0) + (flexSize ? mid : 0) + (flexHi ? hi : 0);
      int parts = int(flexLo) + int(flexSize) + int(flexHi);
      if (parts == 0) return;
      auto part = [&](bool flex, double v) {
        if (!flex) return 0.0;
        // When the flexible parts are all zero there is no proportion to follow, so they split the
        // change equally.
        return share > 0 ? delta * v / share : delta / parts;
      };
      origin += part(flexLo, lo);
      size = std::max(0.0, size + part(flexSize, mid));
    };
    axis(f.origin.x, f.size.width, oldSize.width, now.width, m & UIViewAutoresizingFlexibleLeftMargin,
         m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
    axis(f.origin.y, f.size.height, oldSize.height, now.height, m & UIViewAutoresizingFlexibleTopMargin,
         m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
    sub->setFrame(f);
  }
}

// --- Tree ------------------------------------------------------------------------------------------------------

std::shared_ptr<UIView> UIView::superview() const { return superview_ ? superview_->shared_from_this() : nullptr; }

void UIView::detach() {
  UIView* s = superview_;
  if (!s) return;
  // The superview's list may hold the last reference; without this one the erase could destroy the
  // view before its layer is removed.
  auto keep = shared_from_this();
  superview_ = nullptr;
  auto& v = s->subviews_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
  layer_->removeFromSuperlayer();
  s->setNeedsLayout();
}

// The shared path of the insert methods. It refuses null, the view itself and any of its
// ancestors, since a cycle would make the walks up superview_ endless. A view that already has a
// superview is moved.
void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index) {
  UIKIT_MAIN_THREAD();
  if (!view || view.get() == this || isDescendantOfView(view)) return;
  // The argument may refer to an element of a subviews_ vector that detach() is about to change.
  auto keep = view;
  keep->detach();
  // Clamped after the detach, because the count may just have dropped. Adding the first of three
  // subviews again asks for index 3, finds two left and lands at 2, on top.
  size_t at = static_cast<size_t>(std::clamp<long>(index, 0, static_cast<long>(subviews_.size())));
  // The layer goes just below the layer of the subview now at that place (or on top).
  if (at < subviews_.size())
    layer_->insertSublayerBelow(keep->layer_, subviews_[at]->layer_);
  else
    layer_->addSublayer(keep->layer_);
  // The layer had to be placed first, while subviews_[at] was still the sibling to go below.
  subviews_.insert(subviews_.begin() + static_cast<long>(at), keep);
  keep->superview_ = this;
  setNeedsLayout();
  keep->setNeedsLayout();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
  insertSubviewAtIndex(view, static_cast<long>(subviews_.size()));
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
  if (view == sibling) return;
  // Detached before the search so that the sibling's index is the one that holds after removal:
  // moving A below C in [A, B, C] leaves [B, C], finds C at 1 and gives [B, A, C]. An unknown
  // sibling puts the view at the bottom.
  if (view) view->detach();
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  insertSubviewAtIndex(view, it == subviews_.end() ? 0 : static_cast<long>(it - subviews_.begin()));
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
  if (view == sibling) return;
  if (view) view->detach();
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // One past the sibling puts the view just above it; an unknown sibling puts it on top.
  insertSubviewAtIndex(view, it == subviews_.end() ? static_cast<long>(subviews_.size())
                                                   : static_cast<long>(it - subviews_.begin()) + 1);
}

// Reorders without detaching, so superview_ stays set and no layout is requested. The superview
// check guarantees that the find succeeds, which the erase needs.
void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
  UIKIT_MAIN_THREAD();
  if (!view || view->superview_ != this) return;
  auto keep = view;
  subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
  subviews_.push_back(keep);
  layer_->addSublayer(keep->layer_);
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
  UIKIT_MAIN_THREAD();
  if (!view || view->superview_ != this) return;
  auto keep = view;
  subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
  subviews_.insert(subviews_.begin(), keep);
  layer_->insertSublayerAtIndex(keep->layer_, 0);
}

void UIView::removeFromSuperview() {
  UIKIT_MAIN_THREAD();
  detach();
}

// Starts at this view, so a view counts as its own descendant; a null argument gives false.
bool UIView::isDescendantOfView(const std::shared_ptr<UIView>& view) const {
  for (const UIView* v = this; v; v = v->superview_)
    if (v == view.get()) return true;
  return false;
}

// Searches depth first, this view before its subviews, so of several views with the same tag the
// first in that order wins.
std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
  if (tag_ == tag) return shared_from_this();
  for (auto& s : subviews_)
    if (auto v = s->viewWithTag(tag)) return v;
  return nullptr;
}

std::shared_ptr<UIView> UIView::rootView() {
  UIView* v = this;
  while (v->superview_) v = v->superview_;
  return v->shared_from_this();
}

// Null while the topmost view is not a window, as in a tree not yet put on screen.
std::shared_ptr<UIView> UIView::window() {
  auto r = rootView();
  return r->isWindow() ? r : nullptr;
}

// --- Look ------------------------------------------------------------------------------------------------------

void UIView::setHidden(bool hidden) {
  UIKIT_MAIN_THREAD();
  layer_->hidden = hidden;
}
void UIView::setAlpha(double alpha) {
  UIKIT_MAIN_THREAD();
  layer_->opacity = std::clamp(alpha, 0.0, 1.0);
}
void UIView::setBackgroundColor(const std::shared_ptr<UIColor>& color) {
  UIKIT_MAIN_THREAD();
  layer_->backgroundColor = color;
}
void UIView::setClipsToBounds(bool clips) {
  UIKIT_MAIN_THREAD();
  layer_->masksToBounds = clips;
}
// Looked up at each call, from this view upwards, so a new tint on an ancestor reaches descendants
// without one of their own with no need to pass it down.
std::shared_ptr<UIColor> UIView::tintColor() const {
  for (const UIView* v = this; v; v = v->superview_)
    if (v->tintColor_) return v->tintColor_;
  return UIColor::colorWithRed(0, 122 / 255.0, 1, 1);  // the system blue
}
void UIView::setTintColor(const std::shared_ptr<UIColor>& color) {
  UIKIT_MAIN_THREAD();
  tintColor_ = color;
}
void UIView::setContentMode(UIViewContentMode mode) {
  UIKIT_MAIN_THREAD();
  contentMode_ = mode;
}
void UIView::setTag(long tag) {
  UIKIT_MAIN_THREAD();
  tag_ = tag;
}
void UIView::setUserInteractionEnabled(bool enabled) {
  UIKIT_MAIN_THREAD();
  userInteractionEnabled_ = enabled;
}
void UIView::setAutoresizingMask(unsigned mask) {
  UIKIT_MAIN_THREAD();
  autoresizingMask_ = mask;
}

// --- Layout -----------------------------------------------------------------------------------------------------

void UIView::setNeedsLayout() {
  UIKIT_MAIN_THREAD();
  needsLayout_ = true;
  tv::scheduleLayoutPass();
}

void UIView::layoutIfNeeded() {
  UIKIT_MAIN_THREAD();
  if (needsLayout_) {
    // Cleared before the callbacks, so a setNeedsLayout() made during layout survives for another
    // pass.
    needsLayout_ = false;
    // A controller hears its view's layout around it, so it can place what it owns for a new size (a turn).
    auto controller = std::dynamic_pointer_cast<UIViewController>(controller_.lock());
    if (controller) controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
  }
  // Runs after this view's own layout, so subviews that it has just resized are flagged and laid
  // out in the same walk. The copy allows for layout code that adds or removes subviews.
  for (auto& s : std::vector<std::shared_ptr<UIView>>(subviews_)) s->layoutIfNeeded();
}

// Places the direct subviews that have constraints, so an override has to call this for them to
// take effect. The order comes from a depth-first walk on an explicit stack: if A is placed
// against B and B against C, the stack grows to A, B, C and they are placed as C, B, A.
void UIView::layoutSubviews() {
  // Constrained subviews are placed after the siblings they are placed against (a cycle is broken where
  // it is found: that sibling's current frame is used).
  std::unordered_map<const UIView*, int> state;  // 1: being placed, 2: placed
  std::vector<UIView*> stack;
  for (auto& s : std::vector<std::shared_ptr<UIView>>(subviews_)) {
    if (!s->constraints_ || state[s.get()]) continue;
    stack.push_back(s.get());
    while (!stack.empty()) {
      UIView* v = stack.back();
      // The reference stays valid while state[other] adds entries below, since unordered_map does
      // not move its elements on a rehash.
      int& st = state[v];
      // A view can be on the stack twice, when two siblings asked for it before it was placed; the
      // second copy is dropped here.
      if (st == 2) {
        stack.pop_back();
        continue;
      }
      bool waiting = false;
      if (st == 0) {
        // Marked before the scan, so the second visit skips it and places the view. With A and B
        // tied to each other, B finds A at 1, does not push it again and uses A's current frame.
        st = 1;
        for (const auto& c : v->constraints_->items) {
          auto other = c.hasView ? c.view.lock() : nullptr;
          // Only constrained siblings need to go first; the superview, the view itself and
          // unconstrained views are not placed by this loop.
          if (!other || other.get() == v || other->superview_ != this || !other->constraints_) continue;
          if (state[other.get()] == 0) {
            stack.push_back(other.get());
            waiting = true;
          }
        }
      }
      if (waiting) continue;
      CGRect f;
      // An unchanged frame is not set again, which avoids needless resizing work below it.
      if (v->constraints_->resolve(*v, f) && f != v->frame()) v->setFrame(f);
      state[v] = 2;
      stack.pop_back();
    }
  }
}

// By default a view fits its present size; subclasses override this to give sizeToFit() a real
// measure.
CGSize UIView::sizeThatFits(CGSize) { return bounds().size; }

void UIView::sizeToFit() {
  CGSize s = sizeThatFits(bounds().size);
  CGRect f = frame();
  setFrame(CGRectMake(f.origin.x, f.origin.y, s.width, s.height));
}

// -1 on an axis means that the view has no natural size there.
CGSize UIView::intrinsicContentSize() { return CGSizeMake(-1, -1); }

// Gives the part of the screen's insets that overlaps this view, measured from the window's edges.
// With a top inset of 44, a view starting 20 below the window's top gets 24, and one starting at
// 100 gets 0. Systems before 11 and views outside a window get zero.
UIEdgeInsets UIView::safeAreaInsets() {
  if (UIDevice::currentDevice().systemMajorVersion() < 11) return UIEdgeInsetsZero;
  auto win = window();
  if (!win) return UIEdgeInsetsZero;
  const UIEdgeInsets s = UIScreen::profile().safeArea;
  CGRect wb = win->bounds();
  CGRect r = convertRectToView(bounds(), win);
  return UIEdgeInsetsMake(std::max(0.0, s.top - (r.origin.y - wb.origin.y)),
                          std::max(0.0, s.left - (r.origin.x - wb.origin.x)),
                          std::max(0.0, s.bottom - (CGRectGetMaxY(wb) - CGRectGetMaxY(r))),
                          std::max(0.0, s.right - (CGRectGetMaxX(wb) - CGRectGetMaxX(r))));
}

// --- Constraints ---------------------------------------------------------------------------------------------------

tv::ConstraintSet& UIView::constraintSet() {
  // Created on first use: a null constraints_ is how layoutSubviews() knows to leave a view's
  // frame alone.
  if (!constraints_) constraints_ = std::make_unique<tv::ConstraintSet>();
  return *constraints_;
}

namespace {
// Leaves out the constant and the multiplier, the two values that mas_updateConstraints()
// overwrites on a match.
bool sameTarget(const tv::Constraint& a, const tv::Constraint& b) {
  return a.first == b.first && a.relation == b.relation && a.hasView == b.hasView && a.toSuperview == b.toSuperview &&
         a.second == b.second && a.view.lock() == b.view.lock();
}
}  // namespace

// Adds to the constraints already there, so a second call with the same block doubles them. The
// superview is flagged because its layoutSubviews() does the placing; without one, insertion into
// a superview requests the layout later.
void UIView::mas_makeConstraints(const std::function<void(MASConstraintMaker& make)>& block) {
  UIKIT_MAIN_THREAD();
  MASConstraintMaker maker;
  if (block) block(maker);
  auto& items = constraintSet().items;
  for (const auto& c : maker.constraints()) items.push_back(c);
  if (superview_) superview_->setNeedsLayout();
}

void UIView::mas_remakeConstraints(const std::function<void(MASConstraintMaker& make)>& block) {
  UIKIT_MAIN_THREAD();
  constraintSet().items.clear();
  mas_makeConstraints(block);
}

void UIView::mas_updateConstraints(const std::function<void(MASConstraintMaker& make)>& block) {
  UIKIT_MAIN_THREAD();
  MASConstraintMaker maker;
  if (block) block(maker);
  auto& items = constraintSet().items;
  for (const auto& c : maker.constraints()) {
    // An existing left edge at 10 from the superview, updated to 20, keeps its entry and changes
    // its constant. A different relation or target view finds no match and is appended.
    auto it = std::find_if(items.begin(), items.end(), [&](const tv::Constraint& o) { return sameTarget(o, c); });
    if (it != items.end()) {
      it->constant = c.constant;
      it->multiplier = c.multiplier;
    } else {
      items.push_back(c);
    }
  }
  if (superview_) superview_->setNeedsLayout();
}

// These use shared_from_this(), so the view must already be owned by a shared_ptr; they cannot be
// called from a constructor.
MASViewAttribute UIView::mas_left() { return {shared_from_this(), MASAttribute::Left}; }
MASViewAttribute UIView::mas_right() { return {shared_from_this(), MASAttribute::Right}; }
MASViewAttribute UIView::mas_top() { return {shared_from_this(), MASAttribute::Top}; }
MASViewAttribute UIView::mas_bottom() { return {shared_from_this(), MASAttribute::Bottom}; }
MASViewAttribute UIView::mas_leading() { return {shared_from_this(), MASAttribute::Leading}; }
MASViewAttribute UIView::mas_trailing() { return {shared_from_this(), MASAttribute::Trailing}; }
MASViewAttribute UIView::mas_width() { return {shared_from_this(), MASAttribute::Width}; }
MASViewAttribute UIView::mas_height() { return {shared_from_this(), MASAttribute::Height}; }
MASViewAttribute UIView::mas_centerX() { return {shared_from_this(), MASAttribute::CenterX}; }
MASViewAttribute UIView::mas_centerY() { return {shared_from_this(), MASAttribute::CenterY}; }

// --- Drawing, hit testing, conversions
// --------------------------------------------------------------------------------

void UIView::drawRect(CGRect) {}

bool UIView::pointInside(CGPoint p) { return CGRectContainsPoint(bounds(), p); }

// Tries the subviews from last to first, so the one on top wins, and falls back to this view. A
// point outside the bounds is turned down before the subviews are asked, so parts of them that
// stick out get no hits there.
std::shared_ptr<UIView> UIView::hitTest(CGPoint p) {
  if (!userInteractionEnabled_ || isHidden() || alpha() < 0.01 || !pointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto sub = *it;
    CGPoint q = CGPointApplyAffineTransform(p, CGAffineTransformInvert(sub->layer_->toSuperlayer()));
    if (auto hit = sub->hitTest(q)) return hit;
  }
  return shared_from_this();
}

// Combines the layer transforms from this view upwards. The loop stops at the root without adding
// the root's own transform, so results are in the root's bounds space.
CGAffineTransform UIView::toRoot() const {
  CGAffineTransform m = CGAffineTransformIdentity;
  for (const UIView* v = this; v->superview_; v = v->superview_)
    m = CGAffineTransformConcat(m, v->layer_->toSuperlayer());
  return m;
}

// Goes by way of the root's space, so both views need the same root for a meaningful result. A
// null view means the root's space itself.
CGPoint UIView::convertPointToView(CGPoint p, const std::shared_ptr<UIView>& view) {
  CGPoint r = CGPointApplyAffineTransform(p, toRoot());
  return view ? CGPointApplyAffineTransform(r, CGAffineTransformInvert(view->toRoot())) : r;
}

CGPoint UIView::convertPointFromView(CGPoint p, const std::shared_ptr<UIView>& view) {
  CGPoint r = view ? CGPointApplyAffineTransform(p, view->toRoot()) : p;
  return CGPointApplyAffineTransform(r, CGAffineTransformInvert(toRoot()));
}

// One combined matrix maps the rectangle; under a rotation the result is the upright box around
// the turned corners.
CGRect UIView::convertRectToView(CGRect rect, const std::shared_ptr<UIView>& view) {
  CGAffineTransform m = toRoot();
  if (view) m = CGAffineTransformConcat(m, CGAffineTransformInvert(view->toRoot()));
  return CGRectApplyAffineTransform(rect, m);
}

CGRect UIView::convertRectFromView(CGRect rect, const std::shared_ptr<UIView>& view) {
  CGAffineTransform m = view ? view->toRoot() : CGAffineTransformIdentity;
  m = CGAffineTransformConcat(m, CGAffineTransformInvert(toRoot()));
  return CGRectApplyAffineTransform(rect, m);
}

// --- Animation blocks
// ---------------------------------------------------------------------------------------------------

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 const std::function<void(bool)>& completion) {
  animateWithDurationDelayOptions(duration, 0, 0, animations, completion);
}

void UIView::animateWithDurationDelayOptions(double duration, double delay, unsigned long options,
                                             const std::function<void()>& animations,
                                             const std::function<void(bool)>& completion) {
  UIKIT_MAIN_THREAD();
  // Run at once, whatever the delay, so the views already have their final values when this
  // returns.
  if (animations) animations();
  // A repeating animation runs until it is taken off: it never completes by itself.
  if (!completion || (options & UIViewAnimationOptionRepeat)) return;
  // Negative times count as zero. A duration of 0.3 with a delay of 0.2 posts the completion after
  // 500000 microseconds; it goes through the main run loop and receives true.
  double total = std::max(0.0, duration) + std::max(0.0, delay);
  tv::RunLoop::main().postAfter(static_cast<int64_t>(std::llround(total * 1e6)), [completion] { completion(true); });
}

void UIView::animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptions(
    double duration, double delay, double, double, unsigned long options, const std::function<void()>& animations,
    const std::function<void(bool)>& completion) {
  // Damping and initial velocity have no effect here: the timing and the completion are those of
  // the plain animation.
  animateWithDurationDelayOptions(duration, delay, options, animations, completion);
}
