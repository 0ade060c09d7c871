/*
 * Builds the fixed parts of a playback page: the date row, calendar, tool buttons, time label,
 * time axis and alarm table. Each function creates its views, lays them out by frame arithmetic
 * and hands them back, keeping no state of its own, so the caller wires up taps and later updates.
 * Sizes multiplied by `u` scale with the page, while the 44-point row height and the font sizes
 * stay fixed. Delegates come in as weak pointers, so the caller must keep those objects alive.
 */
#include "app/playback/AccuratePageKit.h"

#include "app/playback/HVLandscapeTools.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/date.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace playback {

AccurateTopRow accurateTopRow(const std::shared_ptr<UIView>& host, double u, double width, double top,
                              const std::string& day) {
  AccurateTopRow row;
  row.list = UIButton::buttonWithType(UIButtonTypeCustom);
  const CGSize ls = pictureSize("icon_remote_list", u);
  row.list->setFrame(CGRectMake(width - 30 * u - ls.width, top + (44 - ls.height) / 2, ls.width, ls.height));
  row.list->setImage(UIImage::imageNamed("icon_remote_list"), UIControlStateNormal);
  row.list->setAccessibilityIdentifier("playListBtn");
  host->addSubview(row.list);

  row.title = std::make_shared<UILabel>(CGRectZero);
  row.title->setBackgroundColor(UIColor::clearColor());
  row.title->setFont(UIFont::systemFontOfSize(18));
  row.title->setTextColor(rgb(50, 54, 58));
  row.title->setText(day);
  row.title->setTextAlignment(NSTextAlignmentCenter);
  row.title->sizeToFit();
  CGRect f = row.title->frame();
  f.origin = CGPointMake((width - f.size.width) / 2, top + (44 - f.size.height) / 2);
  // Widened after centring, so the left edge stays put and the extra 10 points go to the right.
  // The triangle and the tap area below are placed from this wider frame.
  f.size.width += 10;
  row.title->setFrame(f);
  host->addSubview(row.title);

  const CGSize ts = pictureSize("icon_Inverted_triangle", u);
  row.triangle = std::make_shared<UIImageView>(UIImage::imageNamed("icon_Inverted_triangle"));
  row.triangle->setFrame(
      CGRectMake(rightOf(row.title) + 10 * u, f.origin.y + (f.size.height - ts.height) / 2, ts.width, ts.height));
  row.triangle->setBackgroundColor(UIColor::clearColor());
  host->addSubview(row.triangle);

  // Runs from the title's left edge to the triangle's right edge, gap included, and is added last
  // so that it lies over both and takes their touches.
  row.tapArea =
      std::make_shared<UIView>(CGRectMake(f.origin.x, f.origin.y, f.size.width + 10 * u + ts.width, f.size.height));
  row.tapArea->setBackgroundColor(UIColor::clearColor());
  row.tapArea->setAccessibilityIdentifier("titleDateTap");
  host->addSubview(row.tapArea);
  return row;
}

std::shared_ptr<HVCalendarView> accurateCalendar(const std::shared_ptr<UIView>& host, double width,
                                                 const std::weak_ptr<SelectDateDelegate>& delegate) {
  auto calendar = HVCalendarView::initWithFrame(CGRectMake(0, notchedScreen() ? 88 : 64, width, width + 44), host);
  const NSDate now;
  // Today comes first because the next line reads it back as the chosen day.
  calendar->setToday(now);
  calendar->setDate(calendar->today());
  calendar->selectDateDelegate = delegate;
  return calendar;
}

