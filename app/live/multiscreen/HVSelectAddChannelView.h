// The panel the live page lays over itself to add video to the multi-screen view: the user's devices by
// group, each with the chooser mark, in multiple selection (every device offered starts marked) or single
// selection (one camera for a fisheye view point). Devices already on screen, gateways, door bells and
// cat-eyes outside the connect library are not offered. The result goes back through `AddDevicesBlock`
// (the marked records, or nothing when the user goes back); the panel connects nothing and closes nothing.
//
// Main thread only.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/live/multiscreen/DevicesListAddTableViewCell.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVSelectAddChannelView : public UIView,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public ClickMethodDelegate {
 public:
  // nullopt: the user went back; else the marked records (possibly none).
  using Result = std::optional<std::vector<DeviceInfoModelPtr>>;
  static std::shared_ptr<HVSelectAddChannelView> initWithFrame(CGRect frame);

  std::function<void(const Result&)> AddDevicesBlock;
  bool landView = false;
  bool isSingleSelect = false;
  std::vector<std::string> deviceSelectedArr;
  std::shared_ptr<UITableView> myTableView;
  std::vector<std::vector<DeviceInfoModelPtr>> deviceSourceArray;
  Json::Value showInfoArray = Json::Value(Json::arrayValue);
  std::vector<DeviceInfoModelPtr> selectAddMuArray;
  std::shared_ptr<UIButton> sureButton, rightButton, leftButton;

  void creatUI();
  void creatNavigationItem();
  void creatDeviceListTableView();
  void getReloadData();
  void addSelectDevice();
  void rightButtonClickStaus();
  void rightNavigationItem(const std::shared_ptr<UIButton>& sender);
  void sureButtonClickMethod(const std::shared_ptr<UIButton>& sender);
  void cellOperation(const std::shared_ptr<UIButton>& sender);
  void selectAddDevicesButton(const std::shared_ptr<UIButton>& sender);
  // Whether a record may be offered (the chooser's filter).
  static bool offers(DeviceInfoModel& record);

  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void clickButtonCallBackIndexPath(NSIndexPath indexPath, bool status) override;

 private:
  explicit HVSelectAddChannelView(CGRect frame);
  double rowHeight() const;
  void updateSureTitle();
  void toggleInResult(const DeviceInfoModelPtr& record);
  size_t offeredCount() const;

  double buttonHeight = 0;
  std::vector<std::string> deviceGroupOpenStatusArr{"1", "1", "1"};
};
