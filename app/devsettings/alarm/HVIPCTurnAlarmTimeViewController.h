// The guard window of a connect-library camera ("alarmTime0SE"): the whole day, or a start and an end time,
// written with operation 1052 by direct transmission or over the open channel and shown from the cached record.
//
// Threads: main thread; the camera's answer arrives on the facade's threads and is handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"

class HVIPCTurnAlarmTimeViewController : public BaseViewController,
                                         public UITableViewDataSource,
                                         public UITableViewDelegate,
                                         public QLAlertViewDelegate {
 public:
  static constexpr long kPickerTag = 103;
  static constexpr double kWaitSeconds = 10;

  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  bool needConnectDev = false;
  int selectLocalChannel = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 3; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath path) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 1e-8; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 1e-8; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  void showTimerPickerWithIndex(int row);
  void refreshTimes();
  void write();

  std::string begintime = "00:00", endtime = "23:59";
  bool isSetting = false, Status = false;
  int selectedIndex = 0;
  std::shared_ptr<QLAlertView> showTimeAlert;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::shared_ptr<UITableView> tableView;

 private:
  std::shared_ptr<HVIPCTurnAlarmTimeViewController> me();
  void applyAnswer(const Json::Value& payload);
};
