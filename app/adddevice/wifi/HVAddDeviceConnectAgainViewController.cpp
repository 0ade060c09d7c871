#include "app/adddevice/wifi/HVAddDeviceConnectAgainViewController.h"

#include "app/adddevice/wifi/ConnectAgain.h"
#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"

using namespace wifi;

std::shared_ptr<HVAddDeviceConnectAgainViewController> HVAddDeviceConnectAgainViewController::make(
    const Json::Value& p) {
  auto vc = std::make_shared<HVAddDeviceConnectAgainViewController>();
  takeConnectAgainParams(*vc, p, 1);
  return vc;
}

std::shared_ptr<HVAddDeviceConnectAgainViewController> HVAddDeviceConnectAgainViewController::self() {
  return std::static_pointer_cast<HVAddDeviceConnectAgainViewController>(shared_from_this());
}

HVAddDeviceConnectAgainViewController::~HVAddDeviceConnectAgainViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVAddDeviceConnectAgainViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVAddDeviceConnectAgainViewController::BackClick);
  const double u = unit();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double W = v->bounds().size.width, x = 60 * u, w = W - 120 * u;
  auto title = std::make_shared<UILabel>(CGRectMake(x, 40 * u, w, 60 * u));
  title->setText(T("addDeviceConnnetAgainTitle"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgbf(0.196, 0.212, 0.227));
  v->addSubview(title);
  auto why = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 30));
  why->setTitle(T("add_device_connect_Wi-Fi_failed_why"), UIControlStateNormal);
  why->setTitleColor(rgbf(0.196, 0.212, 0.227), UIControlStateNormal);
  why->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  why->addTarget(self(), &HVAddDeviceConnectAgainViewController::whyNotLink, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(why)};
  auto picture = std::make_shared<UIImageView>(CGRectMake(x, 140 * u, w, 360 * u));
  picture->setImage(UIImage::imageNamed("add_device_connect_failed"));
  picture->setContentMode(UIViewContentModeScaleAspectFit);
  v->addSubview(picture);
  auto info = std::make_shared<UILabel>(CGRectMake(x, 530 * u, w, 0));
  info->setText(T("add_device_connect_Wi-Fi_failed_agin_info"));
  info->setFont(UIFont::systemFontOfSize(14));
  info->setTextColor(rgbf(0.431, 0.447, 0.463));
  info->setNumberOfLines(0);
  info->sizeToFit();
  info->setFrame(CGRectMake(x, 530 * u, w, info->frame().size.height));
  v->addSubview(info);
  const double bh = 80 * u;
  auto again = std::make_shared<UIButton>(CGRectMake(x, 560 * u + info->frame().size.height + 60 * u, w, bh));
  again->setTitle(T("add_device_connect_Wi-Fi_failed_agin"), UIControlStateNormal);
  again->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  again->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  again->setBackgroundImage(QLRegularUtils::imageWithColor(rgbf(0.129, 0.788, 0.722)), UIControlStateNormal);
  again->setBackgroundImage(QLRegularUtils::imageWithColor(rgbf(0.118, 0.722, 0.663)), UIControlStateHighlighted);
  again->layer()->cornerRadius = bh / 2;
  again->setClipsToBounds(true);
  again->addTarget(self(), &HVAddDeviceConnectAgainViewController::againLink, UIControlEventTouchUpInside);
  v->addSubview(again);
  std::weak_ptr<HVAddDeviceConnectAgainViewController> weak = self();
  NSNotificationCenter::defaultCenter().addObserver(
      std::weak_ptr<void>(self()),
      [](const NSNotification&) {
        dispatch_async(dispatch_get_main_queue(), [] { QLAlertViewHelper::sharedInstance()->hiddenTip(); });
      },
      UIApplicationDidEnterBackgroundNotification);
}

void HVAddDeviceConnectAgainViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  NSUserDefaults::standardUserDefaults().setBool(true, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceConnectAgainViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  NSUserDefaults::standardUserDefaults().setBool(false, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = false;
}

void HVAddDeviceConnectAgainViewController::popTo(const std::string& name) {
  auto nav = navigationController();
  if (!nav) return;
  for (const auto& vc : nav->viewControllers())
    if (vc && shellScreenName(vc) == name) {
      nav->popToViewController(vc, true);
      return;
    }
}

void HVAddDeviceConnectAgainViewController::againLink() {
  if (addDeviceType == 1 || addDeviceType == 4) {
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = deviceGuid;
    p["deviceConstly"] = deviceConstly;
    p["addDeviceType"] = 2;
    p["reConfig"] = true;
    p["backToRoot"] = true;
    auto page = AppDelegate::shared()->ui().makeScreen("HVAddDeviceSettingViewController", p);
    if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
  } else if (addDeviceType == 8) {
    popTo("HVAddDeviceNetSettingViewController");
  } else {
    popTo("HVAddDeviceSettingViewController");
  }
}

void HVAddDeviceConnectAgainViewController::whyNotLink() {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = addDeviceType;
  auto page = AppDelegate::shared()->ui().makeScreen("HVAddDeviceConnectFailedInfoViewController", p);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void HVAddDeviceConnectAgainViewController::BackClick() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
