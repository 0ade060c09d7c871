// The two slider pop-ups shown on the shared half-transparent back view: `HVYTSpeedShowView`, whose type 1
// sends the motion-detection sensitivity as a text operation, and `HVTurnSpeedShowView`, whose type 0 stores
// a device's pan-tilt speed and type 1 sets a connect-library device's sensitivity and reports the value.
// The screen that shows one sets its state and calls `setSpeedValue`. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/value_controls.h"
#include "platform/uikit/view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class QLKSendValueDelegate {
 public:
  virtual ~QLKSendValueDelegate() = default;
  virtual void QLKSendValue(const std::string& value) { (void)value; }
};

// What both pop-ups share: a title, a slider 1 to 10 with its value, Cancel and Save.
class HVSpeedPopupBase : public UIView {
 public:
  std::weak_ptr<UILabel> titleLabel;
  std::weak_ptr<UISlider> speedSlider;
  std::weak_ptr<UILabel> speedValueLabel;
  std::weak_ptr<UIButton> cancleButton, saveButton;
  int type = 0;
  bool needConnectDev = false;

  // Binds the slider's change; a text that is not empty sets the slider and the label. Titles the buttons.
  void setSpeedValue(const std::string& value);
  void sliderValueChange(const std::shared_ptr<UISlider>& slider);
  std::string valueText() const;
  // Closing: the shared back view goes, and the pop-up with it.
  static void removeSubViews();

 protected:
  HVSpeedPopupBase(CGRect frame, const char* className);
  void build();

 private:
  // The controls; the outlets above are their non-owning references.
  std::shared_ptr<UIView> controls_[5];
};

class HVYTSpeedShowView : public HVSpeedPopupBase {
 public:
  static std::shared_ptr<HVYTSpeedShowView> initWithFrame(CGRect frame);
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> nbrNetTDdelegate;
  int selectChannel = 0;
  void cancleBtnClicked(const std::shared_ptr<UIButton>& sender);
  void saveSpeedBtnClicked(const std::shared_ptr<UIButton>& sender);
  void setMotionDetecting();

 private:
  explicit HVYTSpeedShowView(CGRect frame);
};

class HVTurnSpeedShowView : public HVSpeedPopupBase {
 public:
  static std::shared_ptr<HVTurnSpeedShowView> initWithFrame(CGRect frame);
  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  std::weak_ptr<QLKSendValueDelegate> delegate;
  void cancleBtnClicked(const std::shared_ptr<UIButton>& sender);
  void saveSpeedBtnClicked(const std::shared_ptr<UIButton>& sender);
  void setMotionDetecting();

 private:
  explicit HVTurnSpeedShowView(CGRect frame);
};
