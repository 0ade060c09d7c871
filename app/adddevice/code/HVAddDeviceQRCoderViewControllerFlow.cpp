// The add flow after a code is read: classification, the bind and online checks, the bind with the family
// account, the hand-offs to the provisioning pages, shares and the refusals.
#include "app/adddevice/code/AddDeviceSdk.h"
#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/HVAddDeviceQRCoderViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"

using addcode::Code;
using addcode::Kind;

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }
// The flag lives on the shared device manager, so it outlives this page. The flow sets it true
// where the device is free to add, and false when the bind check reports an error or an online
// device turns out to be bound already.
void needAdd(bool yes) { HVDeviceManager::sharedInstance()->needAddDevice = yes; }
// Without an app delegate this answers false, so the mobile-data refusals in provision and
// manageAginQRcode do not apply.
bool onMobileData() {
  auto app = AppDelegate::shared();
  return app && app->currentNetStatus == 1;
}
// Looks at the first character only and accepts both cases: "C12" and "c12" match, an empty text
// does not.
bool isCat(const std::string& text) { return !text.empty() && (text[0] == 'C' || text[0] == 'c'); }

// Forwards the firmware card's button to the page without keeping the page alive.
class CatForward : public HVCatClickDelegate {
 public:
  explicit CatForward(std::weak_ptr<HVAddDeviceQRCoderViewController> page) : page_(std::move(page)) {}
  void catCallBack() override {
    // The card sits in the window, not in this page's view, so its button can be pressed after the
    // page is gone; the tap then does nothing.
    if (auto p = page_.lock()) p->catCallBack();
  }

 private:
  std::weak_ptr<HVAddDeviceQRCoderViewController> page_;
};
}  // namespace

// Exact, case-sensitive search of the home screen's records, skipping null entries.
// addDeviceWithString uses it to refuse a share for a device already listed before asking the
// service.
bool HVAddDeviceQRCoderViewController::judgeDeviceIfAdd(const std::string& number) const {
  for (const auto& r : deviceSouceArr)
    if (r && r->deviceGuid == number) return true;
  return false;
}

// Only a 24-character code carries this value; for a bare number the result is 0. The callers pass
// it on as the connection style of the number page or the bind.
int HVAddDeviceQRCoderViewController::constlyOf(const std::string& code) const {
  return code.size() == 24 ? addcode::getDeviceConstly(code) : 0;
}

// Shows the one error view kept by the page, which must have been created before a code is
// handled. Nothing here resumes scanning, so the camera stays paused while the view is up. Passing
// false leaves the torch as it is.
void HVAddDeviceQRCoderViewController::showErrorAlert(bool torchOffToo) {
  if (torchOffToo) torchOff();
  errorAlert->setHidden(false);
  if (auto v = view()) v->bringSubviewToFront(errorAlert);
}

