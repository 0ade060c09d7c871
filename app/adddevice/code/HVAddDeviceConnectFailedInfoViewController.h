// Why a device may have failed to join the network: one explanation for every add method, in a scroll view.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/scroll_view.h"

class HVAddDeviceConnectFailedInfoViewController : public BaseViewController {
 public:
  // Parameters: "addDeviceType".
  static std::shared_ptr<HVAddDeviceConnectFailedInfoViewController> make(const Json::Value& params = Json::Value());
  int addDeviceType = 0;
  std::shared_ptr<UIScrollView> scrollView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
};
