#include "app/devsettings/system/HVDeviceTipView.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeKeys.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::shared_ptr<DeviceInfoModel> recordOfGuid() {
  auto& dict = HVDeviceManager::sharedInstance()->devDict;
  auto it = dict.find(defaults().stringForKey(kGuid));
  return it != dict.end() ? it->second : nullptr;
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Replaces a range counted in UTF-16 units; the password rule admits ASCII only, so units are bytes here.
std::string replaced(const std::string& text, NSRange range, const std::string& with) {
  const size_t at = std::min<size_t>(range.location, text.size());
  const size_t len = std::min<size_t>(range.length, text.size() - at);
  return text.substr(0, at) + with + text.substr(at + len);
}

std::shared_ptr<UIButton> panelButton(const std::string& title, long tag, CGRect frame) {
  auto b = std::make_shared<UIButton>(frame);
  b->setTitle(L(title), UIControlStateNormal);
  b->setTag(tag);
  b->setBackgroundImage(UIImage::imageNamed("btn_normal_Icon"), UIControlStateNormal);
  b->setBackgroundImage(UIImage::imageNamed("btn_high_Icon"), UIControlStateHighlighted);
  b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  // The fill the button pictures carry, for when they are not there.
  b->setBackgroundColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
  b->layer()->cornerRadius = 5;
  return b;
}

}  // namespace

HVDeviceTipView::HVDeviceTipView(CGRect frame) : UIView(frame) {}

std::shared_ptr<HVDeviceTipView> HVDeviceTipView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVDeviceTipView>(frame);
  v->build();
  return v;
}

std::shared_ptr<HVDeviceTipView> HVDeviceTipView::me() {
  return std::static_pointer_cast<HVDeviceTipView>(shared_from_this());
}

