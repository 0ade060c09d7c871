#include "app/alarm/zones/MoreShapeView.h"

#include <algorithm>

#include "app/alarm/zones/ZonesCommon.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"

using zones::rgb;
using zones::S;

std::shared_ptr<MoreShapeView> MoreShapeView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<MoreShapeView>(frame);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->numberOfTapsRequired = 1;
  tap->numberOfTouchesRequired = 1;
  tap->addTarget(v, &MoreShapeView::oneTap);
  v->addGestureRecognizer(tap);
  return v;
}

MoreShapeView::MoreShapeView(CGRect frame) : UIView("MoreShapeView", frame) {}

void MoreShapeView::setPointArray(std::vector<CGPoint> points) {
  pointArray_ = std::move(points);
  toDrawPictureNow();
}

void MoreShapeView::changeShapeAllColor(bool notSelected) {
  isChangeColor = notSelected;
  toDrawPictureNow();
}

void MoreShapeView::oneTap(UITapGestureRecognizer& tap) { addCorner(tap.locationInView(shared_from_this())); }

void MoreShapeView::addCorner(CGPoint p) {
  if (!isEdit) return;
  if (pointArray_.size() >= kMaxCorners) return;
  pointArray_.push_back(p);
  toDrawPictureNow();
}

void MoreShapeView::panGestureAction(UIPanGestureRecognizer& recognizer) {
  auto h = recognizer.view();
  if (!h) return;
  const CGPoint t = recognizer.translationInView(h);
  recognizer.setTranslation(CGPointMake(0, 0), h);
  reloadViewWithPoint(t, h->tag() - (kHandleTagBase - 1));
}

void MoreShapeView::reloadViewWithPoint(CGPoint translation, long item) {
  if (item < 1 || static_cast<size_t>(item) > pointArray_.size()) return;
  CGPoint& p = pointArray_[item - 1];
  const CGSize size = bounds().size;
  p.x = std::clamp(p.x + translation.x, 0.0, std::max(0.0, size.width));
  p.y = std::clamp(p.y + translation.y, 0.0, std::max(0.0, size.height));
  toDrawPictureNow();
  if (auto h = handle(item - 1)) h->setCenter(p);
}

std::shared_ptr<UIView> MoreShapeView::handle(size_t i) { return viewWithTag(kHandleTagBase + static_cast<long>(i)); }

std::shared_ptr<UIView> MoreShapeView::placeHandle(size_t i) {
  auto h = handle(i);
  if (!h) {
    h = std::make_shared<UIView>(CGRectMake(0, 0, 60, 60));
    h->setBackgroundColor(UIColor::clearColor());
    h->setTag(kHandleTagBase + static_cast<long>(i));
    const double d = S() * 30 / 720;
    auto dot = std::make_shared<UIView>(CGRectMake((60 - d) / 2, (60 - d) / 2, d, d));
    dot->setBackgroundColor(rgb(255, 69, 74));
    dot->layer()->cornerRadius = S() * 15 / 720;
    dot->setUserInteractionEnabled(false);
    h->addSubview(dot);
    auto g = std::make_shared<UIPanGestureRecognizer>();
    g->addTarget(std::static_pointer_cast<MoreShapeView>(shared_from_this()), &MoreShapeView::panGestureAction);
    h->addGestureRecognizer(g);
    if (pointArray_.size() == 1) pan = g;
    addSubview(h);
  }
  h->setCenter(pointArray_[i]);
  h->setHidden(isChangeColor);
  return h;
}

void MoreShapeView::toDrawPictureNow() {
  if (shapelayer) shapelayer->removeFromSuperlayer();
  shapelayer.reset();
  if (pointArray_.size() == 1) {
    placeHandle(0);
    return;
  }
  auto path = UIBezierPath::bezierPath();
  for (size_t i = 0; i < pointArray_.size(); ++i) {
    if (i == 0)
      path->moveToPoint(pointArray_[i]);
    else
      path->addLineToPoint(pointArray_[i]);
    placeHandle(i);
  }
  if (pointArray_.size() > 2) path->closePath();
  auto shape = CAShapeLayer::layer();
  const double m = S();
  if (!isChangeColor) {
    shape->strokeColor = rgb(255, 69, 74);
    shape->lineWidth = m * 4 / 720;
    shape->lineDashPattern = {m * 8 / 720, m * 8 / 720};
    shape->fillColor = rgb(255, 69, 74, 0.1);
  } else {
    shape->strokeColor = rgb(7, 68, 255);
    shape->lineWidth = m * 2 / 720;
    shape->fillColor = rgb(7, 68, 255, 0.1);
  }
  shape->path = path->CGPath();
  layer()->addSublayer(shape);
  shapelayer = shape;
}

void MoreShapeView::removeAllPointView() {
  for (size_t i = 0; i < pointArray_.size(); ++i)
    if (auto h = handle(i)) h->removeFromSuperview();
  pointArray_.clear();
  pan.reset();
  if (shapelayer) shapelayer->removeFromSuperlayer();
  shapelayer.reset();
}
