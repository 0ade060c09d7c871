// Adding a device by typing its number: the number's form is checked while typed; the add action recognises
// the phone already joined to that device's hotspot, else asks the device service whether the device is bound,
// online and how it is provisioned, and goes on to the bind page, the reset-and-ready page or the owner panel.
//
// Threads: main thread; web replies arrive on it.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"

class HVInputDeviceGuidViewController : public BaseViewController,
                                        public UITextFieldDelegate,
                                        public QLAlertViewDelegate {
 public:
  static std::shared_ptr<HVInputDeviceGuidViewController> make();

  std::shared_ptr<UITextField> deviceIdTextfield;
  std::shared_ptr<UIButton> addBtn;
  std::shared_ptr<UIButton> delUser;
  int deviceConstly = 0;
  bool canBack = true;
  std::shared_ptr<QLAlertView> tipAlert;
  std::shared_ptr<UIView> bindInfoView;
  std::shared_ptr<UILabel> tipLable;
  std::shared_ptr<UILabel> gateWay;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void creatUI();
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  void delUserClick();
  void btnClick();
  void getDeviceBindStatus();
  void getDeviceOnlineStatus(bool bound);
  void getDeviceNetModel(bool bound);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void addDevice();
  void creatBindInfo(const std::string& text);
  void bottomBtnClick();
  void showNetErr();
  void handleSingleFingerEvent();
  void backClick();
  static std::string getWifiName();
  // The live check: a number the add button may be pressed for.
  static bool acceptable(const std::string& text);

 private:
  std::shared_ptr<HVInputDeviceGuidViewController> self();
  std::string number() const;
  void setArmed(bool armed);
};
