// AppDelegate: answers to the alerts the shell raises, and the overlays that float over the whole window
// (wait spinner, device tip, alarm tip, photo tip).
#include <algorithm>

#include "app/shell/AppDelegate.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/ShellInternal.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace shell;

namespace {
constexpr long kPasswordPromptTag = 200;

// A gateway of the device list logs in with its own account and password: the older family's entries
// ("gateWay") and the stand-alone gateways, whose numbers begin with "R" (their account is the number).
bool isGateway(const HVDatabaseHelper::UnreadablePassword& d) {
  return d.deviceType == "gateWay" || (!d.deviceGuid.empty() && (d.deviceGuid[0] == 'R' || d.deviceGuid[0] == 'r'));
}
// The gateway's own record holds a password of at most 20 bytes.
constexpr size_t kGatewayPasswordMax = 20;
}  // namespace

void AppDelegate::devicePasswordsUnavailable() {
  mainAsync(alive_, [this] {
    const std::string user = defaults().stringForKey("user");
    if (user.empty()) return;
    const bool idle = passwordPrompts.empty();
    for (auto& lost : HVDatabaseHelper::sqliteEngine().unreadablePasswords(user))
      if (std::none_of(passwordPrompts.begin(), passwordPrompts.end(),
                       [&](const auto& p) { return p.deviceGuid == lost.deviceGuid; }))
        passwordPrompts.push_back(std::move(lost));
    if (idle) showNextPasswordPrompt();
  });
}

// The device password alert of the live screen, for the first device still to ask; its number heads the
// message, since the alert does not stand over that device's own screen. A gateway is asked for its own
// login's password, under the account kept with it.
void AppDelegate::showNextPasswordPrompt() {
  if (passwordPrompts.empty()) return;
  const HVDatabaseHelper::UnreadablePassword& lost = passwordPrompts.front();
  const std::string& guid = lost.deviceGuid;
  ShellAlert a;
  a.tag = kPasswordPromptTag;
  a.title = NSLocalizedString("add_dev_password");
  a.loginEntry = true;
  if (isGateway(lost)) {
    a.message = guid + "\n" + NSLocalizedString("please_input_gateWayPwd");
    const bool standAlone = guid[0] == 'R' || guid[0] == 'r';
    a.userName = lost.deviceUsername.empty() && standAlone ? guid : lost.deviceUsername;
  } else {
    a.message = guid + "\n" + NSLocalizedString("devPasswordError");
    a.userName = !guid.empty() && (guid[0] == 'C' || guid[0] == 'c') ? "quenlar" : "admin";
  }
  a.userEditable = false;
  a.userPlaceholder = NSLocalizedString("add_dev_username");
  a.passwordPlaceholder = NSLocalizedString("add_dev_password");
  a.cancelTitle = NSLocalizedString("cancel");
  a.otherTitle = NSLocalizedString("save");
  ui_->showAlert(a);
}

