/*
 * Pairing is driven by the catalogue web view's navigation: an allowed address whose decoded text
 * holds a positive device number leads to addLockDeviceByWeb, which starts a one-second timer,
 * lays helpIView over the window and sends the request to the port. The port's callbacks, the last
 * timer tick and the back button all end the attempt through timeOut. A set helpIView marks an
 * attempt as running, and countNum and addDeviceTimer belong to that same attempt. The object must
 * already be owned by a shared_ptr before viewDidLoad, because it hands out pointers to itself
 * from there on.
 */
#include "app/alarm/zones/HVThirdAlarmDevConfigViewController.h"

#include <cctype>

#include "app/alarm/zones/HVThirdAlarmEditNickViewController.h"
#include "app/alarm/zones/ZonesCommon.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using zones::defaults;
using zones::text;

std::shared_ptr<ThirdAlarmPort> HVThirdAlarmDevConfigViewController::makePort() {
  return openChannelAlarmPort(selectLocalChannel);
}

// The port is opened on first use and then kept, so selectLocalChannel has to be set before the
// first call; a later change of channel does not reach the kept port.
std::shared_ptr<ThirdAlarmPort> HVThirdAlarmDevConfigViewController::port() {
  if (!port_) port_ = makePort();
  return port_;
}

// The channel is copied before the page is pushed, because the rename page opens its own port from
// it.
std::shared_ptr<UIViewController> HVThirdAlarmDevConfigViewController::makeRenamePage() {
  auto vc = std::make_shared<HVThirdAlarmEditNickViewController>();
  vc->selectLocalChannel = selectLocalChannel;
  return vc;
}

void HVThirdAlarmDevConfigViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("addDevice"));
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(std::static_pointer_cast<HVThirdAlarmDevConfigViewController>(shared_from_this()),
                  &HVThirdAlarmDevConfigViewController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  initDevicesWebView();
}

// A substring search, so script tags with a region match too: "zh-Hans-CN" gives "ch",
// "zh-Hant-TW" gives "tw" and "fr-FR" falls through to "en".
std::string HVThirdAlarmDevConfigViewController::languageCode() {
  const std::string lang = tv::Environment::language();
  if (lang.find("zh-Hans") != std::string::npos) return "ch";
  if (lang.find("zh-Hant") != std::string::npos) return "tw";
  return "en";
}

void HVThirdAlarmDevConfigViewController::initDevicesWebView() {
  const CGRect b = view()->bounds();
  webView = std::make_shared<WKWebView>(CGRectMake(0, 0, b.size.width, b.size.height));
  webView->setAccessibilityIdentifier("accessoryCatalogue");
  // Set before the load below, so that the first catalogue request already goes through the policy
  // decision.
  webView->navigationDelegate = std::weak_ptr<WKNavigationDelegate>(
      std::static_pointer_cast<HVThirdAlarmDevConfigViewController>(shared_from_this()));
  webView->loadRequest(NSURLRequest(ThirdAlarmCatalogue::shared().address(languageCode())));
  view()->addSubview(webView);
}

void HVThirdAlarmDevConfigViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Set on appearing and cleared in viewWillDisappear, so a subclass that changes holdsSwipeBack
  // must give the same answer at both moments.
  defaults().setBool(true, zones::kHVSetting);
  if (holdsSwipeBack()) defaults().setBool(true, zones::kDelGusterBack);
  defaults().synchronize();
}

void HVThirdAlarmDevConfigViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // The learning overlay lies on the window: it and its count end with the page.
  stopTimer();
  if (helpIView) helpIView->removeFromSuperview();
  helpIView.reset();
  defaults().setBool(false, zones::kHVSetting);
  if (holdsSwipeBack()) defaults().setBool(false, zones::kDelGusterBack);
  defaults().synchronize();
}

// In "a=1&device=12&x=3" with the key "device=", the key is found at 4, the value runs from 11 up
// to the "&" at 13, and the result is 12. Reading stops at the first character that is not a
// digit, so "12abc" gives 12 as well.
long HVThirdAlarmDevConfigViewController::getValue(const std::string& key, const std::string& text) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  const size_t from = at + key.size();
  const size_t end = text.find('&', from);
  const std::string value = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  size_t i = 0;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  long n = 0;
  bool any = false;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
    any = true;
    // Digits are still consumed but no longer added once n has nine of them, so n stays at or
    // below 999999999 and cannot overflow even a 32-bit long. "1234567890" therefore reads as
    // 123456789.
    if (n < 100000000) n = n * 10 + (value[i] - '0');
  }
  if (!any) return 0;
  // At least one digit was read, so value has a first character to look at.
  return value[0] == '-' ? -n : n;
}

