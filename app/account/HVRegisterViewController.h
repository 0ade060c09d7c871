// The first page of registration: the account to register (a mobile number or an e-mail address), checked
// for its form and then with the account service; a free account goes on to the verification-code page.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/text_view.h"

class HVRegisterViewController : public BaseViewController, public UITextFieldDelegate, public UITextViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  void touchesBegan(const UITouchSet&, const UIEvent&) override;

  void setRegisterUI();
  void backBtnClick();
  void delUserClick();
  virtual void nextBtnClicked();
  void checkUserName();
  void getCheckCode();
  virtual void gotoNext();
  void hiddenTipView();
  void showTip(const std::string& key);
  // The account rule: a mobile number (loose test) or an e-mail address.
  static bool validAccount(const std::string& text);

  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  bool textViewShouldInteractWithURLInRange(UITextView& textView, const std::string& url, NSRange range) override;

  std::shared_ptr<UITextField> userNameWithFiled;
  std::shared_ptr<UIButton> delUser;
  std::shared_ptr<UIActivityIndicatorView> indicator;
  std::shared_ptr<UIView> tipBackView;
  std::shared_ptr<UILabel> tipLabel;
  std::shared_ptr<UIButton> nextBtn;
  std::shared_ptr<UITextView> agreementTextView;
  std::shared_ptr<UILabel> titleLabel;

 private:
  std::shared_ptr<HVRegisterViewController> self();
};
