/*
 * Draws one month as a grid of seven columns and turns taps into day keys of the form "yyyyMMdd".
 * The shown month, today, the chosen day and the list of marked days are plain state; the cells
 * are worked out from it at each reload, so a change shows only after reloadData. Keys are
 * compared as text, which is why the list, the selection and keyOfItem must share one format.
 * Month steps go through setDate and then tell the delegate. show and hide slide the view between
 * its resting frame and a place above the host's top edge, and share isShow and hidingFrom_ to
 * survive being interrupted.
 */
#include "app/uikit/HVCalendarView.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/bundle.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

std::shared_ptr<UIColor> grey(int v) { return UIColor::colorWithRed(v / 255.0, v / 255.0, v / 255.0, 1); }

// Pads to two digits, 7 giving "07", so that a key has its month and day at fixed positions for
// the substr calls made on selection.
std::string two(long v) {
  char b[32];
  std::snprintf(b, sizeof b, "%02ld", v);
  return b;
}

std::string formatted(const NSDate& d, const char* pattern) {
  NSDateFormatter f;
  f.setDateFormat(pattern);
  return f.stringFromDate(d);
}

// Lookup keys that monthTitle passes to NSLocalizedString, January at index 0; changing a spelling
// here changes the key that is looked up.
const char* const kMonthKeys[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "july",    "Aguest",   "September", "October", "November", "December"};

}  // namespace

HVCalendarCell::HVCalendarCell(const std::string&) : UICollectionViewCell(CGRectZero) {}

// Frames are taken from the bounds once, so the cell needs its size before one of the accessors is
// first called. The order of adding matters too: the picture for the chosen day lies under the
// number, the dot above it at the bottom edge.
void HVCalendarCell::build() {
  const CGRect b = bounds();
  currentView_ = std::make_shared<UIImageView>(CGRectMake(7, 7, b.size.width - 14, b.size.height - 14));
  currentView_->setImage(UIImage::imageNamed("current_day"));
  currentView_->setBackgroundColor(UIColor::clearColor());
  currentView_->setHidden(true);
  contentView()->addSubview(currentView_);
  dateLabel_ = std::make_shared<UILabel>(b);
  dateLabel_->setTextAlignment(NSTextAlignmentCenter);
  dateLabel_->setFont(UIFont::systemFontOfSize(14));
  dateLabel_->setBackgroundColor(UIColor::clearColor());
  contentView()->addSubview(dateLabel_);
  spotView_ = std::make_shared<UIImageView>(CGRectMake((b.size.width - 4) / 2, b.size.height - 4, 4, 4));
  spotView_->setImage(UIImage::imageNamed("selected_day_spot"));
  spotView_->setBackgroundColor(UIColor::clearColor());
  spotView_->setHidden(true);
  contentView()->addSubview(spotView_);
}

std::shared_ptr<UILabel> HVCalendarCell::dateLabel() {
  if (!dateLabel_) build();
  return dateLabel_;
}
std::shared_ptr<UIImageView> HVCalendarCell::currentView() {
  // Called for its side effect: it builds all three views if they do not exist yet.
  dateLabel();
  return currentView_;
}
std::shared_ptr<UIImageView> HVCalendarCell::spotView() {
  dateLabel();
  return spotView_;
}

// Two steps, because setUp uses shared_from_this, which works only once a shared pointer owns the
// object.
std::shared_ptr<HVCalendarView> HVCalendarView::initWithFrame(CGRect frame, const std::shared_ptr<UIView>& superView) {
  std::shared_ptr<HVCalendarView> v(new HVCalendarView(frame));
  v->setUp(superView);
  return v;
}

// Height left free above the dimmed background, picked by the screen's pixel size, width first:
// 1125 by 2436 gives 88, while 750 by 1334 matches no entry and gives 64.
double HVCalendarView::topInset() const {
  auto m = UIScreen::mainScreen().currentMode().size;
  auto is = [&](double w, double h) { return m.width == w && m.height == h; };
  return is(1125, 2436) || is(828, 1792) || is(1242, 2688) ? 88 : 64;
}

