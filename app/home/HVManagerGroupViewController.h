// The group management page, opened from the side menu as the root of a stack of its own: the account's
// groups with their device counts, adding one (at most six) and deleting one after a confirmation. Its back
// button reopens the side menu. Also the one-page explanation of groups.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/devices/HVDeviceManager.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

// Told by the group editor that a group opened from the management page was created.
class VCJumpDelegate {
 public:
  virtual ~VCJumpDelegate() = default;
  virtual void jumpToLastVC() {}
};

class HVGroupTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  // Rebuilds the content: the name, "(count)" beside it, the arrow and the bottom line.
  void initContentCells(const std::string& title, const std::string& count, double width, double height);
  std::shared_ptr<UILabel> labelTitle, desTitle;
  std::shared_ptr<UIImageView> BlineImageView;
};

class HVManagerGroupViewController : public BaseTableViewController,
                                     public HVDeviceManagerDelegate,
                                     public VCJumpDelegate,
                                     public QLAlertViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Back to the side menu (virtual: a test stands in for the menu's hand-over).
  void BackClick() override;
  void addGroupClick();
  void creatNoGroupView();
  void jumpToLastVC() override;
  void opeartionSuccess(int result) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.000001; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView&, NSIndexPath) override {
    return UITableViewCellEditingStyleDelete;
  }
  std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(
      UITableView& tableView, NSIndexPath indexPath) override;

  // The number of devices of a group: its entry of the manager's groupDevInfoDict.
  static size_t deviceCount(const std::string& groupId);

  Json::Value groupArr = Json::Value(Json::arrayValue);
  std::shared_ptr<UIButton> addGroupBtn;
  bool jumpToCreat = false;
  // `jumpToLastVC` of the group table: a group created from this page, so the page leaves when it shows again.
  bool leaveOnAppear = false;
  long delIndex = -1;
  bool showResult = false;
  std::shared_ptr<UIView> NoGroupView;
  std::shared_ptr<QLAlertView> deleteAlert;

 private:
  std::shared_ptr<HVManagerGroupViewController> self();
  void refreshGroups();
  std::shared_ptr<UITableViewRowAction> rowAction_;
};

class HVGroupSummaryViewController : public BaseViewController {
 public:
  void viewDidLoad() override;
  void BackClick() override;
  std::shared_ptr<UILabel> helpLabel;
};
