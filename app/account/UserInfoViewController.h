// The page of the logged-in account: head photo, account, nickname, password and the bound phone and e-mail,
// each row leading to its page, and the logout, which ends the login everywhere and returns to the login page.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/UserOperationModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/image_picker.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

// The nickname page's listener.
class changeNicknameDelegte {
 public:
  virtual ~changeNicknameDelegte() = default;
  virtual void changNickname(const std::string& nickname) { (void)nickname; }
};

class UserInfoViewController : public BaseViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public UIImagePickerControllerDelegate,
                               public changeNicknameDelegte {
 public:
  ~UserInfoViewController() override;
  void viewDidLoad() override;
  void loadUI();
  const std::vector<std::shared_ptr<UserOperationModel>>& arrayList();
  void didSelectRowInSectionContent(long row);
  void changeName();
  void bindPhone();
  void bindEmail();
  void changNickname(const std::string& nickname) override;
  void setUserPhoto();
  // The head photo: the sheet of the camera and the library, each through the platform's picker with editing;
  // the picked picture replaces the file at `imagePath`.
  void userClick();
  void takePhoto();
  void LocalPhoto();
  bool imagePickerControllerDidFinishPickingImageEditingInfo(UIImagePickerController& picker,
                                                             const std::shared_ptr<UIImage>& image,
                                                             const UIImagePickerInfo& editingInfo) override;
  void nextClick();
  void quit();
  // An e-mail address of more than 16 characters as its first 7, "***" and its last 7.
  static std::string maskedMail(const std::string& mail);

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UIImageView> headImageView;
  std::shared_ptr<UIButton> logoutBtn;
  std::shared_ptr<UIView> headerView;
  std::string userName;
  std::string imagePath;

 private:
  std::shared_ptr<UserInfoViewController> self();
  void buildRows();
  std::vector<std::shared_ptr<UserOperationModel>> rows_;
  bool built_ = false;
  bool mobileAccount_ = false;
  std::shared_ptr<NSNotificationObserver> quitObserver_;
};
