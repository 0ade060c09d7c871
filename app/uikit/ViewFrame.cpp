/*
 * Moves and resizes views by reading the whole frame, changing its origin or size and writing it
 * back, so the other half survives; moveBy works on the centre instead. The short tap and the
 * button action put delayed work on the main loop and reach their object through weak pointers.
 * The scroll view rules are hooks that a static initialiser registers before any screen needs to
 * ask for them.
 */
#include "app/uikit/ViewFrame.h"

#include <map>

#include "platform/foundation/run_loop.h"

namespace ViewFrame {

void setOrigin(UIView& v, CGPoint origin) {
  CGRect f = v.frame();
  f.origin = origin;
  v.setFrame(f);
}

void setSize(UIView& v, CGSize size) {
  CGRect f = v.frame();
  f.size = size;
  v.setFrame(f);
}

void setWidth(UIView& v, double width) { setSize(v, {width, height(v)}); }
void setHeight(UIView& v, double height) { setSize(v, {width(v), height}); }
void setLeft(UIView& v, double x) { setOrigin(v, {x, top(v)}); }
void setTop(UIView& v, double y) { setOrigin(v, {left(v), y}); }
// With left 10, width 30 and r 100 this gives 10 + (100 - 40) = 70, which puts the right edge at
// 100.
void setRight(UIView& v, double r) { setLeft(v, left(v) + (r - right(v))); }
void setBottom(UIView& v, double b) { setTop(v, b - height(v)); }

void moveBy(UIView& v, CGPoint delta) {
  CGPoint c = v.center();
  v.setCenter({c.x + delta.x, c.y + delta.y});
}

void scaleBy(UIView& v, double k) { setSize(v, {width(v) * k, height(v) * k}); }

// Height is fitted first and width is tested on the result, so both bounds hold: 400 x 300 into
// 100 x 100 becomes 133.3 x 100, then 100 x 75. The zero tests keep a division by zero out.
void fitInSize(UIView& v, CGSize bound) {
  double w = width(v), h = height(v);
  if (h != 0 && h > bound.height) {
    double k = bound.height / h;
    w *= k;
    h *= k;
  }
  if (w != 0 && w >= bound.width) {
    double k = bound.width / w;
    w *= k;
    h *= k;
  }
  setSize(v, {w, h});
}

}  // namespace ViewFrame

void UIShortTapGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  UITapGestureRecognizer::touchesBegan(touches, event);
  std::weak_ptr<UIGestureRecognizer> weak = shared_from_this();
  tv::RunLoop::main().postAfter(static_cast<int64_t>(maxDelay * 1e6), [weak] {
    auto self = std::static_pointer_cast<UIShortTapGestureRecognizer>(weak.lock());
    if (self && self->state() != UIGestureRecognizerStateEnded) self->setState(UIGestureRecognizerStateFailed);
  });
}

namespace QLKButton {

void addButtonBlock(const std::shared_ptr<UIButton>& button, std::function<void(UIButton& button)> block) {
  if (!button) return;
  static const char* kSelector = "todoSomething:";
  auto& loop = tv::RunLoop::main();
  // Dropping the earlier request before adding the new one is what makes several quick calls end
  // in a single run.
  loop.cancelPreviousPerformRequestsWithTarget(button.get(), kSelector);
  std::weak_ptr<UIButton> weak = button;
  // The pending request holds the button, as the platform's delayed perform does.
  loop.performSelector(
      button, kSelector,
      [weak, block = std::move(block)] {
        if (auto b = weak.lock(); b && block) block(*b);
      },
      0.2);
}

}  // namespace QLKButton

namespace ScrollViewRules {

bool indicatorTakesAlpha(const UIImageView& v, double alpha) {
  // Only a change to alpha 0, the hiding of an indicator, can be refused.
  if (alpha != 0) return true;
  auto scroll = std::dynamic_pointer_cast<UIScrollView>(v.superview());
  if (!scroll) return true;
  CGSize size = v.frame().size;
  CGSize content = scroll->contentSize();
  CGSize shown = scroll->frame().size;
  // A 3 x 40 indicator in a 400-high view with 900-high content is kept; with 300-high content it
  // may fade.
  if (scroll->tag() == kKeepsVerticalIndicatorTag && v.autoresizingMask() == UIViewAutoresizingFlexibleLeftMargin &&
      size.width < 10 && size.height > size.width && shown.height < content.height)
    return false;
  if (scroll->tag() == kKeepsHorizontalIndicatorTag && v.autoresizingMask() == UIViewAutoresizingFlexibleTopMargin &&
      size.height < 10 && size.width > size.height && shown.width < content.width)
    return false;
  return true;
}

void install() {
  UIScrollView::setIndicatorAlphaHook(
      [](UIImageView& indicator, double alpha) { return indicatorTakesAlpha(indicator, alpha); });
  UIScrollView::setTouchesBeganHook([](UIScrollView& scrollView, const UITouchSet& touches, const UIEvent& event) {
    // The qualified name turns virtual dispatch off, so UIResponder's own version runs.
    scrollView.UIResponder::touchesBegan(touches, event);
  });
}

namespace {
// The rules hold from the moment the kit is part of the process, as the categories they stand for did.
const bool kInstalled = (install(), true);
}  // namespace

}  // namespace ScrollViewRules
