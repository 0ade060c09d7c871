/*
 * Builds a form for binding a device and carries the bind through to the page that follows. showUI
 * creates the fields, and changeViewWithStatus shows or hides the login rows and moves what lies
 * below them. btnClick checks the input and sends the bind; its success reply leads to
 * getFreeCloud, which goes on to getDeviceInfo or back to the root page. The web replies and the
 * back action hold the page weakly, so a reply that arrives after the page is gone does nothing.
 */
#include "app/adddevice/code/HVAddDeviceByIDViewController.h"

#include <algorithm>

#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/code/AddDevicePage.h"
#include "app/adddevice/code/AddDeviceSdk.h"
#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/HVAddDeviceQRCoderViewController.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }
bool catNumber(const std::string& text) { return !text.empty() && (text[0] == 'C' || text[0] == 'c'); }
// Characters as the phone counts them (UTF-16 units).
size_t units(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Continuation bytes (10xxxxxx) are skipped, so each UTF-8 character is counted at its first
    // byte. A first byte of 0xF0 or more starts a four-byte character, which takes two UTF-16
    // units: "a" followed by an emoji gives 1 + 2 = 3.
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}
std::string firstUnits(const std::string& text, size_t count) {
  // Cuts the tail by replacing it with nothing. The length is just larger than any text here, so
  // this relies on replaced accepting a range that runs past the end.
  return adddev::replaced(text, NSRange{count, 1u << 30}, "");
}
}  // namespace

std::shared_ptr<HVAddDeviceByIDViewController> HVAddDeviceByIDViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVAddDeviceByIDViewController>();
  // Without a parameter object the page keeps its defaults: an empty number and conStyle 0.
  if (!params.isObject()) return vc;
  vc->LandeviceNum = adddev::text(params, "LandeviceNum");
  vc->conStyle = int(adddev::integer(params, "conStyle", 0));
  vc->type = int(adddev::integer(params, "type", 0));
  return vc;
}

std::shared_ptr<HVAddDeviceByIDViewController> HVAddDeviceByIDViewController::self() {
  // Needs a shared_ptr that already owns the page, so it cannot be used while the page is being
  // constructed.
  return std::static_pointer_cast<HVAddDeviceByIDViewController>(shared_from_this());
}

void HVAddDeviceByIDViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVAddDeviceByIDViewController> weak = self();
  adddev::setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->backClick();
  });
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(T("add_dev_net_confirm"));
  showUI();
}

