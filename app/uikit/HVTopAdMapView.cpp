/*
 * Runs an endless banner strip from three image slots, and lays out a promotional card. The strip
 * rests at content offset P, on the middle slot. A swipe or a timed turn moves it one page;
 * setIndex then refills the slots around the new index, the offset jumps back to P and the
 * delegate is told. While the strip moves, scrollViewDidScroll trades height between the middle
 * slot and the incoming one. The card is built once by HVADView and filled by updateTipShow.
 */
#include "app/uikit/HVTopAdMapView.h"

#include <climits>

#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/web_image.h"

// --- Banner scroller ----------------------------------------------------------------------------------------------

std::shared_ptr<HVTopAdMapView> HVTopAdMapView::initWithFrame(CGRect frame, std::shared_ptr<ImageArray> images) {
  // shared_from_this needs an owning shared_ptr, so build can't run in the constructor. The list
  // must be in place first, because build fills the slots from it.
  auto v = std::make_shared<HVTopAdMapView>(frame);
  v->imageArray = images ? std::move(images) : std::make_shared<ImageArray>();
  v->build();
  return v;
}

std::shared_ptr<HVTopAdMapView> HVTopAdMapView::initWithFrame(CGRect frame, const Json::Value& images) {
  // Elements that yield no text are dropped, so indexes count the kept entries, not the positions
  // in the JSON.
  auto list = std::make_shared<ImageArray>();
  for (const auto& e : safe::elements(images))
    if (auto text = safe::text(e)) list->push_back(*text);
  return initWithFrame(frame, list);
}

HVTopAdMapView::~HVTopAdMapView() {
  // The run loop holds a scheduled timer too, so dropping the member alone would not stop it
  // before its next tick.
  if (timer) timer->invalidate();
}

void HVTopAdMapView::build() {
  // The slots are W - 44 wide and W - 32 apart. For W = 375, P is 333 and the slots start at 12,
  // 355 and 698, each 331 wide. At offset 333 the middle one spans 22 to 353, centred, and 10
  // points of each neighbour show at the edges.
  const double W = bounds().size.width, H = bounds().size.height, P = W - 42;
  setBackgroundColor(UIColor::clearColor());
  auto self = std::static_pointer_cast<HVTopAdMapView>(shared_from_this());
  scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, P, H));
  scrollView->setBackgroundColor(UIColor::clearColor());
  scrollView->bounces = false;
  scrollView->setClipsToBounds(false);
  scrollView->pagingEnabled = true;
  scrollView->setUserInteractionEnabled(true);
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->setContentSize(CGSizeMake(3 * P, 0));
  scrollView->setContentOffsetAnimated(CGPointMake(P, 0), false);
  scrollView->delegate = self;
  addSubview(scrollView);
  for (long tag : {100L, 101L, 102L}) {
    const bool middle = tag == 101;
    auto slot = std::make_shared<UIImageView>(
        CGRectMake((W - 32) * double(tag - 100) + 12, middle ? 0 : 0.1 * H, W - 44, middle ? H : 0.8 * H));
    slot->setTag(tag);
    slot->setBackgroundColor(UIColor::clearColor());
    slot->layer()->cornerRadius = 6;
    slot->setClipsToBounds(true);
    scrollView->addSubview(slot);
    (tag == 100 ? leftImv : middle ? middleImv : rightImv) = slot;
  }
  // One clear button spans all three pages. Added after the slots, it lies above them until
  // setImageWithImageView brings a slot to the front.
  tapButton = std::make_shared<UIButton>(CGRectMake(0, 0, 3 * P, scrollView->bounds().size.height));
  tapButton->setBackgroundColor(UIColor::clearColor());
  tapButton->setAccessibilityIdentifier("btnClick:");
  tapButton->addTarget(self, &HVTopAdMapView::btnClick, UIControlEventTouchUpInside);
  scrollView->addSubview(tapButton);
  setIndex(1);
  // The timer holds the scroller weakly; it turns the strip while the scroller is on screen and ends with it.
  std::weak_ptr<HVTopAdMapView> weak = self;
  timer = NSTimer::scheduledTimerWithTimeInterval(kTurnSeconds, true, [weak](const std::shared_ptr<NSTimer>& t) {
    auto s = weak.lock();
    if (!s) {
      t->invalidate();
      return;
    }
    // A scroller that has not yet been in a window still turns; once it has been in one, ticks
    // without a window are skipped.
    if (s->window()) {
      s->shown_ = true;
    } else if (s->shown_) {
      return;  // off screen: no turning until it is back
    }
    s->autoScroll();
  });
  // A fire date in the past makes the first tick due at once instead of after kTurnSeconds.
  timer->setFireDate(tv::kDistantPastSeconds);
}

