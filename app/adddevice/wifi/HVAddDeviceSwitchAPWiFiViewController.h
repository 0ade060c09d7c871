// Hotspot mode: tells the user to join the device's own hotspot ("IPC-" + style letter + "-" + number), watches the
// phone's Wi-Fi and, once the phone is on that hotspot, hands on by itself: to the Wi-Fi entry page (newer
// process) or straight to the run page with the Wi-Fi entered before (older process).
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVAddDeviceSwitchAPWiFiViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVAddDeviceSwitchAPWiFiViewController> make(const Json::Value& params);
  ~HVAddDeviceSwitchAPWiFiViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The hotspot name the device of `style` and `number` opens ("IPC-C-A123").
  static std::string expectedSsid(int style, const std::string& number);
  // The picture text: "IPC-" and the suffix ("XXX" without a number), cut to 15 characters and "..." past 17.
  static std::string pictureText(int style, const std::string& number, bool withoutNumber);

  void loadUI();
  void loadWifi();
  void next();
  void BackClick() override;
  void applicationDidEnterForeground();
  void applicationDidEnterBackground();

  int addDeviceType = 0;
  int deviceConstly = 0;
  std::string deviceGuid;
  std::string strSSID;
  std::string strPassword;
  bool isWithoutQR = false;
  bool oldApProcess = false;
  bool reConfig = false;

  std::shared_ptr<UILabel> switchWiFiNL;
  std::shared_ptr<UIButton> swichWiFiNextBtn;
  std::shared_ptr<UIView> bgView;

 private:
  std::shared_ptr<HVAddDeviceSwitchAPWiFiViewController> self();
  std::string quotedName() const;
  void setNextEnabled(bool on);
  void open(const std::string& page, const Json::Value& params);
};