void HVCalendarView::setUp(const std::shared_ptr<UIView>& superView) {
  superView_ = superView;
  const CGRect f = frame();
  const double w = f.size.width;
  const CGRect host = superView ? superView->bounds() : f;
  const double top = topInset();
  bgView_ = std::make_shared<UIView>(CGRectMake(0, top, host.size.width, host.size.height - top));
  bgView_->setBackgroundColor(UIColor::blackColor());
  bgView_->setAlpha(0.3);

  auto header = std::make_shared<UIView>(CGRectMake(0, 0, w, 44));
  header->setBackgroundColor(UIColor::whiteColor());
  addSubview(header);
  dateLable_ = std::make_shared<UILabel>(CGRectMake((w - 200) / 2, 6, 200, 32));
  dateLable_->setTextAlignment(NSTextAlignmentCenter);
  dateLable_->setTextColor(grey(51));
  header->addSubview(dateLable_);
  auto left = UIButton::buttonWithType(UIButtonTypeCustom);
  // Centres the 10-point arrow in a column one seventh of the width. With w = 350 the column is 50
  // wide, so this arrow starts at 20 and the right one at 350 - 20 - 10 = 320.
  left->setFrame(CGRectMake((w / 7 - 10) / 2, 14.5, 10, 15));
  left->setImage(UIImage::imageNamed("datePicker_left_btn"), UIControlStateNormal);
  header->addSubview(left);
  rightBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
  rightBtn_->setFrame(CGRectMake(w - (w / 7 - 10) / 2 - 10, 14.5, 10, 15));
  rightBtn_->setImage(UIImage::imageNamed("datePicker_right_btn"), UIControlStateNormal);
  header->addSubview(rightBtn_);

  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  collectionView_ = std::make_shared<UICollectionView>(CGRectMake(0, 44, w, f.size.height - 44), layout);
  collectionView_->setBackgroundColor(UIColor::whiteColor());
  collectionView_->registerCellForReuseIdentifier([] { return std::make_shared<HVCalendarCell>("calendarCell"); },
                                                  "calendarCell");
  auto self = std::static_pointer_cast<HVCalendarView>(shared_from_this());
  collectionView_->dataSource = std::static_pointer_cast<UICollectionViewDataSource>(self);
  collectionView_->delegate = std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(self);
  addSubview(collectionView_);
  customCalendar();

  for (const char* k : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
    weekDayArray_.push_back(NSLocalizedString(k));

  // The view owns its recognizers and buttons, so their actions hold it weakly; a shared pointer
  // there would form a cycle and keep the calendar alive.
  std::weak_ptr<HVCalendarView> weak = self;
  auto swipe = [&](unsigned direction, void (HVCalendarView::*action)()) {
    auto g = std::make_shared<UISwipeGestureRecognizer>();
    g->direction = direction;
    g->addAction([weak, action](UIGestureRecognizer&) {
      if (auto s = weak.lock()) ((*s).*action)();
    });
    addGestureRecognizer(g);
  };
  // The content follows the finger: a swipe to the left brings the next month, one to the right
  // the previous.
  swipe(UISwipeGestureRecognizerDirectionLeft, &HVCalendarView::rightBtnClick);
  swipe(UISwipeGestureRecognizerDirectionRight, &HVCalendarView::leftBtnClick);

  // The corners of the header take the month taps (the arrows only show images).
  const CGRect grid = collectionView_->frame();
  auto corner = [&](double x, void (HVCalendarView::*action)(), const char* id) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, 0, grid.size.width / 7, grid.size.height / 7));
    b->setBackgroundColor(UIColor::clearColor());
    b->setAccessibilityIdentifier(id);
    b->addAction(
        [weak, action](UIControl&) {
          if (auto s = weak.lock()) ((*s).*action)();
        },
        UIControlEventTouchUpInside);
    // Added after the header, so the clear button lies above it and gets the touch first.
    addSubview(b);
  };
  corner(0, &HVCalendarView::leftBtnClick, "leftBtnClick");
  corner(grid.size.width - grid.size.width / 7, &HVCalendarView::rightBtnClick, "rightBtnClick");
  setBackgroundColor(UIColor::clearColor());
}

// Seven rows are one of weekday names plus six of days. Insets and spacing must be zero, or seven
// items of a seventh of the width would no longer fit on one line.
void HVCalendarView::customCalendar() {
  auto layout = collectionView_->collectionViewLayout();
  const CGRect g = collectionView_->frame();
  layout->sectionInset = UIEdgeInsetsMake(0, 0, 0, 0);
  layout->minimumLineSpacing = 0;
  layout->minimumInteritemSpacing = 0;
  layout->itemSize = CGSizeMake(g.size.width / 7, g.size.height / 7);
}

std::string HVCalendarView::monthTitle(const NSDate& date) {
  // Turns months 1 to 12 into indexes 0 to 11: January gives 12 % 12 = 0, December 23 % 12 = 11.
  const std::string m = NSLocalizedString(kMonthKeys[(month(date) + 11) % 12]);
  const std::string y = std::to_string(year(date));
  // As each language writes a month: "December 2026", and in Chinese the year first with its unit, "2026年12月".
  const bool yearFirst = !tv::Environment::inPhoneLanguage("", "year first", "year first").empty();
  return yearFirst ? y + NSLocalizedString("calendar_year_unit") + m : m + " " + y;
}

// Leaves the right arrow and the delegate alone; leftBtnClick and rightBtnClick take care of both
// after calling it.
void HVCalendarView::setDate(const NSDate& date) {
  date_ = date;
  dateLable_->setText(monthTitle(date));
  collectionView_->reloadData();
}