void HVDeviceTipView::build() {
  const CGRect b = bounds();
  shadowView = std::make_shared<UIView>(b);
  shadowView->setBackgroundColor(UIColor::blackColor());
  shadowView->setAlpha(0.5);
  shadowView->setHidden(true);
  addSubview(shadowView);
  const auto green = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);

  // The confirmation panel.
  tipBackView =
      std::make_shared<UIView>(CGRectMake((b.size.width - 293.5) / 2, (b.size.height - 164.5) / 2, 293.5, 164.5));
  tipBackView->setBackgroundColor(UIColor::whiteColor());
  tipBackView->setHidden(true);
  addSubview(tipBackView);
  auto tipBg = std::make_shared<UIImageView>(tipBackView->bounds());
  tipBg->setImage(UIImage::imageNamed("tip_bg"));
  tipBackView->addSubview(tipBg);
  auto badge = std::make_shared<UIImageView>(CGRectMake((293.5 - 50) / 2, -25, 50, 50));
  badge->setImage(UIImage::imageNamed("retip_Icon"));
  tipBackView->addSubview(badge);
  tipLabel = std::make_shared<UILabel>(CGRectMake(15, 35, 263.5, 70));
  tipLabel->setFont(UIFont::systemFontOfSize(16));
  tipLabel->setTextAlignment(NSTextAlignmentCenter);
  tipLabel->setNumberOfLines(0);
  tipLabel->setTextColor(UIColor::colorWithRed(166 / 255.0, 166 / 255.0, 166 / 255.0, 1));
  tipBackView->addSubview(tipLabel);
  // The tags, not the variable names, say what a button does.
  sureBtn = std::make_shared<UIButton>(CGRectMake(26.67, 118, 106.75, 30));
  sureBtn->setTitle(L("cancel"), UIControlStateNormal);
  sureBtn->setTag(1);
  sureBtn->setBackgroundColor(UIColor::whiteColor());
  sureBtn->setTitleColor(green, UIControlStateNormal);
  sureBtn->layer()->borderColor = green;
  sureBtn->layer()->borderWidth = 1;
  sureBtn->layer()->cornerRadius = 5;
  cancelBtn = panelButton("sure", 0, CGRectMake(160.08, 118, 106.75, 30));
  for (auto& btn : {sureBtn, cancelBtn}) tipBackView->addSubview(btn);

  // The password panel.
  resetPwdBackView =
      std::make_shared<UIView>(CGRectMake((b.size.width - 293.5) / 2, (b.size.height - 204.5) / 2, 293.5, 204.5));
  resetPwdBackView->setBackgroundColor(UIColor::whiteColor());
  resetPwdBackView->setHidden(true);
  addSubview(resetPwdBackView);
  auto pwdBg = std::make_shared<UIImageView>(resetPwdBackView->bounds());
  pwdBg->setImage(UIImage::imageNamed("user_password_bg"));
  resetPwdBackView->addSubview(pwdBg);
  auto pwdBadge = std::make_shared<UIImageView>(CGRectMake((293.5 - 50) / 2, -25, 50, 50));
  pwdBadge->setImage(UIImage::imageNamed("user_password_Icon"));
  resetPwdBackView->addSubview(pwdBadge);
  deviceName = std::make_shared<UILabel>(CGRectMake(15, 30, 263.5, 24));
  deviceName->setTextAlignment(NSTextAlignmentCenter);
  deviceName->setTextColor(green);
  resetPwdBackView->addSubview(deviceName);
  auto icon = std::make_shared<UIImageView>(CGRectMake(20, 66, 20, 20));
  icon->setImage(UIImage::imageNamed("device_gray_Icon"));
  resetPwdBackView->addSubview(icon);
  user = std::make_shared<UITextField>(CGRectMake(48, 62, 225, 30));
  user->setText("admin");
  user->placeholder = L("device_modify_userName");
  user->setEnabled(false);
  user->setAccessibilityIdentifier("userName");
  resetPwdBackView->addSubview(user);
  auto line1 = std::make_shared<UIImageView>(CGRectMake(20, 94, 253.5, 1));
  line1->setImage(UIImage::imageNamed("tag_line_Icon"));
  resetPwdBackView->addSubview(line1);
  pwd = std::make_shared<UITextField>(CGRectMake(20, 104, 253.5, 30));
  pwd->placeholder = L("device_modify_password");
  pwd->secureTextEntry = true;
  pwd->keyboardType = UIKeyboardTypeASCIICapable;
  pwd->setAccessibilityIdentifier("password");
  eyeBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 24, 24));
  eyeBtn->setBackgroundImage(UIImage::imageNamed("hidden_password_Icon"), UIControlStateNormal);
  eyeBtn->setBackgroundImage(UIImage::imageNamed("showPwd_Icon"), UIControlStateSelected);
  eyeBtn->setAccessibilityIdentifier("showPwd");
  pwd->setRightView(eyeBtn);
  pwd->setRightViewMode(UITextFieldViewModeAlways);
  resetPwdBackView->addSubview(pwd);
  auto line2 = std::make_shared<UIImageView>(CGRectMake(20, 136, 253.5, 1));
  line2->setImage(UIImage::imageNamed("tag_line_Icon"));
  resetPwdBackView->addSubview(line2);
  sureBtnPwd = panelButton("cancel", 3, CGRectMake(26.67, 158, 106.75, 30));
  cancelBtnPwd = panelButton("sure", 2, CGRectMake(160.08, 158, 106.75, 30));
  for (auto& btn : {sureBtnPwd, cancelBtnPwd}) resetPwdBackView->addSubview(btn);

  auto self = me();
  for (auto& btn : {sureBtn, cancelBtn, sureBtnPwd, cancelBtnPwd})
    btn->addTarget(self, &HVDeviceTipView::btnClick, UIControlEventTouchUpInside);
  eyeBtn->addTarget(self, &HVDeviceTipView::showPwd, UIControlEventTouchUpInside);
  user->delegate = std::static_pointer_cast<UITextFieldDelegate>(self);
  pwd->delegate = std::static_pointer_cast<UITextFieldDelegate>(self);
}

void HVDeviceTipView::showRestartTip() {
  sureBtn->setUserInteractionEnabled(true);
  cancelBtn->setUserInteractionEnabled(true);
  notificationType = 0;
  shadowView->setHidden(false);
  tipBackView->setHidden(false);
  tipLabel->setText(L("sure_restart_device"));
}

void HVDeviceTipView::showResetTip() {
  showRestartTip();
  notificationType = 1;
  tipLabel->setText(L("sure_reset_device"));
}

void HVDeviceTipView::showResetPwd() {
  sureBtnPwd->setUserInteractionEnabled(true);
  cancelBtnPwd->setUserInteractionEnabled(true);
  notificationType = 2;
  deviceName->setText(L("modifyDevicePassword"));
  shadowView->setHidden(false);
  resetPwdBackView->setHidden(false);
  refreshPassword();
}

void HVDeviceTipView::refreshPassword() {
  auto record = recordOfGuid();
  pwd->setText(record ? record->devicePassword() : "");
}

void HVDeviceTipView::showPwd(const std::shared_ptr<UIButton>& sender) {
  sender->setSelected(!sender->isSelected());
  pwd->secureTextEntry = !sender->isSelected();
  pwd->setNeedsDisplay();
}

