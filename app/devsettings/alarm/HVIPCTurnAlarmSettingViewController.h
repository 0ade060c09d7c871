// The alarm page of a connect-library camera: alarm reporting, the alarm mode (none, motion detection, move
// tracking) with its switches and sensitivities, and the guard window, smart alarm, cloud and accessory pages.
// Changes go as numbered operations, by direct transmission from the device list or over the open channel
// from the live page; a confirmed answer updates the cached parameter record key by key.
//
// Threads: main thread; device replies arrive on the facade's threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"

class HVIPCTurnAlarmSettingViewController : public BaseViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate,
                                            public QLAlertViewDelegate,
                                            public CheckButtonDelegate {
 public:
  static constexpr long kSensTag = 101, kTrackSensTag = 102, kTrackSecTag = 103, kTypeTag = 104, kPushTag = 105;
  static constexpr double kWaitSeconds = 10;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool needConnectDev = false;
  int selectLocalChannel = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(rows().size()); }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

  void turnNetWorkHelpTextChatCallBack(int operation, int textDataType, const Json::Value& payload) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;

  // Sends one operation with its value (the value's text is kept until the camera confirms it).
  void send(int operation, int value);
  // Applies the camera's answer to `operation` on the main thread.
  void applyReply(int operation, const Json::Value& reply);
  void updateDeviceInfoDict(const std::string& key, const std::string& value);

  std::vector<HVNMoreSettingPtr>& rows();
  std::string valueText(const HVNMoreSetting& row) const;

  Json::Value infoDict;
  int alarmType = 0;
  bool openPush = false, openMD = false, openTrack = false, isSupportMoving = false;
  std::vector<std::string> typeValue{"5", "10", "20", "30", "60"}, typeTitleValue;
  int cloudStatus = 0;
  bool isSupportingCloudAlarm = false, isSupportingThirdAlarm = false, getThirdAlarmSupport = false;
  std::string sendValue;
  std::optional<std::vector<HVNMoreSettingPtr>> arrayList;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<QLAlertView> sliderAlert, backTimeAlert, alarmTypeAlert, pushAlert;

  // Takes the row of operation `key` out of the rows shown.
  void removeRow(const std::string& key);

 private:
  std::shared_ptr<HVIPCTurnAlarmSettingViewController> me();
  void readRecord();
  void waitForDevice(bool hud);
  void openPage(const std::string& name, Json::Value params);
  bool supportsTracking() const;
  bool thirdQueryInFlight_ = false;
};