// Makes one row and adds it to the view. It reads unit_, so showUI has to set that first.
std::shared_ptr<UITextField> HVAddDeviceByIDViewController::field(double y, const std::string& placeholder) {
  const double u = unit_, W = view()->bounds().size.width;
  auto f = std::make_shared<UITextField>(CGRectMake(40 * u, y, W - 80 * u, 104 * u));
  f->setBackgroundColor(UIColor::whiteColor());
  f->font = UIFont::systemFontOfSize(15);
  f->textColor = rgb(50, 54, 58);
  f->placeholder = T(placeholder);
  NSStringAttributes hint;
  hint[NSForegroundColorAttributeName] = rgb(190, 194, 198);
  hint[NSFontAttributeName] = UIFont::systemFontOfSize(15);
  f->attributedPlaceholder = std::make_shared<NSAttributedString>(f->placeholder, hint);
  f->returnKeyType = UIReturnKeyDone;
  f->delegate = std::static_pointer_cast<UITextFieldDelegate>(self());
  // A hairline along the bottom edge of the row, placed inside the field so that it moves along
  // when the row is moved.
  auto line = std::make_shared<UIView>(CGRectMake(0, 104 * u - 0.5, W - 80 * u, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  f->addSubview(line);
  view()->addSubview(f);
  return f;
}

void HVAddDeviceByIDViewController::showUI() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  // Sizes are given for a short side of 720. A screen 360 points wide gives u = 0.5, so a row of
  // 104 units is 52 points high.
  unit_ = std::min(s.width, s.height) / 720;
  const double u = unit_, W = view()->bounds().size.width;
  fieldTop_ = 40 * u;
  deviceIdTextfield = field(fieldTop_, "add_dev_nbrNum");
  deviceIdTextfield->keyboardType = UIKeyboardTypeASCIICapable;
  deviceIdTextfield->setText(addcode::upper(LandeviceNum));
  userTextfield = field(fieldTop_ + 104 * u, "add_dev_username");
  userTextfield->setText("admin");
  userTextfield->setHidden(true);
  passwordTextfield = field(fieldTop_ + 208 * u, "add_dev_password");
  passwordTextfield->secureTextEntry = true;
  passwordTextfield->setHidden(true);
  nickNameTextfield = field(fieldTop_ + 104 * u, "nickname");
  // The y of 0 is a placeholder; changeViewWithStatus sets the real one below.
  addBtn = std::make_shared<UIButton>(CGRectMake(40 * u, 0, W - 80 * u, 80 * u));
  addBtn->setTitle(T("device_goup_complate"), UIControlStateNormal);
  addBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  addBtn->setBackgroundColor(rgb(33, 201, 184));
  addBtn->layer()->cornerRadius = 40 * u;
  addBtn->setClipsToBounds(true);
  addBtn->addTarget(self(), &HVAddDeviceByIDViewController::btnClick, UIControlEventTouchUpInside);
  view()->addSubview(addBtn);
  // The first layout comes last because changeViewWithStatus touches the login fields, the
  // nickname field and the button, which must exist by then.
  if (LandeviceNum.empty()) {
    changeViewWithStatus(true);
    // changeViewWithStatus(true) has just filled in the family account, so the plain login is put
    // back for a page opened without a number.
    userTextfield->setText("admin");
    passwordTextfield->setText("");
  } else if (catNumber(LandeviceNum)) {
    // A cat-eye number with a value up to 20000000 hides the login rows; from 20000001 on they are
    // shown.
    changeViewWithStatus(addcode::catValue(LandeviceNum) < 20000001);
  } else {
    changeViewWithStatus(false);
  }
}

// Every call rewrites both login texts, so a password typed earlier does not survive a later edit
// of the number. Hidden rows still carry the family account, because btnClick reads the fields
// whether they are visible or not.
void HVAddDeviceByIDViewController::changeViewWithStatus(bool hidden) {
  const double u = unit_;
  userTextfield->setHidden(hidden);
  passwordTextfield->setHidden(hidden);
  const auto& account = addcode::settings();
  userTextfield->setText(hidden ? account.catEyeUser : "admin");
  passwordTextfield->setText(hidden ? account.catEyePassword : "");
  CGRect r = nickNameTextfield->frame();
  // The nickname takes the second row when the login is hidden and the fourth when it is shown.
  // With u = 0.5 and fieldTop_ = 20 that is y = 72 or 176, which puts the button at 179 or 283.
  r.origin.y = fieldTop_ + (hidden ? 104 : 312) * u;
  nickNameTextfield->setFrame(r);
  CGRect b = addBtn->frame();
  b.origin.y = r.origin.y + 104 * u + 110 * u;
  addBtn->setFrame(b);
}

void HVAddDeviceByIDViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Both flags hold while the page is showing; viewWillDisappear clears them again, so keep the
  // two methods in step.
  defaults().setBool(true, "ShowAlarm");
  defaults().setBool(true, "DelGusterBack");
}

void HVAddDeviceByIDViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  defaults().setBool(false, "ShowAlarm");
  defaults().setBool(false, "DelGusterBack");
}

bool HVAddDeviceByIDViewController::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& f,
                                                                                            NSRange range,
                                                                                            const std::string& string) {
  // The Return key arrives here as "\n" and is no part of the text, so it skips the checks.
  if (string == "\n") return true;
  // The field still holds the old text at this point, so the decisions below are made on the text
  // as it will be after the edit.
  const std::string next = adddev::replaced(f.text(), range, string);
  if (&f == deviceIdTextfield.get()) {
    changeViewWithStatus(next.empty() || catNumber(next));
  } else if (&f == nickNameTextfield.get() && units(next) > 20) {
    // The shortened text is set by hand, and false keeps the field from applying the edit as well.
    // Pasting 5 units after 18 gives 23, of which the first 20 stay.
    f.setText(firstUnits(next, 20));
    toast(T("nickname_max"));
    return false;
  }
  return true;
}

void HVAddDeviceByIDViewController::textFieldDidEndEditing(UITextField& f) {
  if (&f == deviceIdTextfield.get()) changeViewWithStatus(catNumber(f.text()));
}

bool HVAddDeviceByIDViewController::textFieldShouldReturn(UITextField&) {
  view()->endEditing(true);
  return true;
}

