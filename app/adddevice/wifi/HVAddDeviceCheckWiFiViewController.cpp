#include "app/adddevice/wifi/HVAddDeviceCheckWiFiViewController.h"

#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"

using namespace wifi;

std::shared_ptr<HVAddDeviceCheckWiFiViewController> HVAddDeviceCheckWiFiViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<HVAddDeviceCheckWiFiViewController>();
  if (!p.isObject()) return vc;
  auto s = [&](const char* k) { return safe::text(p, k).value_or(""); };
  vc->deviceConstly = safe::integer<int>(p, "deviceConstly").value_or(0);
  vc->strSSID = s("strSSID");
  vc->strPassword = s("strPassword");
  vc->deviceGuid = s("deviceGuid");
  return vc;
}

std::shared_ptr<HVAddDeviceCheckWiFiViewController> HVAddDeviceCheckWiFiViewController::self() {
  return std::static_pointer_cast<HVAddDeviceCheckWiFiViewController>(shared_from_this());
}

HVAddDeviceCheckWiFiViewController::~HVAddDeviceCheckWiFiViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::string HVAddDeviceCheckWiFiViewController::pictureText(const std::string& ssid) {
  return ssid.size() < 18 ? ssid : ssid.substr(0, 15) + "...";
}

void HVAddDeviceCheckWiFiViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVAddDeviceCheckWiFiViewController::BackClick);
  const double u = unit();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  setTitle(T("addDeviceCheckWiFiTitle"));
  const double W = v->bounds().size.width, H = v->bounds().size.height, x = 60 * u, w = W - 120 * u;
  const std::string lang = NSUserDefaults::standardUserDefaults().stringForKey(kLanguages);
  auto picture = std::make_shared<UIImageView>(CGRectMake(x, 40 * u, w, 300 * u));
  picture->setImage(UIImage::imageNamed(lang == "zh-Hans"   ? "switch_wifi_icon"
                                        : lang == "zh-Hant" ? "switch_wifi_zh-Hant_icon"
                                                            : "switch_wifi_en_icon"));
  picture->setContentMode(UIViewContentModeScaleAspectFit);
  v->addSubview(picture);
  auto onPicture = std::make_shared<UILabel>(CGRectMake(x + 30 * u, 40 * u + 130 * u, w - 60 * u, 40 * u));
  onPicture->setText(pictureText(strSSID));
  onPicture->setFont(UIFont::systemFontOfSize(17));
  onPicture->setTextColor(rgb(50, 54, 58));
  v->addSubview(onPicture);
  auto info = std::make_shared<UILabel>(CGRectMake(x, 380 * u, w, 0));
  info->setText(tv::uikit::fillFirst(T("addDeviceNetSwitchWiFiInfoText"), strSSID));
  info->setFont(UIFont::systemFontOfSize(14));
  info->setTextColor(rgb(110, 114, 118));
  info->setNumberOfLines(0);
  info->sizeToFit();
  info->setFrame(CGRectMake(x, 380 * u, w, info->frame().size.height));
  v->addSubview(info);
  const double bh = 80 * u;
  switchBtn = std::make_shared<UIButton>(CGRectMake(x, H - 70 * u - bottomBand() - bh, w, bh));
  switchBtn->setTitle(T("addDeviceNetSwitchBtnText"), UIControlStateNormal);
  switchBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  switchBtn->layer()->cornerRadius = bh / 2;
  switchBtn->setClipsToBounds(true);
  switchBtn->addTarget(self(), &HVAddDeviceCheckWiFiViewController::next, UIControlEventTouchUpInside);
  v->addSubview(switchBtn);
  currentLine = std::make_shared<UILabel>(CGRectMake(x, H - 70 * u - bottomBand() - bh - 60 * u, w, 40 * u));
  currentLine->setFont(UIFont::systemFontOfSize(13));
  currentLine->setTextColor(rgb(110, 114, 118));
  currentLine->setTextAlignment(NSTextAlignmentCenter);
  v->addSubview(currentLine);
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(self(), &HVAddDeviceCheckWiFiViewController::loadWiFi, UIApplicationWillEnterForegroundNotification);
  std::weak_ptr<HVAddDeviceCheckWiFiViewController> weak = self();
  nc.addObserver(
      std::weak_ptr<void>(self()),
      [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->setButtonOn(false);
        dispatch_async(dispatch_get_main_queue(), [] { QLAlertViewHelper::sharedInstance()->hiddenTip(); });
      },
      UIApplicationDidEnterBackgroundNotification);
  loadWiFi();
}

void HVAddDeviceCheckWiFiViewController::setButtonOn(bool on) {
  switchBtn->setEnabled(on);
  switchBtn->setBackgroundImage(QLRegularUtils::imageWithColor(on ? accent() : accent()->colorWithAlphaComponent(0.3)),
                                UIControlStateNormal);
}

void HVAddDeviceCheckWiFiViewController::loadWiFi() {
  const auto current = HVNetInfoHelper::getWifiName();
  currentLine->setText(current && !current->empty() ? tv::uikit::fillFirst(T("addDeviceNetSwitchWiFiName"), *current)
                                                    : T("addDeviceNetSettingNoWiFi"));
  if (!current || strSSID.empty() || *current != strSSID) {
    setButtonOn(true);
    return;
  }
  setButtonOn(false);
  auto link = addDeviceCheckWiFiAgainLink.lock();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  if (link) link->addDeviceAgainAPLinkWithDeviceGuid(deviceGuid, strSSID, strPassword, std::to_string(deviceConstly));
}

void HVAddDeviceCheckWiFiViewController::next() {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(T("Tip"), T("addDeviceAlertMsg"), "", T("isee"));
}

void HVAddDeviceCheckWiFiViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  NSUserDefaults::standardUserDefaults().setBool(true, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceCheckWiFiViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  NSUserDefaults::standardUserDefaults().setBool(false, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = false;
}
