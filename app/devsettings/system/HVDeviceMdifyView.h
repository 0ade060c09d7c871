// A small dialog that edits a device's nickname or the login the account's device entry uses, and sends the
// change to the device web service; for a sub-device of an older-family gateway the nickname goes to the
// delegate instead. Closing removes the view's container (its superview).
//
// Threads: main thread only; web replies arrive on the main queue.
#pragma once

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVDeviceMdifyViewSureButtonClickDelegate {
 public:
  virtual ~HVDeviceMdifyViewSureButtonClickDelegate() = default;
  virtual void hVDeviceMdifyViewSureButtonClickDelegate(const std::string& /*nickname*/) {}
};

class HVDeviceMdifyView : public UIView, public UITextFieldDelegate {
 public:
  static constexpr long kUserTag = 701, kPasswordTag = 702, kCancelTag = 101, kSureTag = 102;

  HVDeviceMdifyView(CGRect frame, bool isHasNick);
  static std::shared_ptr<HVDeviceMdifyView> initWithFrame(CGRect frame, bool isHasNick);

  std::string deviceGuid;
  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  bool isGateWay = false;
  std::weak_ptr<HVDeviceMdifyViewSureButtonClickDelegate> delegate;

  void setViewWithNickName(const std::string& nickName, const std::string& guid);
  void setViewWithUserName(const std::string& user, const std::string& password);
  void btnClicked(const std::shared_ptr<UIButton>& button);
  void modifyDeviceInfo();
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;

  bool isHasNickName = true;
  std::shared_ptr<UILabel> titleLabel, deviceGuidLabel;
  std::shared_ptr<UITextField> myTextField, userField, passwordField;

 private:
  void build();
  void close();
  bool hasName() const;
};
