// The verification-code page of registration and password recovery: asks the account service to send a code
// to the account (a signed request), takes it in four one-digit boxes and has the service check it. A new code
// may be asked for 120 seconds after the last; the wait is kept per road and account in the user settings and
// counted on by the application delegate while the page is not shown.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"

class HVVerificationCodeViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }

  void loadData();
  void loadUI();
  void secondCount();
  void sendVerificationCode();
  static std::string getTextFieldText(const std::string& text);
  static bool isValiadateVerifyCode(const std::string& text);
  static bool judgeCheckCode(const std::string& text) { return !text.empty() && isValiadateVerifyCode(text); }
  void backBtnClick();
  // The service accepted the code: the next page of the road (binding overrides it).
  virtual void codeAccepted(const std::string& code);
  // The countdown key of this road and account.
  std::string secondsKey() const;

  void textFieldDidBeginEditing(UITextField& field) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;

  std::string userName;
  bool isRegister = false;
  std::shared_ptr<UITextField> oneTF, twoTF, threeTF, fourTF;
  std::shared_ptr<UILabel> titleLable;
  std::shared_ptr<UILabel> middleLable;
  std::shared_ptr<UILabel> bottomLable;
  int32_t seconds = 0;
  std::shared_ptr<NSTimer> timer;

 protected:
  std::shared_ptr<HVVerificationCodeViewController> self();
  void checkCode();
  void setBottom(const std::string& text, bool underline, bool teal);
};
