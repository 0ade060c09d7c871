/*
 * Takes a typed device number and finds out, step by step, which page should add the device.
 * btnClick checks the number, then getDeviceBindStatus and getDeviceOnlineStatus ask the web; an
 * online device goes to addDevice, others to getDeviceNetModel and the setting page. A device
 * bound to another owner brings up a panel over the form, from which the binding can be asked for
 * again. Each request reads the number from the text field anew, and canBack blocks the back
 * button from btnClick until a reply settles the chain. Web callbacks hold the page weakly.
 */
#include "app/adddevice/code/HVInputDeviceGuidViewController.h"

#include <algorithm>

#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/code/AddDevicePage.h"
#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/HVAddDeviceQRCoderViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }
// Scales the layout to a design 720 units wide, by the screen's shorter side. At 360 points the
// unit is 0.5, so 40 * u is 20 points.
double unit() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height) / 720;
}
// Gives 0 when there is no app delegate, which matches neither of the values tested below.
int netStatus() {
  auto app = AppDelegate::shared();
  return app ? app->currentNetStatus : 0;
}
// Keeps empty parts, so the result has at least one entry: "IPC-V-AB1" gives "IPC", "V" and "AB1",
// "a-" gives "a" and "", and an empty text gives one empty string.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t next = text.find(sep, at);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + 1;
  }
}
}  // namespace

std::shared_ptr<HVInputDeviceGuidViewController> HVInputDeviceGuidViewController::make() {
  return std::make_shared<HVInputDeviceGuidViewController>();
}

std::shared_ptr<HVInputDeviceGuidViewController> HVInputDeviceGuidViewController::self() {
  return std::static_pointer_cast<HVInputDeviceGuidViewController>(shared_from_this());
}

std::string HVInputDeviceGuidViewController::getWifiName() { return tv::NetworkInfo::wifiSSID(); }

// Decides while typing whether the add button is enabled. The relay check is optional and is
// tested before the call; a result of 0 accepts the number. btnClick tests again with legalNumber,
// so an enabled button isn't yet an accepted number.
bool HVInputDeviceGuidViewController::acceptable(const std::string& text) {
  if (text.empty()) return false;
  const std::string t = adddev::trimWhite(text);
  const auto& relay = HVAddDeviceQRCoderViewController::relayCheck();
  return QLRegularUtils::checkoutNBRNum(t) || (relay && relay(t) == 0);
}

// Read from the field on each call, trimmed and in upper case, so the requests of one chain depend
// on the text staying in place between them.
std::string HVInputDeviceGuidViewController::number() const {
  return addcode::upper(adddev::trimWhite(deviceIdTextfield->text()));
}

void HVInputDeviceGuidViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVInputDeviceGuidViewController> weak = self();
  // Sends the back button through backClick, which can refuse it or close the owner panel first.
  adddev::setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->backClick();
  });
  view()->setBackgroundColor(UIColor::whiteColor());
  canBack = true;
  creatUI();
}

// Enabled state and colour change together here, so the button can't look active while it is
// disabled.
void HVInputDeviceGuidViewController::setArmed(bool armed) {
  addBtn->setEnabled(armed);
  addBtn->setBackgroundColor(armed ? rgb(33, 201, 184) : rgb(220, 224, 228));
}