void HVDeviceTipView::btnClick(const std::shared_ptr<UIButton>& sender) {
  sender->setUserInteractionEnabled(false);
  NSNotificationCenter::defaultCenter().postNotificationName(kHiddenTipView);
  const bool turn = defaults().boolForKey(kIPCTurnOperation);
  switch (sender->tag()) {
    case 0:
      if (notificationType == 0)
        turn ? restartIPC() : reOpenDeviceClick();
      else if (notificationType == 1)
        turn ? formatDevice() : reSetDeviceClick();
      [[fallthrough]];
    case 1:
      shadowView->setHidden(true);
      tipBackView->setHidden(true);
      break;
    case 2:
      modifyDeviceUserAndPsw();
      [[fallthrough]];
    case 3:
      if (auto w = window()) w->endEditing(true);
      shadowView->setHidden(true);
      resetPwdBackView->setHidden(true);
      break;
    default:
      break;
  }
}

void HVDeviceTipView::restartIPC() {
  if (!deviceModel) return;
  DevSettingsSdk::shared()->QLKNoNeedConnectSendIPCOperation(1, 1012, 0, defaults().boolForKey(kNeedConnect) ? 1 : 0,
                                                             deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                                             deviceModel->devicePassword());
}

void HVDeviceTipView::formatDevice() {
  if (!deviceModel) return;
  DevSettingsSdk::shared()->QLKNoNeedConnectSendIPCOperation(1, 1013, 0, defaults().boolForKey(kNeedConnect) ? 1 : 0,
                                                             deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                                             deviceModel->devicePassword());
}

void HVDeviceTipView::reOpenDeviceClick() {
  DevSettingsSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(1, 1073);
  dispatch_async(dispatch_get_main_queue(), [] {
    defaults().setBool(true, kNeedBack);
    defaults().setBool(true, kNeedBackDirect);
    defaults().synchronize();
    DevSettingsSdk::shared()->disconnect(1);
  });
}

void HVDeviceTipView::reSetDeviceClick() {
  if (!deviceModel) return;
  std::weak_ptr<HVDeviceTipView> weak = me();
  const std::string number = deviceModel->deviceGuid;
  dispatch_async(dispatch_get_global_queue(0, 0), [weak, number] {
    DevSettingsSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(1, 1072);
    dispatch_async(dispatch_get_main_queue(), [weak, number] {
      HVDeviceManager::sharedInstance()->reset();
      ProgressHUD::show(L("camera_reset_loading"));
      defaults().setBool(true, kNeedBack);
      defaults().setBool(true, kNeedBackDirect);
      defaults().synchronize();
      DevSettingsSdk::shared()->disconnect(1);
      if (defaults().boolForKey(kIsDirect)) return;
      Json::Value p(Json::objectValue);
      p["sid"] = home::sessionId();
      p["deviceGuid"] = number;
      p["deviceUsername"] = "admin";
      p["devicePassword"] = "";
      p["isNull"] = "1";
      HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
          HVAFNetWorkingHelp::serviceURL(kDeviceService, kDeviceModifyPath), kDeviceModifyPath, p,
          [](const Json::Value&) {}, [](const HVNetError&) {});
      if (auto record = recordOfGuid()) record->setDevicePassword(std::string());
      (void)weak;
    });
  });
}

void HVDeviceTipView::modifyDeviceUserAndPsw() {
  if (!QLRegularUtils::checkoutDevPwd(pwd->text())) {
    toastKey("modifyDevicePassword_error");
    return;
  }
  ProgressHUD::show(L("device_modify_device"));
  armBusyLimit();
  if (systemVC) {
    systemVC->deviceUserName = user->text();
    systemVC->devicePassWord = pwd->text();
  }
  auto sdk = DevSettingsSdk::shared();
  if (defaults().boolForKey(kIPCTurnOperation)) {
    sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
    TurnModifyDeviceMasterPassword(0);
  } else {
    sdk->setQlkModifyDeviceInfoDelegate(std::static_pointer_cast<QLKModifyDeviceInfoDelegate>(me()));
    sdk->RemoteSetToModifyDeviceInfo(1, user->text(), pwd->text(), "");
  }
}

void HVDeviceTipView::TurnModifyDeviceMasterPassword(int power) {
  if (!deviceModel) return;
  DevSettingsSdk::shared()->TurnRemoteSetToModifyDeviceInfo(
      1, user->text(), pwd->text(), power, defaults().boolForKey(kConnectType) ? 1 : 0, deviceModel->deviceUsername(),
      deviceModel->deviceGuid, deviceModel->devicePassword());
}

void HVDeviceTipView::armBusyLimit() {
  const int generation = ++busyGeneration_;
  std::weak_ptr<HVDeviceTipView> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kBusyLimitSeconds * 1e9)),
                 dispatch_get_main_queue(), [weak, generation] {
                   auto s = weak.lock();
                   if (!s || s->busyGeneration_ != generation) return;
                   ProgressHUD::dismiss();
                   toastKey("device_modify_failed");
                 });
}