void HVAddDeviceQRCoderViewController::manageQRcode(const std::string& code) {
  // Comes before any branch, so the 30 s can't-read view does not appear over an alert or page
  // opened below.
  pauseTimers();
  const Code c = addcode::classify(code, defaults().boolForKey("netCon"), relayCheck());
  switch (c.kind) {
    case Kind::NoNetwork:
      return showNetStatus();
    case Kind::NetworkOnly: {
      ProgressHUD::show("", true);
      Json::Value p(Json::objectValue);
      p["addDeviceType"] = 8;
      p["deviceType"] = 104;
      p["deviceConstly"] = -1;
      p["deviceGuid"] = c.number;
      // The same page gets true from provision, where the device type is computed from the code
      // instead of being fixed.
      p["isCatDevice"] = false;
      return openPage("HVAddDeviceNetSettingViewController", p, true);
    }
    case Kind::GatewayAccount: {
      Json::Value p(Json::objectValue);
      p["gateWayAcc"] = c.account;
      p["gateWayPwd"] = c.password;
      p["deviceGuid"] = c.number;
      return openPage("HVPrepareGatewayViewController", p, false);
    }
    // Opens the same page as the gateway-account case but with other keys: the number goes in as
    // guidString and the password as passWordString, so a renamed key must be changed for the
    // right case.
    case Kind::Gateway: {
      Json::Value p(Json::objectValue);
      p["isOneselfGW"] = true;
      p["type"] = c.type;
      p["configType"] = c.configType;
      p["webConfigType"] = c.webConfigType;
      p["passWordString"] = c.password;
      p["guidString"] = c.number;
      return openPage("HVPrepareGatewayViewController", p, false);
    }
    case Kind::Product:
      // With "netCon" off the product goes straight to the setting page as add type 0, with no
      // bind or online request. With it on, the bind check runs first and the add type comes from
      // the code.
      if (!defaults().boolForKey("netCon")) {
        Json::Value p(Json::objectValue);
        p["addDeviceType"] = 0;
        p["deviceType"] = c.deviceType;
        p["deviceConstly"] = c.deviceConstly;
        p["deviceGuid"] = c.number;
        return openPage("HVAddDeviceSettingViewController", p, true);
      }
      return getDeviceBindStatus(code);
    case Kind::NumberCode:
      needAdd(true);
      return addByNumber(c.number, 0);
    // A bare number takes the same road as a product; getDeviceBindStatus uses the whole text as
    // the number unless it is 24 characters long.
    case Kind::BareC:
    case Kind::BareH:
      return getDeviceBindStatus(code);
    case Kind::OldCat:
      return showCatUpdateAlert();
    case Kind::Share:
      return addDeviceWithString(code);
    case Kind::Refused:
      return showErrorAlert();
  }
}

// First web step of the flow. A success reply means the device is free, error 203 that someone
// else has it, and 204 that it is bound but may be configured again. Any other error shows the
// service's message and resumes scanning.
void HVAddDeviceQRCoderViewController::getDeviceBindStatus(const std::string& code) {
  const Code product = addcode::productCode(code, relayCheck());
  std::string number;
  if (code.size() == 24) {
    if (product.kind != Kind::Product) return showErrorAlert(false);
    number = product.number;
  } else {
    number = code;
  }
  ProgressHUD::show("");
  // Kept for the "configure again?" alert, whose answer arrives later without the code and reads
  // it from here.
  codeString = code;
  // The reply may come after the user has left, so the callbacks hold the page weakly and do
  // nothing once it is gone.
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  // Add type 5 skips the online check: a free device goes straight to the number page, a bound one
  // gets a notice and scanning resumes.
  const bool method5 = product.kind == Kind::Product && product.addDeviceType == 5;
  adddev::deviceIsBind(
      number,
      [weak, code, number, method5](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        needAdd(true);
        if (method5) return s->addByNumber(number, addcode::getDeviceConstly(code));
        s->getDeviceOnlineStatus(code, number, false);
      },
      [weak, code, number, method5](const HVNetError& e) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        needAdd(false);
        if (e.code == 203) {
          // The owner is taken from a text here, and data of another type counts as empty text.
          // The bind request in defaultAccountCheck reads the owner from the data value itself for
          // the same error code.
          const Json::Value& data = safe::objectForKey(e.errorInfo, "data");
          toast(adddev::boundByOther(adddev::ownerFromText(data.isString() ? safe::text(data).value_or("") : "")));
          return s->fullResume();
        }
        if (e.code == 204) {
          if (method5) {
            toast(T("has_bind_device_tip"));
            return s->fullResume();
          }
          // Passing true makes an online device raise a question instead of being added a second
          // time.
          return s->getDeviceOnlineStatus(code, number, true);
        }
        toast(e.errormsg);
        s->fullResume();
      });
}

