// The landscape title strip of the live page: the device's name at the top of the picture and, while the
// page offers tap-to-position, a tip that the picture takes touches. It takes no touches itself (the back
// button is the page's own). It can also draw the phone's battery, which the live page does not build.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVVideoViewController;

class LandScapeBackClickDelegate {
 public:
  virtual ~LandScapeBackClickDelegate() = default;
  virtual void landScapeBackClick() = 0;
};

class HVLandscapeNavBarView : public UIView {
 public:
  static std::shared_ptr<HVLandscapeNavBarView> initWithFrame(CGRect frame);

  std::weak_ptr<HVVideoViewController> landscapeVC;  // stored only
  std::shared_ptr<UILabel> titleLabel;               // tag 601
  std::shared_ptr<UIImageView> TDLocationTipView;
  std::weak_ptr<LandScapeBackClickDelegate> landScapeBackClickDelegate;  // never called by the bar
  int selectLocalChannel = 0;
  CGRect navFrame = CGRectZero;

  void setTitleWithString(const std::string& title);

  // The battery indicator.
  std::shared_ptr<UIImageView> backView, batteryView;
  std::shared_ptr<UILabel> batteryLabel;
  int batteryLevel = 0;
  void getBatteryView();
  void refreshBattery();
  void drawColor();

 private:
  explicit HVLandscapeNavBarView(CGRect frame);
  void build();
  float deviceLevel = 0;
};
