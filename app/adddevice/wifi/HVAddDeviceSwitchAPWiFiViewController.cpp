#include "app/adddevice/wifi/HVAddDeviceSwitchAPWiFiViewController.h"

#include <cstdio>

#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/main_thread.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using namespace wifi;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::string letterFor(int style) { return style == 3 ? "T" : style != 0 ? "V" : "C"; }

}  // namespace

std::shared_ptr<HVAddDeviceSwitchAPWiFiViewController> HVAddDeviceSwitchAPWiFiViewController::make(
    const Json::Value& p) {
  auto vc = std::make_shared<HVAddDeviceSwitchAPWiFiViewController>();
  if (!p.isObject()) return vc;
  auto i = [&](const char* k, int d) { return safe::integer<int>(p, k).value_or(d); };
  auto s = [&](const char* k) { return safe::text(p, k).value_or(""); };
  auto b = [&](const char* k) { return safe::boolean(p, k).value_or(false); };
  vc->addDeviceType = i("addDeviceType", 0);
  vc->deviceConstly = i("deviceConstly", 0);
  vc->deviceGuid = s("deviceGuid");
  vc->strSSID = s("strSSID");
  vc->strPassword = s("strPassword");
  vc->isWithoutQR = b("isWithoutQR");
  vc->oldApProcess = b("oldApProcess");
  vc->reConfig = b("reConfig");
  return vc;
}

std::shared_ptr<HVAddDeviceSwitchAPWiFiViewController> HVAddDeviceSwitchAPWiFiViewController::self() {
  return std::static_pointer_cast<HVAddDeviceSwitchAPWiFiViewController>(shared_from_this());
}

HVAddDeviceSwitchAPWiFiViewController::~HVAddDeviceSwitchAPWiFiViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  // The shade lies on the window. As the facade's text-data receiver while in front, this page can be held last by
  // a library thread's delivery and go there.
  if (bgView) tv::uikit::onMainThread([shade = bgView] { shade->removeFromSuperview(); });
}

std::string HVAddDeviceSwitchAPWiFiViewController::expectedSsid(int style, const std::string& number) {
  return "IPC-" + letterFor(style) + "-" + number;
}

std::string HVAddDeviceSwitchAPWiFiViewController::pictureText(int style, const std::string& number, bool without) {
  const std::string suffix = without ? "XXX" : letterFor(style) + "-" + number;
  std::string text = "IPC-" + suffix;
  if (text.size() > 17) text = text.substr(0, 15) + "...";
  return text;
}

std::string HVAddDeviceSwitchAPWiFiViewController::quotedName() const {
  const std::string suffix = isWithoutQR ? "XXX" : letterFor(deviceConstly) + "-" + deviceGuid;
  return "\xE2\x80\x9CIPC-" + suffix + "\xE2\x80\x9D";
}

void HVAddDeviceSwitchAPWiFiViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVAddDeviceSwitchAPWiFiViewController::BackClick);
  view()->setBackgroundColor(UIColor::whiteColor());
  loadUI();
  setNextEnabled(false);
  if (auto w = UIApplication::sharedApplication().keyWindow()) {
    bgView = std::make_shared<UIView>(w->bounds());
    bgView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.5));
    w->addSubview(bgView);
  }
  const std::string ssid = HVNetInfoHelper::getWifiName().value_or("");
  switchWiFiNL->setText(ssid.empty() ? T("addDeviceNetSettingNoWiFi")
                                     : tv::uikit::fillFirst(T("addDeviceNetSwitchWiFiName"), ssid));
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(self(), &HVAddDeviceSwitchAPWiFiViewController::applicationDidEnterForeground,
                 UIApplicationWillEnterForegroundNotification);
  nc.addObserver(self(), &HVAddDeviceSwitchAPWiFiViewController::applicationDidEnterBackground,
                 UIApplicationDidEnterBackgroundNotification);
  std::weak_ptr<HVAddDeviceSwitchAPWiFiViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1000000000LL), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->loadWifi();
  });
}