// Second web step. Online and bound asks whether to configure again; online and free goes to the
// account check for a cat-eye number, or to the number page for others; offline goes to
// provisioning whether bound or not.
void HVAddDeviceQRCoderViewController::getDeviceOnlineStatus(const std::string& code, const std::string& number,
                                                             bool bind) {
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  adddev::deviceOnlineList(
      number,
      [weak, code, number, bind](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        if (!data.isArray()) return;
        if (adddev::firstOnline(data)) {
          if (bind) {
            needAdd(false);
            // The alert keeps its default tag, since 12 marks the no-network notice. Button index
            // 1 continues with codeString, any other button resumes scanning.
            s->tipAlert =
                QLAlertView::initWithTitle(T("has_bind_device_tip"), T("if_goon_config"),
                                           std::static_pointer_cast<QLAlertViewDelegate>(s), T("cancel"), T("sure"));
            s->tipAlert->show();
            return;
          }
          needAdd(true);
          if (isCat(number)) return s->defaultAccountCheck(code, number);
          return s->addByNumber(number, s->constlyOf(code));
        }
        // needAddDevice is left as the bind check set it, so provisioning starts with true for a
        // free device and false for a bound one.
        s->manageQRcodeInfo(code);
      },
      [weak](const HVNetError&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        s->fullResume();
      });
}

// For a free online cat-eye device: if its own user name equals the configured cat-eye account, it
// is bound at once with that account; otherwise the user goes on to the number page.
void HVAddDeviceQRCoderViewController::defaultAccountCheck(const std::string& code, const std::string& number) {
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  adddev::deviceInfoList(
      number,
      [weak, code, number](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        if (!data.isArray() || data.size() != 1) return;
        const auto& account = addcode::settings();
        // An empty configured account must not count as a match, or a device reporting an empty
        // user name would be bound with empty credentials.
        if (account.catEyeUser.empty() ||
            adddev::text(safe::objectAtIndex(data, 0), "deviceUsername") != account.catEyeUser) {
          needAdd(true);
          return s->addByNumber(number, s->constlyOf(code));
        }
        ProgressHUD::show("");
        const int style = s->constlyOf(code);
        adddev::deviceUserBind(
            number, account.catEyeUser, account.catEyePassword, "",
            [weak, number, style](const Json::Value&) {
              auto s = weak.lock();
              if (!s) return;
              // The SDK hook is optional, so it is tested before the call; it is used only for
              // style 1.
              if (style == 1 && adddev::SdkCalls::shared().sendMediaIds)
                adddev::SdkCalls::shared().sendMediaIds({number});
              // Leaving the scanner hides its busy indicator, so the success shows once the page is gone.
              if (auto nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
              ProgressHUD::showSuccess(T("addSuccess"));
              // The diagnostic line goes to a toast: on the shared HUD it would replace the success at once.
              if (defaults().boolForKey("logDebug")) toast("宁澜达号添加设备，刷新数据并广播");
              NSNotificationCenter::defaultCenter().postNotificationName("reloadMyDeviceList");
            },
            [weak](const HVNetError& e) {
              auto s = weak.lock();
              if (!s) return;
              ProgressHUD::dismiss();
              // Another user can bind the device between the first check and this request, so 203
              // has to be handled here as well.
              if (e.code == 203) {
                const Json::Value& data = safe::objectForKey(e.errorInfo, "data");
                toast(adddev::boundByOther(adddev::ownerFromObject(data)));
              } else {
                toast(e.errormsg);
              }
              s->fullResume();
            });
      },
      [weak](const HVNetError& e) {
        auto s = weak.lock();
        if (!s) return;
        toast(e.errormsg);
        s->fullResume();
      });
}

void HVAddDeviceQRCoderViewController::addByNumber(const std::string& number, int style, int type) {
  Json::Value p(Json::objectValue);
  p["LandeviceNum"] = number;
  p["conStyle"] = style;
  // The key is left out for 0, so the page sees "type" only from the hyphenated cat-eye branch of
  // manageAginQRcode, which passes 1.
  if (type) p["type"] = type;
  openPage("HVAddDeviceByIDViewController", p, true);
}

void HVAddDeviceQRCoderViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                     int, const std::string&, int) {
  alert.hide();
  // Tested before the index: the notice has no code behind it, and going on to index 1 could
  // provision a codeString left from an earlier scan.
  const bool notice = tipAlert && tipAlert.get() == &alert && tipAlert->tag() == 12;
  if (notice) {
    // The no-network notice: acknowledging it resumes scanning (nothing can be provisioned without network).
    return fullResume();
  }
  if (index == 1) return manageQRcodeInfo(codeString);
  ProgressHUD::dismiss();
  fullResume();
}

