#include "app/video/HVDragView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

namespace {

double fittedWidth(const std::string& text, double size) {
  NSStringAttributes attrs{{NSFontAttributeName, UIFont::systemFontOfSize(size)}};
  return std::ceil(sizeWithAttributes(text, attrs).width);
}

std::string regionText(double x, double y) {
  char text[64];
  std::snprintf(text, sizeof text, "%f-%f", x, y);
  return text;
}

CGRect withX(CGRect r, double x) { return CGRectMake(x, r.origin.y, r.size.width, r.size.height); }
double right(CGRect r) { return r.origin.x + r.size.width; }
double bottom(CGRect r) { return r.origin.y + r.size.height; }

}  // namespace

HVDragView::HVDragView(CGRect frame) : UIView("HVDragView", frame) {}

std::shared_ptr<HVDragView> HVDragView::initWithFrame(CGRect frame, const std::shared_ptr<UIView>& superview) {
  std::shared_ptr<HVDragView> v(new HVDragView(frame));
  v->setBackgroundColor(UIColor::clearColor());
  v->superView = superview;
  return v;
}

double HVDragView::unit() const {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height) / 720;
}
double HVDragView::hostWidth() const {
  auto h = superView.lock();
  return h ? h->bounds().size.width : 0;
}
double HVDragView::hostHeight() const {
  auto h = superView.lock();
  return h ? h->bounds().size.height : 0;
}

void HVDragView::setIsMoveTipHide(bool hide) {
  isMoveTipHide_ = hide;
  if (hide) {
    if (bgTopView_) bgTopView_->setHidden(true);
    if (trianglebgCircular_) trianglebgCircular_->setHidden(true);
  }
}

void HVDragView::show() {
  auto subs = subviews();
  for (auto& s : subs) s->removeFromSuperview();
  const double U = unit();
  const std::string tip = title.value_or("");

  const double tipW = fittedWidth(tip, 14);
  bgTopView_ = std::make_shared<UIView>(CGRectMake(-(tipW + 36 * U) / 2, -90 * U, tipW + 36 * U, 60 * U));
  bgTopView_->setBackgroundColor(UIColor::whiteColor());
  bgTopView_->layer()->cornerRadius = 5.5 * U;
  tipLabel_ = std::make_shared<UILabel>(CGRectMake(18 * U, 0, tipW, 60 * U));
  tipLabel_->setText(tip);
  tipLabel_->setFont(UIFont::systemFontOfSize(14));
  tipLabel_->setTextColor(UIColor::colorWithRed(80 / 255.0, 84 / 255.0, 88 / 255.0, 1));
  bgTopView_->addSubview(tipLabel_);

  const double labelW = fittedWidth(deviceGuid, 11) + 42 * U, labelH = 42 * U;
  textLable_ = std::make_shared<UILabel>(CGRectMake(45 * U, 0, labelW, labelH));
  textLable_->setText(isSetting ? deviceGuid : nickname);
  textLable_->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.3));
  textLable_->setTextColor(UIColor::whiteColor());
  textLable_->setFont(UIFont::systemFontOfSize(11));
  textLable_->setTextAlignment(NSTextAlignmentCenter);
  textLable_->layer()->borderColor = UIColor::whiteColor();
  textLable_->layer()->borderWidth = U;
  textLable_->layer()->cornerRadius = labelH / 2;
  textLable_->setClipsToBounds(true);

  bgCircular_ = std::make_shared<UIView>(CGRectMake(0, (labelH - 30 * U) / 2, 30 * U, 30 * U));
  bgCircular_->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.25));
  bgCircular_->layer()->cornerRadius = 15 * U;
  auto dot = std::make_shared<UIView>(CGRectMake(9 * U, 9 * U, 12 * U, 12 * U));
  dot->setBackgroundColor(UIColor::whiteColor());
  dot->layer()->cornerRadius = 6 * U;
  bgCircular_->addSubview(dot);
  if (isSetting) {
    auto inner = std::make_shared<UIView>(CGRectMake(U, U, 10 * U, 10 * U));
    inner->setBackgroundColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
    inner->layer()->cornerRadius = 5 * U;
    dot->addSubview(inner);
  }
  lineView_ = std::make_shared<UIView>(CGRectMake(21 * U, (labelH - 0.5) / 2, 24 * U, 0.5));
  lineView_->setBackgroundColor(UIColor::whiteColor());
  auto image = UIImage::imageNamed("dragView_triangle");
  trianglebgCircular_ = std::make_shared<UIImageView>(image);
  for (auto v :
       std::vector<std::shared_ptr<UIView>>{lineView_, bgCircular_, textLable_, bgTopView_, trianglebgCircular_})
    addSubview(v);

  const CGPoint p = frame().origin;
  setFrame(CGRectMake(p.x - 15 * U, p.y - labelH / 2, labelW + 45 * U, labelH));
  isRight = false;
  if (right(frame()) >= hostWidth()) switchToRight();
  ruleA();
  ruleB();
  const bool noTip = tip.empty();
  bgTopView_->setHidden(noTip);
  trianglebgCircular_->setHidden(noTip);
  if (!isSetting) addTapClick();
}

void HVDragView::layoutLeft() {
  const double U = unit();
  bgCircular_->setFrame(withX(bgCircular_->frame(), 0));
  lineView_->setFrame(withX(lineView_->frame(), 21 * U));
  textLable_->setFrame(withX(textLable_->frame(), 45 * U));
}

