/*
 * Shows one shared badge whose label counts up from startDate. showAtLocation places it and calls
 * startAnimation, which lets the timer tick; each tick runs resetTime, and hide takes the badge
 * away. The timer is paused by a fire date in the far future instead of being invalidated, so it
 * can serve one showing after another. showAtLocation puts the recording look back each time, so
 * userForCat has to come after it.
 */
#include "app/video/TwinkleView.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

namespace {
double nowSeconds() { return double(tv::defaultClock().nowUs()) / 1e6; }
}  // namespace

std::shared_ptr<TwinkleView> TwinkleView::sharedInstance() {
  static std::once_flag once;
  static std::shared_ptr<TwinkleView> shared;
  std::call_once(once, [] { shared = std::make_shared<TwinkleView>(); });
  return shared;
}

TwinkleView::TwinkleView() : UIView(CGRectMake(0, 0, 80, 20)) {
  setClassName("TwinkleView");
  setUserInteractionEnabled(false);
  startDate = nowSeconds();
  window = UIApplication::sharedApplication().keyWindow();
  setUpView();
}

void TwinkleView::setUpView() {
  backgroundView = std::make_shared<UIImageView>(CGRectMake(0, 0, 80, 20));
  backgroundView->setImage(UIImage::imageNamed("bg-record"));
  addSubview(backgroundView);
  dot = std::make_shared<UIView>(CGRectMake(7, (20 - 5) / 2.0, 5, 5));
  dot->setBackgroundColor(UIColor::redColor());
  dot->layer()->cornerRadius = 2.5;
  addSubview(dot);
  timeLabel = std::make_shared<UILabel>(CGRectMake(17, (20 - 10) / 2.0, 60, 10));
  timeLabel->setFont(UIFont::systemFontOfSize(12));
  timeLabel->setTextColor(UIColor::whiteColor());
  timeLabel->setText("00:00:00");
  addSubview(timeLabel);
}

// Called from startAnimation and not from the constructor, where shared_from_this has no owner
// yet. A new timer stays parked until startAnimation moves its fire date.
void TwinkleView::ensureTimer() {
  if (TwinkleTimer && TwinkleTimer->isValid()) return;
  std::weak_ptr<TwinkleView> weak = std::static_pointer_cast<TwinkleView>(shared_from_this());
  TwinkleTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto self = weak.lock()) self->resetTime();
  });
  TwinkleTimer->setFireDate(tv::kDistantFutureSeconds);
}

bool TwinkleView::beforeSaveJudge() const { return nowSeconds() - startDate > 4.0; }

std::string TwinkleView::convertTime(double seconds) {
  // For 3725.9 s: s = 3725, h = 1, m = 125 / 60 = 2 and r = 5, so "01:02:05". Zero and negative
  // times give "00:00:00", and 60 hours wrap to 00.
  long s = seconds > 0 ? long(std::floor(seconds)) : 0;
  const long h = s / 3600;
  const long m = (s - 3600 * h) / 60;
  const long r = s - 3600 * h - 60 * m;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", h % 60, m, r);
  return text;
}

void TwinkleView::showAtLocation(CGPoint point, const std::shared_ptr<UIView>& view) {
  CGRect f = frame();
  f.origin = point;
  setFrame(f);
  // The recording look each time: the one badge is shared, and a call page left by another road than its hang-up
  // kept its plainer look, whose larger time then lay over a recording's pill.
  recordingLook();
  if (superview()) removeFromSuperview();
  // Without a view: the application's window (the one in front now, else the one it had at creation).
  std::shared_ptr<UIView> host = view;
  if (!host) host = UIApplication::sharedApplication().keyWindow();
  if (!host) host = window.lock();
  if (host) host->addSubview(shared_from_this());
  startAnimation();
}

void TwinkleView::startAnimation() {
  // Showing a badge that is already counting moves it but keeps its start time.
  if (isAnimating_) return;
  startDate = nowSeconds();
  ensureTimer();
  // A fire date in the past makes the timer fire at once, so the label does not keep the old time
  // for a second.
  TwinkleTimer->setFireDate(tv::kDistantPastSeconds);
  isAnimating_ = true;
}

void TwinkleView::resetTime() {
  timeLabel->setText(convertTime(nowSeconds() - startDate));
  // Repeated each second, since views added to the parent later would cover the badge.
  if (auto parent = superview()) parent->bringSubviewToFront(shared_from_this());
}

void TwinkleView::hide() {
  if (!isAnimating_) return;
  // startDate stays, so beforeSaveJudge still measures from the last start after the badge is
  // gone.
  isAnimating_ = false;
  if (TwinkleTimer) TwinkleTimer->setFireDate(tv::kDistantFutureSeconds);
  removeFromSuperview();
}

// isAnimating_ is left as it was: after a reset while counting, startAnimation returns early until
// hide has run.
void TwinkleView::reset() {
  startDate = nowSeconds();
  if (TwinkleTimer) TwinkleTimer->setFireDate(tv::kDistantFutureSeconds);
  recordingLook();
}

void TwinkleView::recordingLook() {
  dot->setHidden(false);
  backgroundView->setHidden(false);
  timeLabel->setFont(UIFont::systemFontOfSize(12));
  const CGRect d = dot->frame();
  timeLabel->setFrame(CGRectMake(d.origin.x + 10, frame().size.height / 2 - 5, 100, 10));
  timeLabel->setTextAlignment(NSTextAlignmentLeft);
}

void TwinkleView::userForCat() {
  dot->setHidden(true);
  backgroundView->setHidden(true);
  timeLabel->setFont(UIFont::systemFontOfSize(15));
  const CGRect d = dot->frame();
  timeLabel->setFrame(CGRectMake(d.origin.x + 10, d.origin.y, 100, 15));
  timeLabel->setTextAlignment(NSTextAlignmentCenter);
}

void TwinkleView::layoutSubviews() {
  UIView::layoutSubviews();
  CGRect f = frame();
  // Without this test setFrame would run on each layout pass, even at the right size.
  if (f.size.width != 80 || f.size.height != 20) {
    f.size = CGSizeMake(80, 20);
    setFrame(f);
  }
}
