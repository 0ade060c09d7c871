// Binding a phone number or an e-mail address to the logged-in account. Step one takes the address and checks
// that no account has it; step two sends a signed code to it, checks the code and binds the address.
//
// Threads: main thread.
#pragma once

#include "app/account/HVRegisterViewController.h"
#include "app/account/HVVerificationCodeViewController.h"

class HVBindNewViewController : public HVRegisterViewController {
 public:
  void viewDidLoad() override;
  void gotoNext() override;
  bool isBindingPhone = false;
};

class HVBindNewTwoViewController : public HVVerificationCodeViewController {
 public:
  HVBindNewTwoViewController() { isRegister = true; }
  // The code page as it stands (its title asks for the code); only what an accepted code does differs.
  void codeAccepted(const std::string& code) override;
  void binding(const std::string& code);
  bool isBindingPhone = false;
};