void HVDragView::layoutRight() {
  const double U = unit(), labelW = textLable_->frame().size.width;
  textLable_->setFrame(withX(textLable_->frame(), 0));
  lineView_->setFrame(withX(lineView_->frame(), labelW));
  bgCircular_->setFrame(withX(bgCircular_->frame(), labelW + 24 * U - 9 * U));
}

void HVDragView::switchToRight() {
  const double U = unit();
  layoutRight();
  const CGRect f = frame();
  setFrame(withX(f, f.origin.x + 30 * U - f.size.width));
  const CGRect b = bgTopView_->frame();
  bgTopView_->setFrame(withX(b, f.size.width + b.size.width / 2 - b.size.width));
  isRight = true;
}

void HVDragView::ruleA() {
  const CGRect t = frame();
  CGRect b = bgTopView_->frame();
  const double hw = hostWidth(), bw = b.size.width;
  if (isRight) {
    if (b.origin.x < 0 && t.origin.x <= -b.origin.x) b.origin.x = t.origin.x >= 0 ? -t.origin.x : 0;
    if (right(t) + bw / 2 >= hw) b.origin.x = (right(t) <= hw ? t.size.width + hw - right(t) : t.size.width) - bw;
  } else {
    if (t.origin.x <= bw / 2) b.origin.x = t.origin.x >= 0 ? -t.origin.x : 0;
    if (right(b) > t.size.width && t.origin.x + bw / 2 >= hw) b.origin.x = hw - right(t) + t.size.width - bw;
  }
  bgTopView_->setFrame(b);
}

void HVDragView::ruleB() {
  const double U = unit();
  const CGRect t = frame();
  CGRect b = bgTopView_->frame();
  if (t.origin.y <= 90 * U && b.origin.y < 0) {
    b.origin.y = t.size.height + 30 * U;
    pointerTurned_ = true;
  } else if (hostHeight() - bottom(t) <= 90 * U && b.origin.y > 0) {
    b.origin.y = -90 * U;
    pointerTurned_ = false;
  }
  bgTopView_->setFrame(b);
  const auto image = trianglebgCircular_->image();
  const double iw = image ? image->size().width : 0;
  const double markerX = bgCircular_->frame().origin.x + bgCircular_->frame().size.width / 2;
  const bool above = b.origin.y < 0;
  trianglebgCircular_->setTransform(CGAffineTransformIdentity);
  trianglebgCircular_->setFrame(
      CGRectMake(markerX - iw * U, above ? bottom(b) : t.size.height + 20 * U, 2 * iw * U, 10 * U));
  if (!above) trianglebgCircular_->setTransform(CGAffineTransformMakeRotation(M_PI));
}

void HVDragView::update() {
  const double U = unit();
  if (isSetting) {
    NSUserDefaults::standardUserDefaults().setBool(true, "fishEyeMoveDragViewTip");
    NSUserDefaults::standardUserDefaults().synchronize();
    bgTopView_->setHidden(true);
    trianglebgCircular_->setHidden(true);
  }
  const double labelW = textLable_->frame().size.width, labelH = textLable_->frame().size.height;
  const double w = labelW + 45 * U, h = labelH;
  const CGPoint p = frame().origin;
  const double mw = 30 * U;
  CGRect t = CGRectMake(isRight ? p.x + mw / 2 - w : p.x - mw / 2, p.y - labelH / 2, w, h);
  const double hw = hostWidth(), hh = hostHeight();
  if (right(t) > hw + mw / 2)
    t.origin.x = hw + mw / 2 - w;
  else if (bottom(t) > hh + labelH / 2)
    t.origin.y = hh + labelH / 2 - h;
  else if (t.origin.y < -labelH / 2)
    t.origin.y = -labelH / 2;
  else if (t.origin.x < -mw / 2)
    t.origin.x = -mw / 2;
  setFrame(t);
  if (isRight && t.origin.x <= 0) {
    layoutLeft();
    setFrame(withX(t, right(t) - mw));
    const CGRect b = bgTopView_->frame();
    bgTopView_->setFrame(withX(b, -b.size.width / 2));
    isRight = false;
  } else if (!isRight && right(t) >= hw) {
    switchToRight();
  }
  ruleA();
  const CGRect f = frame();
  const double x = isRight ? (right(f) - mw / 2) / hw : (f.origin.x + mw / 2) / hw;
  const double y = isRight ? (bottom(f) - labelH / 2) / hh : (f.origin.y + labelH / 2) / hh;
  region = regionText(x, y);
  ruleB();
}

void HVDragView::addTapClick() {
  auto self = std::static_pointer_cast<HVDragView>(shared_from_this());
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self, &HVDragView::tapClick);
  addGestureRecognizer(tap);
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->addTarget(self, &HVDragView::longPressClick);
  addGestureRecognizer(press);
}

Json::Value HVDragView::info() const {
  Json::Value d(Json::objectValue);
  d["wcGuid"] = wcGuid;
  d["deviceGuid"] = deviceGuid;
  if (!deviceUsername) return d;
  d["deviceUsername"] = *deviceUsername;
  if (!devicePassword) return d;
  d["devicePassword"] = *devicePassword;
  d["region"] = region;
  return d;
}

void HVDragView::tapClick(UITapGestureRecognizer&) {
  NSUserDefaults::standardUserDefaults().setBool(true, "fishEyeDragViewTip");
  NSUserDefaults::standardUserDefaults().synchronize();
  if (auto d = delegate.lock()) d->HVDragViewTapClickWithInfo(info());
}

void HVDragView::longPressClick(UILongPressGestureRecognizer&) {
  if (auto d = delegate.lock()) d->HVDragViewLongPressClickWithInfo(info());
}
