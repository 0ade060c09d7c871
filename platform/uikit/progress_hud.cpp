/*
 * Builds a translucent box over a view, sizes it to its texts and indicator, and takes it away at
 * once, after a delay or after a fade. The static helpers find or create a HUD and then go through
 * showAnimated and hideAnimated, and both ways of hiding end in finishHide. The flag shown_ stays
 * true from showing until finishHide, so a HUD that is waiting or fading still counts as shown.
 * Layout asks boxRect for the box, then stacks indicator, title and details inside it.
 */
#include "platform/uikit/progress_hud.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/checks.h"
#include "platform/uikit/window.h"

namespace {
// Space between the box's edge and its content; the ring's drawing and the layout both use it, so
// they stay aligned.
constexpr double kMargin = 20;
constexpr double kIndicator = 37;
}  // namespace

// The dark rounded box, with the determinate ring drawn on it.
class ProgressHUDBezel : public UIView {
 public:
  ProgressHUDBezel() : UIView("ProgressHUDBezel", CGRectZero) {
    setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.8));
    layer()->cornerRadius = 10;
    setUserInteractionEnabled(false);
  }
  // Both fields are plain data set by the HUD, which must call setNeedsDisplay after a change for
  // it to be drawn.
  bool ring = false;
  double progress = 0;

  void drawRect(CGRect) override {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || !ring) return;
    cairo_t* cr = ctx->cairo();
    // The centre is 20 + 18.5 = 38.5 points down, the middle of the slot layoutSubviews leaves for
    // the indicator.
    const double cx = bounds().size.width / 2, cy = kMargin + kIndicator / 2;
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_new_path(cr);
    // Half the 2-point line falls outside the radius of 17.5, so the ring's outer edge is at 18.5
    // and fills the 37-point slot exactly.
    cairo_arc(cr, cx, cy, kIndicator / 2 - 1, 0, 2 * M_PI);
    cairo_stroke(cr);
    if (progress > 0) {
      cairo_move_to(cr, cx, cy);
      // The pie starts at twelve o'clock and grows clockwise: progress 0.25 ends at angle 0, three
      // o'clock. Its radius of 15.5 leaves a 1-point gap inside the ring.
      cairo_arc(cr, cx, cy, kIndicator / 2 - 3, -M_PI / 2, -M_PI / 2 + progress * 2 * M_PI);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  }
};

ProgressHUDView::ProgressHUDView(CGRect frame) : UIView("ProgressHUDView", frame) {
  setBackgroundColor(UIColor::clearColor());
  setOpaque(false);
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  label_ = std::make_shared<UILabel>();
  label_->setFont(UIFont::boldSystemFontOfSize(16));
  label_->setTextColor(UIColor::whiteColor());
  label_->setTextAlignment(NSTextAlignmentCenter);
  details_ = std::make_shared<UILabel>();
  details_->setFont(UIFont::boldSystemFontOfSize(12));
  details_->setTextColor(UIColor::whiteColor());
  details_->setTextAlignment(NSTextAlignmentCenter);
  details_->setNumberOfLines(0);
  // The dark rounded box is a view of its own under the indicator and the texts, as the package's bezel is.
  bezel_ = std::make_shared<ProgressHUDBezel>();
  // Added first so that it lies beneath the spinner and the texts.
  addSubview(bezel_);
  spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  spinner_->startAnimating();
  addSubview(spinner_);
  addSubview(label_);
  addSubview(details_);
}

ProgressHUDView::~ProgressHUDView() {
  if (hideTimer_) tv::RunLoop::main().cancel(hideTimer_);
}

std::shared_ptr<ProgressHUDView> ProgressHUDView::showHUDAddedTo(const std::shared_ptr<UIView>& view, bool animated) {
  UIKIT_MAIN_THREAD();
  if (!view) return nullptr;
  auto hud = std::make_shared<ProgressHUDView>(view->bounds());
  view->addSubview(hud);
  hud->showAnimated(animated);
  return hud;
}

std::shared_ptr<ProgressHUDView> ProgressHUDView::HUDForView(const std::shared_ptr<UIView>& view) {
  if (!view) return nullptr;
  const auto& subs = view->subviews();
  // Walks from the last subview, the topmost, so with several HUDs the newest one on top is found.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (auto hud = std::dynamic_pointer_cast<ProgressHUDView>(*it); hud && hud->shown_) return hud;
  return nullptr;
}

bool ProgressHUDView::hideHUDForView(const std::shared_ptr<UIView>& view, bool animated) {
  auto hud = HUDForView(view);
  if (!hud) return false;
  hud->hideAnimated(animated);
  return true;
}

std::shared_ptr<ProgressHUDView> ProgressHUDView::showToast(const std::string& text, double seconds) {
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return nullptr;
  auto hud = showHUDAddedTo(window, true);
  hud->setMode(ProgressHUDModeText);
  hud->label()->setText(text);
  // A zero or negative time starts the fade immediately.
  hud->hideAnimated(true, seconds);
  return hud;
}

void ProgressHUDView::setMode(ProgressHUDMode mode) {
  mode_ = mode;
  bezel_->ring = mode == ProgressHUDModeDeterminate;
  bezel_->setNeedsDisplay();
  spinner_->setHidden(mode != ProgressHUDModeIndeterminate);
  if (custom_) custom_->setHidden(mode != ProgressHUDModeCustomView);
  setNeedsLayout();
}

void ProgressHUDView::setCustomView(const std::shared_ptr<UIView>& view) {
  if (custom_) custom_->removeFromSuperview();
  custom_ = view;
  if (custom_) {
    addSubview(custom_);
    // The view shows only in custom mode, so setMode and setCustomView may be called in either
    // order.
    custom_->setHidden(mode_ != ProgressHUDModeCustomView);
  }
  setNeedsLayout();
}