void AppDelegate::alertViewClickedButtonAtIndex(long tag, long index) {
  // The alarm alert answered either way: the page beneath goes on with its video.
  if ((tag == 101 || tag == 107) && tag == alarmAlert.tag)
    if (auto v = appDelegateVideoDelegate()) v->appDelegateContinueVideo();
  switch (tag) {
    case kPasswordPromptTag: {
      if (passwordPrompts.empty()) return;
      if (index == 1) {
        // A camera's as the live screen takes it: trimmed, one to twelve characters. A gateway's as its adding
        // page takes it: as typed, up to what the gateway holds. A refused one keeps the alert up.
        const bool gateway = isGateway(passwordPrompts.front());
        const std::string typed = ui_->alertLogin(kPasswordPromptTag).second;
        const std::string password = gateway ? typed : tv::uikit::trimWhitespaceAndNewlines(typed);
        if (password.empty() || password.size() > (gateway ? kGatewayPasswordMax : 12)) {
          ui_->toast(NSLocalizedString("modifyDevicePassword_error"));
          return;
        }
        HVDatabaseHelper::sqliteEngine().setDeviceOnline(passwordPrompts.front().deviceGuid, "devicePassword",
                                                         password);
      }
      ui_->hideAlert(kPasswordPromptTag);
      passwordPrompts.erase(passwordPrompts.begin());
      showNextPasswordPrompt();
      return;
    }
    case 101: {
      if (index != 1) return;
      ui_->hideAlert(101);
      const Json::Value alarm = defaults().dictionaryForKey("alarmDict");
      const Json::Value record = alarm.isObject() ? alarm : Json::Value(Json::objectValue);
      const std::string type = safe::text(record, "atype").value_or("");
      const std::string dguid = safe::text(record, "dguid").value_or("");
      const Json::Value device = ui_->deviceRecord(dguid);
      if (type == "17") {
        postName("hiddenImage");
        pushAlarmVideo(record, dguid, device, false);
      } else if (type.size() == 3 && type[0] == '3') {
        Json::Value p;
        p["deviceModel"] = device;
        auto vc = screen("HVDoorbellViewController", p);
        defaults().setObject(dguid, "guid");
        pushOnSelectedTab(vc, true);
      } else {
        QLKAlarmAlarmCallBack(record);
      }
      return;
    }
    case 105:
      ui_->hideAlert(105);
      reloginUser(index == 1);
      return;
    case 106:
      defaults().setBool(false, "showAlarmViewForRead");
      sync();
      ui_->dismissHUD();
      postName("setUserInteractionEnabled");
      if (index == 1) {
        ui_->hideAlert(106);
        openVideo(true);
      } else if (index == 0) {
        openVideo(false);
      }
      return;
    case 107:
      ui_->hideAlert(107);
      return;
    default:
      return;
  }
}

void AppDelegate::initWaitView() {
  const CGRect b = window->bounds();
  const CGRect frame = CGRectMake((b.size.width - 90) / 2, (b.size.height - 90) / 2, 90, 90);
  loadView = ui_->makeWaitView(frame);
  if (!loadView) loadView = std::make_shared<UIView>(frame);
  loadView->setHidden(true);
  window->addSubview(loadView);
  window->sendSubviewToBack(loadView);
}

void AppDelegate::showWait() {
  if (!loadView) return;
  loadView->setHidden(false);
  if (auto w = loadView->superview()) w->bringSubviewToFront(loadView);
}

void AppDelegate::hiddenWait() {
  if (!loadView) return;
  loadView->setHidden(true);
  if (auto w = loadView->superview()) w->sendSubviewToBack(loadView);
}

void AppDelegate::creattipView() {
  const CGRect b = window->bounds();
  tipView = std::make_shared<UIView>(CGRectMake(0, 0, b.size.width, b.size.height + 20));
  tipView->setHidden(true);
  window->addSubview(tipView);
  alarmTipView = std::make_shared<UIView>(b);
  alarmTipView->setHidden(true);
}

void AppDelegate::hiddenTipView() {
  if (!tipView) return;
  tipView->setHidden(true);
  if (auto w = tipView->superview()) w->sendSubviewToBack(tipView);
}

void AppDelegate::hiddenAlarmTip() {
  if (!alarmTipView) return;
  alarmTipView->setHidden(true);
  if (auto w = alarmTipView->superview()) w->sendSubviewToBack(alarmTipView);
}

void AppDelegate::updateTip() {
  auto& d = defaults();
  if (!d.stringForKey("showUpdateTipDevList").empty()) return;
  d.setObject("YES", "showUpdateTipDevList");
  d.setObject("YES", "showUpdateTipSetting");
  sync();
}

