#include "app/gateway/HVOneSelfConfigLockViewController.h"

#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayRequests.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "nwkmgr.pb.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

using namespace gateway;

using LockPairing = HVOneSelfConfigLockViewController;

namespace {
constexpr uint32_t kDoorLock = 10;

// UTF-16 units of a UTF-8 text.
unsigned long units(const std::string& text) {
  unsigned long n = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}
}  // namespace

std::shared_ptr<LockPairing> LockPairing::me() { return std::static_pointer_cast<LockPairing>(shared_from_this()); }

NSRange LockPairing::linkRange(const std::string& language) {
  return language == "en" ? NSRange{66, 31} : NSRange{11, 7};
}

void LockPairing::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<LockPairing> weak = me();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->backBtnClick();
  });
  if (!model) model = std::make_shared<DeviceInfoModel>();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double W = v->bounds().size.width, u = unit();
  const double top = addOwnBackButton(v, [weak] {
    if (auto s = weak.lock()) s->backBtnClick();
  });
  auto title = std::make_shared<UILabel>(CGRectMake(30 * u, top + 30 * u, W - 60 * u, 34));
  title->setText(L("search_deivce"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);

  textView = std::make_shared<UITextView>(CGRectMake(30 * u, top + 30 * u + 34 + 20 * u, W - 60 * u, 120));
  textView->editable = false;
  textView->scrollEnabled = false;
  textView->textContainerInset = UIEdgeInsetsMake(0, 0, 0, 0);
  textView->delegate = std::static_pointer_cast<UITextViewDelegate>(me());
  const std::string text = L("lock_operation");
  const NSStringAttributes a = bodyTextAttributes(8 * u);
  auto attributed = std::make_shared<NSMutableAttributedString>(text, a);
  NSRange link = linkRange(defaults().stringForKey(kLanguages));
  // A translation shorter than the link's place carries no link rather than a broken one.
  if (link.location + link.length <= units(text)) {
    NSStringAttributes l;
    l[NSLinkAttributeName] = std::string("Details://");
    l[NSForegroundColorAttributeName] = rgb(33, 201, 184);
    attributed->addAttributes(l, link);
  }
  textView->setAttributedText(attributed);
  NSStringAttributes linkLook;
  linkLook[NSForegroundColorAttributeName] = rgb(33, 201, 184);
  linkLook[NSUnderlineStyleAttributeName] = static_cast<long>(NSUnderlineStyleSingle);
  textView->linkTextAttributes = linkLook;
  v->addSubview(textView);
  auto picture =
      std::make_shared<UIImageView>(CGRectMake((W - 500 * u) / 2, top + 30 * u + 34 + 20 * u + 140, 500 * u, 500 * u));
  picture->setImage(UIImage::imageNamed("pic_doorLock_new"));
  v->addSubview(picture);

  observe();
  GatewayAccount::shared()->setGatewayDelegate({});
  timer_.start(kPermitSeconds, [weak] {
    if (auto s = weak.lock()) s->allowDeviceAdd();
  });
}

void LockPairing::observe() {
  auto& center = NSNotificationCenter::defaultCenter();
  center.addObserver(me(), &LockPairing::exit, kBackWindow);
}

void LockPairing::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  bar_.hide(*this);
  UIApplication::sharedApplication().idleTimerDisabled = true;
  defaults().setBool(true, kDelGusterBack);
}

void LockPairing::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  GatewayAccount::shared()->setGatewayDelegate({});
  bar_.show();
  UIApplication::sharedApplication().idleTimerDisabled = false;
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
  for (auto* a : {&exitAlert, &detailsAlert, &tipAlert}) {
    if (!*a) continue;
    (*a)->delegate.reset();
    if ((*a)->isOnShowing()) (*a)->hide();
  }
  defaults().setBool(false, kDelGusterBack);
}

void LockPairing::allowDeviceAdd() {
  GatewayAccount::shared()->setGatewayDelegate(std::static_pointer_cast<QLKAccountGatewayDelegate>(me()));
  sendPermitJoin(model->deviceGuid, 30);
}

void LockPairing::getDeviceListPushCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<LockPairing> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->networkReply(command, payload);
  });
}

