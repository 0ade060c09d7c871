// The one-key run page: gives new Wi-Fi settings to a device the user already has, through the device's own
// hotspot, then finds it again and binds or updates it. It runs as the provisioning run page does, except that it
// sends by the hotspot only (with the device's own login where the device asks for one), draws its own back
// button and title under a hidden navigation bar, retries through the one-key retry page, binds a new device with
// its own account and always ends on the live page.
//
// Threads: main thread; device-library callbacks move their work to the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/adddevice/wifi/HVAddDeviceConnectWiFiViewController.h"
#include "app/adddevice/wifi/HVKeyConfigConnectAgainViewController.h"

class HVKeyConfigConnectWiFiViewController : public HVAddDeviceConnectWiFiViewController, public AddDeviceAgainLink {
 public:
  // Parameters: those of the provisioning run page and "model" (the device record), "keyConfig".
  static std::shared_ptr<HVKeyConfigConnectWiFiViewController> make(const Json::Value& params);
  void takeParams(const Json::Value& params) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadUI() override;
  void connectDevice() override;
  void goToConnectAgainVC() override;
  void addDeviceConnect(const std::string& number) override;
  void applicationDidEnterForeground() override;
  void applicationDidEnterBackground() override;
  void backBtnClick();
  void turnNetWorkHelpTextChatCallBack(int, int, const Json::Value&) override {}

  Json::Value model{Json::objectValue};
  bool keyConfig = false;
  bool addAllready = false;
  std::shared_ptr<UIButton> backButton;

 protected:
  bool endsOnDoorBell(const std::string&) const override { return false; }

 private:
  std::shared_ptr<HVKeyConfigConnectWiFiViewController> keySelf();
  std::string modelText(const char* key) const;
  void bindNew(const std::string& number);
  void updateKnown();
};
