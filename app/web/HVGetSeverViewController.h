// The service-status query: a user proves control of an account by a verification code the account service
// sends, then asks the support service for the status of the account's services; each result row shows a
// contact, a service name and a status. The support service's signing constant is configuration, never shown
// or logged.
//
// Threads: main thread; the countdown is a main-loop timer that holds the page weakly and ends with it.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/scroll_view.h"

class webTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::shared_ptr<UILabel> nameLable, severLable, statusLabel;
  void initCenterCell();
  void updateInfo(const Json::Value& row, double width);
};

class HVGetSeverViewController : public BaseViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public UITextFieldDelegate {
 public:
  ~HVGetSeverViewController() override;
  void layoutDidLoaded(UIViewController& controller) override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void lodeUI();
  void setUI();
  void getCheckCodeAction();
  void registerBtnClicked();
  bool judgeCheckCode();
  static bool isValiadateVerifyCode(const std::string& text);
  static std::string md5(const std::string& text);
  // md5 of the signing constant, the account and the code, joined.
  static std::string signature(const std::string& account, const std::string& code);
  void secondCount();
  void showTipWithTip(const std::string& tip);
  void hiddenTipView();
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  bool textFieldShouldReturn(UITextField& field) override;

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  std::shared_ptr<UIScrollView> backScrollview;
  std::shared_ptr<UITextField> passWordSure, checkCode;
  std::shared_ptr<NSTimer> _timer;
  long long seconds = 0;
  std::shared_ptr<UIButton> getCheckCode, queryButton;
  std::shared_ptr<UIImageView> passwordImage, passwordSureImage;
  std::shared_ptr<UITableView> tableViewList;
  Json::Value infoArr = Json::Value(Json::arrayValue);
  bool needHiddenNav = false;
  std::string userName;
  std::shared_ptr<UIView> tipBackView;
  std::shared_ptr<UILabel> tipLabel, countLabel;

 private:
  std::shared_ptr<HVGetSeverViewController> me();
  void pauseTimer();
  void stopCountdown();
  uint64_t tipGeneration_ = 0;
};