void LockPairing::networkReply(int command, const std::string& payload) {
  if (command != nw::NWK_ZIGBEE_DEVICE_IND) return;
  // Whatever was announced, the search ends here.
  timer_.stop();
  nw::NwkZigbeeDeviceInd announcement;
  if (!announcement.ParsePartialFromString(payload)) return;
  managerDeviceResource(announcement);
}

void LockPairing::managerDeviceResource(const nw::NwkZigbeeDeviceInd& announcement) {
  const auto& info = announcement.deviceinfo();
  if (info.simpledesclist_size() == 0 || info.simpledesclist(0).deviceid() != kDoorLock) return;
  auto record = OneSelfDeviceModel::fromAnnouncement(info);
  if (detailsAlert && detailsAlert->isOnShowing()) detailsAlert->hide();
  if (alertShow) return;  // the lock on offer stays the one to bind
  lockModel = record;
  alertShow = true;
  tipAlert =
      QLAlertView::initWithTitle(L("search_get_device"), L("im_bind"),
                                 std::static_pointer_cast<QLAlertViewDelegate>(me()), "", L("immediatelyBinding"));
  tipAlert->setTag(kOfferTag);
  tipAlert->show();
}

void LockPairing::bindLock() {
  if (!lockModel) return;
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = lockModel->IEEE;
  p["username"] = model->deviceUsername();
  p["password"] = model->devicePassword();
  p["deviceType"] = "lock";
  p["gwId"] = model->deviceGuid;
  std::weak_ptr<LockPairing> weak = me();
  // It carries the gateway's password: never in the clear.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      secureServiceURL(kThirdService, kDeviceBindPath), kDeviceBindPath, p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->tipAlert) s->tipAlert->hide();
        s->timer_.stop();
        toastKey("lock_bind_success");
        auto& center = NSNotificationCenter::defaultCenter();
        center.postNotificationName(kRefreshTableView);
        center.postNotificationName(kReloadMyDeviceList);
        defaults().setBool(false, kShowAlarm);
        auto nav = s->navigationController();
        if (!nav) return;
        const auto& stack = nav->viewControllers();
        if (stack.size() >= 2 && stack[1]->className() == "HVOneSelfGatewayListViewController") {
          nav->popToViewController(stack[1], false);
        } else {
          defaults().setObject("", kSelectGroup);
          nav->popToRootViewControllerAnimated(false);
        }
      },
      [weak](const HVNetError& e) {
        auto s = weak.lock();
        if (!s) return;
        const std::string text = e.errormsg;
        s->failureToast_.schedule(kFailureToastDelay, [text] { toast(text); });
      });
}

bool LockPairing::textViewShouldInteractWithURLInRange(UITextView&, const std::string& url, NSRange) {
  if (url.rfind("Details:", 0) != 0) return true;
  detailsAlert =
      QLAlertView::initWithTitle(L("bind_details"), L("bind_details_info"),
                                 std::static_pointer_cast<QLAlertViewDelegate>(me()), "", L("return_the_add_process"));
  detailsAlert->setTag(kDetailsTag);
  detailsAlert->show();
  return false;
}

void LockPairing::backBtnClick() {
  exitAlert = QLAlertView::initWithTitle(L("exit_bind"), L("sure_exit_bind"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("sure"));
  exitAlert->setTag(kExitTag);
  exitAlert->show();
}

void LockPairing::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                const std::string&, int) {
  switch (alert.tag()) {
    case kOfferTag:
      if (index != 1) return;
      alert.hide();
      alertShow = false;
      return bindLock();
    case kExitTag:
      if (index != 1) return;
      timer_.stop();
      alert.hide();
      defaults().setBool(false, kShowAlarm);
      return popToSecondOr(navigationController(), "", false);
    case kDetailsTag:
      if (index == 1) alert.hide();
      return;
    default:
      return;
  }
}

void LockPairing::hideAll() {
  timer_.stop();
  for (auto* a : {&tipAlert, &exitAlert, &detailsAlert})
    if (*a && (*a)->isOnShowing()) (*a)->hide();
}

void LockPairing::exit() {
  hideAll();
  popToSecondOr(navigationController(), "", false);
}

void LockPairing::back() {
  hideAll();
  GatewayAccount::shared()->setGatewayDelegate({});
  popToSecondOr(navigationController(), "", false);
}
