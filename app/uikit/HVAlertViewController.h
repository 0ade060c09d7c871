// The table chooser over the shared back view: one 30-point row per text, the chosen row's button selected.
// Its cell comes from the interface file "HVAlertTableViewCell" (registered by `registerHVAlertTableViewCell`).
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/uikit/HVPanelAlerts.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"

class HVAlertTableViewCell : public UITableViewCell {
 public:
  HVAlertTableViewCell() : UITableViewCell(UITableViewCellStyleDefault, "cellID") {
    setClassName("HVAlertTableViewCell");
  }
  std::weak_ptr<UILabel> titleLabel;
  std::weak_ptr<UIButton> selectButton;
};

// Registers the cell's interface file (a title label and a choice button).
void registerHVAlertTableViewCell();

class HVAlertViewController : public UIViewController,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public HVAlertSureButtonClickDelegate {
 public:
  static std::shared_ptr<HVAlertViewController> shareAlertVC();
  std::vector<std::string> sourceArray;
  std::shared_ptr<UITableView> tableView;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  long tableViewNumberOfRowsInSection(UITableView& table, long section) override;
  double tableViewHeightForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  void tableViewDidDeselectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  void alertSureCallBackWithIndex(int index) override { (void)index; }
};
