#include "app/playback/PlaybackPageKit.h"

#include <cstdio>

#include "app/uikit/HVCalendarView.h"
#include "platform/uikit/screen.h"

namespace playback {

double bottomOf(const std::shared_ptr<UIView>& v) { return v ? CGRectGetMaxY(v->frame()) : 0; }
double rightOf(const std::shared_ptr<UIView>& v) { return v ? CGRectGetMaxX(v->frame()) : 0; }

bool screenIs(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
bool notchedScreen() { return screenIs(1125, 2436) || screenIs(1242, 2688) || screenIs(828, 1792); }
bool onPad() { return UIDevice::currentDevice().model().find("iPad") != std::string::npos; }

double bannerMargin() { return notchedScreen() ? 89 : (screenIs(640, 960) || onPad()) ? 0 : 50; }

std::shared_ptr<UIColor> accent() { return UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1); }
std::shared_ptr<UIColor> groupedGrey() { return UIColor::colorWithRed(239 / 255.0, 239 / 255.0, 244 / 255.0, 1); }

std::string dayText(long y, long m, long d, const char* fmt) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  return b;
}

std::string dayText(const NSDate& date) {
  return dayText(HVCalendarView::year(date), HVCalendarView::month(date), HVCalendarView::day(date), "%04d/%02d/%02d");
}

Json::Value indexPath(long row) {
  Json::Value p(Json::objectValue);
  p["row"] = static_cast<Json::Int64>(row);
  p["section"] = 0;
  return p;
}

}  // namespace playback