// Undoes the heights left by scrollViewDidScroll, which returns early at offset P and so can't
// restore them itself. For H = 100 the side slots get y = 10 and height 80.
void HVTopAdMapView::restSizes() {
  const double H = bounds().size.height;
  for (auto* slot : {&leftImv, &rightImv}) {
    CGRect f = (*slot)->frame();
    f.origin.y = 0.1 * H;
    f.size.height = 0.8 * H;
    (*slot)->setFrame(f);
  }
  CGRect m = middleImv->frame();
  m.origin.y = 0;
  m.size.height = H;
  middleImv->setFrame(m);
}

void HVTopAdMapView::setIndex(int i) {
  // The index is stored as given and reduced just for the lookup. With n = 3 and i = 0 the slots
  // get 2, 0 and 1; adding n first keeps the left index from going negative.
  _index = i;
  const int n = imageArray ? int(imageArray->size()) : 0;
  if (n > 0) {
    setImageWithImageView(leftImv, imageArray, (n + i - 1) % n);
    setImageWithImageView(middleImv, imageArray, i % n);
    setImageWithImageView(rightImv, imageArray, (i + 1) % n);
  }
  restSizes();
}

void HVTopAdMapView::setImageWithImageView(const std::shared_ptr<UIImageView>& slot,
                                           const std::shared_ptr<ImageArray>& list, int index) {
  if (!slot || !list || index < 0 || size_t(index) >= list->size()) return;
  const Element& e = (*list)[size_t(index)];
  if (const auto* picture = std::get_if<std::shared_ptr<UIImage>>(&e)) {
    if (*picture) slot->setImage(*picture);
    return;
  }
  const std::string& text = std::get<std::string>(e);
  // The prefix also matches https. Sending the slot to the back keeps tapButton above it, so taps
  // reach btnClick.
  if (text.rfind("http", 0) == 0) {
    tv::setWebImage(slot, text, UIImage::imageNamed("devAdv_default"));
    scrollView->sendSubviewToBack(slot);
  } else if (text == "tupian") {
    // A view has one superview, so the slot filled last keeps the advert: with n = 2 and i = 0
    // both side slots look up index 1, and the right one ends up with it.
    if (!_unifiedNativeAdView) return;
    _unifiedNativeAdView->removeFromSuperview();
    slot->addSubview(_unifiedNativeAdView);
    // Image views ignore touches by default. Enabling them and raising the slot above tapButton
    // lets the advert receive its own taps.
    slot->setUserInteractionEnabled(true);
    slot->bringSubviewToFront(_unifiedNativeAdView);
    scrollView->bringSubviewToFront(slot);
  } else {
    scrollView->sendSubviewToBack(slot);
    auto image = UIImage::imageNamed(text);
    slot->setImage(image ? image : UIImage::imageWithContentsOfFile(text));
  }
}

void HVTopAdMapView::btnClick() {
  if (auto d = delegate.lock()) d->hVTopAdMapViewDidSelectItemAtIndex(*this, _index);
}

// Does for a timed turn what pageChanged does for a swipe. After 250 ms setIndex gives the middle
// slot the picture the right one had, so the strip can return to P and keep turning right. The
// weak pointer lets the scroller go while a turn is pending.
void HVTopAdMapView::autoScroll() {
  const double P = scrollView->bounds().size.width;
  scrollView->setContentOffsetAnimated(CGPointMake(2 * P, 0), true);
  std::weak_ptr<HVTopAdMapView> weak = std::static_pointer_cast<HVTopAdMapView>(shared_from_this());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 250 * NSEC_PER_MSEC), dispatch_get_main_queue(), [weak, P] {
    auto s = weak.lock();
    if (!s) return;
    const int n = s->imageArray ? int(s->imageArray->size()) : 0;
    s->setIndex(n > 0 ? (s->_index + 1) % n : s->_index + 1);
    s->scrollView->setContentOffsetAnimated(CGPointMake(P, 0), false);
    if (auto d = s->delegate.lock()) d->hVTopAdMapViewDidScrollToIndex(*s, s->_index);
  });
}

