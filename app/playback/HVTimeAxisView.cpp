/*
 * Draws a day as a scrollable scale whose density is held in lineCount and lineSpace. A pinch
 * changes these two and calls redraw, which replaces the list view, sets the content size, and
 * then places bars, offset and lines from it. Bars and offset both map seconds to points through
 * scrollRange, so the content size has to be set before either. While isScaling is set, only the
 * part of the day near the centre time is built.
 */
#include "app/playback/HVTimeAxisView.h"

#include <algorithm>

#include "app/playback/HVPlayBackRecords.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

namespace {

std::string two(int n) {
  std::string s = n < 10 ? "0" : "";
  s += std::to_string(n);
  return s;
}
}  // namespace

std::shared_ptr<HVTimeAxisView> HVTimeAxisView::initWithFrame(CGRect frame) {
  // The recognizer needs a shared pointer as its target, so it is attached here and not in the
  // constructor. The scale itself is left to redraw.
  auto v = std::make_shared<HVTimeAxisView>(frame);
  auto pinch = std::make_shared<UIPinchGestureRecognizer>();
  pinch->addTarget(v, &HVTimeAxisView::scaleTime);
  v->addGestureRecognizer(pinch);
  return v;
}

HVTimeAxisView::HVTimeAxisView(CGRect frame) : UIScrollView(frame) {
  const CGRect s = UIScreen::mainScreen().bounds();
  width = std::min(s.size.width, s.size.height);
  height = std::max(s.size.width, s.size.height);
  // unit() divides width, so width has to be set above this line.
  lineSpace = 20 * unit();
  setBackgroundColor(UIColor::clearColor());
  showsHorizontalScrollIndicator = false;
  bounces = false;
}

// lineCount includes the lines at both ends of the day: 121 lines make 120 gaps, 5 an hour.
int HVTimeAxisView::linesPerHour() const { return (lineCount - 1) / 24; }

std::vector<std::string> HVTimeAxisView::labels() const {
  std::vector<std::string> out;
  if (!listView) return out;
  for (const auto& v : listView->subviews())
    if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(l->text());
  return out;
}

void HVTimeAxisView::window(double* left, double* right) const {
  // Half the width in lines, times the minutes a line. With width 360, spacing 10 and 121 lines
  // that is 18 * 12 = 216 minutes, so noon gives 30240 to 56160 seconds (08:24 to 15:36).
  const double halfMinutes = (width / 2 / lineSpace) * minutesPerLine();
  const long centre = std::max(0L, playback::secondsOf(timeStr));
  *left = centre - halfMinutes * 60;
  *right = centre + halfMinutes * 60;
}

void HVTimeAxisView::redraw() {
  const double u = unit();
  const double h = bounds().size.height;
  if (listView) listView->removeFromSuperview();
  const double listWidth = width / 2 + (lineCount - 1) * lineSpace + lineCount * u;
  listView = std::make_shared<UIView>(CGRectMake(0, 0, listWidth, h));
  listView->setBackgroundColor(rgb(247, 248, 249));
  addSubview(listView);
  // Makes scrollRange equal the scale's own length, without the half-width lead. With a unit of
  // 0.5 and spacing 10, 121 lines give 120 * 10 + 121 * 0.5 = 1260.5 points for the day.
  setContentSize(CGSizeMake(listWidth - width / 2 + bounds().size.width, h));
  dyeingWithDataArray(dataArr);
  upDateTimeAxisViewLineAndTimeWithTime(timeStr);

  int first = 0, last = lineCount - 1;
  const int perHour = linesPerHour();
  if (isScaling) {
    double l = 0, r = 0;
    window(&l, &r);
    first = l < 1 ? 0 : static_cast<int>(l / 3600) * perHour;
    last = r >= 86399 ? 24 * perHour : (static_cast<int>(r / 3600) + 1) * perHour;
    last = std::min(last, lineCount - 1);
  }
  builtLines_ = 0;
  // A label every fifth line means one every 60, 30, 10 or 5 minutes at the four levels.
  const int labelEvery = 5;
  const int minutes = minutesPerLine();
  for (int i = first; i <= last; ++i) {
    const double x = width / 2 + i * (lineSpace + u);
    const bool isLong = i % labelEvery == 0;
    auto line = CAShapeLayer::layer();
    auto p = UIBezierPath::bezierPath();
    p->moveToPoint(CGPointMake(x, 0));
    p->addLineToPoint(CGPointMake(x, (isLong ? 20 : 12) * u));
    line->path = p->CGPath();
    line->lineWidth = u;
    line->strokeColor = rgb(140, 144, 148);
    listView->layer()->addSublayer(line);
    ++builtLines_;
    if (!isLong) continue;
    auto label = std::make_shared<UILabel>(CGRectMake(0, 28 * u, 0, 0));
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::systemFontOfSize(9));
    label->setTextColor(rgb(140, 144, 148));
    label->setTextAlignment(NSTextAlignmentCenter);
    // Sized to its own text: digits differ in width, and "03:00" is wider than a "99:99" measure.
    const int totalMinutes = i * minutes;
    label->setText(i == lineCount - 1 ? "00:00" : two(totalMinutes / 60) + ":" + two(totalMinutes % 60));
    label->sizeToFit();
    label->setCenter(CGPointMake(x, label->center().y));
    listView->addSubview(label);
  }
}

