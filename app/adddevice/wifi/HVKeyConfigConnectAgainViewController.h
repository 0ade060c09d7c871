// The failure page of the one-key run page: the device was not connected. It offers a fresh start from the
// device preparation step (whose back then leaves the whole flow), the reasons, and giving up for the device list.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

// The run page that opened the retry page; the retry goes through the preparation page instead of calling it.
class AddDeviceAgainLink {
 public:
  virtual ~AddDeviceAgainLink() = default;
  virtual void addDeviceAgainLinkWithAddDeviceType(const std::string& /*addDeviceType*/,
                                                   const std::string& /*deviceType*/,
                                                   const std::string& /*deviceConstly*/, const std::string& /*strSSID*/,
                                                   const std::string& /*strPassword*/) {}
};

class HVKeyConfigConnectAgainViewController : public BaseViewController {
 public:
  // Parameters: "addDeviceType", "deviceType", "deviceConstly", "strSSID", "strPassword", "deviceGuid".
  static std::shared_ptr<HVKeyConfigConnectAgainViewController> make(const Json::Value& params);
  ~HVKeyConfigConnectAgainViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void againLink();
  void whyNotLink();
  void backBtnClick();
  void BackClick() override;

  int addDeviceType = 0;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string strSSID;
  std::string strPassword;
  std::string deviceGuid;
  std::weak_ptr<AddDeviceAgainLink> addDeviceAgainLink;
  std::shared_ptr<UIButton> againButton;

 private:
  std::shared_ptr<HVKeyConfigConnectAgainViewController> self();
};