void HVTopAdMapView::scrollViewDidScroll(UIScrollView& sv) {
  const double x = sv.contentOffset().x, P = sv.bounds().size.width;
  const double W = bounds().size.width, H = bounds().size.height;
  if (x == P || W <= 32) return;
  const auto& growing = x > P ? rightImv : leftImv;
  const double d = x > P ? x - P : P - x;
  // Height moves to the incoming slot in step with the distance d. For W = 375 and H = 100, d =
  // 171.5 gives g = 10: the middle slot shrinks to 90 and the incoming one grows from 80 to 90,
  // both at y = 5.
  const double g = H * 0.2 / (W - 32) * d;
  CGRect m = middleImv->frame();
  m.size.height = H - g;
  m.origin.y = g / 2;
  middleImv->setFrame(m);
  CGRect f = growing->frame();
  f.size.height = 0.8 * H + g;
  f.origin.y = (H - f.size.height) / 2;
  growing->setFrame(f);
}

void HVTopAdMapView::pageChanged(UIScrollView& sv) {
  const double x = sv.contentOffset().x, P = sv.bounds().size.width;
  if (x == P) return;
  const int n = imageArray ? int(imageArray->size()) : 0;
  // Adding n lets a step back from index 0 wrap: with n = 3 it gives 3 + 0 - 1 = 2. A step forward
  // from 2 gives 3 % 3 = 0.
  int next = x > P ? _index + 1 : n + _index - 1;
  if (n > 0) next %= n;
  setIndex(next);
  sv.setContentOffsetAnimated(CGPointMake(P, 0), false);
  if (auto d = delegate.lock()) d->hVTopAdMapViewDidScrollToIndex(*this, _index);
}

void HVTopAdMapView::scrollViewDidEndDecelerating(UIScrollView& sv) { pageChanged(sv); }

void HVTopAdMapView::scrollViewDidEndDraggingWillDecelerate(UIScrollView& sv, bool decelerate) {
  // If the strip is still gliding, scrollViewDidEndDecelerating counts the page once it stops.
  if (!decelerate) pageChanged(sv);
}

std::shared_ptr<UIView> HVTopAdMapView::hitTest(CGPoint p) {
  // The scroll view ends at P, so touches in the last 42 points land on this view and are shifted
  // into the strip's coordinates. For W = 375 at rest, x = 360 becomes content x 693, inside the
  // 999-wide button. If no subview takes the point, the scroll view does, so a drag can start
  // there.
  auto hit = UIView::hitTest(p);
  if (hit.get() != this || !scrollView) return hit;
  const CGRect strip = scrollView->frame();
  const CGPoint offset = scrollView->contentOffset();
  for (const auto& v : scrollView->subviews()) {
    const CGRect f = v->frame();
    if (auto r = v->hitTest(
            CGPointMake(p.x - strip.origin.x + offset.x - f.origin.x, p.y - strip.origin.y + offset.y - f.origin.y)))
      return r;
  }
  return scrollView;
}

// --- Promotional pop-up -------------------------------------------------------------------------------------------

std::shared_ptr<HVADView> HVADView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVADView>(frame);
  v->build();
  return v;
}

