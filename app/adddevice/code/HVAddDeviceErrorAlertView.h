// The error card of the add-device scanner: a head picture, a white panel with the title
// "addDeviceErrorAlertTitle", the text "addDeviceErrorAlertInfo" and a "sure" button that tells the delegate.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"

class HVAddDeviceSureBtnClickDelegate {
 public:
  virtual ~HVAddDeviceSureBtnClickDelegate() = default;
  virtual void addDeviceSureBtnClickCallback() {}
};

class HVAddDeviceErrorAlertView : public UIView {
 public:
  static std::shared_ptr<HVAddDeviceErrorAlertView> initWithFrame(CGRect frame);
  std::weak_ptr<HVAddDeviceSureBtnClickDelegate> delegeate;
  std::shared_ptr<UIButton> sureBtn;
  void sureClick();

 private:
  explicit HVAddDeviceErrorAlertView(CGRect frame) : UIView("HVAddDeviceErrorAlertView", frame) {}
  void build();
};
