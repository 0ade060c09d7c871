// What one sharee may do with one shared device: the permission text ("0"/"1" per position) read from the
// device service, one row with a tick per permission, toggles on the changeable rows and a save button that
// writes the changed text back.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVPowerControlTableViewCell : public UITableViewCell {
 public:
  HVPowerControlTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
  void build();
  void updateCellFrame(double width, double height, NSIndexPath indexPath, const std::vector<std::string>& titles,
                       const std::string& powerStr);
  void analyzePower(const std::string& text, long index);
  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UIButton> selectBtn;
  std::shared_ptr<UIImageView> BlineImageView;
};

class HVSharePowerControlViewController : public BaseTableViewController {
 public:
  void viewDidLoad() override;
  void getPowerInfo();
  void btnClick();
  void checkBtn(const std::shared_ptr<UIButton>& button);
  // Applies the toggle of row `row` to `powerStr`; false when the row cannot change (or no text is known).
  bool toggleRow(long row);
  bool isMDevice() const;
  bool isFishDevice() const;

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 50; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  std::string shareUser;
  std::string deviceGuid;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::vector<std::string> arrayList;
  std::string serverPowerStr;
  std::string powerStr;
  std::shared_ptr<UIButton> saveButton;

 private:
  std::shared_ptr<HVSharePowerControlViewController> me();
  void creatSaveBtn();
};
