// The month calendar from which the user picks the day whose recordings or alarms are shown: it slides down
// under the navigation bar over a dimmed background, shows one month with the weekday names on top, marks
// the days that have records with a dot, greys out days in the future and tells its delegate the chosen day
// and month changes. `HVCalendarCell` is its day cell.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/uikit/collection_view.h"
#include "platform/uikit/controls.h"

class SelectDateDelegate {
 public:
  virtual ~SelectDateDelegate() = default;
  // A day cell was tapped ("yyyy-MM-dd").
  virtual void selectDay(const std::string& day) { (void)day; }
  // The shown month changed (the new month's date as "yyyy-MM-dd").
  virtual void datePickerBtnClick(const std::string& date) { (void)date; }
};

class HVCalendarCell : public UICollectionViewCell {
 public:
  explicit HVCalendarCell(const std::string& reuseIdentifier);
  // Built together, the first time the date label is read.
  std::shared_ptr<UILabel> dateLabel();
  std::shared_ptr<UIImageView> currentView();
  std::shared_ptr<UIImageView> spotView();

 private:
  void build();
  std::shared_ptr<UILabel> dateLabel_;
  std::shared_ptr<UIImageView> currentView_, spotView_;
};

class HVCalendarView : public UIView, public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
 public:
  // Made with its host view; hidden until shown. Call setUp() once the object is owned by a shared pointer.
  static std::shared_ptr<HVCalendarView> initWithFrame(CGRect frame, const std::shared_ptr<UIView>& superView);

  void show();
  // Slides the calendar away; a hide while it is not shown (one under way, or the page's own after the
  // calendar's) does nothing.
  void hide();
  bool isShow = false;
  bool withoutNoDataTip = false;
  std::string selectDate = "now";  // "yyyyMMdd", or "now" for today
  std::weak_ptr<SelectDateDelegate> selectDateDelegate;

  void setDate(const NSDate& date);
  // The header's month as the phone's language writes it: "December 2026", "2026年12月". Main thread.
  static std::string monthTitle(const NSDate& date);
  const NSDate& date() const { return date_; }
  void setToday(const NSDate& today) { today_ = today; }
  const NSDate& today() const { return today_; }
  void setDateList(const std::vector<std::string>& days);
  const std::vector<std::string>& dateList() const { return dateList_; }
  void setSuperView(const std::shared_ptr<UIView>& view) { superView_ = view; }

  void leftBtnClick();
  void rightBtnClick();

  std::shared_ptr<UILabel> dateLable() const { return dateLable_; }
  std::shared_ptr<UIButton> rightBtn() const { return rightBtn_; }
  std::shared_ptr<UICollectionView> collectionView() const { return collectionView_; }
  std::shared_ptr<UIView> bgView() const { return bgView_; }

  // The day text ("yyyyMMdd") of a day cell of section 1, or empty for a cell without a day.
  std::string keyOfItem(long item) const;
  // Whether a day cell may be chosen.
  bool canSelectItem(long item) const;

  // Calendar helpers in the phone's current calendar.
  static long day(const NSDate& d);
  static long month(const NSDate& d);
  static long year(const NSDate& d);
  static long firstWeekdayInThisMonth(const NSDate& d);  // 0 = Sunday
  static long totaldaysInMonth(const NSDate& d);
  static NSDate lastMonth(const NSDate& d);
  static NSDate nextMonth(const NSDate& d);

  long collectionViewNumberOfItemsInSection(UICollectionView& view, long section) override;
  long numberOfSectionsInCollectionView(UICollectionView&) override { return 2; }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& view,
                                                                             NSIndexPath indexPath) override;
  void collectionViewDidSelectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) override;

 protected:
  explicit HVCalendarView(CGRect frame) : UIView(frame) {}

 private:
  void setUp(const std::shared_ptr<UIView>& superView);
  void customCalendar();
  double topInset() const;
  // The shown month is today's by year and month (a month stepped back and forward again is no longer the same
  // instant, yet it is still today's month and its future days stay closed).
  bool isCurrentMonth() const { return year(date_) == year(today_) && month(date_) == month(today_); }
  bool isLaterMonth() const {
    return year(date_) > year(today_) || (year(date_) == year(today_) && month(date_) > month(today_));
  }
  void updateRightArrow();

  std::weak_ptr<UIView> superView_;
  // Where the calendar rests on screen while it slides away (a show meanwhile returns it there).
  std::optional<CGRect> hidingFrom_;
  std::shared_ptr<UIView> bgView_;
  std::shared_ptr<UICollectionView> collectionView_;
  std::vector<std::string> weekDayArray_;
  std::shared_ptr<UILabel> dateLable_;
  std::shared_ptr<UIButton> rightBtn_;
  NSDate date_, today_;
  std::vector<std::string> dateList_;
};
