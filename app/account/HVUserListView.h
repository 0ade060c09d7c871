// The drop-down of the accounts saved on the phone, under the login page's account field: a bordered table of
// the user table's account names. Picking a row hands the name to the delegate and stores it as the account
// the login page shows; a swipe deletes an account from the phone.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/table_view.h"

// Every method is optional.
class userListDelegate {
 public:
  virtual ~userListDelegate() = default;
  virtual void didSelectItem(const std::string& user) { (void)user; }
  virtual void clearTextfield() {}
  virtual void hiddenView() {}
  virtual void updateFrame(int count) { (void)count; }
  virtual void onShow() {}
  virtual void onHide() {}
};

class HVUserListView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
 public:
  // initWithFrame: (the table's data source and delegate are set by `make`).
  static std::shared_ptr<HVUserListView> make(CGRect frame);
  explicit HVUserListView(CGRect frame);

  void getUserInfo();
  void show();
  void hide();
  void reloadData();

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView, UITableViewCellEditingStyle style,
                                                    NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  // The swipe's one button, titled "del_dev", commits the delete.
  std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(
      UITableView& tableView, NSIndexPath indexPath) override;

  // Height of the open list for `count` accounts: 40 points each, at most 120.
  static double heightFor(size_t count) { return count <= 3 ? 40.0 * double(count) : 120.0; }

  long selectIndex = -1;
  std::weak_ptr<userListDelegate> delegate;
  std::string userTextfield;
  std::shared_ptr<UITableView> userTableView;
  std::vector<std::string> userDataArr;
  CGRect myFrame{};

 private:
  std::shared_ptr<UITableViewRowAction> deleteAction_;
};
