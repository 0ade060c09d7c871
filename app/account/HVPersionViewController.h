// The personal centre, the main screen's last tab: a header with the account's head image and nickname (or
// masked account) that opens the user information page, and rows to the album, the store's orders (Simplified
// Chinese only), membership, help, about, the settings centre and, when the server allows it, the experience
// mode of the live video.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVCenterTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  void initCenterCell();
  void updateCellWithImage(const std::string& image, const std::string& title, double height, double width,
                           bool showHeadLine, bool indentBottomLine);
  void setSelected(bool, bool = false) override {}

  std::shared_ptr<UIImageView> imageIcon;
  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UIImageView> bottomLine;
  std::shared_ptr<UIImageView> indicatorImv;
};

class HVPersionViewController : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  ~HVPersionViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void checkUseInfo();
  void ReloadData();
  void changeHeadIcon();
  void userClick();
  // An account of more than 12 characters as its first 3, "******" and its last 3.
  static std::string maskedAccount(const std::string& account);

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  std::vector<std::string> titleArray;
  std::vector<std::string> ImageArray;
  std::shared_ptr<UILabel> nickName;
  std::shared_ptr<UIImageView> headImageView;
  std::shared_ptr<UIImageView> indicatorImv;
  std::shared_ptr<UITableView> tableView;

 private:
  std::shared_ptr<HVPersionViewController> self();
  void placeName();
  void removeExperienceRow();
  std::vector<std::shared_ptr<NSNotificationObserver>> observers_;
};
