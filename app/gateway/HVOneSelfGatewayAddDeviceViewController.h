// The first step of adding a ZigBee device to a stand-alone gateway: the user picks a smart lock or sensors and
// the chooser opens the lock pairing page or the sensors page for the same gateway. It sends nothing.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayUi.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVOneSelfGatewayAddDeviceViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVOneSelfGatewayAddDeviceViewController> make(const Json::Value& params);

  std::shared_ptr<DeviceInfoModel> gateWayModel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void addIntelligentDoorDevice();
  void addintelligentSensorDevice();
  void backBtnClick();

  std::shared_ptr<UIButton> backButton, lockRow, sensorsRow;
  gateway::NavigationBarHider bar_;
};
