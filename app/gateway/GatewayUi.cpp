/*
 * Gives the gateway's pages common layout sizes, localized texts, navigation steps, device records
 * and timers. The free functions keep no state here; they ask the screen, the app delegate, the
 * device manager or the user defaults on each call. The classes do keep state: DelayedAction and
 * RepeatingTimer hold at most one outstanding main-loop callback each and withdraw it when started
 * again or destroyed. NavigationBarHider remembers the controller from hide() to show(), so the
 * two calls belong together as a pair.
 */
#include "app/gateway/GatewayUi.h"

#include <algorithm>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeKeys.h"
#include "app/gateway/GatewayKeys.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"

namespace gateway {

NSStringAttributes bodyTextAttributes(double lineSpacing) {
  NSStringAttributes a;
  auto style = std::make_shared<NSParagraphStyle>();
  style->lineSpacing = lineSpacing;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(14);
  a[NSForegroundColorAttributeName] = rgb(110, 114, 118);
  a[NSParagraphStyleAttributeName] = style;
  return a;
}

std::string L(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }
void toastKey(const std::string& key) { toast(L(key)); }
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// Taking the shorter side gives the same unit in portrait and landscape: a 375 × 667 point screen
// gives 375 / 720, about 0.52, which makes a 112-unit row about 58 points high.
double unit() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height) / 720;
}

double rowHeight() { return unit() * 112; }

// The match is exact and ordered: a mode of 1125 × 2436 does not match when asked for as 2436 ×
// 1125.
bool pixelMode(double w, double h) {
  const CGSize s = UIScreen::mainScreen().currentMode().size;
  return s.width == w && s.height == h;
}

// The || terms group before the ?:, so a match with one of the three modes is enough for 44.
double statusHeight() { return pixelMode(1125, 2436) || pixelMode(828, 1792) || pixelMode(1242, 2688) ? 44 : 20; }

std::string sessionId() { return home::sessionId(); }

std::string serviceURL(const std::string& hostKey, const std::string& path) {
  return HVAFNetWorkingHelp::serviceURL(hostKey, path);
}

std::string secureServiceURL(const std::string& hostKey, const std::string& path) {
  return HVAFNetWorkingHelp::secureServiceURL(hostKey, path);
}

std::shared_ptr<UIViewController> pushScreen(const std::shared_ptr<UINavigationController>& nav,
                                             const std::string& name, const Json::Value& params, bool animated) {
  // The result is never null: without an app delegate, or when it makes no screen for `name`, a
  // ShellNamedScreen takes its place. With a null `nav` the screen is still made and returned,
  // just not pushed.
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (nav) nav->pushViewController(vc, animated);
  return vc;
}

void popToSecondOr(const std::shared_ptr<UINavigationController>& nav, const std::string& name, bool orRoot) {
  if (!nav) return;
  // Without `orRoot` the second page is the target whatever its class, and a stack of one page
  // stays as it is.
  const auto& stack = nav->viewControllers();
  if (stack.size() >= 2 && stack[1] && stack[1]->className() == name) {
    nav->popToViewController(stack[1], false);
  } else if (orRoot) {
    nav->popToRootViewControllerAnimated(false);
  } else if (stack.size() >= 2) {
    nav->popToViewController(stack[1], false);
  }
}

void setBackAction(UIViewController& page, std::function<void()> action) {
  for (const auto& item : page.navigationItem().leftBarButtonItems) {
    auto button = item ? std::dynamic_pointer_cast<UIControl>(item->customView) : nullptr;
    if (!button) continue;
    // The earlier targets go first; otherwise one tap would run the old handler as well as
    // `action`.
    button->removeTarget(nullptr);
    button->addAction([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
  }
}

std::shared_ptr<DeviceInfoModel> recordParam(const Json::Value& params, const std::string& key) {
  if (!params.isObject()) return nullptr;
  const Json::Value& dict = safe::objectForKey(params, key);
  if (!dict.isObject()) return nullptr;
  const std::string number =
      safe::objectForKey(dict, "deviceGuid").isString() ? safe::text(dict, "deviceGuid").value_or("") : "";
  // The manager's record is returned as it stands: values in the dictionary are not copied into
  // it. An empty number skips the lookup's result.
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  if (auto it = devices.find(number); !number.empty() && it != devices.end() && it->second) return it->second;
  // This record is not entered in devDict, so a second call with the same parameters makes a
  // separate one.
  auto record = std::make_shared<DeviceInfoModel>();
  record->setValuesForKeysWithDictionary(dict);
  return record;
}

void DelayedAction::schedule(double seconds, std::function<void()> action) {
  cancel();
  pending_ = true;
  // The owner cancels the request when it goes, so `this` outlives every run.
  tv::RunLoop::main().performSelector(
      token_, "run",
      [this, action = std::move(action)] {
        // Cleared before the action runs, so an action that calls schedule() again leaves pending_
        // true for its new request.
        pending_ = false;
        action();
      },
      seconds);
}

void DelayedAction::cancel() {
  if (!pending_) return;
  pending_ = false;
  // The token's address identifies this object's request, so other DelayedAction objects, which
  // use the same "run" name, keep theirs.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get(), "run");
}

void RepeatingTimer::start(double seconds, std::function<void()> tick) {
  stop();
  timer_ = NSTimer::scheduledTimerWithTimeInterval(
      seconds, true, [tick = std::move(tick)](const std::shared_ptr<NSTimer>&) { tick(); });
  // The first tick comes at once, on this turn of the main loop.
  timer_->setFireDate(tv::kDistantPastSeconds);
}

void RepeatingTimer::stop() {
  if (!timer_) return;
  // The member is emptied before the timer is shut down, so running() is already false by then and
  // a repeated stop() returns at once.
  auto t = std::move(timer_);
  t->setFireDate(tv::kDistantFutureSeconds);
  t->invalidate();
}

}  // namespace gateway

namespace gateway {

double addOwnBackButton(const std::shared_ptr<UIView>& view, std::function<void()> action,
                        std::shared_ptr<UIButton>* made) {
  const double top = statusHeight();
  auto back = std::make_shared<UIButton>(CGRectMake(30 * unit() - 10, top, 44, 44));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addAction([action = std::move(action)](UIControl&) { action(); }, UIControlEventTouchUpInside);
  view->addSubview(back);
  if (made) *made = back;
  // With a 44-point status area the bar ends at 88, with a 20-point one at 64; the caller can
  // start its content there.
  return top + 44;
}

}  // namespace gateway

namespace gateway {

void NavigationBarHider::hide(UIViewController& page) {
  auto nav = page.navigationController();
  if (!nav) return;
  // Held weakly, so this object does not keep the controller alive; show() does nothing once the
  // controller has gone.
  nav_ = nav;
  nav->setNavigationBarHidden(true, false);
}

void NavigationBarHider::show() {
  if (auto nav = nav_.lock()) nav->setNavigationBarHidden(false, false);
}

}  // namespace gateway