void HVTimeAxisView::dyeingWithDataArray(const std::vector<Json::Value>& entries) {
  // redraw passes dataArr itself, which needs no copy.
  if (&entries != &dataArr) dataArr = entries;
  bars_.clear();
  const double u = unit();
  const double range = scrollRange();
  double l = 0, r = 0;
  if (isScaling) window(&l, &r);
  for (size_t i = 0; i < dataArr.size(); ++i) {
    const auto& e = dataArr[i];
    long start = playback::entryInt(e, "start"), end = playback::entryInt(e, "end");
    if (i + 1 == dataArr.size()) {
      // The last recording may run past midnight: it is drawn to the end of the day.
      if (end < start || end >= 240000) end = 235959;
    } else if (end < start) {
      continue;
    }
    // Times are numbers in HHMMSS form: 83015 becomes 8 * 3600 + 30 * 60 + 15 = 30615 seconds.
    auto secs = [](long v) { return (v / 10000) * 3600 + (v / 100 % 100) * 60 + v % 100; };
    const long s0 = secs(start), s1 = secs(end);
    if (isScaling) {
      if (s1 < l) continue;
      // Stopping here relies on the entries being in order of their start.
      if (s0 > r) break;
    }
    const bool alarm = playback::isAlarmType(e);
    bars_.push_back({s0, s1, alarm});
    // Before the first redraw there is nothing to draw on, but bars_ is still filled.
    if (!listView) continue;
    const CGRect rect = CGRectMake(width / 2 + s0 / 86400.0 * range, 78 * u, (s1 - s0) / 86400.0 * range, 114 * u);
    auto bar = CAShapeLayer::layer();
    bar->path = UIBezierPath::bezierPathWithRect(rect)->CGPath();
    bar->fillColor = alarm ? rgb(255, 102, 102) : rgb(220, 224, 228);
    bar->strokeColor = bar->fillColor;
    listView->layer()->addSublayer(bar);
  }
}

void HVTimeAxisView::upDateTimeAxisViewLineAndTimeWithTime(const std::string& time) {
  timeStr = time.empty() ? "00:00:00" : time;
  const long s = std::max(0L, playback::secondsOf(timeStr));
  // The half-width lead before the first line puts this time at the centre: 06:00:00 scrolls by a
  // quarter of the range.
  setContentOffset(CGPointMake(s / 86400.0 * scrollRange(), 0));
}

void HVTimeAxisView::scaleTime(UIPinchGestureRecognizer& pinch) {
  scaleTime(pinch.scale, pinch.state() == UIGestureRecognizerStateEnded);
}

void HVTimeAxisView::scaleTime(double g, bool ended) {
  const double u20 = 20 * unit();
  // The pinch scale counts from the start of the gesture, so lastScale stays fixed until it ends.
  // From 1, a pinch of 1.5 gives 1.5.
  const double s = lastScale + g - 1;
  isScaling = true;
  auto set = [&](int count, double space) {
    lineCount = count;
    lineSpace = space;
    redraw();
  };
  if (g > 1) {
    if (s < 2) set(lineCount, u20 * s);
    // Each whole step of s is one level, in which the spacing grows from 20 to 40 units before the
    // next level starts again at 20. The tests run in sequence, so a fast pinch to 3.5 passes from
    // 121 through 241 to 721 lines and ends at 30 units.
    if (s > 2 && lineCount == 121) set(241, u20);
    if (s > 2 && s < 3) set(lineCount, u20 * (s - 1));
    if (s > 3 && lineCount == 241) set(721, u20);
    if (s > 3 && s < 4) set(lineCount, u20 * (s - 2));
    if (s > 4 && lineCount == 721) set(1441, u20);
  } else {
    if (s <= 1) {
      lastScale = 1;
      // Cleared before the redraw, so that the whole day is built again.
      isScaling = false;
      set(121, u20);
      return;
    }
    if (s < 4 && lineCount == 1441) set(721, u20);
    if (s > 3 && s < 4) set(721, u20 * (s - 2));
    if (s < 3 && lineCount == 721) set(241, u20);
    if (s > 2 && s < 3) set(241, u20 * (s - 1));
    if (s < 2 && lineCount == 241) set(121, u20);
    if (s < 2) set(121, u20 * s);
  }
  if (ended) {
    isScaling = false;
    redraw();
    // Clamped so that the next pinch starts within the levels: one that ends at 5.5 continues from
    // 4.
    lastScale = std::clamp(s, 1.0, 4.0);
  }
}