std::vector<std::shared_ptr<UIButton>> accurateToolButtons(const std::shared_ptr<UIView>& bar, double u) {
  // One row per button, left to right: two pictures for its first state, then two for its second.
  // Photo and landscape repeat theirs, so they look the same in both.
  static const char* const kTools[5][4] = {{"AccuratePlayback_listen_btn_n", "AccuratePlayback_listen_btn_p",
                                            "AccuratePlayback_listening_btn_n", "AccuratePlayback_listening_btn_p"},
                                           {"AccuratePlayback_photo_btn_n", "AccuratePlayback_photo_btn_p",
                                            "AccuratePlayback_photo_btn_n", "AccuratePlayback_photo_btn_p"},
                                           {"AccuratePlayback_alarm_btn_n", "AccuratePlayback_alarm_btn_p",
                                            "AccuratePlayback_pb_btn_n", "AccuratePlayback_pb_btn_p"},
                                           {"AccuratePlayback_record_btn_n", "AccuratePlayback_record_btn_p",
                                            "AccuratePlayback_recording_btn_n", "AccuratePlayback_recording_btn_p"},
                                           {"AccuratePlayback_land_btn_n", "AccuratePlayback_land_btn_p",
                                            "AccuratePlayback_land_btn_n", "AccuratePlayback_land_btn_p"}};
  const double barW = bar->frame().size.width, barH = 130 * u;
  double pictures = 0;
  for (const auto& names : kTools) pictures += pictureSize(names[0], u).width;
  // Five pictures leave six equal gaps, counting both ends. The bar needs its final width before
  // this runs.
  const double g = (barW - pictures) / 6;
  const double firstW = pictureSize(kTools[0][0], u).width;
  std::vector<std::shared_ptr<UIButton>> buttons;
  for (int i = 0; i < 5; ++i) {
    const CGSize s = pictureSize(kTools[i][0], u);
    // The first two are placed from the left, the third is centred and the last two are placed
    // from the right. With a 375-point bar and pictures 45 wide, the gap is 25 and x is 25, 95,
    // 165, 235 and 305.
    const double x = i < 2 ? g + (g + firstW) * i : i == 2 ? (barW - s.width) / 2 : barW - (g + s.width) * (5 - i);
    auto b = pictureButton(kTools[i][0], kTools[i][1], kTools[i][2], kTools[i][3]);
    b->setFrame(CGRectMake(x, (barH - s.height) / 2, s.width, s.height));
    // Tags run from 666 to 670 in table order, so reordering the rows changes which button a tag
    // means.
    b->setTag(666 + i);
    bar->addSubview(b);
    buttons.push_back(b);
  }
  return buttons;
}

std::shared_ptr<UILabel> accurateTimeLabel(const std::shared_ptr<UIView>& host, double hostWidth, double top) {
  auto l = std::make_shared<UILabel>(CGRectZero);
  l->setFont(UIFont::systemFontOfSize(15));
  l->setTextColor(rgb(50, 54, 58));
  l->setTextAlignment(NSTextAlignmentCenter);
  l->setBackgroundColor(UIColor::clearColor());
  // Sample text used only for measuring: the frame is fixed from it, so the label need not be
  // resized as the time changes.
  l->setText("99:99:99");
  l->sizeToFit();
  CGRect f = l->frame();
  f.origin = CGPointMake((hostWidth - f.size.width) / 2, top);
  f.size.width += 10;
  l->setFrame(f);
  l->setText("00:00:00");
  host->addSubview(l);
  return l;
}

AccurateAxis accurateAxis(const std::shared_ptr<UIView>& host, double u, double width, double top,
                          const std::weak_ptr<UIScrollViewDelegate>& delegate) {
  AccurateAxis a;
  a.axis = HVTimeAxisView::initWithFrame(CGRectMake(0, top, width, 190 * u));
  a.axis->delegate = delegate;
  a.axis->setAccessibilityIdentifier("timeAxisView");
  a.axis->redraw();
  a.axis->upDateTimeAxisViewLineAndTimeWithTime("00:00:00");
  host->addSubview(a.axis);
  a.centre = std::make_shared<UIView>(CGRectMake(width / 2 - u, top, 2 * u, 190 * u));
  a.centre->setBackgroundColor(rgb(50, 54, 58));
  a.centre->setUserInteractionEnabled(false);
  host->addSubview(a.centre);
  return a;
}

// The table comes back hidden and in no view, so the caller has to add it and show it.
std::shared_ptr<UITableView> accurateAlarmTable(CGRect frame, const std::weak_ptr<UITableViewDataSource>& source,
                                                const std::weak_ptr<UITableViewDelegate>& delegate) {
  auto t = std::make_shared<UITableView>(frame);
  t->setHidden(true);
  t->separatorStyle = 0;
  t->setBackgroundColor(UIColor::whiteColor());
  t->bounces = false;
  t->showsVerticalScrollIndicator = false;
  t->dataSource = source;
  t->delegate = delegate;
  return t;
}

}  // namespace playback
