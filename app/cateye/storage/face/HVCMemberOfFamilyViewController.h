// The family members a cat-eye recognises: one row per member with the avatar, nickname and a delete button.
// The right bar button adds a member, a tap opens the member's face photos, a long press renames the member;
// the list is fetched again whenever the user comes back from one of those pages.
//
// Threads: main thread only (the face service's replies come on the main queue).
#pragma once

#include <json/value.h>

#include <memory>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/table_view.h"

class HVCMemberOfFamilyViewController : public BaseViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate {
 public:
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  Json::Value arrayList{Json::arrayValue};  // the member entries of the last reply
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UIButton> rightNavBtn;
  bool isOperationPush = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void loadData();
  void addMember();
  void deleteMember(const std::shared_ptr<UIButton>& sender);
  void longPress(UILongPressGestureRecognizer& recognizer);
  void openPhotos(long row);

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

 private:
  std::shared_ptr<HVCMemberOfFamilyViewController> self();
  void push(const std::shared_ptr<UIViewController>& page);
};