void HVAddDeviceQRCoderViewController::provision(const Code& c) {
  // On mobile data only add types 0 and 3 go on; the others show a notice and scanning resumes
  // after a second.
  if (onMobileData() && c.addDeviceType != 0 && c.addDeviceType != 3) {
    toast(T("device_add_net_invalid"));
    return goonRunningLater(1);
  }
  if (c.addDeviceType == 3) return manageScreenConnectQRcode(c.number);
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = c.addDeviceType;
  p["deviceConstly"] = c.deviceConstly;
  p["deviceGuid"] = c.number;
  const int m = c.addDeviceType;
  // The two groups differ in case: type 1 with "c123" takes the cat-eye route, while type 4 with
  // "c123" goes to the ordinary setting page, because the second group accepts only a capital C.
  const bool catRoute = ((m == 0 || m == 1 || m == 2 || m == 6) && isCat(c.number)) ||
                        ((m == 4 || m == 7 || m == 8 || m == 9) && c.number[0] == 'C');
  if (catRoute && m != 5) {
    // The cat-eye page numbers its device types 101 higher: type 3 from the code becomes 104, the
    // value manageQRcode also sends there.
    p["deviceType"] = c.deviceType + 101;
    p["isCatDevice"] = true;
    return openPage("HVAddDeviceNetSettingViewController", p, true);
  }
  p["deviceType"] = c.deviceType;
  openPage("HVAddDeviceSettingViewController", p, true);
}

// Reached for an offline device or after the user agrees to configure a bound one. Only a
// 24-character code with a hyphen that passes the product check is provisioned; everything else is
// tried as a bare number or a share.
void HVAddDeviceQRCoderViewController::manageQRcodeInfo(const std::string& code) {
  if (code.size() == 24 && code.find('-') != std::string::npos && addcode::productCheck(code)) {
    const Code c = addcode::productCode(code, relayCheck());
    if (c.kind != Kind::Product) return showErrorAlert(false);
    return provision(c);
  }
  manageAginQRcode(code);
}

void HVAddDeviceQRCoderViewController::manageAginQRcode(const std::string& code) {
  if (isCat(code)) {
    const size_t dash = code.find('-');
    // With no hyphen, find gives npos and substr returns the whole text; "C123-4" gives "C123".
    const std::string number = addcode::trimSpaces(code.substr(0, dash));
    if (!addcode::legalNumber(number)) return showErrorAlert();
    if (dash == std::string::npos) {
      // The limit is inclusive: 20000000 still gets the firmware card, 20000001 goes on to
      // confNet.
      if (addcode::catValue(number) <= 20000000) {
        std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
        // The card appears on a later turn of the main queue, after the current handler has
        // returned, and not at all if the page is gone by then.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto s = weak.lock()) s->showCatUpdateAlert();
        });
        return;
      }
      return confNet(code);
    }
    if (addcode::numberCheck(code)) return addByNumber(number, 0, 1);
    return showErrorAlert();
  }
  // Only a capital H counts as a number here; a text starting with "h" is tried as a share and
  // refused if it holds no parameters.
  if (code.empty() || code[0] != 'H') {
    bool held = false;
    addcode::getParameter(code, &held);
    goAdd = held;
    if (held) return addDeviceWithString(code);
    return showErrorAlert();
  }
  if (!addcode::legalNumber(code)) return showErrorAlert();
  if (onMobileData()) {
    toast(T("device_add_net_invalid"));
    return goonRunningLater(1);
  }
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 1;
  p["deviceType"] = 999;
  p["deviceConstly"] = 0;
  p["deviceGuid"] = code;
  openPage("HVAddDeviceSettingViewController", p, true);
}

