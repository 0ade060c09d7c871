// A controller whose view is a table: the table is made in loadView with the controller's style, the
// controller is its data source and its delegate (so its scroll callbacks too), the selection is cleared
// when the screen comes back, and the table is reloaded on the first appearance.
#pragma once

#include <memory>

#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  explicit UITableViewController(UITableViewStyle style = UITableViewStylePlain) : style_(style) {}

  // The view, as a table (loads it on first use).
  std::shared_ptr<UITableView> tableView();
  // Replaces the table (and so the view); the new one gets the controller as data source and delegate only
  // when it has none.
  void setTableView(const std::shared_ptr<UITableView>& table);
  UITableViewStyle style() const { return style_; }
  // Clears the selected rows when the screen appears again (as the platform does by default).
  bool clearsSelectionOnViewWillAppear = true;

  void loadView() override;
  void viewWillAppear(bool animated) override;

  // No rows until a subclass says otherwise.
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;

 private:
  UITableViewStyle style_;
  std::shared_ptr<UITableView> table_;
  bool reloadedOnce_ = false;
};
