// The alarm page of a classic camera: alarm push, the guard window, the alarm type, motion detection and its
// sensitivity, and the smart alarm, cloud and accessory pages. Changes go to the camera as numbered remote
// settings on its open channel; the camera answers with its whole parameter list, which the page caches.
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
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVAlarmSettingViewController : public BaseViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public VTLSETDEVICEDelegate,
                                     public QLAlertViewDelegate,
                                     public CheckButtonDelegate {
 public:
  static constexpr long kSliderTag = 101, kTypeTag = 102, kPushTag = 105;
  static constexpr double kWaitSeconds = 10;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  bool isSupportMoving = false;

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

  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;

  // Flags whose every setting re-derives the alarm type and rebuilds the rows.
  void setOpenPush(bool on);
  void setOpenMD(bool on);
  void setOpenTrack(bool on);
  // Applies a parameter list (text type 1002) on the main thread.
  void applyParameters(const Json::Value& params);

  std::vector<HVNMoreSettingPtr>& rows();
  std::string valueText(const HVNMoreSetting& row) const;
  Json::Value storedParams() const;

  bool openPush = false, openMD = false, openTrack = false;
  int alarmType = 0;
  int cloudStatus = 0;
  bool isSupportingCloudAlarm = false, getThirdAlarmSupport = false, isSupportingThirdAlarm = false;
  Json::Value mdetectDict{Json::objectValue}, secondMoveTrackDic{Json::objectValue};
  std::optional<std::vector<HVNMoreSettingPtr>> arrayList;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<QLAlertView> sliderAlert, alarmTypeAlert, pushAlert;

  // Takes the row of operation `key` out of the rows shown.
  void removeRow(const std::string& key);

 private:
  std::shared_ptr<HVAlarmSettingViewController> me();
  void observe(const std::string& key);
  void sendOperation(int type, int value);
  void waitForDevice();
  void endWait();
  void openPage(const std::string& name, Json::Value params);
  void getCloudAlarmType();
  void checkSupportedCloudAlarm();
  void queryThirdAlarmDevsFromServer();
  void checkSupportedThirdAlarm();
  void getShowCloudView();
  bool thirdQueryInFlight_ = false;
};
