#include "app/account/HVLoginTipView.h"

#include "app/account/AccountLayout.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/image.h"

namespace {
std::string T(const std::string& key) { return NSLocalizedString(key); }
}  // namespace

std::shared_ptr<HVLoginTipView> HVLoginTipView::make(CGRect frame) {
  auto v = std::make_shared<HVLoginTipView>(frame);
  v->build();
  return v;
}

HVLoginTipView::HVLoginTipView(CGRect frame) : UIView("HVLoginTipView", frame) {}

HVLoginTipView::~HVLoginTipView() { stopTimer(); }

void HVLoginTipView::build() {
  const CGRect b = bounds();
  shadowView = std::make_shared<UIView>(b);
  shadowView->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
  shadowView->setHidden(true);
  addSubview(shadowView);
  tipBackView =
      std::make_shared<UIView>(CGRectMake((b.size.width - 293.5) / 2, (b.size.height - 164.5) / 2, 293.5, 164.5));
  auto bg = std::make_shared<UIImageView>(CGRectMake(0, 0, 293.5, 164.5));
  bg->setImage(UIImage::imageNamed("tip_bg"));
  tipBackView->addSubview(bg);
  tipBackView->setBackgroundColor(UIColor::whiteColor());
  auto icon = std::make_shared<UIImageView>(CGRectMake(98.5, -30.75, 96.5, 103));
  icon->setImage(UIImage::imageNamed("retip_Icon"));
  tipBackView->addSubview(icon);
  tipLabel = std::make_shared<UILabel>(CGRectMake(30, 64.83, 233.5, 30));
  tipLabel->setFont(UIFont::systemFontOfSize(16));
  tipLabel->setTextAlignment(NSTextAlignmentCenter);
  tipLabel->setTextColor(acc::rgb(166, 166, 166));
  tipBackView->addSubview(tipLabel);
  timeLabel = std::make_shared<UILabel>(CGRectMake(30, 89.83, 233.5, 20));
  timeLabel->setFont(UIFont::systemFontOfSize(14));
  timeLabel->setTextAlignment(NSTextAlignmentCenter);
  timeLabel->setTextColor(acc::rgb(166, 166, 166));
  tipBackView->addSubview(timeLabel);
  std::weak_ptr<HVLoginTipView> weak = std::static_pointer_cast<HVLoginTipView>(shared_from_this());
  const struct {
    long tag;
    const char* key;
    double x;
  } buttons[] = {{100, "savelogin", 0}, {101, "Login_out", 146.75}};
  for (const auto& spec : buttons) {
    auto btn = std::make_shared<UIButton>(CGRectMake(spec.x, 120.5, 146.75, 44));
    btn->setTitle(T(spec.key), UIControlStateNormal);
    btn->setTitleColor(acc::teal(), UIControlStateNormal);
    btn->setTag(spec.tag);
    const long tag = spec.tag;
    btn->addAction(
        [weak, tag](UIControl&) {
          if (auto me = weak.lock()) me->btnClick(tag);
        },
        UIControlEventTouchUpInside);
    tipBackView->addSubview(btn);
  }
  tipBackView->setHidden(true);
  addSubview(tipBackView);
}

void HVLoginTipView::showLoginTip() {
  if (timer) return;
  timeLabel->setText("15" + T("after_num_loginout"));
  timeAll = 14;
  std::weak_ptr<HVLoginTipView> weak = std::static_pointer_cast<HVLoginTipView>(shared_from_this());
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>& t) {
    if (auto me = weak.lock())
      me->refreshLasttime();
    else
      t->invalidate();
  });
  shadowView->setHidden(false);
  tipBackView->setHidden(false);
  tipLabel->setText(T("Login_otherSpace"));
}

void HVLoginTipView::refreshLasttime() {
  timeLabel->setText(std::to_string(timeAll) + T("after_num_loginout"));
  if (timeAll == 0) {
    timeLabel->setText("");
    stopTimer();
    if (delegate) delegate->reloginUser(false);
  }
  --timeAll;
}

void HVLoginTipView::btnClick(long tag) {
  stopTimer();
  timeLabel->setText("");
  timeAll = 14;
  if (delegate) delegate->reloginUser(tag == 100);
  shadowView->setHidden(true);
  tipBackView->setHidden(true);
  tipLabel->setText("");
}

void HVLoginTipView::stopTimer() {
  if (!timer) return;
  timer->invalidate();
  timer.reset();
}

void HVLoginTipView::updateFrame(CGRect frame) {
  shadowView->setFrame(frame);
  CGRect p = tipBackView->frame();
  p.origin.x = frame.origin.x + (frame.size.width - p.size.width) / 2;
  p.origin.y = frame.origin.y + (frame.size.height - p.size.height) / 2;
  tipBackView->setFrame(p);
}
