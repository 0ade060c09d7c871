#include "app/devsettings/system/HVDeviceMdifyView.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeKeys.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::shared_ptr<UIColor> green() { return UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1); }

std::shared_ptr<UIView> separator(double x, double y, double w) {
  auto line = std::make_shared<UIView>(CGRectMake(x, y, w, 1));
  line->setBackgroundColor(UIColor::colorWithRed(220 / 255.0, 224 / 255.0, 228 / 255.0, 1));
  return line;
}

}  // namespace

HVDeviceMdifyView::HVDeviceMdifyView(CGRect frame, bool isHasNick) : UIView(frame), isHasNickName(isHasNick) {}

std::shared_ptr<HVDeviceMdifyView> HVDeviceMdifyView::initWithFrame(CGRect frame, bool isHasNick) {
  auto v = std::make_shared<HVDeviceMdifyView>(frame, isHasNick);
  v->build();
  return v;
}

void HVDeviceMdifyView::build() {
  const double w = bounds().size.width, h = bounds().size.height;
  setBackgroundColor(UIColor::clearColor());
  auto panel = std::make_shared<UIView>(CGRectMake(0, 64, w, h - 64));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  addSubview(panel);
  auto head = std::make_shared<UIImageView>(CGRectMake((w - 74) / 2, 0, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  addSubview(head);
  titleLabel = std::make_shared<UILabel>(CGRectMake(10, 10, w - 20, 20));
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setTextColor(green());
  panel->addSubview(titleLabel);
  auto self = std::static_pointer_cast<HVDeviceMdifyView>(shared_from_this());
  auto fieldDelegate = std::static_pointer_cast<UITextFieldDelegate>(self);
  double y = 30;
  if (isHasNickName) {
    deviceGuidLabel = std::make_shared<UILabel>(CGRectMake((w - 100) / 2, 30, 100, 18));
    deviceGuidLabel->setFont(UIFont::systemFontOfSize(14));
    deviceGuidLabel->setTextAlignment(NSTextAlignmentCenter);
    deviceGuidLabel->setTextColor(UIColor::lightGrayColor());
    panel->addSubview(deviceGuidLabel);
    myTextField = std::make_shared<UITextField>(CGRectMake(20, 50, w - 40, 30));
    myTextField->placeholder = L("device_modify_nickName");
    myTextField->delegate = fieldDelegate;
    myTextField->setAccessibilityIdentifier("nickName");
    panel->addSubview(myTextField);
    panel->addSubview(separator(20, 81, w - 40));
    y = 95;
  } else {
    userField = std::make_shared<UITextField>(CGRectMake(20, 40, w - 40, 30));
    userField->setTag(kUserTag);
    userField->placeholder = L("device_modify_userName");
    passwordField = std::make_shared<UITextField>(CGRectMake(20, 75, w - 40, 30));
    passwordField->setTag(kPasswordTag);
    passwordField->placeholder = L("device_modify_password");
    passwordField->secureTextEntry = true;
    for (auto& f : {userField, passwordField}) {
      f->delegate = fieldDelegate;
      panel->addSubview(f);
      panel->addSubview(separator(20, f->frame().origin.y + 31, w - 40));
    }
    y = 120;
  }
  auto cancel = std::make_shared<UIButton>(CGRectMake(20, y, 80, 30));
  cancel->setTitle(L("cancel"), UIControlStateNormal);
  cancel->setTitleColor(green(), UIControlStateNormal);
  cancel->setBackgroundColor(UIColor::whiteColor());
  cancel->layer()->borderColor = green();
  cancel->layer()->borderWidth = 1;
  cancel->layer()->cornerRadius = 5;
  cancel->setTag(kCancelTag);
  auto sure = std::make_shared<UIButton>(CGRectMake(w - 100, y, 80, 30));
  sure->setTitle(L("sure"), UIControlStateNormal);
  sure->setBackgroundColor(green());
  sure->layer()->cornerRadius = 5;
  sure->setTag(kSureTag);
  for (auto& b : {cancel, sure}) {
    b->addTarget(self, &HVDeviceMdifyView::btnClicked, UIControlEventTouchUpInside);
    panel->addSubview(b);
  }
}

void HVDeviceMdifyView::setViewWithNickName(const std::string& nickName, const std::string& guid) {
  if (myTextField) myTextField->setText(nickName);
  if (deviceGuidLabel) deviceGuidLabel->setText(guid);
  titleLabel->setText(L(isGateWay ? "changeNickname" : "device_modify_nickName"));
}

void HVDeviceMdifyView::setViewWithUserName(const std::string& user, const std::string& password) {
  titleLabel->setText(deviceGuid);
  if (userField) userField->setText(user);
  if (passwordField) passwordField->setText(password);
}

bool HVDeviceMdifyView::hasName() const { return deviceInfoModel && !deviceInfoModel->deviceName().empty(); }

void HVDeviceMdifyView::close() {
  if (auto container = superview()) container->removeFromSuperview();
}

void HVDeviceMdifyView::btnClicked(const std::shared_ptr<UIButton>& button) {
  if (button->tag() != kSureTag) return close();
  const std::string nick = myTextField ? myTextField->text() : "";
  if (isHasNickName && !QLRegularUtils::judgeNickname(nick)) return toastKey("nickNameErr");
  if (isGateWay) {
    auto d = delegate.lock();
    if (!d) return close();
    if (nick.empty()) return toastKey("third_alarm_dev_nickname_not_null");
    d->hVDeviceMdifyViewSureButtonClickDelegate(nick);
    return close();
  }
  modifyDeviceInfo();
  close();
}

void HVDeviceMdifyView::modifyDeviceInfo() {
  if (!defaults().boolForKey(kNetCon)) return toastKey("netErr");
  auto self = std::static_pointer_cast<HVDeviceMdifyView>(shared_from_this());
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = deviceGuid;
  auto& web = HVAFNetWorkingHelp::sharedAFNetWorking();
  if (isHasNickName) {
    const std::string nick = myTextField->text();
    p["deviceName"] = nick;
    if (hasName()) ProgressHUD::show(L("device_modify_nickname_service"));
    web.requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(kDeviceService, kNicknamePath), kNicknamePath, p,
        [self, nick](const Json::Value&) {
          if (self->hasName())
            ProgressHUD::showSuccess(L("device_modify_success"));
          else
            ProgressHUD::dismiss();
          auto& dict = HVDeviceManager::sharedInstance()->devDict;
          auto it = dict.find(self->deviceGuid);
          if (it != dict.end() && it->second) it->second->setDeviceName(nick);
          auto& c = NSNotificationCenter::defaultCenter();
          c.postNotificationName(kRefreshTableView);
          c.postNotificationName(kReloadMyDeviceList);
        },
        [self](const HVNetError&) {
          ProgressHUD::dismiss();
          if (self->hasName()) toastKey("deviceName_modify_failed");
        });
    return;
  }
  // The login travels only to the web service and never into a log.
  p["deviceUsername"] = userField->text();
  p["devicePassword"] = passwordField->text();
  ProgressHUD::show(L("device_modify_device"));
  web.requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kDeviceModifyPath), kDeviceModifyPath, p,
      [self, p](const Json::Value&) {
        if (self->hasName())
          ProgressHUD::showSuccess(L("device_modify_success"));
        else
          ProgressHUD::dismiss();
        NSNotificationCenter::defaultCenter().postNotificationName("refreshDeviceInfo", {}, p);
      },
      [](const HVNetError&) {
        ProgressHUD::dismiss();
        toastKey("device_modify_failed");
      });
}

void HVDeviceMdifyView::textFieldDidBeginEditing(UITextField&) {
  CGRect f = frame();
  f.origin.y -= 100;
  UIView::animateWithDuration(0.2, [this, f] { setFrame(f); });
}

void HVDeviceMdifyView::textFieldDidEndEditing(UITextField&) {
  CGRect f = frame();
  f.origin.y += 100;
  UIView::animateWithDuration(0.2, [this, f] { setFrame(f); });
}

bool HVDeviceMdifyView::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  return true;
}
