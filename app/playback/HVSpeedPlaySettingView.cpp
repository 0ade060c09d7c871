/*
 * Lays out one tappable label per speed text and keeps the highlight and the marker on the chosen
 * one. A tap travels from the label's tag to an index, then through setSpeed for the display and
 * speedAt for the factor, which goes to the delegate. The labels built by build are what setSpeed
 * walks, so the texts and the orientation must be set before build, and build must run before the
 * first setSpeed.
 */
#include "app/playback/HVSpeedPlaySettingView.h"

#include <algorithm>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
// One 720th of the shorter screen side, so the result is the same in both orientations. A screen
// 360 points across gives 0.5, and 90 units are then 45 points.
double unit() {
  const CGRect s = UIScreen::mainScreen().bounds();
  return std::min(s.size.width, s.size.height) / 720.0;
}
}  // namespace

float HVSpeedPlaySettingView::speedAt(size_t index) {
  static const float speeds[] = {0.25f, 0.5f, 1, 2, 4, 8, 16};
  return index < 7 ? speeds[index] : 0;
}

std::shared_ptr<HVSpeedPlaySettingView> HVSpeedPlaySettingView::initWithFrame(CGRect frame,
                                                                              const std::vector<std::string>& speedArr,
                                                                              const std::string& speed, bool isLand) {
  // The object must already be held by a shared_ptr when build runs, because build calls
  // shared_from_this for its targets; that is why this work is not in the constructor.
  auto v = std::make_shared<HVSpeedPlaySettingView>(frame);
  v->speedsArr = speedArr;
  v->isLandSpace = isLand;
  v->build();
  v->setSpeed(speed);
  return v;
}

void HVSpeedPlaySettingView::build() {
  const double u = unit();
  const double W = bounds().size.width, H = bounds().size.height;
  if (isLandSpace) {
    auto blur = std::make_shared<UIView>(CGRectMake(0, 0, W + 1, H + 1));
    blur->setBackgroundColor(UIColor::colorWithWhite(0.1, 0.85));
    // Added before the labels, so it lies behind them.
    addSubview(blur);
  } else {
    setBackgroundColor(UIColor::whiteColor());
    cancelBtn = UIButton::buttonWithType(UIButtonTypeCustom);
    auto image = UIImage::imageNamed("AccuratePlayback_speed_play_cancel_btn_n");
    const double bw = image ? 2 * image->size().width * u : 44, bh = image ? 2 * image->size().height * u : 44;
    cancelBtn->setImage(image, UIControlStateNormal);
    cancelBtn->setImage(UIImage::imageNamed("AccuratePlayback_speed_play_cancel_btn_p"), UIControlStateHighlighted);
    if (!image) {
      cancelBtn->setTitle("×", UIControlStateNormal);
      cancelBtn->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
    }
    cancelBtn->setFrame(CGRectMake(W - 10 * u - bw, 10 * u, bw, bh));
    cancelBtn->addTarget(std::static_pointer_cast<HVSpeedPlaySettingView>(shared_from_this()),
                         &HVSpeedPlaySettingView::cancelBtnClicked, UIControlEventTouchUpInside);
    addSubview(cancelBtn);
  }
  const size_t n = speedsArr.size();
  for (size_t i = 0; i < n; ++i) {
    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setFont(UIFont::systemFontOfSize(15));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setText(speedsArr[i]);
    // The tag carries the index plus 100, so the third text has 102. tapClick takes the 100 off
    // again and ignores smaller tags, such as the default 0.
    label->setTag(static_cast<long>(100 + i));
    // Labels ignore touches by default; without this the tap recognizer would not fire.
    label->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(std::static_pointer_cast<HVSpeedPlaySettingView>(shared_from_this()),
                   &HVSpeedPlaySettingView::tapClick);
    label->addGestureRecognizer(tap);
    if (isLandSpace) {
      label->setFrame(CGRectMake(0, H / n * i, W, H / n));
      if (i + 1 < n) {
        auto line = std::make_shared<UIView>(CGRectMake(0, H / n * (i + 1) - (i > 0 ? u : 0), W, u));
        line->setBackgroundColor(UIColor::colorWithWhite(1, 0.1));
        addSubview(line);
      }
    } else {
      label->sizeToFit();
      const double w = label->frame().size.width, h = label->frame().size.height;
      // Centres two text rows with 90 units between them. With H 200, h 18 and a unit of 0.5, the
      // top row starts at (200 - 36 - 45) / 2 = 59.5 and the lower one at 122.5.
      const double top = (H - 2 * h - 90 * u) / 2;
      if (i < 3)
        label->setFrame(CGRectMake((W - 3 * w - 200 * u) / 2 + (w + 100 * u) * i, top, w, h));
      else
        label->setFrame(CGRectMake((W - 4 * w - 360 * u) / 2 + (w + 120 * u) * (i - 3), h + top + 90 * u, w, h));
    }
    speedLabelArr.push_back(label);
    addSubview(label);
  }
}

void HVSpeedPlaySettingView::setSpeed(const std::string& speed) {
  const double u = unit();
  // The marker is made once, on the first call, and only moved afterwards. A speed that matches no
  // text leaves it where it stood.
  if (!selectImv) {
    auto image = UIImage::imageNamed("bg-select-stream");
    selectImv = std::make_shared<UIImageView>(image);
    const double w = image ? 2 * image->size().width * u : 12, h = image ? 2 * image->size().height * u : 12;
    selectImv->setFrame(CGRectMake(0, 0, w, h));
    if (!image) selectImv->setBackgroundColor(rgb(33, 201, 184));
    addSubview(selectImv);
  }
  speed_ = speed;
  for (const auto& label : speedLabelArr) {
    const bool selected = label->text() == speed;
    label->setTextColor(selected ? rgb(33, 201, 184) : isLandSpace ? UIColor::whiteColor() : rgb(80, 84, 88));
    if (!selected) continue;
    const CGRect f = label->frame();
    // A landscape label fills the panel's width, so the marker is measured from its middle; a
    // portrait label is only as wide as its text, so the marker follows its right edge.
    const double x = isLandSpace ? f.origin.x + f.size.width / 2 + 40 * u : f.origin.x + f.size.width + 8 * u;
    selectImv->setFrame(CGRectMake(x, f.origin.y + (f.size.height - selectImv->frame().size.height) / 2,
                                   selectImv->frame().size.width, selectImv->frame().size.height));
  }
}

void HVSpeedPlaySettingView::tapClick(UITapGestureRecognizer& tap) {
  auto v = tap.view();
  if (!v || v->tag() < 100) return;
  tapIndex(static_cast<size_t>(v->tag() - 100));
}

void HVSpeedPlaySettingView::tapIndex(size_t index) {
  if (index >= speedsArr.size()) return;
  setSpeed(speedsArr[index]);
  // The display changes before the delegate hears of it. A text past the seventh has factor 0 and
  // is not reported.
  const float s = speedAt(index);
  if (s <= 0) return;
  if (auto d = delegate.lock()) d->hVSpeedPlaySettingViewClick(s);
}

void HVSpeedPlaySettingView::cancelBtnClicked() {
  removeFromSuperview();
  isShow = false;
}
