// The outputs of one ZigBee switch or socket of a stand-alone gateway, one row per endpoint with an on/off
// switch. Opening asks the gateway for every endpoint's state; each change goes to the gateway at once.
//
// Threads: main thread; gateway replies are cut on the session's thread and handled on the main queue.
#pragma once

#include <memory>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/HVSwitchTableViewCell.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"

class HVSwitchProductManagerTableViewController : public BaseTableViewController,
                                                  public HVSwitchTableViewCellClickDelegate,
                                                  public QLKSubsystemGatewayDelegate {
 public:
  OneSelfDeviceModelPtr deviceInfo;
  std::shared_ptr<DeviceInfoModel> deviceModel;  // the gateway
  std::vector<OneSelfDeviceModelPtr> swtichArr;  // one record per endpoint, shared with the list

  HVSwitchProductManagerTableViewController() : BaseTableViewController(UITableViewStylePlain) {}

  void viewDidLoad() override;
  void moreClick();
  void getLightStatus();
  void changeLightSwitch(int row, bool on);
  void HVSwitchTableViewCellClick(int row, bool on) override;
  void subsystemGatewayCallBack(int type, const std::vector<uint8_t>& frame) override;
  void gatewayReply(int command, const std::string& payload);

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(swtichArr.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override {
    return HVSwitchTableViewCell::kRowHeight;
  }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0; }

 private:
  std::shared_ptr<HVSwitchProductManagerTableViewController> me();
};
