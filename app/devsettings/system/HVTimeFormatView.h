// A small panel that lets the user pick one of a device's three date formats and reports the choice to its
// listener. The opener places it in a container view, which the panel removes when either button is pressed.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVAlarmTimeSaveClickDelegate {
 public:
  virtual ~HVAlarmTimeSaveClickDelegate() = default;
  virtual void alarmTimeSaveCallBackWithTimeFormat(int /*format*/) {}
};

class HVTimeFormatView : public UIView {
 public:
  static constexpr long kFirstRadioTag = 301, kCancelTag = 101, kConfirmTag = 102;

  explicit HVTimeFormatView(CGRect frame);
  static std::shared_ptr<HVTimeFormatView> initWithFrame(CGRect frame, const std::shared_ptr<DeviceInfoModel>& model);

  const std::vector<std::string> array{"MM/DD/YYYY", "YYYY-MM-DD", "DD/MM/YYYY"};
  int selectedIndex = 0;
  std::shared_ptr<HVAlarmTimeSaveClickDelegate> timeSaveClickDelegate;  // held strongly, as its opener expects
  std::string selectedTime;

  void buttonClicked(const std::shared_ptr<UIButton>& radio);
  void btnClicked(const std::shared_ptr<UIButton>& button);

 private:
  void build(const std::shared_ptr<DeviceInfoModel>& model);
};
