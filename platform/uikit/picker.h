// The wheels: UIPickerView (rows in components, from a data source, titled or drawn by a delegate) and
// UIDatePicker (a picker of dates and times, 24-hour in the en_GB locale unless given another). A vertical
// drag turns the wheel under the finger by whole rows; a tap above or below the middle turns it to the row
// tapped. The selection is reported once the finger lifts, as the wheel comes to rest.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/calendar.h"
#include "platform/foundation/date.h"
#include "platform/uikit/controls.h"

class UIPickerView;

class UIPickerViewDataSource {
 public:
  virtual ~UIPickerViewDataSource() = default;
  virtual long numberOfComponentsInPickerView(UIPickerView& pickerView) = 0;
  virtual long pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, long component) = 0;
};

// Every method is optional; the defaults answer as if the screen left it out.
class UIPickerViewDelegate {
 public:
  virtual ~UIPickerViewDelegate() = default;
  // <= 0: absent (the components share the width).
  virtual double pickerViewWidthForComponent(UIPickerView& pickerView, long component) {
    (void)pickerView;
    (void)component;
    return 0;
  }
  // <= 0: absent (32 points).
  virtual double pickerViewRowHeightForComponent(UIPickerView& pickerView, long component) {
    (void)pickerView;
    (void)component;
    return 0;
  }
  // nullopt: absent (the row shows "?", as on the phone).
  virtual std::optional<std::string> pickerViewTitleForRowForComponent(UIPickerView& pickerView, long row,
                                                                       long component) {
    (void)pickerView;
    (void)row;
    (void)component;
    return std::nullopt;
  }
  // Nil: absent. Wins over the title when given.
  virtual std::shared_ptr<NSAttributedString> pickerViewAttributedTitleForRowForComponent(UIPickerView& pickerView,
                                                                                          long row, long component) {
    (void)pickerView;
    (void)row;
    (void)component;
    return nullptr;
  }
  // Nil: absent. Wins over both titles; `view` is a view this wheel showed before and let go, or nil.
  virtual std::shared_ptr<UIView> pickerViewViewForRowForComponentReusingView(UIPickerView& pickerView, long row,
                                                                              long component,
                                                                              const std::shared_ptr<UIView>& view) {
    (void)pickerView;
    (void)row;
    (void)component;
    (void)view;
    return nullptr;
  }
  virtual void pickerViewDidSelectRowInComponent(UIPickerView& pickerView, long row, long component) {
    (void)pickerView;
    (void)row;
    (void)component;
  }
};

class UIPickerView : public UIView {
 public:
  // A zero height becomes the wheel's standard 216 points (and a zero width 320), as on the phone.
  explicit UIPickerView(CGRect frame = CGRectZero);

  std::weak_ptr<UIPickerViewDataSource> dataSource;
  std::weak_ptr<UIPickerViewDelegate> delegate;
  bool showsSelectionIndicator = true;

  long numberOfComponents();
  long numberOfRowsInComponent(long component);
  // Asks the data source again; selections are kept, clamped to the new row counts.
  void reloadAllComponents();
  void reloadComponent(long component);
  // Out-of-range components are ignored and rows clamped; never reported to the delegate.
  void selectRow(long row, long component, bool animated);
  // -1 when the component does not exist or has no rows.
  long selectedRowInComponent(long component);
  CGSize rowSizeForComponent(long component);
  // The view showing a row now, or nil when it is out of view.
  std::shared_ptr<UIView> viewForRow(long row, long component);

  void layoutSubviews() override;
  void drawRect(CGRect rect) override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

 protected:
  UIPickerView(const std::string& className, CGRect frame);

 private:
  struct Component {
    long rows = 0;
    long selected = 0;
    double x = 0, width = 0, rowHeight = 32;
    std::map<long, std::shared_ptr<UIView>> shown;  // row -> its view
  };
  void ensureData();
  void placeComponents();
  std::shared_ptr<UIView> makeRowView(long row, long component, const std::shared_ptr<UIView>& reuse);
  long componentAt(CGPoint point) const;
  void finishTouch(CGPoint point, bool report);

