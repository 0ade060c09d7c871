// The daily window in which the third service raises a lock's alarms: all day (00:00:00 to 23:59:59) or from a
// start to an end time. The page reads the stored window, lets the user change it and saves it back; after a
// saved change it tells its delegate and closes.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/gateway/HVSelectAddTypeModel.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"

class HVOneSelfGateIntelligentLockSettingAlarmTimeTCDelegate {
 public:
  virtual ~HVOneSelfGateIntelligentLockSettingAlarmTimeTCDelegate() = default;
  virtual void HVOneSelfGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(
      const std::string& startTime, const std::string& endTime) {
    (void)startTime;
    (void)endTime;
  }
};

class HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController : public BaseTableViewController,
                                                                                   public QLAlertViewDelegate {
 public:
  static constexpr const char* kDayStart = "00:00:00";
  static constexpr const char* kDayEnd = "23:59:59";

  OneSelfDeviceModelPtr deviceInfo;  // the lock
  std::weak_ptr<HVOneSelfGateIntelligentLockSettingAlarmTimeTCDelegate> delegate;

  std::string startTime = kDayStart, endTime = kDayEnd;
  bool allDay = false;
  int selectedIndex = 0;
  std::shared_ptr<QLAlertView> showTimeAlert;
  std::vector<HVSelectAddTypeModelPtr> arrayList;

  HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController()
      : BaseTableViewController(UITableViewStylePlain) {}

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void getLockTime();
  void buildRows();
  void allDayBtnClick(const std::shared_ptr<UIButton>& sender);
  void showTimerPickerWithIndex(int index);
  void submitBtnClick();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  long numberOfSectionsInTableView(UITableView&) override { return allDay ? 1 : 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override { return section == 0 ? 1 : 2; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override { return section == 1 ? 12 : 0; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

 private:
  std::shared_ptr<HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController> me();
};
