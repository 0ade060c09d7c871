// The device picker of the group editor: the devices that may join the group, one row each, ticked by a row
// tap or the row's button; completing hands the ticked ones back, in the order they were ticked.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

// The picker's receiver (the group editor).
class SelectDevDelegate {
 public:
  virtual ~SelectDevDelegate() = default;
  virtual void selectDevices(const std::vector<DeviceInfoModelPtr>& devices) { (void)devices; }
};

// The row cell's receiver (the picker).
class HVSelectDeviceDelegate {
 public:
  virtual ~HVSelectDeviceDelegate() = default;
  virtual void selectDevice(long row, bool select) {
    (void)row;
    (void)select;
  }
};

class HVSelectDeviceTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  void initContentCells(const std::string& kind, const std::string& name, double width, double height, long cellIndex,
                        const std::string& devType, const std::string& devGuid, bool select);
  void updateSelectBtnStatus(bool select);
  void btnClick();

  long index = 0;
  std::shared_ptr<UIView> BlineImageView;
  std::shared_ptr<UIImageView> headImageView;
  std::shared_ptr<UILabel> labelTitle, desTitle;
  std::shared_ptr<UIButton> selectBtn;
  std::weak_ptr<HVSelectDeviceDelegate> delegate;
};

class HVSelectDeviceViewController : public BaseViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public HVSelectDeviceDelegate {
 public:
  void viewDidLoad() override;
  void completeClick();
  void selectDevice(long row, bool select) override;
  // Kind text key, shown name and picture of a row.
  static std::string kindKey(const DeviceInfoModel& record);
  static std::string rowName(DeviceInfoModel& record);
  static std::string rowImage(const DeviceInfoModel& record);

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 45; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  std::weak_ptr<SelectDevDelegate> delegate;
  std::vector<DeviceInfoModelPtr> deviceArr;
  std::vector<DeviceInfoModelPtr> addDevArr;
  std::shared_ptr<UITableView> deviceTableView;
  std::shared_ptr<UIView> emptyView;

 private:
  std::shared_ptr<HVSelectDeviceViewController> self();
  bool ticked(const std::string& number) const;
  void untick(const std::string& number);
};