void HVAddDeviceSwitchAPWiFiViewController::loadUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  const double x = 60 * u, w = W - 120 * u;
  auto title = std::make_shared<UILabel>(CGRectMake(x, 30 * u, w, 60 * u));
  title->setText(T("addDeviceNetSwitchTitle"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  double y = 110 * u;
  auto addText = [&](const std::string& text, NSRange red) {
    auto l = std::make_shared<UILabel>(CGRectMake(x, y, w, 0));
    NSStringAttributes a;
    a[NSFontAttributeName] = UIFont::systemFontOfSize(14);
    a[NSForegroundColorAttributeName] = rgb(110, 114, 118);
    auto s = std::make_shared<NSMutableAttributedString>(text, a);
    if (red.location < s->length()) {
      red.length = std::min<unsigned long>(red.length, s->length() - red.location);
      s->addAttribute(NSForegroundColorAttributeName, rgb(255, 95, 95), red);
    }
    l->setAttributedText(s);
    l->setNumberOfLines(0);
    l->sizeToFit();
    l->setFrame(CGRectMake(x, y, w, l->frame().size.height));
    v->addSubview(l);
    y += l->frame().size.height + 16 * u;
  };
  const std::string quoted = quotedName();
  size_t quotedUnits = 0;
  for (size_t i = 0; i < quoted.size(); ++i) quotedUnits += (static_cast<unsigned char>(quoted[i]) & 0xC0) != 0x80;
  addText(tv::uikit::fillFirst(T("addDeviceNetSwitchWiFiInfoTextONE"),
                               (isWithoutQR ? std::string("XXX") : letterFor(deviceConstly) + "-" + deviceGuid)),
          NSRange{english() ? 22ul : 10ul, quotedUnits});
  addText(T("addDeviceNetSwitchWiFiInfoTextTWO"), NSRange{english() ? 20ul : 10ul, 8});
  addText(T("addDeviceNetSwitchWiFiInfoTextTHREE"), NSRange{0, 0});
  const std::string lang = defaults().stringForKey(kLanguages);
  auto picture = std::make_shared<UIImageView>(CGRectMake(x, y, w, 300 * u));
  picture->setImage(UIImage::imageNamed(lang == "zh-Hans"   ? "switch_wifi_icon"
                                        : lang == "zh-Hant" ? "switch_wifi_zh-Hant_icon"
                                                            : "switch_wifi_en_icon"));
  picture->setContentMode(UIViewContentModeScaleAspectFit);
  v->addSubview(picture);
  auto pictureLabel = std::make_shared<UILabel>(CGRectMake(x + 30 * u, y + 130 * u, w - 60 * u, 40 * u));
  pictureLabel->setText(pictureText(deviceConstly, deviceGuid, isWithoutQR));
  pictureLabel->setFont(UIFont::systemFontOfSize(26 * u));
  pictureLabel->setTextColor(rgb(50, 54, 58));
  v->addSubview(pictureLabel);
  const double bh = 80 * u;
  swichWiFiNextBtn = std::make_shared<UIButton>(CGRectMake(x, H - 70 * u - bottomBand() - bh, w, bh));
  swichWiFiNextBtn->setTitle(T("addDeviceNetSwitchBtnText"), UIControlStateNormal);
  swichWiFiNextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  swichWiFiNextBtn->layer()->cornerRadius = bh / 2;
  swichWiFiNextBtn->setClipsToBounds(true);
  swichWiFiNextBtn->setAccessibilityIdentifier("swichWiFiNextBtn");
  swichWiFiNextBtn->addTarget(self(), &HVAddDeviceSwitchAPWiFiViewController::next, UIControlEventTouchUpInside);
  v->addSubview(swichWiFiNextBtn);
  switchWiFiNL = std::make_shared<UILabel>(CGRectMake(x, H - 70 * u - bottomBand() - bh - 20 * u - 40 * u, w, 40 * u));
  switchWiFiNL->setFont(UIFont::systemFontOfSize(13));
  switchWiFiNL->setTextColor(rgb(110, 114, 118));
  switchWiFiNL->setTextAlignment(NSTextAlignmentCenter);
  v->addSubview(switchWiFiNL);
}

void HVAddDeviceSwitchAPWiFiViewController::setNextEnabled(bool on) {
  swichWiFiNextBtn->setUserInteractionEnabled(on);
  swichWiFiNextBtn->setBackgroundImage(
      QLRegularUtils::imageWithColor(on ? accent() : UIColor::colorWithRed(19 / 255.0, 205 / 255.0, 167 / 255.0, 0.3)),
      UIControlStateNormal);
  swichWiFiNextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(on ? rgb(30, 184, 169) : rgb(19, 205, 167)),
                                       UIControlStateHighlighted);
}

