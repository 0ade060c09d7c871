// The window-wide prompt that confirms a device restart or factory reset, or takes a new password for the
// device's "admin" account, and sends the command. The shell keeps one, hidden; an opener sets `deviceModel`
// (and `systemVC` for a password), calls a show operation and brings the prompt to the front. Every button
// posts "hiddenTipView". The family comes from the user setting `IPCTurnOperation` (YES: connect library).
//
// Threads: main thread; facade replies arrive on library threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/HVSystemControlViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVDeviceTipView : public UIView,
                        public UITextFieldDelegate,
                        public QLKModifyDeviceInfoDelegate,
                        public nbrNetWorkHelpTextDataDelegate {
 public:
  static constexpr int kMaxPassword = 12;

  explicit HVDeviceTipView(CGRect frame);
  // Builds the backdrop and both panels, all hidden.
  static std::shared_ptr<HVDeviceTipView> initWithFrame(CGRect frame);

  uint64_t notificationType = 0;  // 0 restart, 1 factory reset, 2 password
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::shared_ptr<HVSystemControlViewController> systemVC;
  std::shared_ptr<UIView> shadowView, tipBackView, resetPwdBackView;
  std::shared_ptr<UILabel> tipLabel, deviceName;
  std::shared_ptr<UITextField> user, pwd;
  std::shared_ptr<UIButton> sureBtn, cancelBtn, sureBtnPwd, cancelBtnPwd, eyeBtn;

  void showRestartTip();
  void showResetTip();
  void showResetPwd();
  void refreshPassword();
  void btnClick(const std::shared_ptr<UIButton>& sender);
  void showPwd(const std::shared_ptr<UIButton>& sender);
  void restartIPC();
  void formatDevice();
  void reOpenDeviceClick();
  void reSetDeviceClick();
  void modifyDeviceUserAndPsw();
  void TurnModifyDeviceMasterPassword(int power);

  void modifyDeviceInfoSuccessCallBack() override;
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  bool textFieldShouldReturn(UITextField& field) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;

 private:
  std::shared_ptr<HVDeviceTipView> me();
  void build();
  void handleReply(int type, const Json::Value& reply);
  void acceptedChange();
  void writeApDeviceEntry();
  // Closes the busy indicator with "device_modify_failed" when nothing ended it within the limit.
  void armBusyLimit();
  int busyGeneration_ = 0;
};
