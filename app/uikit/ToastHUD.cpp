/*
 * Shows a dark rounded panel with an optional spinner, a title and details over a view, and fades
 * it in and out. Layout measures the visible pieces and stores the panel's rectangle, which
 * drawing then fills. Showing and hiding meet in shown_, which tells a finished fade-out whether
 * it still applies. At most one delayed hide is tracked, in hideTimer_, where 0 means none. Both
 * ways of hiding take a weak reference to the object, so it must be owned by a shared_ptr.
 */
#include "app/uikit/ToastHUD.h"

#include <algorithm>

#include "platform/uikit/cg_context.h"

namespace {
constexpr double kPadding = 4;         // between the indicator and the labels
constexpr double kDetailsWidth = 260;  // widest the details wrap to
}  // namespace

ToastHUD::ToastHUD(CGRect frame) : UIView(frame) {
  setClassName("ToastHUD");
  setBackgroundColor(UIColor::clearColor());
  setOpaque(false);
  // Starts invisible; show() raises the alpha.
  setAlpha(0);
  label_ = std::make_shared<UILabel>();
  label_->setFont(UIFont::boldSystemFontOfSize(16));
  label_->setTextColor(UIColor::whiteColor());
  label_->setTextAlignment(NSTextAlignmentCenter);
  detailsLabel_ = std::make_shared<UILabel>();
  detailsLabel_->setFont(UIFont::boldSystemFontOfSize(12));
  detailsLabel_->setTextColor(UIColor::whiteColor());
  detailsLabel_->setTextAlignment(NSTextAlignmentCenter);
  // Zero lifts the line limit, so long details wrap.
  detailsLabel_->setNumberOfLines(0);
  spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  spinner_->startAnimating();
}

ToastHUD::~ToastHUD() {
  if (hideTimer_) tv::RunLoop::main().cancel(hideTimer_);
}

std::shared_ptr<ToastHUD> ToastHUD::showHUDAddedTo(const std::shared_ptr<UIView>& view, bool animated) {
  if (!view) return nullptr;
  auto hud = std::make_shared<ToastHUD>(view->bounds());
  view->addSubview(hud);
  hud->show(animated);
  return hud;
}

void ToastHUD::layoutSubviews() {
  UIView::layoutSubviews();
  // The pieces join the view on the first layout pass; the superview test keeps later passes from
  // adding them again.
  for (auto& v : std::vector<std::shared_ptr<UIView>>{spinner_, label_, detailsLabel_})
    if (v->superview().get() != this) addSubview(v);
  bool spin = mode == ToastHUDModeIndeterminate;
  spinner_->setHidden(!spin);
  // A hidden spinner or an empty label has zero size and so takes no room and no gap.
  CGSize ind = spin ? CGSizeMake(37, 37) : CGSizeZero;
  CGSize lab =
      label_->text().empty() ? CGSizeZero : label_->sizeThatFits(CGSizeMake(bounds().size.width - 4 * margin, 1e6));
  lab.width = std::min(lab.width, bounds().size.width - 4 * margin);
  CGSize det =
      detailsLabel_->text().empty()
          ? CGSizeZero
          : detailsLabel_->sizeThatFits(CGSizeMake(std::min(kDetailsWidth, bounds().size.width - 4 * margin), 1e6));
  // With bounds 320 x 480, margin 20, no offset, the spinner and a 100 x 20 title, w is 100 + 40 =
  // 140 and h is 37 + 20 + 40 + 4 = 101. The panel then starts at (90, 189.5) and the title at y
  // 250.5.
  double w = std::max({ind.width, lab.width, det.width}) + 2 * margin;
  double h = ind.height + lab.height + det.height + 2 * margin;
  if (ind.height > 0 && lab.height > 0) h += kPadding;
  if ((ind.height > 0 || lab.height > 0) && det.height > 0) h += kPadding;
  double x = (bounds().size.width - w) / 2, y = (bounds().size.height - h) / 2 + yOffset;
  panel_ = CGRectMake(x, y, w, h);
  double cy = y + margin;
  spinner_->setFrame(CGRectMake(x + (w - ind.width) / 2, cy, ind.width, ind.height));
  // These gaps must follow the same conditions as those added to h, or the pieces would not fill
  // the panel evenly.
  cy += ind.height + (ind.height > 0 && lab.height > 0 ? kPadding : 0);
  label_->setFrame(CGRectMake(x + (w - lab.width) / 2, cy, lab.width, lab.height));
  cy += lab.height + ((ind.height > 0 || lab.height > 0) && det.height > 0 ? kPadding : 0);
  detailsLabel_->setFrame(CGRectMake(x + (w - det.width) / 2, cy, det.width, det.height));
}

void ToastHUD::drawRect(CGRect rect) {
  (void)rect;
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGContextSetRGBFillColor(ctx, 0, 0, 0, 0.8);
  UIBezierPath::bezierPathWithRoundedRect(panel_, 10)->fill();
}

void ToastHUD::show(bool animated) {
  shown_ = true;
  setNeedsLayout();
  // Set outside the animation block, so the zoom starts from half size and grows to full.
  if (animated && animationType == ToastHUDAnimationZoom) setTransform(CGAffineTransformMakeScale(0.5, 0.5));
  UIView::animateWithDuration(animated ? 0.3 : 0, [this] {
    setTransform(CGAffineTransformIdentity);
    setAlpha(1);
  });
}

void ToastHUD::hide(bool animated) {
  // Drops a pending delayed hide so that it cannot fire after this one.
  if (hideTimer_) tv::RunLoop::main().cancel(hideTimer_);
  hideTimer_ = 0;
  // Must be cleared before the fade ends, since done() leaves the view alone while shown_ is true.
  shown_ = false;
  // The completion may run after the last owner has let go; the weak pointer then makes it do
  // nothing.
  std::weak_ptr<UIView> weak = shared_from_this();
  UIView::animateWithDuration(
      animated ? 0.3 : 0,
      [this, animated] {
        if (animated && animationType == ToastHUDAnimationZoom) setTransform(CGAffineTransformMakeScale(0.5, 0.5));
        setAlpha(0.02);
      },
      [weak](bool) {
        if (auto self = std::static_pointer_cast<ToastHUD>(weak.lock())) self->done();
      });
}

void ToastHUD::done() {
  // A show() during the fade-out sets shown_ again, and the old completion must not blank or
  // remove the view.
  if (shown_) return;  // shown again meanwhile
  setAlpha(0);
  if (removeFromSuperViewOnHide) removeFromSuperview();
}

void ToastHUD::hideAfterDelay(bool animated, double delay) {
  auto& loop = tv::RunLoop::main();
  // A new delay replaces the earlier one instead of adding a second timer.
  if (hideTimer_) loop.cancel(hideTimer_);
  std::weak_ptr<UIView> weak = shared_from_this();
  // The delay is scaled by 1e6, so 1.5 is posted as 1500000.
  hideTimer_ = loop.postAfter(static_cast<int64_t>(delay * 1e6), [weak, animated] {
    if (auto self = std::static_pointer_cast<ToastHUD>(weak.lock())) {
      // This timer has already fired, so its id is cleared before hide() would try to cancel it.
      self->hideTimer_ = 0;
      self->hide(animated);
    }
  });
}
