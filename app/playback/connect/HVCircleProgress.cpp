/*
 * Draws progress with two stroked shape layers, a full circle below and an arc above it. Both
 * layers are made on first use, so a width or colour setter may run at any time and still reaches
 * its layer. setUI() attaches them and fixes the centre and radius, from which setProgress() then
 * builds a new arc path at each change.
 */
#include "app/playback/connect/HVCircleProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"

std::shared_ptr<HVCircleProgress> HVCircleProgress::initWithFrame(CGRect frame, double progress) {
  auto v = std::make_shared<HVCircleProgress>(frame);
  v->setBackgroundColor(UIColor::clearColor());
  // Must come before setProgress(), which draws its arc from the centre_ and radius_ set here.
  v->setUI();
  v->setProgress(progress);
  return v;
}

HVCircleProgress::HVCircleProgress(CGRect frame) : UIView(frame) {}

void HVCircleProgress::setUI() {
  // The track goes in first so that the arc is drawn over it.
  layer()->addSublayer(bottomLayer());
  layer()->addSublayer(topLayer());
  const CGRect b = bounds();
  centre_ = CGPointMake(b.size.width / 2, b.size.height / 2);
  radius_ = b.size.width / 2;
  auto track = UIBezierPath::bezierPathWithArcCenter(centre_, radius_, 0, 2 * std::numbers::pi, true);
  bottomLayer_->path = track->CGPath();
}

void HVCircleProgress::setProgress(double progress) {
  progress_ = progress;
  // Tests the field rather than calling progressLabel(), so an update does not create a label
  // nobody asked for. With a label, 0.256 reads "26%".
  if (progressLabel_) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", progress * 100);
    progressLabel_->setText(text);
  }
  startAngle_ = -std::numbers::pi / 2;
  // Angles grow clockwise from three o'clock, hence the quarter turn taken off: 0.5 gives pi -
  // pi/2 = pi/2, six o'clock.
  endAngle_ = progress * 2 * std::numbers::pi - std::numbers::pi / 2;
  topLayer()->path = UIBezierPath::bezierPathWithArcCenter(centre_, radius_, startAngle_, endAngle_, true)->CGPath();
  setNeedsDisplay();
}

void HVCircleProgress::setProgressWidth(double width) {
  progressWidth_ = width;
  bottomLayer()->lineWidth = width;
  topLayer()->lineWidth = width;
  setNeedsDisplay();
}

void HVCircleProgress::setBottomColor(const std::shared_ptr<UIColor>& color) {
  bottomColor_ = color;
  bottomLayer()->strokeColor = color;
  setNeedsDisplay();
}

void HVCircleProgress::setTopColor(const std::shared_ptr<UIColor>& color) {
  topColor_ = color;
  topLayer()->strokeColor = color;
  setNeedsDisplay();
}

const std::shared_ptr<CAShapeLayer>& HVCircleProgress::bottomLayer() {
  if (!bottomLayer_) {
    bottomLayer_ = CAShapeLayer::layer();
    bottomLayer_->fillColor = UIColor::clearColor();
    bottomLayer_->lineWidth = progressWidth_;
  }
  return bottomLayer_;
}

const std::shared_ptr<CAShapeLayer>& HVCircleProgress::topLayer() {
  if (!topLayer_) {
    topLayer_ = CAShapeLayer::layer();
    topLayer_->fillColor = UIColor::clearColor();
    topLayer_->lineCap = kCALineCapRound;
    topLayer_->lineWidth = progressWidth_;
  }
  return topLayer_;
}

const std::shared_ptr<UILabel>& HVCircleProgress::progressLabel() {
  if (!progressLabel_) {
    const CGRect b = bounds();
    // Centred whatever the view's size: in a 60 x 60 view the origin is (-20, 22.5), so the label
    // overhangs both sides.
    progressLabel_ = std::make_shared<UILabel>(CGRectMake((b.size.width - 100) / 2, (b.size.height - 15) / 2, 100, 15));
    progressLabel_->setTextColor(UIColor::blackColor());
    progressLabel_->setTextAlignment(NSTextAlignmentCenter);
  }
  return progressLabel_;
}
