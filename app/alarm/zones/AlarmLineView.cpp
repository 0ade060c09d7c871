/*
 * Draws one line as two segments that meet at centerPoint and lets the user drag it by round
 * handles. firstPoint, centerPoint and otherPoint are the state; the layers and handles only
 * mirror them, so a drag step changes the points and then calls redraw() and placeHandles(). An
 * end drag goes through panView() to dragEnd(), a centre drag through movePanGes() to moveBegan(),
 * moveChanged() and moveEnded(). Giving a direction builds the marker from the points and from
 * isSelect as they are then, and hides the handles, which ends dragging.
 */
#include "app/alarm/zones/AlarmLineView.h"

#include <cmath>

#include "app/alarm/zones/ZonesCommon.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

using zones::rgb;
using zones::u;

namespace {

std::shared_ptr<UIColor> editRed() { return rgb(255, 69, 74); }
std::shared_ptr<UIColor> idleBlue() { return rgb(0, 116, 255); }
CGPoint mid(CGPoint a, CGPoint b) { return CGPointMake((a.x + b.x) / 2, (a.y + b.y) / 2); }

// The default branch stands for 2, because addOrientationViewOrientation() turns away values
// outside 0 to 2 before it asks for a picture.
const char* pictureFor(int d) {
  switch (d) {
    case 0:
      return "A_B_orientation";
    case 1:
      return "B_A_orientation";
    default:
      return "AB_orientation";
  }
}

}  // namespace

std::shared_ptr<AlarmLineView> AlarmLineView::initWithFrame(CGRect frame, CGPoint first, CGPoint center,
                                                            CGPoint other) {
  // The set-up is done here and not in the constructor because addGest() calls shared_from_this(),
  // which needs an object already owned by a shared_ptr. The handles must also exist before
  // addGest() attaches recognizers to them.
  auto v = std::make_shared<AlarmLineView>(frame);
  v->setBackgroundColor(UIColor::clearColor());
  v->firstView = v->makeHandle(first, 30);
  v->secondView = v->makeHandle(center, 36);
  v->threeView = v->makeHandle(other, 30);
  v->firstPoint = first;
  v->centerPoint = center;
  v->otherPoint = other;
  v->addGest();
  v->isHasOrientation = false;
  return v;
}

AlarmLineView::AlarmLineView(CGRect frame) : UIView("AlarmLineView", frame) {}

// The handle is a clear circle of fixed size, 30 by 30, that takes the touches; the red dot inside
// is scaled by u(), and whatever of it exceeds the circle is clipped.
std::shared_ptr<UIView> AlarmLineView::makeHandle(CGPoint at, double dot) {
  auto h = std::make_shared<UIView>(CGRectMake(0, 0, 30, 30));
  h->setBackgroundColor(UIColor::clearColor());
  h->layer()->cornerRadius = 15;
  h->setClipsToBounds(true);
  h->setCenter(at);
  auto d = std::make_shared<UIView>(CGRectMake(0, 0, u(dot), u(dot)));
  d->setCenter(CGPointMake(15, 15));
  d->setBackgroundColor(editRed());
  d->layer()->cornerRadius = u(dot / 2);
  // With touches off on the dot, the handle itself is hit, and that is the view carrying the
  // recognizer.
  d->setUserInteractionEnabled(false);
  h->addSubview(d);
  addSubview(h);
  return h;
}

void AlarmLineView::addGest() {
  auto self = std::static_pointer_cast<AlarmLineView>(shared_from_this());
  // Both ends share one action; panView() tells them apart by the recognizer's view.
  for (const auto& h : {firstView, threeView}) {
    auto g = std::make_shared<UIPanGestureRecognizer>();
    g->addTarget(self, &AlarmLineView::panView);
    h->addGestureRecognizer(g);
  }
  auto g = std::make_shared<UIPanGestureRecognizer>();
  g->addTarget(self, &AlarmLineView::movePanGes);
  secondView->addGestureRecognizer(g);
}

// Recolours the line only. The marker takes its size and colour from isSelect when it is built, so
// addOrientationViewOrientation() has to be called again afterwards for the marker to follow.
void AlarmLineView::changeLineColor(bool selected) {
  isSelect = selected;
  redraw();
}

void AlarmLineView::redraw() {
  if (subView) subView->removeFromSuperview();
  subView = std::make_shared<UIView>(bounds());
  subView->setUserInteractionEnabled(true);
  addSubview(subView);
  // The new host was added on top; at the back it leaves the handles and the marker visible above
  // the line, and the handles within reach of touches.
  sendSubviewToBack(subView);
  // Handles follow the selection only while there is no direction. Once there is one they stay
  // hidden, whatever the selection.
  const bool marked = isHasOrientation;
  if (isSelect) {
    if (!marked)
      for (const auto& h : {firstView, secondView, threeView}) h->setHidden(false);
  } else if (!marked) {
    for (const auto& h : {firstView, secondView, threeView}) h->setHidden(true);
  }
  for (CGPoint end : {firstPoint, otherPoint}) {
    auto path = UIBezierPath::bezierPath();
    path->moveToPoint(centerPoint);
    path->addLineToPoint(end);
    auto shape = CAShapeLayer::layer();
    shape->path = path->CGPath();
    shape->fillColor = UIColor::clearColor();
    if (isSelect) {
      shape->strokeColor = editRed();
      shape->lineWidth = u(4);
      // Dashes mark a selected line that still has no direction.
      if (!marked) shape->lineDashPattern = {u(8), u(8)};
    } else {
      shape->strokeColor = idleBlue();
      shape->lineWidth = u(3);
    }
    subView->layer()->addSublayer(shape);
  }
}

