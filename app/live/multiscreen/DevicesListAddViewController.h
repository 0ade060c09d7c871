// A full-screen page that chooses devices for the multi-screen view: the user's devices by group, all marked at
// the start; the marked records go back through `AddDevicesBlock` on confirm, and the page closes itself. It is
// presented modally; going back closes it without an answer. Main thread only.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/live/multiscreen/DevicesListAddTableViewCell.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/table_view.h"

class DevicesListAddViewController : public BaseViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public ClickMethodDelegate {
 public:
  std::function<void(const std::vector<DeviceInfoModelPtr>&)> AddDevicesBlock;
  std::shared_ptr<UITableView> myTableView;
  std::vector<std::vector<DeviceInfoModelPtr>> deviceSourceArray;
  Json::Value showInfoArray = Json::Value(Json::arrayValue);
  std::vector<DeviceInfoModelPtr> selectAddMuArray;
  std::shared_ptr<UIButton> sureButton, rightButton;

  void viewDidLoad() override;
  void creatNavigationItem();
  void creatDeviceListTableView();
  void getReloadData();
  void addSelectDevice();
  void rightButtonClickStaus();
  void rightNavigationItem(const std::shared_ptr<UIButton>& sender);
  void sureButtonClickMethod(const std::shared_ptr<UIButton>& sender);
  void selectAddDevicesButton(const std::shared_ptr<UIButton>& sender);
  // Going back closes the page without an answer.
  void backToOpener(const std::shared_ptr<UIButton>& sender);
  static bool offers(DeviceInfoModel& record);

  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 40; }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 50; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void clickButtonCallBackIndexPath(NSIndexPath indexPath, bool status) override;

 private:
  void updateSureTitle();
  void toggleInResult(const DeviceInfoModelPtr& record);
};
