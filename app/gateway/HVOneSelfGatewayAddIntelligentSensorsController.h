// Adds ZigBee sensors to a stand-alone gateway: while the page runs it keeps the gateway's network open for
// joining (a permit-join request at once and every 30 s) and lists every device the gateway reports attributes
// for, naming IAS zone sensors by their zone type. Joining the network is the whole of adding a sensor; the user
// ends the search, confirms and returns to the gateway's list (or the root page).
//
// Threads: main thread; gateway replies are cut on the session's thread and handled on the main queue.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/HVOneSelfGatewayAddDeviceSearchView.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/QLAlertView.h"

namespace gw {
class GwDeviceAttributeInd;
}  // namespace gw

class HVOneSelfGatewayAddIntelligentSensorsController : public BaseViewController,
                                                        public QLAlertViewDelegate,
                                                        public HVOneSelfGatewayAddDeviceClickDelegate,
                                                        public QLKSubsystemGatewayDelegate {
 public:
  static constexpr double kPermitSeconds = 30;

  std::shared_ptr<DeviceInfoModel> model;  // the gateway
  // The devices reported during this visit, one record per IEEE address; none once the page has disappeared.
  std::optional<std::vector<OneSelfDeviceModelPtr>> deviceInfoArr;
  std::shared_ptr<HVOneSelfGatewayAddDeviceSearchView> searchView;
  std::shared_ptr<HVBackView> backView;
  std::shared_ptr<QLAlertView> exitAlert;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void allowDeviceAdd();
  void subsystemGatewayCallBack(int type, const std::vector<uint8_t>& frame) override;
  void gatewayReply(int command, const std::string& payload);
  void gateWayManagerDeviceResource(const gw::GwDeviceAttributeInd& report);
  void backBtnClick();
  void HVOneSelfGatewayAddDeviceSearchViewClick() override;
  void back() override;  // "backToRootView"
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  bool searching() const { return timer_.running(); }

 private:
  std::shared_ptr<HVOneSelfGatewayAddIntelligentSensorsController> me();
  void showExitAlert();
  void showPanel(bool show);
  gateway::RepeatingTimer timer_;
  gateway::NavigationBarHider bar_;
};