void AlarmLineView::placeHandles() {
  firstView->setCenter(firstPoint);
  threeView->setCenter(otherPoint);
  secondView->setCenter(centerPoint);
}

void AlarmLineView::panView(UIPanGestureRecognizer& recognizer) {
  const auto s = recognizer.state();
  // The end of the gesture needs no step of its own, since dragEnd() leaves the points consistent
  // after every move.
  if (s != UIGestureRecognizerStateBegan && s != UIGestureRecognizerStateChanged) return;
  auto self = shared_from_this();
  const CGPoint t = recognizer.translationInView(self);
  dragEnd(recognizer.view() == firstView, t);
  // Zeroing the translation makes the next call deliver only the movement since this one;
  // otherwise the whole drag so far would be added again at each step.
  recognizer.setTranslation(CGPointMake(0, 0), self);
}

// Turns and stretches the line about its centre by moving the other end the opposite way. With
// ends (50,100) and (150,100), dragging the first by (-10,20) gives (40,120) and (160,80), and the
// centre stays at (100,100).
void AlarmLineView::dragEnd(bool first, CGPoint t) {
  centerPoint = secondView->center();
  const double sign = first ? 1 : -1;
  firstPoint = CGPointMake(firstPoint.x + sign * t.x, firstPoint.y + sign * t.y);
  otherPoint = CGPointMake(otherPoint.x - sign * t.x, otherPoint.y - sign * t.y);
  const double W = bounds().size.width, H = bounds().size.height;
  // Clamps one coordinate and then takes the centre anew as the midpoint, in that order, so that
  // the midpoint sees the clamped value. With ends at x -10 and 210 the first goes to 0 and the
  // centre moves from 100 to 105.
  auto fix = [&](bool failed, double& coord, double edge) {
    if (!failed) return;
    coord = edge;
    centerPoint = mid(firstPoint, otherPoint);
  };
  fix(firstPoint.x < 0, firstPoint.x, 0);
  fix(firstPoint.x > W, firstPoint.x, W);
  fix(firstPoint.y > H, firstPoint.y, H);
  fix(firstPoint.y < 0, firstPoint.y, 0);
  fix(otherPoint.x < 0, otherPoint.x, 0);
  fix(otherPoint.x > W, otherPoint.x, W);
  fix(otherPoint.y > H, otherPoint.y, H);
  fix(otherPoint.y < 0, otherPoint.y, 0);
  redraw();
  placeHandles();
}

void AlarmLineView::movePanGes(UIPanGestureRecognizer& recognizer) {
  auto self = shared_from_this();
  switch (recognizer.state()) {
    case UIGestureRecognizerStateBegan:
      moveBegan();
      break;
    case UIGestureRecognizerStateChanged:
      moveChanged(recognizer.translationInView(self));
      recognizer.setTranslation(CGPointMake(0, 0), self);
      break;
    case UIGestureRecognizerStateEnded:
      moveEnded();
      break;
    default:
      break;
  }
}

// These offsets stay fixed for the whole drag, and moveChanged() rebuilds both ends from them, so
// the line regains its length and slope after a step that was clamped at an edge.
void AlarmLineView::moveBegan() {
  offsetFirst_ = CGPointMake(firstPoint.x - centerPoint.x, firstPoint.y - centerPoint.y);
  offsetOther_ = CGPointMake(otherPoint.x - centerPoint.x, otherPoint.y - centerPoint.y);
}

void AlarmLineView::moveChanged(CGPoint t) {
  // The handle still stands where the previous step left it, which gives the centre to fall back
  // to when an end hits an edge.
  const CGPoint before = secondView->center();
  centerPoint = CGPointMake(centerPoint.x + t.x, centerPoint.y + t.y);
  firstPoint = CGPointMake(centerPoint.x + offsetFirst_.x, centerPoint.y + offsetFirst_.y);
  otherPoint = CGPointMake(centerPoint.x + offsetOther_.x, centerPoint.y + offsetOther_.y);
  const double W = bounds().size.width, H = bounds().size.height;
  // An end that would leave the view stops on the edge; the line does not move along that axis this step.
  auto fixX = [&](bool failed, bool onFirst, double edge) {
    if (!failed) return;
    centerPoint.x = before.x;
    if (onFirst) {
      firstPoint.x = edge;
      otherPoint.x = centerPoint.x + offsetOther_.x;
    } else {
      otherPoint.x = edge;
      firstPoint.x = centerPoint.x + offsetFirst_.x;
    }
  };
  auto fixY = [&](bool failed, bool onFirst, double edge) {
    if (!failed) return;
    centerPoint.y = before.y;
    if (onFirst) {
      firstPoint.y = edge;
      otherPoint.y = centerPoint.y + offsetOther_.y;
    } else {
      otherPoint.y = edge;
      firstPoint.y = centerPoint.y + offsetFirst_.y;
    }
  };
  // Each condition is evaluated as its call is reached, so later checks see the corrections made
  // by earlier ones.
  fixX(firstPoint.x < 0, true, 0);
  fixX(firstPoint.x > W, true, W);
  fixY(firstPoint.y > H, true, H);
  fixY(firstPoint.y < 0, true, 0);
  fixX(otherPoint.x < 0, false, 0);
  fixX(otherPoint.x > W, false, W);
  fixY(otherPoint.y > H, false, H);
  fixY(otherPoint.y < 0, false, 0);
  redraw();
  placeHandles();
}

