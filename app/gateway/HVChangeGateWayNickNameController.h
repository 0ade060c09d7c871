// The rename page of a gateway sub-device: the name in a text field of at most 20 characters and a confirm
// button that refuses an empty name ("nickNameNotNil") or one with characters a name may not hold
// ("nickNameErr"), and otherwise leaves the page and hands the name to its delegate.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class changeNicknameDelegte {
 public:
  virtual ~changeNicknameDelegte() = default;
  virtual void changNickname(const std::string& name) { (void)name; }
};

class HVChangeGateWayNickNameController : public BaseViewController, public UITextFieldDelegate {
 public:
  static constexpr long kMaxCharacters = 20;

  bool isSensor = false;
  std::string nickName;
  std::weak_ptr<changeNicknameDelegte> delegate;

  void viewDidLoad() override;
  void confirmClick();
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;

  std::shared_ptr<UITextField> nameField;
  std::shared_ptr<UIButton> confirmButton;
};
