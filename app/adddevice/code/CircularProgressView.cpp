#include "app/adddevice/code/CircularProgressView.h"

#include <cmath>

#include "platform/uikit/cg_context.h"

std::shared_ptr<CircularProgressView> CircularProgressView::initWithFrame(CGRect frame) {
  std::shared_ptr<CircularProgressView> v(new CircularProgressView(frame));
  v->setBackgroundColor(UIColor::clearColor());
  // Angle 0 points upwards.
  v->setTransform(CGAffineTransformMakeRotation(3 * M_PI / 2));
  return v;
}

void CircularProgressView::setPercent(float percent) {
  percent_ = percent;
  setNeedsDisplay();
  drawRect(bounds());
}

std::string CircularProgressView::centerText(float percent, const std::string& title, bool hidden) {
  if (hidden) return "";
  if (!title.empty()) return title;
  if (percent == 1.0f) return "100%";
  if (percent >= 0 && percent < 1) return std::to_string(int(percent * 100)) + "%";
  return "";
}

void CircularProgressView::drawRect(CGRect) {
  const double W = bounds().size.width, H = bounds().size.height;
  const double r = W / 2, cx = W / 2, cy = H / 2;
  const double start = startAngle, end = endAngle == 0 ? 2 * M_PI : endAngle;
  auto sector = [&](double from, double to, double radius, const std::shared_ptr<UIColor>& color) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c || !color) return;
    CGContextSetFillColorWithColor(c, color);
    CGContextMoveToPoint(c, cx, cy);
    CGContextAddArc(c, cx, cy, radius, from, to, 0);
    CGContextClosePath(c);
    CGContextFillPath(c);
  };
  sector(start, end, r, arcBackColor);
  if (percent_ > 0 && percent_ <= 1) {
    if (percent_ == 1) {
      sector(start, end, r, arcFinishColor);
    } else if (startAngle == 0 && endAngle == 0) {
      lastEnd_ = percent_ * 2 * M_PI;
      sector(0, lastEnd_, r, arcUnfinishColor);
    } else {
      lastEnd_ = -endAngle + 2 * endAngle * percent_;
      sector(-endAngle, lastEnd_, r, arcUnfinishColor);
    }
  }
  sector(start, end, r - (width == 0 ? 3 : width), centerColor);
  if (!label_) {
    label_ = std::make_shared<UILabel>(CGRectMake(5, (H - 30) / 2, W - 10, 30));
    label_->setTag(1000000);
    label_->setTextAlignment(NSTextAlignmentCenter);
    label_->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
    addSubview(label_);
  }
  label_->setFont(titleFont ? titleFont : UIFont::systemFontOfSize(30));
  label_->setTextColor(arcFinishColor);
  label_->setText(centerText(percent_, title, isTitleHidden));
}
