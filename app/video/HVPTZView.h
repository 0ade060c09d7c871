// The pan-tilt panel of the live page: a direction pad with four arrows held to turn the camera, a close
// button in its middle and a speed slider beside it. The command path follows the device's connection
// style; the speed is stored per device and shared with the tile's swipe pan-tilt.
//
// Touches on the main thread; each device command goes to the panel's own serial queue, so a release never
// reaches the facade before its press.
#pragma once

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/value_controls.h"

class HVPTZViewClickDelegate {
 public:
  virtual ~HVPTZViewClickDelegate() = default;
  virtual void HVPTZViewClick(int tag) { (void)tag; }
};

class HVYTBtnClickDelegate {
 public:
  virtual ~HVYTBtnClickDelegate() = default;
  virtual void changeYTAlertViewAtIndex(int index, bool status) {
    (void)index;
    (void)status;
  }
};

class HVPTZView : public UIView {
 public:
  static std::shared_ptr<HVPTZView> initWithFrame(CGRect frame);

  std::shared_ptr<UIImageView> PTZBackView, SepLineOne, SepLineTwo;
  std::shared_ptr<UIButton> PTZUpBtn, PTZDownBtn, PTZLeftBtn, PTZRightBtn, PTZCloseBtn;
  std::shared_ptr<UISlider> speedSlider;
  std::shared_ptr<UILabel> speedLabelF, speedLabelL;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  bool isSecond = false;
  std::weak_ptr<HVPTZViewClickDelegate> delegate;
  std::weak_ptr<HVYTBtnClickDelegate> ytBtnDelegate;

  void updateFrame();
  void PTZTouchUpDown(const std::shared_ptr<UIButton>& sender);
  void PTZTouchDownDown(const std::shared_ptr<UIButton>& sender);
  void PTZTouchLeftDown(const std::shared_ptr<UIButton>& sender);
  void PTZTouchRightDown(const std::shared_ptr<UIButton>& sender);
  void PTZTouchUp(const std::shared_ptr<UIButton>& sender);
  void PTZTouchDown(const std::shared_ptr<UIButton>& sender);
  void PTZTouchLeft(const std::shared_ptr<UIButton>& sender);
  void PTZTouchRight(const std::shared_ptr<UIButton>& sender);
  void PTZTouchClose(const std::shared_ptr<UIButton>& sender);
  void SpeedValueChange(const std::shared_ptr<UISlider>& sender);
  void QLKYTCTRTypeClick(int code);

  // The stored speed of a device: the integer part of "<number>_ytSpeed", 3 when missing.
  static int storedSpeed(const std::string& deviceGuid);

 private:
  explicit HVPTZView(CGRect frame);
  void build();
  dispatch_queue_t commands_;
};
