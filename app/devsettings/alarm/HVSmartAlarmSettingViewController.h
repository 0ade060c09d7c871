// The white-light alarm and the alarm sound of one camera channel, for every device family: relay cameras keep
// them in their motion-detection object, connect-library and classic cameras as numbered parameters.
//
// Threads: main thread; device replies arrive on the facade's threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVSmartAlarmSettingViewController : public BaseViewController,
                                          public UITableViewDataSource,
                                          public UITableViewDelegate,
                                          public VTLSETDEVICEDelegate,
                                          public CheckButtonDelegate {
 public:
  static constexpr double kWaitSeconds = 10;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  bool needConnectDev = false;
  // Relay cameras: told the motion-detection object after each answered write.
  std::function<void(const Json::Value&)> SmartBackBlock;

  ~HVSmartAlarmSettingViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(arrayList.size()); }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 1e-8; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 1e-8; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;

  void getMdetectParam();
  void setDeviceAlarm(bool on);
  void setLightAlarmStatus(bool on);
  void buildRows();

  Json::Value mdetectDict{Json::objectValue}, infoDict;
  std::string sendValue;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::shared_ptr<UITableView> tableView;

 private:
  std::shared_ptr<HVSmartAlarmSettingViewController> me();
  bool isRelay() const { return deviceModel && deviceModel->constyle == "3"; }
  bool isTurn() const { return deviceModel && deviceModel->constyle == "1"; }
  Json::Value cached() const;
  void change(const std::string& op, bool on);
  void waitForDevice();
  void endWait();
  void sendMdetect();
};