void HVInputDeviceGuidViewController::creatUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  auto title = std::make_shared<UILabel>(CGRectMake(40 * u, 40 * u, W - 80 * u, 40));
  title->setText(T("please_input_guid"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  // Title top, title height and gap. At a unit of 0.5 this is 20 + 40 + 30 = 90; the field is 52
  // high, so the line below it lies at 142 and the button starts at 197.
  const double y = 40 * u + 40 + 60 * u;
  deviceIdTextfield = std::make_shared<UITextField>(CGRectMake(40 * u, y, W - 80 * u, 104 * u));
  auto& f = *deviceIdTextfield;
  f.font = UIFont::systemFontOfSize(15);
  f.textColor = rgb(50, 54, 58);
  f.placeholder = T("please_input_guid_textfild");
  NSStringAttributes hint;
  // The bold hint is two points smaller when the stored language is English.
  hint[NSFontAttributeName] = UIFont::boldSystemFontOfSize(defaults().stringForKey("languages") == "en" ? 13 : 15);
  hint[NSForegroundColorAttributeName] = rgb(190, 194, 198);
  f.attributedPlaceholder = std::make_shared<NSAttributedString>(f.placeholder, hint);
  f.keyboardType = UIKeyboardTypeASCIICapable;
  f.returnKeyType = UIReturnKeyDone;
  f.delegate = std::static_pointer_cast<UITextFieldDelegate>(self());
  f.setAccessibilityIdentifier("deviceIdTextfield");
  v->addSubview(deviceIdTextfield);
  delUser = std::make_shared<UIButton>(CGRectMake(W - 40 * u - 40 * u, y + 32 * u, 40 * u, 40 * u));
  delUser->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
  delUser->setAccessibilityIdentifier("delUser");
  delUser->setHidden(true);
  delUser->addTarget(self(), &HVInputDeviceGuidViewController::delUserClick, UIControlEventTouchUpInside);
  v->addSubview(delUser);
  auto line = std::make_shared<UIView>(CGRectMake(40 * u, y + 104 * u, W - 80 * u, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(line);
  addBtn = std::make_shared<UIButton>(CGRectMake(40 * u, y + 104 * u + 110 * u, W - 80 * u, 80 * u));
  addBtn->setTitle(T("addDeviceBtn"), UIControlStateNormal);
  addBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  // Half of the button's height of 80 * u, which makes its ends round.
  addBtn->layer()->cornerRadius = 40 * u;
  addBtn->setClipsToBounds(true);
  addBtn->addTarget(self(), &HVInputDeviceGuidViewController::btnClick, UIControlEventTouchUpInside);
  setArmed(false);
  v->addSubview(addBtn);
  gateWay = std::make_shared<UILabel>(CGRectMake((W - 150) / 2, H - 64 - 60, 150, 30));
  gateWay->setText(T("智能网关验证入口"));
  gateWay->setTextColor(rgb(33, 201, 184));
  gateWay->setTextAlignment(NSTextAlignmentCenter);
  // Labels ignore touches by default, so the tap recognizer would not fire without this.
  gateWay->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVInputDeviceGuidViewController::handleSingleFingerEvent);
  gateWay->addGestureRecognizer(tap);
  v->addSubview(gateWay);
}

// Sets three stored flags and keeps the screen from dimming while the page is up. viewDidDisappear
// undoes all four, so a change here needs its counterpart there.
void HVInputDeviceGuidViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  canBack = true;
  defaults().setBool(true, "HVSetting");
  defaults().synchronize();
  defaults().setBool(true, "ShowAlarm");
  defaults().setBool(true, "DelGusterBack");
  UIApplication::sharedApplication().idleTimerDisabled = true;
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void HVInputDeviceGuidViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  // The alert belongs to the page's flow and must not stay on screen after the page has left.
  if (tipAlert) tipAlert->hide();
}

// The stored flags would outlive the page, and even the app's run, if they weren't cleared here.
void HVInputDeviceGuidViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  defaults().setBool(false, "HVSetting");
  defaults().setBool(false, "ShowAlarm");
  defaults().synchronize();
  UIApplication::sharedApplication().idleTimerDisabled = false;
  defaults().setBool(false, "DelGusterBack");
}

// UIKit calls this before the edit is applied, so the field still holds the old text and the
// coming one is worked out first. Returning true lets the edit happen even when the number isn't
// acceptable yet.
bool HVInputDeviceGuidViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  const std::string next = adddev::replaced(field.text(), range, string);
  setArmed(acceptable(next));
  delUser->setHidden(next.empty());
  return true;
}

void HVInputDeviceGuidViewController::textFieldDidBeginEditing(UITextField& field) {
  delUser->setHidden(field.text().empty());
}
void HVInputDeviceGuidViewController::textFieldDidEndEditing(UITextField&) { delUser->setHidden(true); }
bool HVInputDeviceGuidViewController::textFieldShouldReturn(UITextField&) {
  view()->endEditing(true);
  delUser->setHidden(true);
  return true;
}

// Setting the text from code doesn't call the change callback, so the icon and the add button are
// updated by hand.
void HVInputDeviceGuidViewController::delUserClick() {
  deviceIdTextfield->setText("");
  delUser->setHidden(true);
  setArmed(false);
}

