// The failure page of the sound-wave add method: try again from the Wi-Fi entry page, read why configuration can
// fail, or leave the add flow.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVAddDeviceSendSoundWaveAgainViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVAddDeviceSendSoundWaveAgainViewController> make(const Json::Value& params);
  ~HVAddDeviceSendSoundWaveAgainViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadUI();
  void againLink();
  void whyNotSend();
  void BackClick() override;

  int addDeviceType = 2;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string deviceGuid;
  std::shared_ptr<UIButton> WiFiNextBtn;

 private:
  std::shared_ptr<HVAddDeviceSendSoundWaveAgainViewController> self();
};
