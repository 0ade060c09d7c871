// A short function list of one smart lock held as an account device record: its cat-eye binding, its number,
// its name in the web service, and opening it remotely.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/legacy/HVChangeGateWayNickNameController.h"
#include "app/gateway/legacy/HVSelectAddTypeModel.h"
#include "app/shell/BaseViewController.h"

namespace gwlegacy {

class HVLockTableViewController : public BaseTableViewController, public changeNicknameDelegte {
 public:
  static std::shared_ptr<HVLockTableViewController> make(const Json::Value& params);
  std::shared_ptr<DeviceInfoModel> gateWayModel;  // the lock
  std::vector<HVSelectAddTypeModelPtr> arrayList;

  std::vector<HVSelectAddTypeModelPtr>& buildArrayList();
  std::string shownName() const;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void BackClick() override;
  void changNickname(const std::string& name) override;
  ~HVLockTableViewController() override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(arrayList.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 50; }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 20; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& table, long) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

 private:
  std::shared_ptr<HVLockTableViewController> self();
  bool lockHandedOver_ = false;  // the lock operator's prompts may be up for this page
};

}  // namespace gwlegacy