// The tests run from cheap to costly: empty number, format, unsupported kind, Wi-Fi name, and only
// then the web. Each early return leaves canBack true, so the user can still go back.
void HVInputDeviceGuidViewController::btnClick() {
  view()->endEditing(true);
  const std::string n = number();
  // Writes the cleaned number back so that the user sees what is being checked.
  deviceIdTextfield->setText(n);
  if (n.empty()) return toast(T("please_input_guid_tip"));
  const auto& relay = HVAddDeviceQRCoderViewController::relayCheck();
  if (!addcode::legalNumber(n) && !(relay && relay(n) == 0)) return toast(T("add_dev_nbr_id_error"));
  // The number is already in upper case, so a typed "c" is caught as well.
  if (n[0] == 'C') return toast(T("cat_add_notSupport"));
  const std::string wifi = getWifiName();
  const auto parts = split(wifi, '-');
  // A Wi-Fi name made of IPC, a kind and this very number leads straight to the setting page,
  // without asking the web. The size test is needed before parts[2], because the prefix alone
  // ensures just two parts.
  if (addcode::startsWith(wifi, "IPC-") && parts.size() >= 3 && parts[2] == n) {
    canBack = true;
    HVDeviceManager::sharedInstance()->needAddDevice = true;
    const std::string kind = addcode::upper(parts[1]);
    Json::Value p(Json::objectValue);
    p["addDeviceType"] = 0;
    p["isWithoutQR"] = true;
    // Kind C gives type 5 with deviceConstly 0, V gives 4 with 1, and others 4 with 3. For
    // "IPC-v-AB1" and the number AB1, upper turns the kind into V, so the page gets 4 and 1.
    p["deviceType"] = kind == "C" ? 5 : 4;
    p["deviceConstly"] = kind == "C" ? 0 : kind == "V" ? 1 : 3;
    p["deviceGuid"] = n;
    adddev::pushPage(navigationController(), "HVAddDeviceSettingViewController", p, true);
    return;
  }
  if (netStatus() == 2 && (wifi.empty() || addcode::startsWith(wifi, "IPC-"))) return toast(T("NONet"));
  // From here the back button is ignored until a reply sets the flag again.
  canBack = false;
  getDeviceBindStatus();
}

// First web step. Success and code 204 both go on to the online query, with bound false and true.
// Code 203 opens the owner panel, and other errors end the chain with a message.
void HVInputDeviceGuidViewController::getDeviceBindStatus() {
  ProgressHUD::show("", true);
  std::weak_ptr<HVInputDeviceGuidViewController> weak = self();
  adddev::deviceIsBind(
      number(),
      [weak](const Json::Value&) {
        if (auto s = weak.lock()) s->getDeviceOnlineStatus(false);
      },
      [weak](const HVNetError& e) {
        auto s = weak.lock();
        if (!s) return;
        if (e.code == 204) {
          ProgressHUD::dismiss();
          return s->getDeviceOnlineStatus(true);
        }
        ProgressHUD::dismiss();
        s->canBack = true;
        if (e.code == 203) {
          // If data isn't a string, the owner text is made from an empty one.
          const Json::Value& data = safe::objectForKey(e.errorInfo, "data");
          s->creatBindInfo(
              adddev::boundByOther(adddev::ownerFromText(data.isString() ? safe::text(data).value_or("") : "")));
          // More than a label: backClick compares this title to learn that the owner panel is
          // open.
          s->addBtn->setTitle(T("alreadyUnbundling"), UIControlStateNormal);
          return;
        }
        toast(e.errormsg);
      });
}

// Second web step. A reply of either kind gives the back button free and removes the progress
// display before anything else is decided.
void HVInputDeviceGuidViewController::getDeviceOnlineStatus(bool bound) {
  std::weak_ptr<HVInputDeviceGuidViewController> weak = self();
  adddev::deviceOnlineList(
      number(),
      [weak, bound](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->canBack = true;
        ProgressHUD::dismiss();
        // A reply of another shape ends the chain here, and the user can press the button again.
        if (!data.isArray()) return;
        const bool online = adddev::firstOnline(data);
        // For a bound device the user is asked first, whether it is online or not;
        // alertViewClickedButtonAtIndex then carries on.
        if (bound) {
          s->tipAlert =
              QLAlertView::initWithTitle(T("has_bind_device_tip"), T("if_goon_config"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(s), T("cancel"), T("sure"));
          s->tipAlert->show();
          return;
        }
        if (online) return s->addDevice();
        s->getDeviceNetModel(false);
      },
      [weak](const HVNetError&) {
        auto s = weak.lock();
        if (!s) return;
        s->canBack = true;
        ProgressHUD::dismiss();
      });
}

// Index 0 ends the flow; other buttons go on to the network configuration with bound true.
void HVInputDeviceGuidViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                    int, const std::string&, int) {
  alert.hide();
  if (index != 0) return getDeviceNetModel(true);
  ProgressHUD::dismiss();
}

// Last web step: turns the reply into the setting page's parameters. needAddDevice becomes the
// opposite of bound, so a device that is already bound is configured without being marked for
// adding.
void HVInputDeviceGuidViewController::getDeviceNetModel(bool bound) {
  ProgressHUD::show("", true);
  std::weak_ptr<HVInputDeviceGuidViewController> weak = self();
  adddev::deviceConfNet(
      number(),
      [weak, bound](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        HVDeviceManager::sharedInstance()->needAddDevice = !bound;
        const adddev::NetConf c = adddev::readNetConf(data);
        // This mix of configuration style and network state can't go on. The progress display
        // stays up for one more second, until showNetErr replaces it with the message.
        if (c.confStyle != 0 && netStatus() == 1) {
          dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(1e9)), dispatch_get_main_queue(), [weak] {
            if (auto s = weak.lock()) s->showNetErr();
          });
          return;
        }
        ProgressHUD::dismiss();
        Json::Value p(Json::objectValue);
        p["addDeviceType"] = c.confStyle;
        p["deviceType"] = c.type;
        p["deviceConstly"] = c.netStyle;
        p["deviceGuid"] = s->number();
        // Kept for addDevice, which passes it on as conStyle.
        s->deviceConstly = c.netStyle;
        adddev::pushPage(s->navigationController(), "HVAddDeviceSettingViewController", p, true);
      },
      [](const HVNetError& e) {
        if (e.code != 104) ProgressHUD::dismiss();
      });
}

