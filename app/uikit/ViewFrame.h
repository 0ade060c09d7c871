// One part of a view's frame at a time (in its superview's space), the way widgets and screens lay
// themselves out: `ViewFrame::setRight(*view, 100)` moves the view so its right edge sits at 100.
// Also the short tap (a tap that fails when the finger stays down too long) and a button action that runs
// once after a short quiet time. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

namespace ViewFrame {

inline CGPoint origin(const UIView& v) { return v.frame().origin; }
void setOrigin(UIView& v, CGPoint origin);
inline CGSize size(const UIView& v) { return v.frame().size; }
void setSize(UIView& v, CGSize size);
inline double width(const UIView& v) { return v.frame().size.width; }
void setWidth(UIView& v, double width);
inline double height(const UIView& v) { return v.frame().size.height; }
void setHeight(UIView& v, double height);
inline double left(const UIView& v) { return v.frame().origin.x; }
void setLeft(UIView& v, double x);
inline double top(const UIView& v) { return v.frame().origin.y; }
void setTop(UIView& v, double y);
inline double right(const UIView& v) { return CGRectGetMaxX(v.frame()); }
// Moves the view so its right edge is at `right`, keeping its width.
void setRight(UIView& v, double right);
inline double bottom(const UIView& v) { return CGRectGetMaxY(v.frame()); }
// Moves the view so its bottom edge is at `bottom`, keeping its height.
void setBottom(UIView& v, double bottom);
inline CGPoint topRight(const UIView& v) { return {right(v), top(v)}; }
inline CGPoint bottomLeft(const UIView& v) { return {left(v), bottom(v)}; }
inline CGPoint bottomRight(const UIView& v) { return {right(v), bottom(v)}; }
// Moves the centre by `delta`.
void moveBy(UIView& v, CGPoint delta);
// Multiplies width and height by `k`, keeping the origin.
void scaleBy(UIView& v, double k);
// Shrinks the view into `bound` keeping its proportions and origin; a smaller view stays as it is.
void fitInSize(UIView& v, CGSize bound);

}  // namespace ViewFrame

// A tap recogniser that fails when the finger stays down longer than `maxDelay` seconds.
class UIShortTapGestureRecognizer : public UITapGestureRecognizer {
 public:
  double maxDelay = 0.25;

 protected:
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
};

// UIButton(QLKButton): the action given as a block runs once, 0.2 s after the last of several quick calls,
// with the button as argument. The block must not hold the button strongly.
namespace QLKButton {
void addButtonBlock(const std::shared_ptr<UIButton>& button, std::function<void(UIButton& button)> block);
}  // namespace QLKButton

// The application's rules for every scroll view, installed when the kit loads (install() again is harmless):
// a touch that begins on a scroll view goes on to the next responder as on a plain view, so screens that
// close a keyboard or a pop-up on a touch also see it; and the indicators of specially tagged scroll views
// stay while there is something to scroll.
namespace ScrollViewRules {
// A scroll view with this tag keeps its vertical indicator, with the other its horizontal one.
inline constexpr long kKeepsVerticalIndicatorTag = 836913;
inline constexpr long kKeepsHorizontalIndicatorTag = 836914;
void install();
// Whether `alpha` applies to the image view `indicator` (false: a kept indicator stays as it is).
bool indicatorTakesAlpha(const UIImageView& indicator, double alpha);
}  // namespace ScrollViewRules
