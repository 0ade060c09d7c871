// One device of a stand-alone gateway in three rows (kind, name, unique identifier), renamed from its name
// row: the new name is written into the device through the gateway (the Basic cluster's location description)
// and, once the gateway confirms it, remembered in the user settings under the device's IEEE text.
//
// Threads: main thread; gateway replies are cut on the session's thread and handled on the main queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/HVChangeGateWayNickNameController.h"
#include "app/gateway/HVSelectAddTypeModel.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"

class HVOneSelfGateSensorTableViewController : public BaseTableViewController,
                                               public changeNicknameDelegte,
                                               public QLKSubsystemGatewayDelegate {
 public:
  static constexpr double kTimeoutSeconds = 30;

  OneSelfDeviceModelPtr deviceInfo;              // shared with the opener: a new name shows in its row too
  std::shared_ptr<DeviceInfoModel> deviceModel;  // the gateway
  std::string deviceTypeS;
  std::vector<HVSelectAddTypeModelPtr> arrayList;

  HVOneSelfGateSensorTableViewController() : BaseTableViewController(UITableViewStylePlain) {}

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void changNickname(const std::string& name) override;
  void subsystemGatewayCallBack(int type, const std::vector<uint8_t>& frame) override;
  void gatewayReply(int command, const std::string& payload);
  void dismissProgress();
  void buildRows();

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(arrayList.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return gateway::rowHeight(); }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 12; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

 private:
  std::shared_ptr<HVOneSelfGateSensorTableViewController> me();
  gateway::DelayedAction timeout_;
};
