// Cells and a page of the personal centre's family that no page opens yet: the header cell with the head
// picture, the account and a change-nickname button (`HVUserCell`), the log-out cell (`HVLogoutCell`), and
// the page of the account's services (`HVMyServiceViewController`), which lists nothing.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVUserCell : public UITableViewCell {
 public:
  explicit HVUserCell(const std::string& reuseIdentifier);
  // The background picture takes the content view's width and this height.
  void updateHeight(double height);

  std::string userImageName;
  std::string userName;
  std::shared_ptr<UIImageView> imageBtn;
  std::shared_ptr<UILabel> userNameLabel;
  std::shared_ptr<UILabel> userLabel;
  std::shared_ptr<UIImageView> backImg;
  std::shared_ptr<UIImageView> cutPhoto;
  // Has no action: the page that would show this cell decides what it opens.
  std::shared_ptr<UIButton> changeNameBtn;
};

class HVLogoutCell : public UITableViewCell {
 public:
  explicit HVLogoutCell(const std::string& reuseIdentifier);
  // Frameless and without an action of its own: the table that shows the cell places and wires it.
  std::shared_ptr<UIButton> btn;
};

class HVMyServiceViewController : public BaseTableViewController {
 public:
  void viewDidLoad() override;
  void setNavigationBar();
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 0; }
};