void HVADView::build() {
  const double W = bounds().size.width, H = bounds().size.height;
  shadowView = std::make_shared<UIView>(CGRectMake(0, 0, W, H));
  shadowView->setBackgroundColor(UIColor::blackColor());
  shadowView->setAlpha(0.5);
  addSubview(shadowView);
  // The card is centred, seven ninths of the width. W = 360 and H = 640 give m = 40, a = 280, k =
  // 200 and t = 220.
  const double m = W / 9, a = W - 2 * m, k = a * double(0.71428573f), t = (H - k) / 2;
  tipBackView = std::make_shared<UIView>(CGRectMake(m, t, a, k));
  addSubview(tipBackView);
  tipView = std::make_shared<UIImageView>(CGRectMake(0, 0, a, k));
  tipView->setUserInteractionEnabled(true);
  tipBackView->addSubview(tipView);
  const CGSize mode = UIScreen::mainScreen().currentMode().size;
  auto is = [&](double w, double h) { return mode.width == w && mode.height == h; };
  const double q = is(1125, 2001) || is(1242, 2208) ? 80 : is(750, 1334) ? 75 : is(640, 1136) ? 70 : 65;
  titleLabel = std::make_shared<UILabel>(CGRectMake(30, k / 2 - q, a - 60, 30));
  titleLabel->setFont(UIFont::fontWithName("Helvetica-Bold", 22));
  titleLabel->setTextColor(UIColor::whiteColor());
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setText(NSLocalizedString("alarm_Normal"));
  tipView->addSubview(titleLabel);
  detailLabel = std::make_shared<UILabel>(CGRectMake(15, k / 2 - 10, a - 30, 30));
  detailLabel->setFont(UIFont::systemFontOfSize(16));
  detailLabel->setTextColor(UIColor::whiteColor());
  detailLabel->setTextAlignment(NSTextAlignmentCenter);
  tipView->addSubview(detailLabel);
  opeartionBtn = std::make_shared<UIButton>(CGRectMake(a / 4, k - 20 - a / 6, a / 2, a / 6));
  opeartionBtn->setTitleColor(UIColor::colorWithRed(44 / 255.0, 158 / 255.0, 254 / 255.0, 1), UIControlStateNormal);
  opeartionBtn->addTarget(std::static_pointer_cast<HVADView>(shared_from_this()), &HVADView::btnClick,
                          UIControlEventTouchUpInside);
  tipView->addSubview(opeartionBtn);
  // Sits above the card's top edge, so it belongs to the whole pop-up; as a child of tipBackView
  // it would be out of bounds and get no touches.
  closeBtn = std::make_shared<UIButton>(CGRectMake(W - m - 27, t - 38, 27, 27));
  closeBtn->setImage(UIImage::imageNamed("btn_push_close_n"), UIControlStateNormal);
  closeBtn->setImage(UIImage::imageNamed("btn_push_close_h"), UIControlStateHighlighted);
  addSubview(closeBtn);
  tipViewUp = std::make_shared<UIImageView>(CGRectMake(0, 0, a, k / 2));
  tipViewUp->setImage(UIImage::imageNamed("bg_push_main_up"));
  tipViewUp->setUserInteractionEnabled(true);
  tipBackView->addSubview(tipViewUp);
  tipViewDown = std::make_shared<UIImageView>(CGRectMake(0, k / 2, a, k / 2));
  tipViewDown->setImage(UIImage::imageNamed("bg_push_main_down"));
  tipViewDown->setUserInteractionEnabled(true);
  tipBackView->addSubview(tipViewDown);
}

std::shared_ptr<NSMutableAttributedString> HVADView::boldNumbers(const std::string& detail) {
  NSStringAttributes plain;
  plain[NSFontAttributeName] = UIFont::systemFontOfSize(16);
  auto text = std::make_shared<NSMutableAttributedString>(detail, plain);
  size_t i = 0;
  while (i < detail.size()) {
    while (i < detail.size() && (detail[i] < '0' || detail[i] > '9')) ++i;
    if (i >= detail.size()) break;
    long long value = 0;
    bool clamped = false;
    while (i < detail.size() && detail[i] >= '0' && detail[i] <= '9') {
      const int digit = detail[i] - '0';
      // Tested before multiplying, since signed overflow is undefined. After clamping, the
      // remaining digits are still consumed, so the scan resumes behind the whole run.
      if (value > (LLONG_MAX - digit) / 10) clamped = true;
      value = clamped ? LLONG_MAX : value * 10 + digit;
      ++i;
    }
    // The value is written out again and searched from the start, so leading zeros stay plain
    // ("007" makes the 7 bold) and a repeated number marks its first occurrence again.
    const std::string number = std::to_string(value);
    const size_t at = detail.find(number);
    if (at == std::string::npos) continue;
    // find counts bytes, attribute ranges count UTF-16 units: in "é5" the digit is at byte 2 but
    // unit 1.
    const NSRange range{tv::utf16Length(detail.substr(0, at)), tv::utf16Length(number)};
    text->addAttribute(NSFontAttributeName, UIFont::fontWithName("Helvetica-Bold", 23), range);
  }
  return text;
}

void HVADView::updateTipShow(const std::string& title, int type, const std::string& btnTitle,
                             const std::string& detail) {
  titleLabel->setText(title);
  detailLabel->setAttributedText(boldNumbers(detail));
  const bool go = type == 0;
  tipView->setImage(UIImage::imageNamed(go ? "bg_push_main_2" : "bg_push_main1"));
  opeartionBtn->setBackgroundImage(UIImage::imageNamed(go ? "bg_push_go_n" : "bg_push_next_n"), UIControlStateNormal);
  opeartionBtn->setBackgroundImage(UIImage::imageNamed(go ? "bg_push_go_s" : "bg_push_next_s"),
                                   UIControlStateHighlighted);
  opeartionBtn->setTitle(btnTitle, UIControlStateNormal);
}

HVADViewModel& HVADViewModel::sharedInstance() {
  static HVADViewModel m;
  return m;
}
