// The clear-cache page: how much room the cached device pictures, alarm videos and cloud alarm pictures take
// in the Documents folder, a choice of any of them, and the deletion of the chosen folders' contents (never
// the folders) after a confirmation, on the global queue.
//
// Threads: main thread; the clearing task runs on the global queue on a copy of the selection and comes back
// to the main queue to finish.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "app/web/HVClearCacheTableViewCell.h"

class HVClearCacheViewController : public BaseViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public QLAlertViewDelegate {
 public:
  static constexpr long kSelectAllTag = 504;
  static constexpr long kRowTag = 500;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  const std::vector<std::string>& cellArr();
  const std::vector<std::string>& iconArray();
  const std::vector<std::string>& pathArray();
  // Bytes below a folder of Documents (every entry, folders' own sizes included); `number` grows by the count.
  float folderSizeAtPath(const std::string& path);
  static long long fileSizeAtPath(const std::string& path);
  void selectAction(const std::shared_ptr<UIButton>& button);
  std::string bottomLableSize(const std::vector<long>& selection);
  void delegateAction();
  void clear();
  void clearCacheSuccess();
  void clearCacheZero();
  // Deletes every sub-path below the folder (listed first), leaving the folder (any thread).
  static void clearFolder(const std::string& folder);

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  std::vector<long> selectArr;
  double clearSize = 0;
  int number = 0;
  std::shared_ptr<UILabel> allSelectlabel;
  std::shared_ptr<UIButton> allSelectBtn, deleteButton;
  std::shared_ptr<QLAlertView> clearCacheAlert;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UIView> bottomView;

 private:
  std::shared_ptr<HVClearCacheViewController> me();
  void updateBottomLabel();
  std::vector<std::string> cells_, icons_, paths_;
};
