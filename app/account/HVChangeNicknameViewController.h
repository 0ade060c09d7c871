// The nickname of the logged-in account: checked on the phone (at most 20 ASCII characters or 10 ideographs),
// sent to the account service, stored in the user table and handed back to the opener.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/account/UserInfoViewController.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVChangeNicknameViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void setRegisterUI();
  void backBtnClick();
  void delUserClick();
  void nextBtnClicked();
  // Each UTF-16 unit of 127 or below counts 1, any other 2.
  static size_t textLength(const std::string& text);

  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;

  std::weak_ptr<changeNicknameDelegte> delegate;
  std::string nickName;
  std::shared_ptr<UITextField> userNameWithFiled;
  std::shared_ptr<UIButton> delUser;
  std::shared_ptr<UIButton> nextBtn;

 private:
  std::shared_ptr<HVChangeNicknameViewController> self();
};
