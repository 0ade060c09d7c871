// A small panel for picking one time of day: header picture, title, time wheel, cancel and confirm. It sits in
// a container (a dimmed backdrop) which either button removes. Nothing opens it yet.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/picker.h"

class HVAlarmTimeBtnClickDelegate {
 public:
  virtual ~HVAlarmTimeBtnClickDelegate() = default;
  virtual void alarmTimeBtnCallBackWithTime(const std::string& time) { (void)time; }
};

class HVAlarmTimeView : public UIView {
 public:
  static std::shared_ptr<HVAlarmTimeView> initWithFrame(CGRect frame);
  explicit HVAlarmTimeView(CGRect frame);

  void changeTitleWithString(const std::string& title);
  void btnClicked(const std::shared_ptr<UIButton>& sender);

  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UIDatePicker> timePicker;
  std::shared_ptr<UIButton> cancelButton, confirmButton;
  std::shared_ptr<HVAlarmTimeBtnClickDelegate> timeBtnClickDelegate;  // held by the view
};
