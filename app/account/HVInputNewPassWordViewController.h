// The last page of password recovery: the new password, sent once with the account and the accepted code; on
// success the login page comes back with the account filled in. It shares the registration password page's
// field rules and return to the login page.
//
// Threads: main thread.
#pragma once

#include "app/account/HVRegisterNextViewController.h"

class HVInputNewPassWordViewController : public HVRegisterNextViewController {
 public:
  void layoutDidLoaded(UIViewController&) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool checkoutPassword();
  void registerBtnClicked() override;
  void findBtnClicked() { registerBtnClicked(); }
};
