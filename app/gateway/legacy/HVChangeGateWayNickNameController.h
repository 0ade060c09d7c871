// The one-field page on which the user names a gateway, a lock or a gateway sub-device. In sensor mode it only
// checks the name, closes and hands it to its delegate (which renames on the gateway); in web mode it renames
// in the third web service first. The name rule allows at most 20 letters, digits, "_.()+-" and CJK ideographs.
// HVGateWayModifyView is the same web rename as a dialog panel.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

namespace gwlegacy {

class changeNicknameDelegte {
 public:
  virtual ~changeNicknameDelegte() = default;
  virtual void changNickname(const std::string& name) = 0;
};

class HVChangeGateWayNickNameController : public BaseTableViewController, public UITextFieldDelegate {
 public:
  static constexpr double kTipSeconds = 3;
  static constexpr size_t kMaxCharacters = 20;

  std::string nickName;
  bool isSensor = false;
  std::shared_ptr<DeviceInfoModel> gateWayInfoModel;
  std::weak_ptr<changeNicknameDelegte> delegate;

  std::shared_ptr<UITextField> userNameWithFiled;
  std::shared_ptr<UIButton> nextBtn, clearBtn;
  std::shared_ptr<UIView> tipBackView;
  std::shared_ptr<UILabel> tipLabel;

  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  void changeClick();
  void modifyDeviceInfo();
  void clearClick();
  void showTip(const std::string& text);

  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;

  // The text after replacing `range` (UTF-16 units) of `text` with `string`.
  static std::string replaced(const std::string& text, NSRange range, const std::string& string);
  // Characters (code points) of a text, and its first `n`.
  static size_t characters(const std::string& text);
  static std::string firstCharacters(const std::string& text, size_t n);

 private:
  std::shared_ptr<HVChangeGateWayNickNameController> self();
  void setArmed(bool armed);
  uint64_t tipGeneration_ = 0;
};

class HVGateWayModifyView : public UIView, public UITextFieldDelegate {
 public:
  static std::shared_ptr<HVGateWayModifyView> initWithFrame(CGRect frame, bool isHasNick);
  void setViewWithNickName(const std::string& nickName, const std::string& deviceGuid);
  void btnClicked(const std::shared_ptr<UIButton>& button);
  void modifyDeviceInfo();
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;

  std::shared_ptr<DeviceInfoModel> gateWayInfoModel;
  std::shared_ptr<UILabel> titleLabel, guidLabel;
  std::shared_ptr<UITextField> nameField;
  bool isHasNickName = false;

  explicit HVGateWayModifyView(CGRect frame) : UIView(frame) {}
};

}  // namespace gwlegacy