// The days must be written "yyyyMMdd", as keyOfItem writes them, or no cell will match.
void HVCalendarView::setDateList(const std::vector<std::string>& days) {
  dateList_ = days;
  collectionView_->reloadData();
}

long HVCalendarView::day(const NSDate& d) { return NSCalendar::currentCalendar()->component(NSCalendarUnitDay, d); }
long HVCalendarView::month(const NSDate& d) { return NSCalendar::currentCalendar()->component(NSCalendarUnitMonth, d); }
long HVCalendarView::year(const NSDate& d) { return NSCalendar::currentCalendar()->component(NSCalendarUnitYear, d); }

// Number of blank cells before day 1. The calendar counts weekdays from 1 for Sunday, so a month
// that begins on a Wednesday gives 4 - 1 = 3. If the first day cannot be formed the result is 0.
long HVCalendarView::firstWeekdayInThisMonth(const NSDate& d) {
  auto cal = NSCalendar::currentCalendar();
  cal->setFirstWeekday(1);
  NSDateComponents c = cal->componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, d);
  c.day = 1;
  auto first = cal->dateFromComponents(c);
  return first ? cal->component(NSCalendarUnitWeekday, *first) - 1 : 0;
}

long HVCalendarView::totaldaysInMonth(const NSDate& d) {
  return long(NSCalendar::currentCalendar()->rangeOfUnit(NSCalendarUnitDay, NSCalendarUnitMonth, d).length);
}

// The calendar shortens a day that the target month lacks: 31 March goes back to the last day of
// February, and a step forward from there does not return to the 31st. If the calendar gives no
// date, the month stays as it is.
NSDate HVCalendarView::lastMonth(const NSDate& d) {
  auto r = NSCalendar::currentCalendar()->dateByAddingUnit(NSCalendarUnitMonth, -1, d);
  return r ? *r : d;
}

NSDate HVCalendarView::nextMonth(const NSDate& d) {
  auto r = NSCalendar::currentCalendar()->dateByAddingUnit(NSCalendarUnitMonth, 1, d);
  return r ? *r : d;
}

// Six weeks hold the longest case: 6 blank cells and 31 days take 37 cells, more than five rows of
// 7.
long HVCalendarView::collectionViewNumberOfItemsInSection(UICollectionView&, long section) {
  return section == 0 ? 7 : 42;
}

// With 3 blank cells and 30 days, item 3 is day 1 and item 32 is day 30; items 0 to 2 and 33 to 41
// give an empty key.
std::string HVCalendarView::keyOfItem(long item) const {
  const long first = firstWeekdayInThisMonth(date_), days = totaldaysInMonth(date_);
  if (item < first || item >= first + days) return "";
  return std::to_string(year(date_)) + two(month(date_)) + two(item - first + 1);
}

// Blank cells are refused, as are days after today: in today's month the day number decides, in
// other months the month alone. Whether the day has records plays no part here.
bool HVCalendarView::canSelectItem(long item) const {
  const std::string key = keyOfItem(item);
  if (key.empty()) return false;
  if (isCurrentMonth()) return item - firstWeekdayInThisMonth(date_) + 1 <= day(today_);
  return !isLaterMonth();
}

std::shared_ptr<UICollectionViewCell> HVCalendarView::collectionViewCellForItemAtIndexPath(UICollectionView& view,
                                                                                           NSIndexPath indexPath) {
  auto cell = std::static_pointer_cast<HVCalendarCell>(
      view.dequeueReusableCellWithReuseIdentifierForIndexPath("calendarCell", indexPath));
  if (!cell) return nullptr;
  auto label = cell->dateLabel();
  // Cells are reused, so the marks and colours of the day drawn before must be cleared ahead of
  // the early returns below.
  cell->spotView()->setHidden(true);
  cell->currentView()->setHidden(true);
  cell->setBackgroundColor(UIColor::clearColor());
  label->setTextColor(grey(51));
  if (indexPath.section == 0) {
    label->setText(weekDayArray_[size_t(indexPath.row % 7)]);
    return cell;
  }
  const std::string key = keyOfItem(indexPath.row);
  if (key.empty()) {
    label->setText("");
    return cell;
  }
  const long n = indexPath.row - firstWeekdayInThisMonth(date_) + 1;
  label->setText(std::to_string(n));
  const bool now = selectDate == "now";
  if (isCurrentMonth()) {
    if (n == day(today_) && now) label->setTextColor(UIColor::whiteColor());
    if (n > day(today_)) label->setTextColor(grey(165));
  } else if (isLaterMonth()) {
    label->setTextColor(grey(165));
  }
  NSDateFormatter utc;
  utc.setDateFormat("yyyyMMdd");
  utc.setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
  const std::string todayKey = utc.stringFromDate(today_);
  const bool listed = std::find(dateList_.begin(), dateList_.end(), key) != dateList_.end();
  // The chosen day shows no dot even when it is listed; its highlight stands in its place.
  if (listed && key != selectDate && !(now && key == todayKey)) cell->spotView()->setHidden(false);
  // Comes last so that the white text of the chosen day wins over the greys set above.
  if (key == selectDate || (now && key == todayKey)) {
    cell->currentView()->setHidden(false);
    label->setTextColor(UIColor::whiteColor());
  }
  return cell;
}

