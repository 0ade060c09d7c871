// Hotspot provisioning: once the device has the home Wi-Fi, the phone must go back to it. This page names the
// home network, leads to the Wi-Fi settings and, when the phone is back on it, closes and tells the run page to
// search again. Back does nothing here.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class AddDeviceCheckWiFiAgainLink {
 public:
  virtual ~AddDeviceCheckWiFiAgainLink() = default;
  virtual void addDeviceAgainAPLinkWithDeviceGuid(const std::string& number, const std::string& ssid,
                                                  const std::string& password, const std::string& constly) = 0;
};

class HVAddDeviceCheckWiFiViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVAddDeviceCheckWiFiViewController> make(const Json::Value& params);
  ~HVAddDeviceCheckWiFiViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadWiFi();
  void next();
  void BackClick() override {}
  // The SSID as drawn on the picture: whole below 18 characters, else 15 and "...".
  static std::string pictureText(const std::string& ssid);

  int deviceConstly = 0;
  std::string strSSID;
  std::string strPassword;
  std::string deviceGuid;
  std::weak_ptr<AddDeviceCheckWiFiAgainLink> addDeviceCheckWiFiAgainLink;
  std::shared_ptr<UIButton> switchBtn;
  std::shared_ptr<UILabel> currentLine;

 private:
  std::shared_ptr<HVAddDeviceCheckWiFiViewController> self();
  void setButtonOn(bool on);
};