void ProgressHUDView::setProgress(double progress) {
  // NaN and infinities become 0, since clamp would let NaN through; 1.7 becomes 1.
  progress_ = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0;
  bezel_->progress = progress_;
  bezel_->setNeedsDisplay();
}

void ProgressHUDView::showAnimated(bool animated) {
  UIKIT_MAIN_THREAD();
  // A hide still pending from before would otherwise take away the HUD just shown again.
  if (hideTimer_) tv::RunLoop::main().cancel(hideTimer_);
  hideTimer_ = 0;
  shown_ = true;
  // An animated hide conceals both labels, so showing has to bring them back.
  label_->setHidden(false);
  details_->setHidden(false);
  setAlpha(animated ? 0 : 1);
  if (animated) UIView::animateWithDuration(kFadeSeconds, [this] { setAlpha(1); });
}

void ProgressHUDView::hideAnimated(bool animated, double delay) {
  UIKIT_MAIN_THREAD();
  if (!shown_) return;
  if (hideTimer_) tv::RunLoop::main().cancel(hideTimer_);
  hideTimer_ = 0;
  // The timer must not keep the HUD alive. shared_from_this also requires that a shared_ptr owns
  // the HUD.
  std::weak_ptr<ProgressHUDView> weak = std::static_pointer_cast<ProgressHUDView>(shared_from_this());
  auto hide = [weak, animated] {
    auto self = weak.lock();
    if (!self || !self->shown_) return;
    // The timer has fired, so its id is forgotten and not cancelled later.
    self->hideTimer_ = 0;
    if (!animated) return self->finishHide();
    // The words go at once and the box fades alone: fading words over the words beneath read as one jumble.
    self->label_->setHidden(true);
    self->details_->setHidden(true);
    UIView::animateWithDuration(
        kFadeSeconds, [self] { self->setAlpha(0); },
        [weak](bool) {
          if (auto s = weak.lock()) s->finishHide();
        });
  };
  // Seconds become microseconds, 2 giving 2000000. A non-finite delay cannot be converted to an
  // integer, so it hides at once like zero.
  if (delay > 0 && std::isfinite(delay))
    hideTimer_ = tv::RunLoop::main().postAfter(static_cast<int64_t>(delay * 1e6), hide);
  else
    hide();
}

void ProgressHUDView::finishHide() {
  // Two fades can overlap, because shown_ is still true during the first; this lets only one of
  // them remove the view and run the completion.
  if (!shown_) return;
  shown_ = false;
  // The superview may hold the last reference, and members are still used after the removal.
  auto keep = shared_from_this();
  removeFromSuperview();
  if (completionBlock) {
    // Moved out and cleared before the call, so it runs once and may itself set a new
    // completionBlock.
    auto done = std::move(completionBlock);
    completionBlock = nullptr;
    done();
  }
}

CGRect ProgressHUDView::boxRect() const {
  CGRect b = bounds();
  const double maxW = b.size.width - 4 * kMargin;
  CGSize title = label_->text().empty() ? CGSizeZero : label_->sizeThatFits(CGSizeMake(maxW, 1e6));
  CGSize detail = details_->text().empty() ? CGSizeZero : details_->sizeThatFits(CGSizeMake(maxW, 1e6));
  bool indicator = mode_ != ProgressHUDModeText;
  CGSize custom =
      custom_ && mode_ == ProgressHUDModeCustomView ? custom_->bounds().size : CGSizeMake(kIndicator, kIndicator);
  double w = std::max({indicator ? custom.width : 0.0, title.width, detail.width}) + 2 * kMargin;
  double h = (indicator ? custom.height : 0.0) + title.height + detail.height + 2 * kMargin;
  // The box is never narrower than tall unless the view's width limits it. A lone spinner gives 77
  // by 77; with a 100 by 20 title it is 140 wide and 37 + 20 + 40 = 97 high.
  w = std::min(std::max(w, h), b.size.width);
  return CGRectMake((b.size.width - w) / 2, (b.size.height - h) / 2, w, h);
}

void ProgressHUDView::layoutSubviews() {
  CGRect box = boxRect();
  bezel_->setFrame(box);
  double y = box.origin.y + kMargin;
  const double maxW = box.size.width - 2 * kMargin;
  if (mode_ != ProgressHUDModeText) {
    // In determinate mode the hidden spinner is placed here while the bezel draws the ring in the
    // same slot. Custom mode without a view keeps that slot too.
    std::shared_ptr<UIView> top = mode_ == ProgressHUDModeCustomView && custom_ ? custom_ : spinner_;
    CGSize s = top == spinner_ ? CGSizeMake(kIndicator, kIndicator) : top->bounds().size;
    top->setFrame(CGRectMake(box.origin.x + (box.size.width - s.width) / 2, y, s.width, s.height));
    y += mode_ == ProgressHUDModeDeterminate ? kIndicator : s.height;
  }
  CGSize title = label_->text().empty() ? CGSizeZero : label_->sizeThatFits(CGSizeMake(maxW, 1e6));
  label_->setFrame(CGRectMake(box.origin.x + kMargin, y, maxW, title.height));
  y += title.height;
  CGSize detail = details_->text().empty() ? CGSizeZero : details_->sizeThatFits(CGSizeMake(maxW, 1e6));
  details_->setFrame(CGRectMake(box.origin.x + kMargin, y, maxW, detail.height));
  UIView::layoutSubviews();
}
