// The password change of the logged-in account: the current password, the new one twice, one request to the
// account service, then a logout to the login page so that the user logs in with the new password.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVChangePassWordViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const UITouchSet&, const UIEvent&) override;
  void setRegisterUI();
  void backBtnClick();
  void delUser(long tag);
  void nextBtnClicked();
  bool checkoutOldPassword();
  bool checkoutInput();
  void quit();

  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;

  std::shared_ptr<UITextField> oldPwdFiled, PwdFiled, PwdSureFiled;
  std::shared_ptr<UIButton> delOldPwd, delNewPwd, delNewPwdSure;
  std::shared_ptr<UIImageView> oldTextfieldRightView, textfieldPwdRightView, textfieldConfirmRightView;
  std::shared_ptr<UIButton> nextBtn;
  bool showTip = false;

 private:
  std::shared_ptr<HVChangePassWordViewController> self();
  std::string storedPassword() const;
  void toast(const std::string& key);
};
