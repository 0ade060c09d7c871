// The accounts one device is shared with: each row cancels its share (after a confirmation) or opens the
// sharee's permissions; pulling down asks for the list again. Closing tells the share page how many remain.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/album/HVShareModel.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/pull_refresh.h"

// Carries a row's button taps to the page by account name rather than by row number, so an answer
// still fits the right sharee after the list has been reloaded or shortened.
class HVDeleteShareDelegate {
 public:
  // Virtual, so an implementer deleted through this interface is destroyed completely.
  virtual ~HVDeleteShareDelegate() = default;
  virtual void deleteShareUser(const std::string& account) = 0;
  virtual void powerControlUser(const std::string& account) = 0;
};

// Holds no sharee of its own: the row's account, device and size arrive as arguments of
// updateCellWithUsername, so a reused cell has to be given them again for its new row.
class HVshareListCell : public UITableViewCell {
 public:
  HVshareListCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
  void build();
  void updateCellWithUsername(const std::string& account, const std::string& deviceGuid, double height, double width,
                              long row);
  void cancleClick(const std::shared_ptr<UIButton>& button);
  std::shared_ptr<UIImageView> icon, HeadlineImageView, BlineImageView;
  std::shared_ptr<UILabel> deviceLabel, accountLabel;
  std::shared_ptr<UIButton> cancelButton, powerButton;
  // Weak because the page that implements the interface also owns the table and its cells; a
  // strong pointer here would keep page and cells alive in a circle. Lock it and test the result
  // before each use.
  std::weak_ptr<HVDeleteShareDelegate> deleteDelegate;
};

class HVShareListControlTableViewController : public BaseTableViewController,
                                              public HVDeleteShareDelegate,
                                              public QLAlertViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void deleteShareUser(const std::string& account) override;
  void powerControlUser(const std::string& account) override;
  void getShareList();
  void tableViewAddRefreshHeaderForAction(const std::shared_ptr<UITableView>& table,
                                          std::function<void()> action) override;
  void headerRefreshingData() override;
  void testEndRefreshing();
  // The arguments name the alert, the button and the entered values but no account, so the account
  // being asked about has to be remembered by the page while the alert is open.
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 85; }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 15; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;

  // The page does not keep its listener alive: the pointer may have expired by the time this page
  // closes, and then there is nobody to tell.
  std::weak_ptr<HVListDeleteRefreshShareNumNDelegate> delegate;
  std::string deviceGuid;
  std::vector<std::shared_ptr<HVShareModel>> shareArray;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::vector<std::shared_ptr<HVShareModel>> shareArr;
  std::string delUser;
  std::shared_ptr<QLAlertView> confirmAlert;
  std::shared_ptr<PullRefreshHeader> header;

 private:
  std::shared_ptr<HVShareListControlTableViewController> me();
  uint64_t refreshTimer_ = 0;
};
