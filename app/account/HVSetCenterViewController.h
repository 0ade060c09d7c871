// The settings centre: the mobile-network warning switch, the push settings, the device libraries' MTU, the
// gesture lock and the cache clean-up.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"

// Table page that is its own alert delegate. It has to be owned by a shared_ptr, since self()
// hands it out as button target and alert delegate.
class HVSetCenterViewController : public BaseTableViewController, public QLAlertViewDelegate {
 public:
  HVSetCenterViewController() : BaseTableViewController(UITableViewStylePlain) {}
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  // The reference points into this page and is valid only while the page lives.
  const std::vector<std::string>& arrayList();
  const std::vector<std::string>& infoArrayList();
  // Pushes the gesture-lock screen, telling it through "isSetting" whether the lock is on.
  void root();
  void goClearCacheVC();
  void checkBtn(const std::shared_ptr<UIButton>& button);
  void showMtuChooser();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // The MTU shown: kMtuValue, or "1400" when it is empty.
  static std::string currentMtu();

  // Must agree with the row counts and the section tests in the selection handler.
  long numberOfSectionsInTableView(UITableView&) override { return 3; }
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  // Values behind the chooser's entries, in the order showMtuChooser() lists their labels: a
  // choice of 0 applies 700, 1 applies 1400.
  std::vector<std::string> array{"700", "1400"};
  // Entry marked when the chooser opens, worked out again each time; the choice made comes back as
  // the callback's own argument.
  int selectedIndex = 1;
  std::shared_ptr<QLAlertView> mtuAlert;

 private:
  std::shared_ptr<HVSetCenterViewController> self();
  // Empty means not loaded yet.
  std::vector<std::string> titles_, infos_;
};
