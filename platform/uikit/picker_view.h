// Wheels: UIPickerView (rows from a data source, row views from its delegate, one selected row a component)
// and UIDatePicker (time, or date and time, reporting changes with UIControlEventValueChanged). Each wheel
// shows its selected row in the middle with its neighbours above and below. A person turns a wheel by
// dragging it; `userSelectRow` / `userSelectDate` are that turn as it ends (the delegate or the actions
// hear of it), while the code's own `selectRow` / `setDate` tell no one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/uikit/controls.h"

class UIPickerView;

class UIPickerViewDataSource {
 public:
  virtual ~UIPickerViewDataSource() = default;
  virtual long numberOfComponentsInPickerView(UIPickerView& picker) = 0;
  virtual long pickerViewNumberOfRowsInComponent(UIPickerView& picker, long component) = 0;
};

class UIPickerViewDelegate {
 public:
  virtual ~UIPickerViewDelegate() = default;
  // 0: absent (the picker's own).
  virtual double pickerViewRowHeightForComponent(UIPickerView& picker, long component) {
    (void)picker;
    (void)component;
    return 0;
  }
  virtual double pickerViewWidthForComponent(UIPickerView& picker, long component) {
    (void)picker;
    (void)component;
    return 0;
  }
  // Empty: absent.
  virtual std::string pickerViewTitleForRow(UIPickerView& picker, long row, long component) {
    (void)picker;
    (void)row;
    (void)component;
    return "";
  }
  // Nil: absent (the title is shown).
  virtual std::shared_ptr<UIView> pickerViewViewForRow(UIPickerView& picker, long row, long component,
                                                       const std::shared_ptr<UIView>& reusingView) {
    (void)picker;
    (void)row;
    (void)component;
    (void)reusingView;
    return nullptr;
  }
  virtual void pickerViewDidSelectRow(UIPickerView& picker, long row, long component) {
    (void)picker;
    (void)row;
    (void)component;
  }
};

class UIPickerView : public UIView {
 public:
  explicit UIPickerView(CGRect frame = CGRectZero);
  std::weak_ptr<UIPickerViewDataSource> dataSource;
  std::weak_ptr<UIPickerViewDelegate> delegate;
  static constexpr double kDefaultRowHeight = 32;

  long numberOfComponents();
  long numberOfRowsInComponent(long component);
  // -1 when the component has no rows.
  long selectedRowInComponent(long component);
  // Clamped to the rows; tells no one.
  void selectRow(long row, long component, bool animated);
  // A person turned the wheel to `row`: selects it and tells the delegate.
  void userSelectRow(long row, long component);
  void reloadAllComponents() { markDirty(); }
  void reloadComponent(long component) {
    (void)component;
    reloadAllComponents();
  }
  // The view shown for a row now (nil when the row is not in sight).
  std::shared_ptr<UIView> viewForRow(long row, long component) const;

  void layoutSubviews() override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

 private:
  struct Shown {
    long row, component;
    std::shared_ptr<UIView> view;
  };
  double rowHeight(long component);
  void markDirty();
  std::vector<long> selected_;
  bool dirty_ = true;  // the rows shown must be made again
  CGSize laidOutSize_;
  std::vector<Shown> shown_;
};

enum UIDatePickerMode {
  UIDatePickerModeTime = 0,
  UIDatePickerModeDate,
  UIDatePickerModeDateAndTime,
  UIDatePickerModeCountDownTimer
};
enum UIDatePickerStyle { UIDatePickerStyleAutomatic = 0, UIDatePickerStyleWheels, UIDatePickerStyleCompact };

class UIDatePicker : public UIControl {
 public:
  explicit UIDatePicker(CGRect frame = CGRectZero);
  UIDatePickerMode datePickerMode = UIDatePickerModeDateAndTime;
  UIDatePickerStyle preferredDatePickerStyle = UIDatePickerStyleAutomatic;
  std::shared_ptr<NSLocale> locale;
  std::shared_ptr<NSTimeZone> timeZone;  // nullptr: the default zone
  // Seconds of the wheels are always 0, as on the phone.
  NSDate date() const { return date_; }
  void setDate(const NSDate& date, bool animated = false);
  // A person turned the wheels to `date`: sets it and sends ValueChanged.
  void userSelectDate(const NSDate& date);
  void drawRect(CGRect rect) override;
  std::string dumpText() const override;

 private:
  NSDate date_;
};