// The delegate hears of each permitted day, with or without records, but the calendar takes the
// selection and closes only if the day is listed or withoutNoDataTip is set. Weekday names and
// refused days do nothing.
void HVCalendarView::collectionViewDidSelectItemAtIndexPath(UICollectionView&, NSIndexPath indexPath) {
  if (indexPath.section != 1 || !canSelectItem(indexPath.row)) return;
  const std::string key = keyOfItem(indexPath.row);
  // Cuts "20261205" into "2026-12-05"; this relies on a four-digit year.
  const std::string day = key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
  // Told before the test below, so a flag or day list that the delegate sets during this call
  // already counts.
  if (auto d = selectDateDelegate.lock()) d->selectDay(day);
  const bool listed = std::find(dateList_.begin(), dateList_.end(), key) != dateList_.end();
  if (withoutNoDataTip || listed) {
    selectDate = key;
    collectionView_->reloadData();
    hide();
  }
}

// Changes the picture only; the stop at today's month is enforced in rightBtnClick.
void HVCalendarView::updateRightArrow() {
  rightBtn_->setImage(UIImage::imageNamed(isCurrentMonth() ? "datePicker_right_btn" : "datePicker_right_light_btn"),
                      UIControlStateNormal);
}

void HVCalendarView::leftBtnClick() {
  setDate(lastMonth(date_));
  updateRightArrow();
  // Sent after the date has changed, so a delegate that asks for date() gets the new month.
  if (auto d = selectDateDelegate.lock()) d->datePickerBtnClick(formatted(date_, "yyyy-MM-dd"));
}

void HVCalendarView::rightBtnClick() {
  // Today's month is the last one reachable by stepping forward.
  if (isCurrentMonth() || isLaterMonth()) return;
  setDate(nextMonth(date_));
  updateRightArrow();
  if (auto d = selectDateDelegate.lock()) d->datePickerBtnClick(formatted(date_, "yyyy-MM-dd"));
}

// Does nothing once the host view is gone, and isShow then stays false. Otherwise the background
// goes in first so that the calendar lies above it.
void HVCalendarView::show() {
  auto host = superView_.lock();
  if (!host) return;
  isShow = true;
  const double top = topInset();
  bgView_->setAlpha(0.3);
  bgView_->setFrame(CGRectMake(0, top, host->bounds().size.width, host->bounds().size.height - top));
  host->addSubview(bgView_);
  host->addSubview(shared_from_this());
  customCalendar();
  // Opened again while it still slides away: from where it was, not from where the slide leaves it.
  CGRect place = hidingFrom_ ? *hidingFrom_ : frame();
  hidingFrom_.reset();
  CGRect above = place;
  // Moves the frame up until its bottom edge is at 0: with y = 64 and height 350, y becomes 64 -
  // 414 = -350. The slide then runs from there to the resting place.
  above.origin.y -= place.origin.y + place.size.height;
  setFrame(above);
  std::weak_ptr<HVCalendarView> weak = std::static_pointer_cast<HVCalendarView>(shared_from_this());
  UIView::animateWithDuration(
      0.5, [this, place] { setFrame(place); },
      [weak](bool) {
        if (auto s = weak.lock()) s->customCalendar();
      });
}

void HVCalendarView::hide() {
  if (!isShow) return;
  // Cleared at the start of the slide, not the end, so a second hide returns at once and does not
  // take a half-moved frame for the resting place.
  isShow = false;
  CGRect place = frame();
  hidingFrom_ = place;
  CGRect above = place;
  above.origin.y -= place.origin.y + place.size.height;
  std::weak_ptr<HVCalendarView> weak = std::static_pointer_cast<HVCalendarView>(shared_from_this());
  UIView::animateWithDuration(
      0.5,
      [this, above] {
        setFrame(above);
        bgView_->setAlpha(0);
      },
      [weak, place](bool) {
        auto s = weak.lock();
        // Shown again during the slide: the views must stay in place, and show has already taken
        // over the frame.
        if (!s || s->isShow) return;
        s->bgView_->removeFromSuperview();
        s->removeFromSuperview();
        // Put back to the resting place while off screen, because the next show reads its target
        // from frame().
        s->setFrame(place);
        s->hidingFrom_.reset();
      });
}
