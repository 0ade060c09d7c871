// The side menu of the main screen: the account's device groups (the ungrouped entry first), choosing the one
// the home list shows, a home/out switch per group for its alarm pushes, the list-size button, and the way to
// the group management and explanation pages. Without groups it offers creating one and the explanation.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/devices/HVDeviceManager.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVSwitch.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVGroupCellTableViewCell : public UITableViewCell, public HVSwitchChangeDelegate, public HVDeviceManagerDelegate {
 public:
  using UITableViewCell::UITableViewCell;
  // Rebuilds the content for a group (null: the ungrouped entry) at `row`.
  void initCenterCell(const Json::Value& group, int row);
  void updateCellWithtitle(const std::string& title, double height, double width, bool select);
  void switchClick();
  void HVSwitchChange(bool isOn, int row) override;
  void opeartionSuccess(int result) override;

  std::shared_ptr<UIImageView> imageIcon;
  std::shared_ptr<UILabel> titleLabel, desTitle;
  std::shared_ptr<UIView> bottomLine;
  std::shared_ptr<HVSwitch> SV;
  std::shared_ptr<UIButton> SwitchBtn;
  bool needShowSuccess = false;
  int row = 0;
  Json::Value group;
};

class DEMOGroupViewController : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  ~DEMOGroupViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void applicationDidEnterForeground();
  void controlDeviceList();
  void managerGroup();
  // Shows the table that fits the groups held now and asks the home screen to reload.
  void chooseTable();
  static std::string getWifiName();

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView&, NSIndexPath) override {
    return UITableViewCellEditingStyleNone;
  }
  bool tableViewCanEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }

  std::shared_ptr<UITableView> tableViewNoSetGroup, tableViewSetGroup;
  std::shared_ptr<UIImageView> headView;
  std::shared_ptr<UIButton> managerGroupBtn, controlDeviceListBtn;
  std::shared_ptr<UIView> middleLine;
  bool isMenuView = false;
  double menuWidth = 0, sideMargin = 0, barHeight = 0, tableTop = 0;

 private:
  std::shared_ptr<DEMOGroupViewController> self();
  void showContent(const std::shared_ptr<UIViewController>& root);
  void closeMenu();
  void offerOtherSize();
  std::shared_ptr<UITableView> makeTable();
  std::shared_ptr<NSNotificationObserver> foreground_;
};
