#include "app/adddevice/wifi/HVKeyConfigConnectAgainViewController.h"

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
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"

using namespace wifi;

std::shared_ptr<HVKeyConfigConnectAgainViewController> HVKeyConfigConnectAgainViewController::make(
    const Json::Value& p) {
  auto vc = std::make_shared<HVKeyConfigConnectAgainViewController>();
  takeConnectAgainParams(*vc, p, 0);
  return vc;
}

std::shared_ptr<HVKeyConfigConnectAgainViewController> HVKeyConfigConnectAgainViewController::self() {
  return std::static_pointer_cast<HVKeyConfigConnectAgainViewController>(shared_from_this());
}

HVKeyConfigConnectAgainViewController::~HVKeyConfigConnectAgainViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVKeyConfigConnectAgainViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVKeyConfigConnectAgainViewController::BackClick);
  const double u = unit();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double W = v->bounds().size.width, x = 60 * u, w = W - 120 * u;
  const double top = bottomBand() == 88 ? 44 : 20;
  auto back = std::make_shared<UIButton>(CGRectMake(0, top, 44, 44));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backBtn");
  back->addTarget(self(), &HVKeyConfigConnectAgainViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);
  auto why = makeWhyLabel(CGRectMake(W - 60 * u - 240 * u, top + 7, 240 * u, 30));
  why->setAccessibilityIdentifier("whyNotLink");
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVKeyConfigConnectAgainViewController::whyNotLink);
  why->addGestureRecognizer(tap);
  v->addSubview(why);
  auto title = std::make_shared<UILabel>(CGRectMake(x, top + 44 + 20 * u, w, 0));
  title->setText(T("addDeviceConnnetAgainTitle"));
  title->setFont(UIFont::systemFontOfSize(48 * u));
  title->setTextColor(rgb(50, 54, 58));
  title->setNumberOfLines(0);
  title->sizeToFit();
  v->addSubview(title);
  const double pictureTop = title->frame().origin.y + title->frame().size.height + 60 * u;
  auto picture = makeFailedPicture(CGRectMake(x, pictureTop, w, 360 * u));
  v->addSubview(picture);
  auto info = makeAgainInfo(x, pictureTop + 400 * u, w);
  v->addSubview(info);
  const double bh = 80 * u;
  againButton =
      std::make_shared<UIButton>(CGRectMake(x, info->frame().origin.y + info->frame().size.height + 60 * u, w, bh));
  againButton->setTitle(T("add_device_connect_Wi-Fi_failed_agin"), UIControlStateNormal);
  againButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  againButton->titleLabel()->setFont(UIFont::systemFontOfSize(30 * u));
  againButton->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(33, 201, 184)), UIControlStateNormal);
  againButton->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(30, 184, 169)), UIControlStateHighlighted);
  againButton->layer()->cornerRadius = bh / 2;
  againButton->setClipsToBounds(true);
  againButton->setAccessibilityIdentifier("againLink");
  againButton->addTarget(self(), &HVKeyConfigConnectAgainViewController::againLink, UIControlEventTouchUpInside);
  v->addSubview(againButton);
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(
      std::weak_ptr<void>(self()), [](const NSNotification&) {}, UIApplicationWillEnterForegroundNotification);
  nc.addObserver(
      std::weak_ptr<void>(self()),
      [](const NSNotification&) {
        dispatch_async(dispatch_get_main_queue(), [] { QLAlertViewHelper::sharedInstance()->hiddenTip(); });
      },
      UIApplicationDidEnterBackgroundNotification);
}

void HVKeyConfigConnectAgainViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  NSUserDefaults::standardUserDefaults().setBool(true, kShowAlarm);
}

void HVKeyConfigConnectAgainViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  NSUserDefaults::standardUserDefaults().setBool(false, kShowAlarm);
}

void HVKeyConfigConnectAgainViewController::againLink() {
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["addDeviceType"] = addDeviceType;
  p["deviceType"] = deviceType;
  p["deviceConstly"] = deviceConstly;
  p["backToRoot"] = true;
  auto app = AppDelegate::shared();
  auto page = app ? app->ui().makeScreen("HVAddDeviceSettingViewController", p) : nullptr;
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, false);
}

void HVKeyConfigConnectAgainViewController::whyNotLink() {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = addDeviceType;
  auto app = AppDelegate::shared();
  auto page = app ? app->ui().makeScreen("HVAddDeviceConnectFailedInfoViewController", p) : nullptr;
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void HVKeyConfigConnectAgainViewController::backBtnClick() { BackClick(); }

void HVKeyConfigConnectAgainViewController::BackClick() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
