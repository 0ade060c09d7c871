// Two spinners without a message: the application-wide wait square (one per process, switched by the
// "showWait" and "hiddenWait" notifications that its owner observes) and a free-standing turning gradient
// ring. Main thread only.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/layer.h"

class HVLoadWaitView : public UIView {
 public:
  explicit HVLoadWaitView(CGRect frame);
  static void showWaitView();
  static void hiddenWaitView();
  std::shared_ptr<UIActivityIndicatorView> spinner() const { return spinner_; }

 private:
  std::shared_ptr<UIActivityIndicatorView> spinner_;
};

class HVActivityIndicicator : public UIView {
 public:
  HVActivityIndicicator();
  std::shared_ptr<UIColor> color;  // kept for the user; the ring does not read it
  std::shared_ptr<CAGradientLayer> indicatorLayer();
  std::shared_ptr<CAShapeLayer> shapeLayer();
  void setUp();
  void start();
  void stop();

 private:
  std::shared_ptr<CAGradientLayer> indicatorLayer_;
  std::shared_ptr<CAShapeLayer> shapeLayer_;
};
