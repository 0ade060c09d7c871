// The reset-and-ready page: how to prepare a new device before it gets the home Wi-Fi (a door-bell variant
// and one for every other device), a voice prompt from the sound resources, and one button to the next step:
// the hotspot step for add method 0, else the Wi-Fi name and password page.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVAddDeviceSettingViewController : public BaseViewController {
 public:
  // Parameters: "addDeviceType", "deviceType", "deviceConstly", "deviceGuid", "isWithoutQR", "reConfig",
  // "backToRoot".
  static std::shared_ptr<HVAddDeviceSettingViewController> make(const Json::Value& params = Json::Value());

  int addDeviceType = 0;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string deviceGuid;
  bool isWithoutQR = false;
  bool reConfig = false;
  bool backToRoot = false;
  std::shared_ptr<UIButton> nextBtn;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void showUI();
  static std::string getWifiName();
  void adjustVoice();
  void playSound();
  void nextClick();
  void backClick();

  // The prompt the page plays: the string-table key, the resource base name and type; empty key: none.
  struct Prompt {
    std::string key, name, type;
  };
  Prompt prompt() const;
  bool isDoorBell() const;

 private:
  std::shared_ptr<HVAddDeviceSettingViewController> self();
};
