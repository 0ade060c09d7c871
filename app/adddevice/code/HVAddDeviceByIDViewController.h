// Binding an online device with its number, its login and a nickname. Viewers of the cat-eye family that
// still use the family device account get the account fields hidden and that account sent. After the bind
// the free cloud offer opens when the service has it open for the device, else the home page.
//
// Threads: main thread; web replies arrive on it.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVAddDeviceByIDViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  // Parameters: "LandeviceNum", "conStyle", "type".
  static std::shared_ptr<HVAddDeviceByIDViewController> make(const Json::Value& params = Json::Value());

  std::string LandeviceNum;
  int conStyle = 0;
  int type = 0;
  std::shared_ptr<UITextField> deviceIdTextfield, userTextfield, passwordTextfield, nickNameTextfield;
  std::shared_ptr<UIButton> addBtn;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void showUI();
  void changeViewWithStatus(bool hidden);
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  void btnClick();
  void getFreeCloud();
  void getDeviceInfo();
  void backClick();

 private:
  std::shared_ptr<HVAddDeviceByIDViewController> self();
  std::shared_ptr<UITextField> field(double y, const std::string& placeholder);
  void goRoot();
  double fieldTop_ = 0, unit_ = 1;
};
