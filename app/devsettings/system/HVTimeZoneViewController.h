// The time-zone list: shows the zone texts its opener hands it with the device's current zone marked, and on a
// tap stores the chosen row under the user setting "zone", posts "changeZone" and closes. It never talks to
// the device; the time page that opened it sends the change.
//
// Threads: main thread only.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/DeviceTimeZones.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/table_view.h"

class HVTimeZoneViewController : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::vector<std::string> zonearray;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::string timeZone;  // "UTC" and the relay device's offset
  bool isBell = false;
  int selectIndex = 0;  // the door bell's zone value, when isBell
  Json::Value streamMediaDic{Json::objectValue};
  std::vector<std::string> arrayList;
  std::shared_ptr<UITableView> tableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void backBtnClick() { BackClick(); }

  // The list row of the device's current zone; -1 when none.
  virtual long currentRow() const;

  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.0000001; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

 private:
  std::shared_ptr<HVTimeZoneViewController> me();
};

// The connect-library cameras' zone list: the same list, with the current zone handed over by the opener.
class HVIPCTurnTimeZoneViewController : public HVTimeZoneViewController {
 public:
  int currentZone = 0;  // the camera's zone value, -12 to 12
  bool needConnectDev = false;

  long currentRow() const override {
    const long row = 12 - currentZone;
    return row >= 0 && row < static_cast<long>(arrayList.size()) && currentZone >= -12 && currentZone <= 12 ? row : -1;
  }
};
