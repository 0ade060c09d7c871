// The last page of registration: the new account's password, sent with the account and the code accepted on
// the verification-code page; a registered account goes back to the login page, filled in there.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVRegisterNextViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  void layoutDidLoaded(UIViewController&) override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  void touchesBegan(const UITouchSet&, const UIEvent&) override;

  void lodeUI();
  void setUI();
  void backBtnClick();
  void lookPassWordClick();
  void delPassWordClick();
  virtual void registerBtnClicked();
  void back() override;
  bool judgePassword();
  bool judgeCheckCode();
  static bool isValiadateVerifyCode(const std::string& text);
  void showTipWithTip(const std::string& text);
  void hiddenTipView();

  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;

  std::string userName;
  std::string verificationCode;
  std::shared_ptr<UIView> tipBackView;
  std::shared_ptr<UILabel> tipLabel;
  std::shared_ptr<UITextField> passWord;
  std::shared_ptr<UIButton> lookPassWord;
  std::shared_ptr<UIButton> delPassWord;
  std::shared_ptr<UIButton> registerBtn;

 protected:
  std::shared_ptr<HVRegisterNextViewController> self();
};