// Decodes in a single pass: "device%3D5" becomes "device=5" (3 * 16 + 13 = 61, the "="), while
// "%2541" becomes "%41" and is not decoded again.
std::string HVThirdAlarmDevConfigViewController::percentDecoded(const std::string& text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The length test comes first, so the two characters after "%" exist before they are read. A
    // "%" without two hex digits behind it is copied as it stands, as in "100%".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every path must call decisionHandler exactly once, which is why the early exits return straight
// after it.
void HVThirdAlarmDevConfigViewController::decidePolicyForNavigationAction(
    WKWebView& web, const WKNavigationAction& action, std::function<void(WKNavigationActionPolicy)> decisionHandler) {
  const std::string url = action.request.URL;
  if (!ThirdAlarmCatalogue::shared().allows(url)) return decisionHandler(WKNavigationActionPolicyCancel);
  if (!action.hasTargetFrame) {
    // A link meant for a new window opens here; its load asks again, and that decision reads the kind.
    web.loadRequest(action.request);
    return decisionHandler(WKNavigationActionPolicyAllow);
  }
  // The learning page uses this same delegate and loads an address with the same device number.
  // Without this identity test its own load would start another attempt, which would load another
  // learning page, and so on.
  if (&web == webView.get()) {
    // Decoding before the search lets an address that carries "device%3D5" be recognised. A kind
    // of zero or below is stored in deviceType but starts nothing.
    const long kind = getValue("device=", percentDecoded(url));
    deviceType = kind;
    if (kind > 0) addLockDeviceByWeb(kind, url);
  }
  decisionHandler(WKNavigationActionPolicyAllow);
}

void HVThirdAlarmDevConfigViewController::didStartProvisionalNavigation(WKWebView& web) {
  if (&web == webView.get()) ProgressHUD::show("");
}

// When commitEndsBusy is false, the indicator stays until the load finishes or fails to start.
void HVThirdAlarmDevConfigViewController::didCommitNavigation(WKWebView& web) {
  if (&web == webView.get() && commitEndsBusy()) ProgressHUD::dismiss();
}

void HVThirdAlarmDevConfigViewController::didFinishNavigation(WKWebView& web) {
  if (&web == webView.get()) ProgressHUD::dismiss();
}

void HVThirdAlarmDevConfigViewController::didFailProvisionalNavigation(WKWebView& web, const NSError&) {
  if (&web != webView.get()) return;
  ProgressHUD::dismiss();
  zones::toast("NETQORK_ERROR_PLEASE_MEAKSURE");
}

// May run while an earlier attempt is still showing: startTimer restarts the count and the old
// overlay is taken off the window before its pointer is replaced.
void HVThirdAlarmDevConfigViewController::addLockDeviceByWeb(long kind, const std::string& url) {
  startTimer();
  if (helpIView) helpIView->removeFromSuperview();
  helpIView = std::make_shared<UIView>(webView ? webView->frame() : view()->bounds());
  helpIView->setAccessibilityIdentifier("helpIView");
  if (auto colour = QLKRGBHelper::shareQLKRGBHelper().rgbColorForKey("ViewControllerBackGroundColor"))
    helpIView->setBackgroundColor(colour);
  auto learn = std::make_shared<WKWebView>(UIScreen::mainScreen().bounds());
  // The learning page follows the catalogue rule too; its events are not the page's.
  learn->navigationDelegate = std::weak_ptr<WKNavigationDelegate>(
      std::static_pointer_cast<HVThirdAlarmDevConfigViewController>(shared_from_this()));
  learn->loadRequest(NSURLRequest(url));
  helpIView->addSubview(learn);
  if (auto window = UIApplication::sharedApplication().keyWindow()) window->addSubview(helpIView);
  // Registered before the add is sent, so that the answer finds its listener.
  port()->listen(std::weak_ptr<QLThirdAlarmManagerDelegate>(
      std::static_pointer_cast<HVThirdAlarmDevConfigViewController>(shared_from_this())));
  port()->add(kind);
}

// Stopping first keeps a second choice from leaving two timers that both advance countNum. The
// timer block holds the page weakly, so a running count does not keep a closed page alive.
void HVThirdAlarmDevConfigViewController::startTimer() {
  stopTimer();
  std::weak_ptr<HVThirdAlarmDevConfigViewController> weak =
      std::static_pointer_cast<HVThirdAlarmDevConfigViewController>(shared_from_this());
  addDeviceTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->removeLearnView();
  });
}

// Works without a running timer too, so the end of an attempt and the closing of the page can both
// call it.
void HVThirdAlarmDevConfigViewController::stopTimer() {
  countNum = 0;
  if (addDeviceTimer) addDeviceTimer->invalidate();
  addDeviceTimer.reset();
}

void HVThirdAlarmDevConfigViewController::removeLearnView() {
  // The old value is compared: ticks 1 to 14 see 0 to 13, and the fifteenth sees 14 and ends the
  // attempt.
  if (countNum++ >= kLearnTicks - 1) timeOut();
}

// The common end of an attempt, whether it succeeded, failed, ran out of time or was left by the
// back button.
void HVThirdAlarmDevConfigViewController::timeOut() {
  ProgressHUD::dismiss();
  stopTimer();
  // The chosen address was also allowed to load in the catalogue view, so one step back returns to
  // the page the choice was made on.
  if (webView) webView->goBack();
  if (helpIView) helpIView->removeFromSuperview();
  helpIView.reset();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
}

// While an attempt is running, the first press only ends it and the page stays; the next press
// leaves the page.
void HVThirdAlarmDevConfigViewController::BackClick() {
  if (helpIView) return timeOut();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void HVThirdAlarmDevConfigViewController::gotoEditNickViewController() {
  if (auto nav = navigationController()) nav->pushViewController(makeRenamePage(), true);
}

void HVThirdAlarmDevConfigViewController::refreshThirdAlarmAtIndex(long index, int) {
  auto list = port()->list();
  // The sign is tested before the cast, since a negative index would turn into a huge size_t. A
  // missing list or an index outside it leaves model null.
  model = list && index >= 0 && static_cast<size_t>(index) < list->size() ? (*list)[index] : nullptr;
  // The overlay lies on the window and would cover the rename page, so it goes before the push.
  timeOut();
  gotoEditNickViewController();
}

// Any failure ends the attempt, but only a failed add chooses a toast by its reason.
void HVThirdAlarmDevConfigViewController::refreshFailedAtIndex(long, int type, int reason) {
  timeOut();
  if (type != kThirdAlarmAdd) return;
  if (reason == 0)
    zones::toast("third_alarm_add_failed");
  else if (reason == 2)
    zones::toast("third_alarm_add_max");
  else if (reason == 3)
    zones::toast("third_alarm_add_conflict");
}
