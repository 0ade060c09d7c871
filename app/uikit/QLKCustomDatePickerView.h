// A dimmed overlay with an hours-and-minutes wheel and OK and cancel picture buttons below it; both report
// the wheel's time as "HH:mm" (1 OK, 0 cancel) and leave closing to the delegate. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/picker.h"

class QLKCustomDatePickerViewDelegate {
 public:
  virtual ~QLKCustomDatePickerViewDelegate() = default;
  virtual void QLKCustomDatePickerViewSelectedFinshedCallBack(const std::string& time, int index) {
    (void)time, (void)index;
  }
};

class QLKCustomDatePickerView : public UIView {
 public:
  // `time` "HH:mm", or empty for the wheel's default.
  static std::shared_ptr<QLKCustomDatePickerView> initWithFrame(CGRect frame, const std::string& time);
  std::shared_ptr<UIDatePicker> datePickerView;
  std::shared_ptr<UIButton> okButton, cancelButton;
  std::weak_ptr<QLKCustomDatePickerViewDelegate> qlkCustomDatePickerViewDelegate;
  void selectedFinshedTimeClick();
  void cancelClick();

  explicit QLKCustomDatePickerView(CGRect frame);

 private:
  void report(int index);
};
