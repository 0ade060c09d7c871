// The circle a download button wears while its clip downloads: a full track and, over it, an arc from twelve
// o'clock clockwise to the share done (0.25 ends at three o'clock, 1 closes the circle). The line is centred on
// the radius, half the view's width, so half of it lies outside the bounds. The label showing the share as
// "%.0f%%" is made when first asked for and never added by the view itself.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/view.h"

class HVCircleProgress : public UIView {
 public:
  static std::shared_ptr<HVCircleProgress> initWithFrame(CGRect frame, double progress);
  explicit HVCircleProgress(CGRect frame);

  double progress() const { return progress_; }
  void setProgress(double progress);
  double progressWidth() const { return progressWidth_; }
  void setProgressWidth(double width);
  const std::shared_ptr<UIColor>& bottomColor() const { return bottomColor_; }
  void setBottomColor(const std::shared_ptr<UIColor>& color);
  const std::shared_ptr<UIColor>& topColor() const { return topColor_; }
  void setTopColor(const std::shared_ptr<UIColor>& color);

  const std::shared_ptr<CAShapeLayer>& bottomLayer();
  const std::shared_ptr<CAShapeLayer>& topLayer();
  const std::shared_ptr<UILabel>& progressLabel();

  CGPoint centre() const { return centre_; }
  double radius() const { return radius_; }
  double startAngle() const { return startAngle_; }
  double endAngle() const { return endAngle_; }

 private:
  void setUI();

  double progress_ = 0, progressWidth_ = 1;
  std::shared_ptr<UIColor> bottomColor_, topColor_;
  std::shared_ptr<CAShapeLayer> bottomLayer_, topLayer_;
  std::shared_ptr<UILabel> progressLabel_;
  CGPoint centre_;
  double radius_ = 0, startAngle_ = 0, endAngle_ = 0;
};