void AppDelegate::showVideoTip() {
  auto& d = defaults();
  if (!d.boolForKey("UserLoginStatus") || !window) return;
  // Raised by a page that a call screen covers, it would lie over the call and take its first tap.
  if (callScreenInFront()) return;
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  auto is = [&](double w, double h) { return px.width == w && px.height == h; };
  const bool tall = is(1125, 2436) || is(828, 1792) || is(1242, 2688);
  photoTipImageName = (tall ? "pic-photo-tip-iPhoneX-" : "pic-photo-tip-") + d.stringForKey("languages");
  // A second snapshot or download before the tip was tapped replaces it: the tap takes away only the tip held
  // here, so an earlier one would stay over every page, keeping every touch from the app.
  if (PhotoTipView) PhotoTipView->removeFromSuperview();
  PhotoTipView = std::make_shared<UIImageView>(window->bounds());
  // It covers the window through a turn of the phone too: made in portrait and left so, it covered only the
  // left of a landscape page, beside controls still shown and, under its edge, half of one.
  PhotoTipView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  PhotoTipView->setImage(UIImage::imageNamed(photoTipImageName));
  window->addSubview(PhotoTipView);
  PhotoTipView->setUserInteractionEnabled(true);
  // It shows no text: steps and tests find it by its name.
  PhotoTipView->setAccessibilityIdentifier("PhotoTipView");
  window->bringSubviewToFront(PhotoTipView);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(shared_from_this(), &AppDelegate::removeTipView);
  PhotoTipView->addGestureRecognizer(tap);
}

void AppDelegate::removeTipView() {
  if (PhotoTipView) PhotoTipView->removeFromSuperview();
}

bool AppDelegate::callScreenInFront() {
  const std::string front = shellScreenName(getCurrentViewController());
  return front == "HVSmartViewController" || front == "HVIPCK7ViewController" ||
         front == "HVBellPushAlarmViewController";
}

// A call screen is pushed over the page in front, inside the window's root view, and whatever the pages put on the
// window itself lies over every page pushed after it: the photo tip of a first download, a first-use guide, a
// pop-up's dimmer, a busy indicator. Left there, the call's first tap only took a tip away and the ring ended
// unanswered. They go with the pages they were shown over before the call screen comes (the pages' dialogs take
// their own leave); the shell's covers of the launch and of the background stay.
void AppDelegate::clearWindowForCall() {
  removeTipView();
  hiddenWait();
  hiddenTipView();
  hiddenAlarmTip();
  ProgressHUD::dismiss();
  if (!window) return;
  auto root = window->rootViewController();
  // What the pages presented (an alert over the full screen, an action sheet, a page of its own) leaves by being
  // dismissed: its view only pulled off the window, it stayed presented unseen, no later alert or sheet could be
  // presented and it still counted as the front. At once, so the call screen is not pushed under a dismissal in
  // flight; the call screen goes on the root's own stack, never into a presented controller.
  if (root && root->presentedViewController()) root->dismissViewControllerAnimated(false);
  const auto rootView = root && root->isViewLoaded() ? root->view() : nullptr;
  const auto views = window->subviews();  // a removal changes the window's list
  auto it = std::find(views.begin(), views.end(), rootView);
  if (it == views.end()) return;
  auto hud = ProgressHUD::shared();
  for (++it; it != views.end(); ++it) {
    const auto& v = *it;
    if (!v || v == backgroundView || v == splashView || v == StartAdView || v == loadView || v == tipView ||
        v == alarmTipView || v == hud->coverView || v == hud)
      continue;
    if (auto alert = std::dynamic_pointer_cast<QLAlertView>(v)) {
      alert->hide();
      continue;
    }
    // One that a page below the root presented leaves the same way (see above).
    if (auto vc = std::dynamic_pointer_cast<UIViewController>(v->nextResponder());
        vc && vc->isViewLoaded() && vc->view() == v) {
      if (auto presenting = vc->presentingViewController()) {
        presenting->dismissViewControllerAnimated(false);
        continue;
      }
    }
    v->removeFromSuperview();
  }
}
