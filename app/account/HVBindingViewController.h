// Binding a phone number or an e-mail address to the logged-in account on one page: the address (checked as the
// user leaves the field, then asked of the service), the code with its get-code button and 120 s countdown, and
// the bind button. Nothing opens it yet: an opener creates it, sets `isBindingPhone` and pushes it on a stack
// whose first page is where the user lands after binding.
//
// Threads: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"

class HVBindingViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  ~HVBindingViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void showUI();
  // The address check for the kind being bound (runs once per trigger).
  void judgePhone();
  void judgeEmail();
  void judgeIsValiadate();
  void getCheckCodeClick();
  // The code request (the member `getCheck` is the flag that one is wanted).
  void sendCheckCode();
  bool judgeCheckCode();
  static bool isValiadateVerifyCode(const std::string& code);
  void binding();
  void secondCount();
  void applicationDidEnterBackground();
  void applicationDidEnterForeground();
  void showTip(const std::string& text);
  void hiddenTipView();

  bool textFieldShouldBeginEditing(UITextField& field) override;
  bool textFieldShouldEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

  bool isBindingPhone = false;
  std::shared_ptr<UITextField> inputTextfield, checkCode;
  std::shared_ptr<UIButton> getCheckCode, bindButton;
  std::shared_ptr<UILabel> countdownLabel;  // tag 1002, over the get-code button
  std::shared_ptr<UIView> tipBackView;
  std::shared_ptr<UILabel> tipLabel;
  std::shared_ptr<UIImageView> nameRightView;
  std::shared_ptr<NSTimer> timer;
  int64_t seconds = 0;
  bool getCheck = false;
  bool changeBtnStatus = true;
  double backGroudDate = 0;
  int64_t backGroundTime = 0;

 private:
  std::shared_ptr<HVBindingViewController> self();
  void judgeAccount();
  void startCountdown(int64_t from);
  bool checking_ = false;  // the address check is running (ending the field's editing runs it too)
  std::vector<std::shared_ptr<NSNotificationObserver>> observers_;
};
