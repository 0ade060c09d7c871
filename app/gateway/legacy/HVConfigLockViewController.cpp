#include "app/gateway/legacy/HVConfigLockViewController.h"

#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"

namespace gwlegacy {

NSRange HVConfigLockViewController::linkRange(bool english) { return english ? NSRange{66, 31} : NSRange{11, 7}; }

std::shared_ptr<HVConfigLockViewController> HVConfigLockViewController::self() {
  return std::static_pointer_cast<HVConfigLockViewController>(shared_from_this());
}

void HVConfigLockViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVConfigLockViewController> weak = self();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));

  const double u = unit(), W = v->bounds().size.width;
  auto back = std::make_shared<UIButton>(CGRectMake(20 * u, 20 + 20 * u, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backBtn");
  back->addTarget(self(), &HVConfigLockViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);
  auto title = std::make_shared<UILabel>(CGRectMake(40 * u, 20 + 20 * u + 50, W - 80 * u, 34));
  title->setText(T("search_deivce"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);

  const std::string text = T("lock_operation");
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(14);
  a[NSForegroundColorAttributeName] = rgb(110, 114, 118);
  auto s = std::make_shared<NSMutableAttributedString>(text, a);
  NSRange r = linkRange(defaults().stringForKey(kLanguages) == "en");
  const unsigned long len = tv::uikit::utf16Length(text);
  if (r.location < len) {
    r.length = std::min<unsigned long>(r.length, len - r.location);
    s->addAttribute(NSLinkAttributeName, std::string("Details://"), r);
    s->addAttribute(NSForegroundColorAttributeName, accent(), r);
    s->addAttribute(NSUnderlineStyleAttributeName, 1L, r);
  }
  textView = std::make_shared<UITextView>(CGRectMake(40 * u, title->frame().origin.y + 50, W - 80 * u, 140));
  textView->editable = false;
  textView->scrollEnabled = false;
  textView->textContainerInset = UIEdgeInsetsMake(0, 0, 0, 0);
  textView->linkTextAttributes[NSForegroundColorAttributeName] = accent();
  textView->setAttributedText(s);
  textView->delegate = std::static_pointer_cast<UITextViewDelegate>(self());
  v->addSubview(textView);
  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("pic_doorLock_new"));
  const CGSize ps = picture->image() ? picture->image()->size() : CGSizeMake(200, 200);
  picture->setFrame(CGRectMake((W - ps.width) / 2, textView->frame().origin.y + 160, ps.width, ps.height));
  v->addSubview(picture);

  auto& center = NSNotificationCenter::defaultCenter();
  center.addObserver(self(), &HVConfigLockViewController::exit, kBackWindow);
  center.addObserver(self(), &HVConfigLockViewController::backToRootView, kBackToRootView);
  client()->permitJoining();
  scheduleRenewal();
}

void HVConfigLockViewController::scheduleRenewal() {
  std::weak_ptr<HVConfigLockViewController> weak = self();
  tv::RunLoop::main().performSelector(
      self(), "sendToGateWayAllowInterNet",
      [weak] {
        if (auto s = weak.lock()) s->sendToGateWayAllowInterNet();
      },
      kRenewSeconds);
}

void HVConfigLockViewController::sendToGateWayAllowInterNet() {
  client()->permitJoining();
  scheduleRenewal();
}

void HVConfigLockViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The page below gives the client up as it goes out of view, after this page loaded.
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  UIApplication::sharedApplication().idleTimerDisabled = true;
  defaults().setBool(true, kDelGusterBack);
  defaults().synchronize();
}

void HVConfigLockViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  hideAlerts();
  defaults().setBool(false, kDelGusterBack);
  defaults().synchronize();
}

void HVConfigLockViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  if (!navigationController()) tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
}

void HVConfigLockViewController::hideAlerts() {
  for (auto* a : {&tipAlert, &exitAlert, &detailsAlert})
    if (*a) (*a)->hide();
}

void HVConfigLockViewController::newDeviceEvent(const gwclient::GatewayDeviceRecord& device) {
  if (detailsAlert) detailsAlert->hide();
  if (alertShow) return;
  // Only a door lock is offered: whatever is bound here is bound as a lock.
  if (device.type != kDoorLock) return;
  alertShow = true;
  lockModel = device;
  tipAlert =
      QLAlertView::initWithTitle(T("search_get_device"), T("im_bind"),
                                 std::static_pointer_cast<QLAlertViewDelegate>(self()), "", T("immediatelyBinding"));
  tipAlert->setTag(kFoundTag);
  tipAlert->show();
}

void HVConfigLockViewController::bindLock() {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = lockModel ? lockModel->ieeeText() : "";
  p["username"] = gateWayAcc;
  p["password"] = gateWayPwd;
  p["deviceType"] = "lock";
  p["gwId"] = deviceGuid;
  std::weak_ptr<HVConfigLockViewController> weak = self();
  // It carries the gateway's password.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kDeviceBindPath, true), kDeviceBindPath, p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->tipAlert) s->tipAlert->hide();
        tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(s.get());
        toast(T("lock_bind_success"));
        auto& center = NSNotificationCenter::defaultCenter();
        center.postNotificationName(kRefreshTableView);
        center.postNotificationName(kReloadMyDeviceList);
        defaults().setBool(false, kShowAlarm);
        auto nav = s->navigationController();
        if (!nav) return;
        const auto& stack = nav->viewControllers();
        if (stack.size() >= 2 && std::dynamic_pointer_cast<HVGatewayProductManagementViewController>(stack[1])) {
          nav->popToViewController(stack[1], false);
        } else {
          defaults().setObject(std::string(), kSelectGroup);
          nav->popToRootViewControllerAnimated(false);
        }
        defaults().synchronize();
      },
      [weak](const HVNetError& e) {
        const std::string message = e.errormsg;
        tv::RunLoop::main().postAfter(1000000, [weak, message] {
          if (weak.lock()) toast(message);
        });
      });
}

void HVConfigLockViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                               const std::string&, int) {
  switch (alert.tag()) {
    case kFoundTag:
      alert.hide();
      alertShow = false;
      if (index == 1) bindLock();
      return;
    case kExitTag: {
      alert.hide();
      if (index != 1) return;
      tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
      defaults().setBool(false, kShowAlarm);
      defaults().synchronize();
      auto nav = navigationController();
      if (nav && nav->viewControllers().size() >= 2) nav->popToViewController(nav->viewControllers()[1], false);
      return;
    }
    case kDetailsTag:
      alert.hide();
      return;
    default:
      return;
  }
}

void HVConfigLockViewController::BackClick() { backBtnClick(); }

void HVConfigLockViewController::backBtnClick() {
  if (exitAlert) exitAlert->hide();
  exitAlert = QLAlertView::initWithTitle(T("exit_bind"), T("sure_exit_bind"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(self()), T("cancel"), T("sure"));
  exitAlert->setTag(kExitTag);
  exitAlert->show();
}

bool HVConfigLockViewController::textViewShouldInteractWithURLInRange(UITextView&, const std::string& url, NSRange) {
  if (url.rfind("Details:", 0) != 0) return true;
  if (detailsAlert) detailsAlert->hide();
  detailsAlert = QLAlertView::initWithTitle(T("bind_details"), T("bind_details_info"),
                                            std::static_pointer_cast<QLAlertViewDelegate>(self()), "",
                                            T("return_the_add_process"));
  detailsAlert->setTag(kDetailsTag);
  detailsAlert->show();
  return false;
}

void HVConfigLockViewController::exit() { backToRootView(); }

void HVConfigLockViewController::backToRootView() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "sendToGateWayAllowInterNet");
  client()->setDelegate({});
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
  hideAlerts();
  auto nav = navigationController();
  if (nav && nav->viewControllers().size() >= 2) nav->popToViewController(nav->viewControllers()[1], false);
}

// ---- the instruction page ------------------------------------------------------------------------------------------

std::shared_ptr<HVAddLockViewController> HVAddLockViewController::self() {
  return std::static_pointer_cast<HVAddLockViewController>(shared_from_this());
}

void HVAddLockViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVAddLockViewController> weak = self();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  setTitle(T("add_lock"));
  const double W = v->bounds().size.width, H = pageHeight();
  auto tip = std::make_shared<UILabel>(CGRectMake(24, 30, W - 48, 60));
  tip->setText(T("add_gateway_config_tip"));
  tip->setFont(UIFont::systemFontOfSize(15));
  tip->setTextColor(rgb(104, 104, 104));
  tip->setTextAlignment(NSTextAlignmentCenter);
  tip->setNumberOfLines(0);
  v->addSubview(tip);
  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("pic_gateway_addLock"));
  const CGSize ps = picture->image() ? picture->image()->size() : CGSizeMake(200, 200);
  picture->setFrame(CGRectMake((W - ps.width) / 2, 110, ps.width, ps.height));
  v->addSubview(picture);
  auto next = std::make_shared<UIButton>(CGRectMake(24, H - 44 - 40, W - 48, 44));
  next->setTitle(T("next_tip"), UIControlStateNormal);
  next->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  next->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  next->setBackgroundColor(accent());
  next->layer()->cornerRadius = 5;
  next->addTarget(self(), &HVAddLockViewController::nextClick, UIControlEventTouchUpInside);
  v->addSubview(next);
  const std::string why = T("why_led_error");
  auto s = std::make_shared<NSMutableAttributedString>(
      why, NSStringAttributes{{NSFontAttributeName, UIFont::systemFontOfSize(14)},
                              {NSForegroundColorAttributeName, rgb(140, 144, 148)}});
  const unsigned long underlined = defaults().stringForKey(kLanguages) == "en" ? 28 : 9;
  s->addAttribute(NSUnderlineStyleAttributeName, 1L, NSRange{0, std::min(underlined, tv::uikit::utf16Length(why))});
  auto help = std::make_shared<UILabel>(CGRectMake(24, H - 44 - 40 - 50 - 20, W - 48, 20));
  help->setAttributedText(s);
  help->setTextAlignment(NSTextAlignmentCenter);
  help->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVAddLockViewController::handleSingleFingerEvent);
  help->addGestureRecognizer(tap);
  v->addSubview(help);
}

void HVAddLockViewController::nextClick() {
  auto page = std::make_shared<HVConfigLockViewController>();
  page->deviceGuid = deviceGuid;
  page->gateWayAcc = gateWayAcc;
  page->gateWayPwd = gateWayPwd;
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

void HVAddLockViewController::handleSingleFingerEvent() {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(T("error_reasons"), T("error_reasons_info"), "",
                                                              T("isee"));
}

void HVAddLockViewController::BackClick() {
  auto nav = navigationController();
  if (nav && nav->viewControllers().size() >= 2) nav->popToViewController(nav->viewControllers()[1], false);
}

}  // namespace gwlegacy