// A clamped step can leave the centre off the middle, so it is taken anew here: ends at x 0 and
// 110 give 55.
void AlarmLineView::moveEnded() {
  centerPoint = mid(firstPoint, otherPoint);
  redraw();
  placeHandles();
}

void AlarmLineView::addOrientationViewOrientation(int d) {
  if (d < 0 || d > 2) return;
  isHasOrientation = true;
  if (orientationView) orientationView->removeFromSuperview();
  orientationView = std::make_shared<UIView>(CGRectMake(0, 0, u(110), u(34)));
  orientationView->setBackgroundColor(editRed());
  orientationView->layer()->cornerRadius = u(4);
  orientationView->setClipsToBounds(true);
  orientationView->setUserInteractionEnabled(false);
  addSubview(orientationView);
  auto picture = UIImage::imageNamed(pictureFor(d));
  const CGSize ps = picture ? picture->size() : CGSizeMake(0, 0);
  centerImageView = std::make_shared<UIImageView>(CGRectMake(0, 0, ps.width, ps.height));
  centerImageView->setImage(picture);
  firstLabel = std::make_shared<UILabel>(CGRectZero);
  otherLabel = std::make_shared<UILabel>(CGRectZero);
  firstLabel->setText("A");
  otherLabel->setText("B");
  for (const auto& l : {firstLabel, otherLabel}) {
    l->setTextColor(UIColor::whiteColor());
    l->setFont(UIFont::systemFontOfSize(13));
  }
  firstLabel->setTextAlignment(NSTextAlignmentRight);
  otherLabel->setTextAlignment(NSTextAlignmentLeft);
  orientationView->addSubview(centerImageView);
  orientationView->addSubview(firstLabel);
  orientationView->addSubview(otherLabel);
  if (isSelect) {
    firstLabel->setHidden(false);
    otherLabel->setHidden(false);
    orientationView->setFrame(CGRectMake(0, 0, u(110), u(34)));
    centerImageView->setCenter(CGPointMake(u(55), u(17)));
    // Each label gets half the room beside the picture, less a gap. Where u() returns its argument
    // and the picture is 30 wide, w is (110 - 30) / 2 - 12 = 28, and "B" starts at 82 and ends at
    // 110.
    const double w = (u(110) - ps.width) / 2 - u(12);
    firstLabel->setFrame(CGRectMake(0, 0, w, u(34)));
    const CGRect pf = centerImageView->frame();
    otherLabel->setFrame(CGRectMake(pf.origin.x + pf.size.width + u(12), 0, w, u(34)));
    orientationView->setBackgroundColor(editRed());
  } else {
    firstLabel->setHidden(true);
    otherLabel->setHidden(true);
    orientationView->setFrame(CGRectMake(0, 0, u(60), u(34)));
    centerImageView->setCenter(CGPointMake(u(30), u(17)));
    orientationView->setBackgroundColor(idleBlue());
  }
  orientationView->layer()->cornerRadius = u(17);
  orientationView->setCenter(centerPoint);
  // Taking absolute differences gives the line's acute angle to the horizontal, 0 to 90 degrees,
  // whichever end comes first.
  const double theta = std::atan2(std::fabs(centerPoint.y - otherPoint.y), std::fabs(centerPoint.x - otherPoint.x));
  const double angle = M_PI / 2 - theta;
  const double dx = firstPoint.x - otherPoint.x, dy = firstPoint.y - otherPoint.y;
  const bool opposite = dx != 0 && dy != 0 && ((dx > 0) != (dy > 0));
  // Turns the marker square to the line, the sign following the slope. A vertical line gives 0,
  // with "A" on the left; a horizontal one gives -90 degrees, with "A" below; one falling to the
  // right at 45 degrees gives -45. The frame is set before this because a view's frame is not
  // meaningful under a rotation.
  orientationView->setTransform(CGAffineTransformMakeRotation(opposite ? angle : -angle));
  orientationView->setCenter(centerPoint);
  // Hidden views get no touches, so this is what stops the dragging; the redraw then replaces the
  // dashes with a solid line.
  for (const auto& h : {firstView, secondView, threeView}) h->setHidden(true);
  redraw();
}
