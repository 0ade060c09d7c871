// Ties one ZigBee door lock of a stand-alone gateway to one of the user's own cat-eye viewers on the third
// service, so the cat-eye's screens can offer to open the lock. A lock has at most one bound cat-eye; another
// can be bound only after it is unbound.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/gateway/HVBindCatTableViewCell.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"

class HVOneSelfLockBindMangerController : public BaseTableViewController, public HVDeleteBindDelegate {
 public:
  OneSelfDeviceModelPtr lockModel;

  std::vector<std::string> catArr;  // own cat-eyes not bound to this lock, in the device manager's order
  std::string bindCat;              // empty: none bound
  std::string opertionCat;
  std::shared_ptr<UIView> noDataView;

  HVOneSelfLockBindMangerController() : BaseTableViewController(UITableViewStylePlain) {}

  void viewDidLoad() override;
  void getCatArr();
  void getBindCat();
  void bind(const std::string& cat);
  void deleteBind(const std::string& deviceGuid) override;
  void showNoData();

  long numberOfSectionsInTableView(UITableView&) override;
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 45; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

 private:
  std::shared_ptr<HVOneSelfLockBindMangerController> me();
  Json::Value params(const char* lockKey) const;
};
