#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveAgainViewController.h"

#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"

using namespace wifi;

std::shared_ptr<HVAddDeviceSendSoundWaveAgainViewController> HVAddDeviceSendSoundWaveAgainViewController::make(
    const Json::Value& p) {
  auto vc = std::make_shared<HVAddDeviceSendSoundWaveAgainViewController>();
  if (!p.isObject()) return vc;
  auto i = [&](const char* k, int d) { return safe::integer<int>(p, k).value_or(d); };
  vc->addDeviceType = i("addDeviceType", 2);
  vc->deviceType = i("deviceType", 0);
  vc->deviceConstly = i("deviceConstly", 0);
  vc->deviceGuid = safe::text(p, "deviceGuid").value_or("");
  return vc;
}

std::shared_ptr<HVAddDeviceSendSoundWaveAgainViewController> HVAddDeviceSendSoundWaveAgainViewController::self() {
  return std::static_pointer_cast<HVAddDeviceSendSoundWaveAgainViewController>(shared_from_this());
}

HVAddDeviceSendSoundWaveAgainViewController::~HVAddDeviceSendSoundWaveAgainViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVAddDeviceSendSoundWaveAgainViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVAddDeviceSendSoundWaveAgainViewController::BackClick);
  view()->setBackgroundColor(UIColor::whiteColor());
  loadUI();
}

void HVAddDeviceSendSoundWaveAgainViewController::loadUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width;
  const double x = 60 * u, w = W - 120 * u;
  auto title = std::make_shared<UILabel>(CGRectMake(x, 40 * u, w * 0.6, 60 * u));
  title->setText(T("addDeviceConnnetAgainTitle"));
  title->setFont(UIFont::systemFontOfSize(48 * u));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  auto why = makeWhyLabel(CGRectMake(x + w * 0.6, 40 * u, w * 0.4, 60 * u));
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVAddDeviceSendSoundWaveAgainViewController::whyNotSend);
  why->addGestureRecognizer(tap);
  v->addSubview(why);
  auto picture = makeFailedPicture(CGRectMake(x, 150 * u, w, 360 * u));
  v->addSubview(picture);
  auto info = makeAgainInfo(x, 540 * u, w);
  v->addSubview(info);
  const double bh = 80 * u;
  WiFiNextBtn = std::make_shared<UIButton>(CGRectMake(x, 560 * u + info->frame().size.height + 60 * u, w, bh));
  WiFiNextBtn->setTitle(T("add_device_connect_Wi-Fi_failed_agin"), UIControlStateNormal);
  WiFiNextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  WiFiNextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(30 * u));
  WiFiNextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(accent()), UIControlStateNormal);
  WiFiNextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(30, 184, 169)), UIControlStateHighlighted);
  WiFiNextBtn->layer()->cornerRadius = bh / 2;
  WiFiNextBtn->setClipsToBounds(true);
  WiFiNextBtn->setAccessibilityIdentifier("WiFiNextBtn");
  WiFiNextBtn->addTarget(self(), &HVAddDeviceSendSoundWaveAgainViewController::againLink, UIControlEventTouchUpInside);
  v->addSubview(WiFiNextBtn);
}

void HVAddDeviceSendSoundWaveAgainViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  NSUserDefaults::standardUserDefaults().setBool(true, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceSendSoundWaveAgainViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  NSUserDefaults::standardUserDefaults().setBool(false, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = false;
}

void HVAddDeviceSendSoundWaveAgainViewController::againLink() {
  auto nav = navigationController();
  if (!nav) return;
  for (const auto& vc : nav->viewControllers())
    if (vc && shellScreenName(vc) == "HVAddDeviceNetSettingViewController") {
      nav->popToViewController(vc, true);
      return;
    }
}

void HVAddDeviceSendSoundWaveAgainViewController::whyNotSend() {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = addDeviceType;
  auto page = AppDelegate::shared()->ui().makeScreen("HVAddDeviceConnectFailedInfoViewController", p);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void HVAddDeviceSendSoundWaveAgainViewController::BackClick() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
