// The failure page of the run page for add methods other than the sound wave: the reasons, and a way back to the
// right earlier step for another attempt.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVAddDeviceConnectAgainViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVAddDeviceConnectAgainViewController> make(const Json::Value& params);
  ~HVAddDeviceConnectAgainViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void againLink();
  void whyNotLink();
  void BackClick() override;

  int addDeviceType = 1;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string strSSID;
  std::string strPassword;
  std::string deviceGuid;

 private:
  std::shared_ptr<HVAddDeviceConnectAgainViewController> self();
  void popTo(const std::string& name);
};