void HVInputDeviceGuidViewController::showNetErr() {
  ProgressHUD::dismiss();
  toast(T("device_add_net_invalid"));
}

void HVInputDeviceGuidViewController::addDevice() {
  Json::Value p(Json::objectValue);
  p["LandeviceNum"] = number();
  p["conStyle"] = deviceConstly;
  adddev::pushPage(navigationController(), "HVAddDeviceByIDViewController", p, true);
}

// Covers the form with a panel that names the owner. The text field stays beneath it, which lets
// number() still deliver the device number for the panel's button.
void HVInputDeviceGuidViewController::creatBindInfo(const std::string& text) {
  view()->endEditing(true);
  // A repeated 203 reply would otherwise stack a second panel on the first, and backClick would
  // remove only the newer one.
  if (bindInfoView) bindInfoView->removeFromSuperview();
  const double u = unit();
  const double W = view()->bounds().size.width;
  const double H = UIScreen::mainScreen().bounds().size.height - 146 * u;
  bindInfoView = std::make_shared<UIView>(CGRectMake(0, 0, W, H));
  bindInfoView->setBackgroundColor(UIColor::whiteColor());
  auto title = std::make_shared<UILabel>(CGRectMake(40 * u, 40 * u, W - 80 * u, 40));
  title->setText(T("ProductManagementAddDevice"));
  title->setFont(UIFont::systemFontOfSize(24));
  bindInfoView->addSubview(title);
  auto picture = std::make_shared<UIImageView>(CGRectMake((W - 160) / 2, 40 * u + 60, 160, 120));
  picture->setImage(UIImage::imageNamed("bg_deviceBind2"));
  bindInfoView->addSubview(picture);
  tipLable = std::make_shared<UILabel>(CGRectMake(40 * u, 40 * u + 200, W - 80 * u, 60));
  tipLable->setText(text);
  tipLable->setFont(UIFont::systemFontOfSize(14));
  tipLable->setTextColor(rgb(110, 114, 118));
  tipLable->setTextAlignment(NSTextAlignmentCenter);
  tipLable->setNumberOfLines(0);
  bindInfoView->addSubview(tipLable);
  auto button = std::make_shared<UIButton>(CGRectMake(40 * u, 40 * u + 280, W - 80 * u, 80 * u));
  button->setTitle(T("alreadyUnbundling"), UIControlStateNormal);
  button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  button->setBackgroundColor(rgb(33, 201, 184));
  button->layer()->cornerRadius = 40 * u;
  button->addTarget(self(), &HVInputDeviceGuidViewController::bottomBtnClick, UIControlEventTouchUpInside);
  bindInfoView->addSubview(button);
  view()->addSubview(bindInfoView);
}

// Asks for the binding again. Only a success reply goes on; after an error the panel stays open
// for another try. canBack isn't touched, so going back remains possible during this request.
void HVInputDeviceGuidViewController::bottomBtnClick() {
  ProgressHUD::show("", true);
  std::weak_ptr<HVInputDeviceGuidViewController> weak = self();
  adddev::deviceIsBind(
      number(),
      [weak](const Json::Value&) {
        if (auto s = weak.lock()) s->getDeviceOnlineStatus(false);
      },
      [](const HVNetError&) { ProgressHUD::dismiss(); });
}

void HVInputDeviceGuidViewController::handleSingleFingerEvent() {
  adddev::pushPage(navigationController(), "HVAddGateWayViewController", Json::Value(Json::objectValue), false);
}

// Ignored while a request from btnClick is pending. With the owner panel open, the first press
// closes it and the next one leaves the page.
void HVInputDeviceGuidViewController::backClick() {
  if (!canBack) return;
  // The button title serves as the flag for the open panel. The two title keys need different
  // translations: with equal ones this branch would be taken on each press and the page could not
  // be left this way.
  if (addBtn->titleForState(UIControlStateNormal) == T("alreadyUnbundling")) {
    if (bindInfoView) bindInfoView->removeFromSuperview();
    bindInfoView.reset();
    // Restoring the title also clears that flag, so the next press reaches the pop below.
    addBtn->setTitle(T("addDeviceBtn"), UIControlStateNormal);
    return;
  }
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
