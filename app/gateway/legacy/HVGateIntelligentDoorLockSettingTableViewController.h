// The settings of one older-gateway door lock: it registers the lock under its gateway in the third web service
// each time it loads, reads and changes the lock's alarm switch and protection window there, and leads to the
// lock's cat-eye binding, to opening it remotely and to its identity page. The protection-time page edits the
// window, saves it itself and tells the settings page.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/client/GatewayClientIf.h"
#include "app/gateway/legacy/HVSelectAddTypeModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"

namespace gwlegacy {

class HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerDelegate {
 public:
  virtual ~HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerDelegate() = default;
  virtual void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(
      const std::string& startTime, const std::string& endTime) = 0;
};

class HVGateIntelligentDoorLockSettingTableViewController
    : public BaseTableViewController,
      public gwclient::GatewayClientDelegate,
      public HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerDelegate {
 public:
  gwclient::GatewayDeviceRecord deviceInfo;
  std::shared_ptr<DeviceInfoModel> deviceModel;   // the lock: IEEE address text and the gateway's login
  std::shared_ptr<DeviceInfoModel> deviceModelT;  // the gateway
  std::vector<HVSelectAddTypeModelPtr> arrayList;
  bool isAlarmOpen = false;
  std::optional<std::string> startTime, endTime;  // "HH:mm"

  std::vector<HVSelectAddTypeModelPtr>& buildArrayList();
  // The window as the row shows it.
  std::string windowText() const;
  void getAlarmSwitch();
  void alarmSwich(const std::shared_ptr<UIButton>& button);
  void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(const std::string& start,
                                                                                      const std::string& end) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  long numberOfSectionsInTableView(UITableView&) override { return 3; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  // The list entry shown at (section, row).
  long entryAt(NSIndexPath path) const;

 private:
  std::shared_ptr<HVGateIntelligentDoorLockSettingTableViewController> self();
  void bindLock(bool again);
  std::string lockId() const { return deviceInfo.ieeeText(); }
  bool lockHandedOver_ = false;  // the lock operator's prompts may be up for this page
};

class HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController : public BaseTableViewController,
                                                                                        public QLAlertViewDelegate {
 public:
  static constexpr long kPickerTag = 101;
  std::weak_ptr<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerDelegate> delegate;
  gwclient::GatewayDeviceRecord deviceInfo;
  std::vector<HVSelectAddTypeModelPtr> arrayList;
  std::string startTime = "00:00", endTime = "23:59";
  int32_t selectedIndex = 0;
  std::shared_ptr<QLAlertView> showTimeAlert;

  std::vector<HVSelectAddTypeModelPtr>& buildArrayList();
  void getAlarmTime();
  void submitBtnClick();
  void showTimerPickerWithIndex(int index);

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override { return section == 0 ? 1 : 2; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath path) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override { return section == 0 ? 1e-7 : 12; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 private:
  std::shared_ptr<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController> self();
};

}  // namespace gwlegacy
