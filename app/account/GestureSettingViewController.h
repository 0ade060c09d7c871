// The gesture-lock settings: create a pattern (lock off), or switch the lock off and change the pattern (lock
// on). Every action pushes the gesture-lock screen; the page redraws itself from the stored lock switch when
// that screen reports back ("isSettingNotice").
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/controls.h"

class HVPatternClickDelegate {
 public:
  virtual ~HVPatternClickDelegate() = default;
  virtual void HVSwitchTableViewCellClick(long row, int status) { (void)row, (void)status; }
};

class SettingCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  void initContentCellsWithTitle(const std::string& title, const std::string& titleDes, double w, double h, long index,
                                 bool isBtn, bool btnSelect);
  void alarmClick();
  std::weak_ptr<HVPatternClickDelegate> delegate;
  std::shared_ptr<UIButton> button;
};

class GestureSettingViewController : public BaseTableViewController, public HVPatternClickDelegate {
 public:
  GestureSettingViewController() : BaseTableViewController(UITableViewStyleGrouped) {}
  ~GestureSettingViewController() override;
  void viewDidLoad() override;
  void reloadView();
  void setPasswordAction(bool on);
  void setTrackAction(bool on);
  void HVSwitchTableViewCellClick(long row, int status) override;

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  bool isSetting = false;

 private:
  std::shared_ptr<GestureSettingViewController> self();
  void pushGesture(long mode, bool former, bool close, bool change);
  std::shared_ptr<NSNotificationObserver> observer_;
};