  std::vector<Component> components_;
  bool loaded_ = false;
  // The touch turning a wheel: its component, where it began, the row then and whether it moved.
  long touchComponent_ = -1;
  CGPoint touchStart_{};
  long touchStartRow_ = 0;
  bool touchMoved_ = false;
};

enum UIDatePickerMode {
  UIDatePickerModeTime = 0,
  UIDatePickerModeDate = 1,
  UIDatePickerModeDateAndTime = 2,
  UIDatePickerModeCountDownTimer = 3
};
enum UIDatePickerStyle {
  UIDatePickerStyleAutomatic = 0,
  UIDatePickerStyleWheels = 1,
  UIDatePickerStyleCompact = 2,
  UIDatePickerStyleInline = 3
};

// Its wheels are a picker view inside it; a turn by the user sets the date and sends ValueChanged (setting
// the date in code sends nothing). The date keeps its parts the mode does not show. In the count-down mode
// the wheels are hours and minutes, read both as the date's time of day and as countDownDuration.
class UIDatePicker : public UIControl {
 public:
  explicit UIDatePicker(CGRect frame = CGRectZero);
  ~UIDatePicker() override;

  UIDatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(UIDatePickerMode mode);
  UIDatePickerStyle preferredDatePickerStyle = UIDatePickerStyleWheels;
  NSDate date() const { return date_; }
  // Clamped to the minimum and maximum dates and put on the minute interval.
  void setDate(const NSDate& date, bool animated = false);
  std::optional<NSDate> minimumDate() const { return minimumDate_; }
  void setMinimumDate(std::optional<NSDate> date);
  std::optional<NSDate> maximumDate() const { return maximumDate_; }
  void setMaximumDate(std::optional<NSDate> date);
  // 1..30, dividing 60 (anything else is taken as 1).
  long minuteInterval() const { return minuteInterval_; }
  void setMinuteInterval(long minutes);
  // Seconds, in whole minutes below a day; the count-down wheels follow it.
  double countDownDuration() const;
  void setCountDownDuration(double seconds);
  std::shared_ptr<NSLocale> locale() const { return locale_; }
  void setLocale(std::shared_ptr<NSLocale> locale);
  // Nil: the default time zone.
  std::shared_ptr<NSTimeZone> timeZone() const { return timeZone_; }
  void setTimeZone(std::shared_ptr<NSTimeZone> zone);

  // The wheels (tests turn them; screens leave them alone).
  std::shared_ptr<UIPickerView> wheels() const { return wheels_; }
  void layoutSubviews() override;

 private:
  class Wheels;
  friend class Wheels;
  std::shared_ptr<NSCalendar> calendar() const;
  NSDate clamp(NSDate date) const;
  void showDate();
  void turned(long row, long component);
  long rowCount(long component) const;
  std::string rowTitle(long row, long component) const;
  // The width of a wheel of the date mode within a picker `total` points wide.
  double dateWheelWidth(long component, double total);

  UIDatePickerMode mode_ = UIDatePickerModeDateAndTime;
  NSDate date_;
  std::optional<NSDate> minimumDate_, maximumDate_;
  long minuteInterval_ = 1;
  std::shared_ptr<NSLocale> locale_;
  std::shared_ptr<NSTimeZone> timeZone_;
  std::shared_ptr<UIPickerView> wheels_;
  std::shared_ptr<Wheels> source_;  // the wheels' data source and delegate (held weakly by them)
  // For the date-and-time mode: the first day offered, as a local day number.
  int64_t firstDay_ = 0;
  // For the date mode: what the day, month and year wheels need for their widest rows (empty until asked, and
  // again when the mode or the locale changes).
  std::vector<double> dateWheelContent_;
};
