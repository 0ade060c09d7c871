// A two-row page for one device: its current time zone, which opens the zone list and sends the chosen zone
// (relay "dev_stime", connect-library 1037, classic 1018), and a row that opens the device time page.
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

class HVTimeZoneSettingViewController : public BaseViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate,
                                        public VTLSETDEVICEDelegate {
 public:
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(arrayList.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.0000001; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void getDevTimeDict();
  void changeZone();
  void updateDeviceInfoDict(const std::string& key, const std::string& value);
  // The zone text the first row shows.
  std::string zoneText();

  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::vector<std::string> zoneArray;
  Json::Value streamDict{Json::objectValue};
  int selectIndex = 0;
  Json::Value devTimeDict{Json::objectValue};

 private:
  std::shared_ptr<HVTimeZoneSettingViewController> me();
  bool isConnect() const;
  bool isRelay() const;
  bool isCDevice() const;
  void reload();
  devsystem::BusyLimit busyLimit_;
};
