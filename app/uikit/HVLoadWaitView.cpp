/*
 * Builds a dark rounded square and a coloured ring, both hidden at first. The square's spinner
 * runs from construction on, so showing it needs only a change of its hidden flag, which is left
 * to the observer of the two notifications. The ring is a gradient cut to a circle by a mask; its
 * two layers are made on first use and kept.
 */
#include "app/uikit/HVLoadWaitView.h"

#include <cmath>

#include "platform/foundation/notification_center.h"
#include "platform/uikit/cg_context.h"

HVLoadWaitView::HVLoadWaitView(CGRect frame) : UIView(frame) {
  setClassName("HVLoadWaitView");
  setBackgroundColor(UIColor::blackColor());
  setAlpha(0.8);
  layer()->masksToBounds = true;
  layer()->cornerRadius = 6;
  layer()->borderWidth = 1;
  setHidden(true);
  spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  spinner_->setHidesWhenStopped(false);
  // The centre is in the view's own coordinates, hence half the size without the origin.
  spinner_->setCenter(CGPointMake(frame.size.width / 2, frame.size.height / 2));
  addSubview(spinner_);
  spinner_->startAnimating();
}

void HVLoadWaitView::showWaitView() { NSNotificationCenter::defaultCenter().postNotificationName("showWait"); }
void HVLoadWaitView::hiddenWaitView() { NSNotificationCenter::defaultCenter().postNotificationName("hiddenWait"); }

HVActivityIndicicator::HVActivityIndicicator() : UIView(CGRectZero) {
  setClassName("HVActivityIndicicator");
  setUp();
}

std::shared_ptr<CAShapeLayer> HVActivityIndicicator::shapeLayer() {
  if (!shapeLayer_) {
    shapeLayer_ = CAShapeLayer::layer();
    shapeLayer_->bounds = CGRectMake(0, 0, 100, 100);
    shapeLayer_->position = CGPointMake(50, 50);
    shapeLayer_->strokeColor = UIColor::blueColor();
    shapeLayer_->fillColor = UIColor::clearColor();
    shapeLayer_->lineWidth = 5;
    // The stroke reaches 2.5 points either side of the radius, so 45 + 2.5 = 47.5 stays inside the
    // 50-point half width.
    shapeLayer_->path = UIBezierPath::bezierPathWithArcCenter(CGPointMake(50, 50), 45, 0, 2 * M_PI, true)->CGPath();
  }
  return shapeLayer_;
}

std::shared_ptr<CAGradientLayer> HVActivityIndicicator::indicatorLayer() {
  if (!indicatorLayer_) {
    indicatorLayer_ = CAGradientLayer::layer();
    indicatorLayer_->bounds = CGRectMake(0, 0, 100, 100);
    indicatorLayer_->position = CGPointMake(50, 50);
    indicatorLayer_->colors = {UIColor::blueColor(), UIColor::greenColor(), UIColor::blueColor()};
    indicatorLayer_->locations = {0.25, 0.5, 0.75};
    indicatorLayer_->startPoint = CGPointMake(0, 0);
    indicatorLayer_->endPoint = CGPointMake(1, 1);
    indicatorLayer_->masksToBounds = true;
    // A mask works by opacity: the stroke lets the gradient through, the clear fill hides the
    // middle, and the stroke's blue is not seen.
    indicatorLayer_->mask = shapeLayer();
  }
  return indicatorLayer_;
}

void HVActivityIndicicator::setUp() {
  setBounds(CGRectMake(0, 0, 100, 100));
  layer()->addSublayer(indicatorLayer());
  setHidden(true);
}

void HVActivityIndicicator::start() {
  setHidden(false);
  // Half a turn per second is enough for an unbroken spin: the gradient is symmetric about its
  // centre, so each repeat starts from the same picture.
  UIView::animateWithDurationDelayOptions(1, 0, UIViewAnimationOptionRepeat | UIViewAnimationOptionCurveLinear,
                                          [this] { setTransform(CGAffineTransformMakeRotation(M_PI)); });
}

void HVActivityIndicicator::stop() {
  indicatorLayer()->removeAllAnimations();
  setHidden(true);
}
