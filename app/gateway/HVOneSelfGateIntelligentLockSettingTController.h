// The settings of one ZigBee door lock of a stand-alone gateway: its alarm switch, its protection time while
// the alarm is on, and the entries to the cat-eye binding, remote opening and the device information page.
// Opening reports the lock and its gateway to the third service, which keeps the alarm state and window.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController.h"
#include "app/gateway/HVSelectAddTypeModel.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"

class HVOneSelfGateIntelligentLockSettingTController : public BaseTableViewController,
                                                       public HVOneSelfGateIntelligentLockSettingAlarmTimeTCDelegate {
 public:
  OneSelfDeviceModelPtr deviceInfo;               // the lock: its IEEE text names it to the service
  std::shared_ptr<DeviceInfoModel> deviceModel;   // the lock as the operator needs it
  std::shared_ptr<DeviceInfoModel> deviceModelT;  // the gateway

  bool isAlarmOpen = false;
  std::optional<std::string> startTime, endTime;
  std::vector<HVSelectAddTypeModelPtr> arrayList;

  HVOneSelfGateIntelligentLockSettingTController() : BaseTableViewController(UITableViewStylePlain) {}

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void bindLock(int attempt);
  void getLockTime();
  void buildRows();
  // The protection time's text: "protect_time_allday" for the whole day, else start-end.
  std::string protectionText() const;
  void alarmSwich(const std::shared_ptr<UIButton>& sender);
  void HVOneSelfGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(
      const std::string& startTime, const std::string& endTime) override;

  long numberOfSectionsInTableView(UITableView&) override { return 3; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override { return section == 0 ? 0 : 12; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

 private:
  std::shared_ptr<HVOneSelfGateIntelligentLockSettingTController> me();
  bool alarmRowOn() const { return !arrayList.empty() && arrayList[0]->switchOpen; }
  HVSelectAddTypeModelPtr modelAt(NSIndexPath path) const;
  bool lockHandedOver_ = false;  // the lock operator's prompts may be up for this page
};
