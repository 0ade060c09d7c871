// The weekdays of an alarm plan: seven rows, Monday first, each with a check button, and a save button that
// hands the choice back ("1" chosen, "0" not) and closes the page. Nothing opens it yet.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVSelectDateDelegate {
 public:
  virtual ~HVSelectDateDelegate() = default;
  virtual void selectDate(long row, bool select) {
    (void)row;
    (void)select;
  }
};

class HVSelectDateTableViewCell : public UITableViewCell {
 public:
  explicit HVSelectDateTableViewCell(const std::string& reuseIdentifier);
  void initContentCells(const std::string& title, double width, double height, long cellIndex, bool select);
  void btnClick(const std::shared_ptr<UIButton>& sender);
  void updateSelectBtnStatus(bool select) { selectBtn->setSelected(select); }

  long index = 0;
  std::shared_ptr<UILabel> labelTitle;
  std::shared_ptr<UIButton> selectBtn;
  std::shared_ptr<UIImageView> BlineImageView;
  std::weak_ptr<HVSelectDateDelegate> delegate;
};

class HVAlarmDateViewController : public BaseTableViewController, public HVSelectDateDelegate {
 public:
  std::vector<std::string> selectArr;
  std::function<void(const std::vector<std::string>&)> selectWEEKDAYBlock;
  std::vector<std::string> weekArr;

  void viewDidLoad() override;
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 7; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  void selectDate(long row, bool select) override;
  void setDeviceSafeTimer();
};
