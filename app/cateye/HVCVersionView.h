// The card of the cat-eye's information pop-up: battery, firmware version, customer service, web site and the
// IP address, one line each in a white rounded box. Connect-library cat-eyes (the stream flag) name their
// battery "nBatteryVal", classic ones "BatteryVal".
//
// Main thread only.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/cateye/CatEyeProtocols.h"
#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"

class HVCVersionView : public UIView {
 public:
  static std::shared_ptr<HVCVersionView> initWithFrame(CGRect frame, const Json::Value& infoDict, bool stream,
                                                       const std::string& ip);
  std::shared_ptr<DeviceInfoModel> deviceModel;
  // Held weakly: the page owns the pop-up that holds the card.
  std::weak_ptr<UpdateDelegate> updateDete;
  // The lines in their order.
  std::vector<std::shared_ptr<UILabel>> lines;

  explicit HVCVersionView(CGRect frame);
};
