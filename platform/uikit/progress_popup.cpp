/*
 * A progress bar that carries a small text label above the end of its filled part. Setting the
 * progress or showing the label forces a layout pass at once, and that pass picks the text,
 * measures it and places the label. Hiding only sets the label's hidden flag.
 */
#include "platform/uikit/progress_popup.h"

#include <algorithm>
#include <cmath>

ProgressPopUpView::ProgressPopUpView(CGRect frame) : UIProgressView(frame) {
  popUp_ = std::make_shared<UILabel>(CGRectMake(0, -28, 44, 22));
  popUp_->setFont(UIFont::boldSystemFontOfSize(12));
  popUp_->setTextColor(UIColor::whiteColor());
  popUp_->setTextAlignment(NSTextAlignmentCenter);
  popUp_->setBackgroundColor(UIColor::colorWithRed(0.2, 0.2, 0.2, 0.85));
  popUp_->layer()->cornerRadius = 4;
  popUp_->setClipsToBounds(true);
  popUp_->setHidden(true);
  popUp_->setText("0%");
  // The label sits at y = -28, outside the bar's own bounds, so clipping here would cut it off.
  setClipsToBounds(false);
}

void ProgressPopUpView::setProgress(double progress, bool animated) {
  UIProgressView::setProgress(progress, animated);
  refresh();
}

void ProgressPopUpView::showPopUpViewAnimated(bool) {
  if (popUp_->superview().get() != this) addSubview(popUp_);
  popUp_->setHidden(false);
  refresh();
}

void ProgressPopUpView::hidePopUpViewAnimated(bool) { popUp_->setHidden(true); }

void ProgressPopUpView::refresh() {
  setNeedsLayout();
  layoutIfNeeded();
}

void ProgressPopUpView::layoutSubviews() {
  // Also here, for a progress set through the plain progress view's setter.
  std::string text = textForProgress ? textForProgress(progress()) : "";
  if (text.empty()) text = std::to_string(std::lround(progress() * 100)) + "%";
  popUp_->setText(text);
  CGRect b = bounds();
  CGSize fit = popUp_->sizeThatFits(CGSizeMake(200, 22));
  // The text gets 6 points on either side, and the label is at least 36 wide. On a 200-point bar a
  // 44-point label starts at 78 for progress 0.5, and is held at 156 for 1.0.
  double w = std::max(36.0, fit.width + 12);
  // Over the end of the filled part, kept inside the bar's width.
  double x = std::clamp(b.size.width * progress() - w / 2, 0.0, std::max(0.0, b.size.width - w));
  popUp_->setFrame(CGRectMake(x, -28, w, 22));
  UIView::layoutSubviews();
}