void HVAddDeviceByIDViewController::btnClick() {
  const std::string number = adddev::trimWhite(deviceIdTextfield->text());
  // The checks run before the progress display and before the button is locked, so an early return
  // leaves the form ready for another try.
  if (!defaults().boolForKey("netCon")) return ProgressHUD::showError("添加设备失败:当前网络不可用");
  if (number.empty()) return toast(T("add_dev_nbr_id_empty"));
  const auto& relay = HVAddDeviceQRCoderViewController::relayCheck();
  // A number that fails the pattern test is still accepted when the relay check answers 0. The
  // check is a replaceable function and may be empty, so it is tested before the call.
  if (!QLRegularUtils::checkoutNBRNum(number) && !(relay && relay(number) == 0))
    return toast(T("add_dev_nbr_id_error"));
  if (!QLRegularUtils::judgeNickname(nickNameTextfield->text())) return toast(T("nickNameErr"));
  if (units(passwordTextfield->text()) > 16) return toast(T("passwordToLong"));
  ProgressHUD::show("");
  // Keeps a second tap from sending the bind twice; both replies unlock the button again.
  addBtn->setUserInteractionEnabled(false);
  std::weak_ptr<HVAddDeviceByIDViewController> weak = self();
  const int style = conStyle;
  adddev::deviceUserBind(
      number, userTextfield->text(), passwordTextfield->text(), nickNameTextfield->text(),
      [weak, number, style](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        // The hook is optional, so it is tested before the new number is passed on.
        if (style == 1 && adddev::SdkCalls::shared().sendMediaIds) adddev::SdkCalls::shared().sendMediaIds({number});
        s->addBtn->setUserInteractionEnabled(true);
        ProgressHUD::showSuccess(T("addSuccess"));
        // The group choice is cleared before the notification goes out, so a listener that reads
        // it while reloading finds it empty.
        defaults().setObject("", "selectGroup");
        if (defaults().boolForKey("logDebug")) toast("宁澜达号添加设备，刷新数据并广播");
        NSNotificationCenter::defaultCenter().postNotificationName("reloadMyDeviceList");
        s->getFreeCloud();
      },
      [weak, number](const HVNetError& e) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        s->addBtn->setUserInteractionEnabled(true);
        // Code 206 gets the login message for cat-eye numbers; for other numbers it falls through
        // to the service's own text.
        if (catNumber(addcode::upper(number)) && e.code == 206) return toast(T("cat_userpassword_error"));
        // For code 203 the reply's "data" describes the owner, and the toast is made from that.
        if (e.code == 203) {
          const Json::Value& data = safe::objectForKey(e.errorInfo, "data");
          return toast(adddev::boundByOther(adddev::ownerFromObject(data)));
        }
        toast(e.errormsg);
      });
}

void HVAddDeviceByIDViewController::goRoot() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

void HVAddDeviceByIDViewController::getFreeCloud() {
  std::weak_ptr<HVAddDeviceByIDViewController> weak = self();
  adddev::csFreeOpen(
      LandeviceNum,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        // A reply without "isOpen" reads as 0 and ends at the root page, as a failed request does.
        if (adddev::integer(data, "isOpen", 0) != 0) return s->getDeviceInfo();
        s->goRoot();
      },
      [weak](const HVNetError&) {
        if (auto s = weak.lock()) s->goRoot();
      });
}

void HVAddDeviceByIDViewController::getDeviceInfo() {
  std::weak_ptr<HVAddDeviceByIDViewController> weak = self();
  adddev::deviceInfoList(
      addcode::upper(adddev::trimWhite(deviceIdTextfield->text())),
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !data.isArray()) return;
        for (const auto& r : data) {
          if (!r.isObject()) continue;
          auto model = std::make_shared<DeviceInfoModel>();
          model->setValuesForKeysWithDictionary(r);
          // Comes after the bulk fill, so the trimmed number is the one that stays in the model
          // and is passed to the cloud page.
          model->deviceGuid = adddev::trimWhite(adddev::text(r, "deviceGuid"));
          ProgressHUD::dismiss();
          Json::Value p(Json::objectValue);
          p["deviceModel"] = model->dictionary();
          adddev::pushPage(s->navigationController(), "HVAddDevCloudViewController", p, false);
        }
      },
      [weak](const HVNetError&) {
        if (auto s = weak.lock()) s->goRoot();
      });
}

void HVAddDeviceByIDViewController::backClick() {
  // The dismissal is queued and runs after goRoot; it captures nothing, so it does not matter
  // whether the page still exists by then.
  dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::dismiss(); });
  goRoot();
}