void HVAddDeviceQRCoderViewController::confNet(const std::string& number) {
  ProgressHUD::show("", true);
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  adddev::deviceConfNet(
      number,
      [weak, number](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        // A reply that is no object, is empty or lacks netStyle gives style 0, so the camera page
        // opens on every successful reply.
        const int style = data.isObject() && !data.empty() ? int(adddev::integer(data, "netStyle", 0)) : 0;
        Json::Value p(Json::objectValue);
        p["voiceType"] = 5;
        p["deviceGuid"] = number;
        p["deviceConstly"] = style;
        s->openPage("HVCameraSettingViewController", p, true);
      },
      [](const HVNetError& e) {
        if (e.code != 104) ProgressHUD::dismiss();
      });
}

// Handles add type 3 from provision. An H number goes to the number page, an old cat-eye number
// gets the firmware card, and other first letters are refused.
void HVAddDeviceQRCoderViewController::manageScreenConnectQRcode(const std::string& number) {
  if (isCat(number)) {
    if (!addcode::legalNumber(number)) return showErrorAlert();
    if (addcode::catValue(number) <= 20000000) {
      torchOff();
      showCatUpdateAlert();
    }
    return;  // a newer cat-eye number has no screen-connect route; scanning stays paused
  }
  if (!number.empty() && number[0] == 'H') {
    if (addcode::legalNumber(number)) return addByNumber(number, 0);
    return showErrorAlert();
  }
  showErrorAlert();
}

void HVAddDeviceQRCoderViewController::addDeviceWithString(const std::string& code) {
  bool held = false;
  Json::Value pairs = addcode::getParameter(code, &held);
  goAdd = held;
  const std::string guid = safe::text(pairs, "deviceGuid").value_or("");
  // Refused locally, without a request, when the shared device is already on the home screen.
  if (!guid.empty() && judgeDeviceIfAdd(guid)) {
    torchOff();
    showUnlegalAlertWithType(3);
    return goonRunningLater(1);
  }
  if (safe::hasKey(pairs, "deviceGuid")) {
    std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
    adddev::deviceShareAdd(
        pairs,
        [weak](const Json::Value&) {
          if (auto s = weak.lock()) s->addDeviceSuccess();
        },
        [weak](const HVNetError& e) {
          auto s = weak.lock();
          if (!s) return;
          ProgressHUD::dismiss();
          toast(e.errormsg);
          // The pause keeps a code still in front of the camera from being read again at once.
          s->goonRunningLater(1);
        });
    return;
  }
  ProgressHUD::dismiss();
  toast(T("addDeviceErrorAlertInfo"));
  goonRunning();
}

void HVAddDeviceQRCoderViewController::addDeviceSuccess() {
  NSNotificationCenter::defaultCenter().postNotificationName("reloadMyDeviceList");
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    // The page may be gone by now; the success message is shown either way, since the share has
    // already been added.
    if (auto s = weak.lock()) s->gotoDeviceList();
    // After the scanner has left (leaving hides its busy indicator).
    ProgressHUD::showSuccess(T("addSuccess"));
    if (defaults().boolForKey("logDebug")) toast("二维码添加设备，刷新数据并广播");
  });
}

void HVAddDeviceQRCoderViewController::gotoDeviceList() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void HVAddDeviceQRCoderViewController::showNetStatus() {
  tipAlert = QLAlertView::initWithTitle(T("Tip"), T("NONet"), std::static_pointer_cast<QLAlertViewDelegate>(self()), "",
                                        T("sure"));
  // The tag is how the alert handler tells this notice from the configure-again question; both are
  // kept in tipAlert.
  tipAlert->setTag(12);
  tipAlert->show();
}

void HVAddDeviceQRCoderViewController::showCatUpdateAlert() {
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return;
  auto back = HVBackView::shareBackView();
  // The back view is shared and reused, so it is fitted to the window each time.
  back->updateFrame(window->bounds());
  back->setTag(801);
  window->addSubview(back);
  const double W = window->bounds().size.width;
  auto card = HVCatUpdateAlertView::initWithFrame(
      CGRectMake((W - 280) / 2, ImageLineTop, 280, HVCatUpdateAlertView::cardHeight()));
  card->catClickDelegate = std::make_shared<CatForward>(self());
  torchOff();
  back->addSubview(card);
}