void HVDeviceTipView::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  std::weak_ptr<HVDeviceTipView> weak = me();
  Json::Value r = reply;
  dispatch_async(dispatch_get_main_queue(), [weak, type, r] {
    if (auto s = weak.lock()) s->handleReply(type, r);
  });
}

void HVDeviceTipView::handleReply(int type, const Json::Value& reply) {
  ++busyGeneration_;
  if (intValue(member(reply, "result"), 0) != 1) {
    ProgressHUD::dismiss();
    toastKey("device_modify_failed");
    return;
  }
  if (type == 1055) {
    ProgressHUD::showSuccess(L("device_modify_success"));
    if (!defaults().boolForKey(kIsDirect)) return acceptedChange();
    ProgressHUD::showSuccess(L("device_modify_success"));
    tv::SecureStore::setPassword(pwd->text(), kDirectPwd, kDirectPwd);
    defaults().removeObjectForKey(kDirectPwd);
    defaults().synchronize();
    if (deviceModel && deviceModel->isNeedShowAp) {
      writeApDeviceEntry();
      auto& dict = HVDeviceManager::sharedInstance()->devDict;
      auto it = dict.find(deviceModel->deviceGuid);
      if (it != dict.end() && it->second) {
        it->second->setDeviceUsername(user->text());
        it->second->setDevicePassword(pwd->text());
      }
    }
  } else if (type == 1054) {
    TurnModifyDeviceMasterPassword(static_cast<int>(intValue(member(member(reply, "data"), "nPower"), 0)));
  }
}

void HVDeviceTipView::modifyDeviceInfoSuccessCallBack() {
  onMainWithPage(me(), [](auto& s) { s.acceptedChange(); });
}

void HVDeviceTipView::acceptedChange() {
  ++busyGeneration_;
  if (defaults().boolForKey(kIsDirect)) {
    if (deviceModel && deviceModel->isNeedShowAp) writeApDeviceEntry();
    ProgressHUD::showSuccess(L("device_modify_success"));
    tv::SecureStore::setPassword(pwd->text(), kDirectPwd, kDirectPwd);
    defaults().removeObjectForKey(kDirectPwd);
    defaults().synchronize();
    return;
  }
  auto record = recordOfGuid();
  if (record) {
    record->setDeviceUsername(user->text());
    record->setDevicePassword(pwd->text());
  }
  ProgressHUD::show(L("device_modify_service"));
  armBusyLimit();
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = record ? record->deviceGuid : (deviceModel ? deviceModel->deviceGuid : "");
  p["deviceUsername"] = record ? record->deviceUsername() : "";
  p["devicePassword"] = record ? record->devicePassword() : "";
  std::weak_ptr<HVDeviceTipView> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kDeviceModifyPath), kDeviceModifyPath, p,
      [weak](const Json::Value&) {
        if (auto s = weak.lock()) ++s->busyGeneration_;
        NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
        ProgressHUD::showSuccess(L("device_modify_success"));
      },
      [weak](const HVNetError& e) {
        if (auto s = weak.lock()) ++s->busyGeneration_;
        ProgressHUD::dismiss();
        toast(e.errormsg);
      });
}

void HVDeviceTipView::writeApDeviceEntry() {
  if (!deviceModel) return;
  Json::Value dic = defaults().dictionaryForKey(kApDeviceDic);
  if (!dic.isObject()) dic = Json::Value(Json::objectValue);
  // The entry stays in the settings; its password goes to the secure store only.
  Json::Value entry(Json::objectValue);
  entry["deviceGuid"] = deviceModel->deviceGuid;
  entry["deviceUsername"] = deviceModel->deviceUsername();
  entry["constyle"] = deviceModel->constyle;
  dic[deviceModel->deviceGuid] = entry;
  tv::SecureStore::setPassword(pwd->text(), kApDeviceDic, deviceModel->deviceGuid);
  defaults().setObject(dic, kApDeviceDic);
  defaults().synchronize();
}

bool HVDeviceTipView::textFieldShouldReturn(UITextField&) {
  endEditing(true);
  return true;
}

bool HVDeviceTipView::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                                              const std::string& string) {
  if (string.empty()) return true;
  if (!QLRegularUtils::checkoutDevPwd(string)) {
    toastKey("modifyDevicePassword_error");
    return false;
  }
  const std::string next = trimmed(replaced(field.text(), range, string));
  if (&field == user.get() || next.empty()) return true;
  if (next.size() > static_cast<size_t>(kMaxPassword)) {
    field.setText(next.substr(0, kMaxPassword));
    toastKey("modifyDevicePassword_error");
    return false;
  }
  return true;
}