void HVAddDeviceSwitchAPWiFiViewController::open(const std::string& page, const Json::Value& params) {
  auto vc = AppDelegate::shared()->ui().makeScreen(page, params);
  if (auto nav = navigationController(); nav && vc) nav->pushViewController(vc, true);
}

void HVAddDeviceSwitchAPWiFiViewController::loadWifi() {
  const std::string ssid = HVNetInfoHelper::getWifiName().value_or("");
  switchWiFiNL->setText(ssid.empty() ? T("addDeviceNetSettingNoWiFi")
                                     : tv::uikit::fillFirst(T("addDeviceNetSwitchWiFiName"), ssid));
  auto hideOverlay = [this] {
    if (bgView) bgView->setHidden(true);
  };
  Json::Value p(Json::objectValue);
  if (isWithoutQR) {
    if (beginsWith(ssid, "IPC-")) {
      if (!oldApProcess) {
        p["addDeviceType"] = 0;
        p["isWithoutQR"] = true;
        p["deviceGuid"] = deviceGuid;
        p["deviceConstly"] = deviceConstly;
        open("HVAddDeviceNetSettingViewController", p);
      } else {
        hideOverlay();
        p["addDeviceType"] = 0;
        p["deviceConstly"] = beginsWith(ssid, "IPC-T-") ? 3 : beginsWith(ssid, "IPC-C-") ? 0 : 1;
        p["deviceGuid"] = ssid.size() > 6 ? ssid.substr(6) : "";
        p["strSSID"] = strSSID;
        p["strPassword"] = strPassword;
        p["wifi"] = ssid;
        open("HVAddDeviceConnectWiFiViewController", p);
        return;
      }
    }
  } else if (ssid == expectedSsid(deviceConstly, deviceGuid)) {
    hideOverlay();
    if (!oldApProcess) {
      p["addDeviceType"] = 0;
      p["isWithoutQR"] = false;
      p["deviceGuid"] = deviceGuid;
      open("HVAddDeviceNetSettingViewController", p);
    } else {
      p["addDeviceType"] = addDeviceType;
      p["strSSID"] = strSSID;
      p["strPassword"] = strPassword;
      p["deviceGuid"] = deviceGuid;
      p["deviceConstly"] = deviceConstly;
      p["wifi"] = ssid;
      open("HVAddDeviceConnectWiFiViewController", p);
      return;
    }
  }
  setNextEnabled(true);
  hideOverlay();
}

void HVAddDeviceSwitchAPWiFiViewController::next() {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(
      T("Tip"), tv::uikit::fillFirst(T("addAPDeviceAlertMsg"), quotedName()), "", T("isee"));
}

void HVAddDeviceSwitchAPWiFiViewController::BackClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVAddDeviceSwitchAPWiFiViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  switchWiFiNL->setText(HVNetInfoHelper::getWifiName().value_or(""));
  defaults().setBool(true, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceSwitchAPWiFiViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  NSNotificationCenter::defaultCenter().removeObserver(this);
  defaults().setBool(false, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  if (bgView) bgView->setHidden(true);
}

void HVAddDeviceSwitchAPWiFiViewController::applicationDidEnterBackground() {
  setNextEnabled(false);
  if (bgView) bgView->setHidden(false);
  dispatch_async(dispatch_get_main_queue(), [] { QLAlertViewHelper::sharedInstance()->hiddenTip(); });
}

void HVAddDeviceSwitchAPWiFiViewController::applicationDidEnterForeground() {
  std::weak_ptr<HVAddDeviceSwitchAPWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->loadWifi();
  });
}
