// The first page of password recovery: the account (handed over by the login page) is checked with the
// account service and, when it exists, the verification-code page opens on its find-password road.
//
// Threads: main thread.
#pragma once

#include "app/account/HVRegisterViewController.h"

class HVFindPassWordInputUserViewController : public HVRegisterViewController {
 public:
  void viewDidLoad() override;
  void nextBtnClicked() override;
  void gotoInputNewPassWordViewController();
  std::string strAccount;
};
