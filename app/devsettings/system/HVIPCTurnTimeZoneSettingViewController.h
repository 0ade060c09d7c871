// A two-row page for a connect-library camera: its time zone, which opens the zone list and sends the chosen
// zone (1037, or 1018 for other families), and a row that opens the camera time page.
//
// Threads: main thread; replies arrive on library threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/system/DevSystemTime.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "platform/uikit/table_view.h"

class HVIPCTurnTimeZoneSettingViewController : public BaseViewController,
                                               public UITableViewDataSource,
                                               public UITableViewDelegate {
 public:
  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool needConnectDev = false;
  int selectLocalChannel = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(arrayList.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void changeZone();
  void updateDeviceInfoDict(const std::string& key, const std::string& text);
  std::string zoneText();
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::vector<std::string> zoneArray;
  Json::Value streamDict{Json::objectValue};
  int currentIndex = 0, selectIndex = 0;

 private:
  std::shared_ptr<HVIPCTurnTimeZoneSettingViewController> me();
  bool isConnect() const;
  bool isCDevice() const;
  void reload();
  devsystem::BusyLimit busyLimit_;
};
