/*
 * Puts text toasts and a busy HUD on the key window or on a given view, and shows plain system
 * alerts. The busy HUD is not kept in a field: it is found by its tag in the view tree, so showing
 * reuses a tagged view and hiding removes it. Several toasts clear that tagged view first, so a
 * message takes the place of a spinner. The system alert built last is kept in a field, which lets
 * it be dismissed from code.
 */
#include "app/uikit/QLKAlertHelper.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/uikit/QLKSystemUtility.h"
#include "app/uikit/store_links.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

std::shared_ptr<UIWindow> keyWindow() { return UIApplication::sharedApplication().keyWindow(); }

std::mutex& providerLock() {
  static std::mutex m;
  return m;
}
// The function object is shared by the setter and the controller toast, so both take the lock
// before touching it.
std::function<std::shared_ptr<UIViewController>()>& provider() {  // guarded by providerLock()
  static std::function<std::shared_ptr<UIViewController>()> p;
  return p;
}

// The busy HUD goes at once, without its fade.
void removeBusy(const std::shared_ptr<UIView>& root) {
  // A null root is accepted, so callers may pass the key window unchecked. A tagged view that is
  // not a HUD on show is simply taken out of its superview.
  if (!root) return;
  auto busy = root->viewWithTag(QLKAlertHelper::kBusyTag);
  if (auto hud = std::dynamic_pointer_cast<ProgressHUDView>(busy); hud && hud->isShown())
    hud->hideAnimated(false);
  else if (busy)
    busy->removeFromSuperview();
}

// A text-only toast that fades out `seconds` after it shows.
std::shared_ptr<ProgressHUDView> textToast(const std::shared_ptr<UIView>& on, const std::string& text, bool details,
                                           double seconds) {
  auto hud = ProgressHUDView::showHUDAddedTo(on, true);
  hud->setMode(ProgressHUDModeText);
  (details ? hud->detailsLabel() : hud->label())->setText(text);
  // The hide is scheduled here, so callers need no timer; the HUD is returned for those that want
  // to tag it.
  hud->hideAnimated(true, seconds);
  return hud;
}

}  // namespace

QLKAlertHelper& QLKAlertHelper::shareAlertHelper() {
  static std::once_flag once;
  // Held by a shared_ptr because shared_from_this is used when this object becomes an alert's
  // delegate. The pointer itself is never freed, so the helper outlives static destruction at
  // exit.
  static std::shared_ptr<QLKAlertHelper>& shared = *new std::shared_ptr<QLKAlertHelper>();  // for the process
  std::call_once(once, [] { shared.reset(new QLKAlertHelper()); });
  return *shared;
}

void QLKAlertHelper::setCurrentViewControllerProvider(std::function<std::shared_ptr<UIViewController>()> p) {
  std::lock_guard<std::mutex> guard(providerLock());
  provider() = std::move(p);
}

double QLKAlertHelper::mainThreadToastDuration(size_t bytes) {
  // One second for every 20 bytes: 40 bytes stay 2 s, 100 bytes would give 5 and are cut to 3, and
  // 10 bytes would give 0.5 and get 1.5. Bytes are counted, not characters, so text outside ASCII
  // stays longer.
  double d = static_cast<double>(bytes) / 20;
  if (d > 3) return 3;
  if (d < 1) return 1.5;
  return d;
}

double QLKAlertHelper::keyWindowToastDuration(size_t bytes) {
  double d = static_cast<double>(bytes) / 20;
  // The same rate held between 1 and 3 seconds: 10 bytes get 1 s, 30 bytes 1.5 s, 100 bytes 3 s.
  return d < 1 ? 1 : (d > 3 ? 3 : d);
}

void QLKAlertHelper::alertToastMainThreadOnWindow(const std::string& text) {
  // The text is captured by value because the block runs after this call has returned; the key
  // window is looked up only then, on the main thread.
  dispatch_async(dispatch_get_main_queue(), [text] {
    auto window = keyWindow();
    if (!window) return;
    textToast(window, text, true, mainThreadToastDuration(text.size()));
  });
}

void QLKAlertHelper::alertToastWithKeyWindowWithMessage(const std::string& text) {
  auto window = keyWindow();
  if (!window) return;
  removeBusy(window);
  // The toast carries the busy tag, so the next removeBusy on this window takes it away even
  // before its time is up.
  textToast(window, text, false, keyWindowToastDuration(text.size()))->setTag(kBusyTag);
}

void QLKAlertHelper::alertToastWithMessage(const std::string& text, double time) {
  (void)time;  // the text's length decides, as for the other toasts
  auto window = keyWindow();
  if (!window) return;
  removeBusy(window);
  double d = static_cast<double>(text.size()) / 20;
  textToast(window, text, false, d > 3 ? 3 : d);
}

void QLKAlertHelper::alertToastWithController(const std::shared_ptr<UIViewController>& controller,
                                              const std::string& text) {
  std::shared_ptr<UIView> on = controller ? controller->view() : nullptr;
  if (!on) {
    // The provider is copied under the lock and called after it is released: the mutex is not
    // recursive, so a provider that called the setter would otherwise deadlock.
    std::function<std::shared_ptr<UIViewController>()> front;
    {
      std::lock_guard<std::mutex> guard(providerLock());
      front = provider();
    }
    if (auto c = front ? front() : nullptr) on = c->view();
  }
  // The busy HUD goes even when no view was found for the toast.
  removeBusy(keyWindow());
  if (!on) return;
  textToast(on, text, false, 1);
}

void QLKAlertHelper::alertToastOnWindowWithText(const std::string& text, int seconds) {
  auto window = keyWindow();
  if (!window) return;
  auto hud = ProgressHUDView::showHUDAddedTo(window, true);
  // The mode is left at the HUD's default here, unlike in textToast, and the caller's seconds are
  // used as given.
  hud->label()->setText(text);
  hud->setTag(kBusyTag);
  hud->hideAnimated(true, seconds);
}

void QLKAlertHelper::keepToastsInSight(const std::shared_ptr<UIView>& window, CGRect card) {
  if (!window) return;
  const CGRect b = window->bounds();
  // In a window 800 high with a card from 200 to 500, 200 points are free above and 300 below, so
  // the band runs from 500 to 800. Equal bands choose the one below.
  const double above = card.origin.y - b.origin.y, below = CGRectGetMaxY(b) - CGRectGetMaxY(card);
  // A band too narrow for a toast's box (a card as tall as the window): the toast stays where it was.
  constexpr double kLeast = 60;
  if (std::max(above, below) < kLeast) return;
  const CGRect band = below >= above ? CGRectMake(b.origin.x, CGRectGetMaxY(card), b.size.width, below)
                                     : CGRectMake(b.origin.x, b.origin.y, b.size.width, above);
  // The loop walks a copy because bringSubviewToFront reorders the window's own list of subviews.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(window->subviews())) {
    auto toast = std::dynamic_pointer_cast<ProgressHUDView>(v);
    if (!toast || !toast->isShown() || toast->mode() != ProgressHUDModeText) continue;
    // Its box centres in its own bounds, which now cover the band alone: the card's buttons take touches.
    toast->setFrame(band);
    toast->layoutIfNeeded();
    window->bringSubviewToFront(toast);
  }
}

void QLKAlertHelper::alertShowToastOnWindow() {
  auto window = keyWindow();
  if (!window) return;
  auto busy = window->viewWithTag(kBusyTag);
  // Reusing the tagged view keeps repeated calls from stacking spinners, so calls are not counted:
  // one hide ends them all.
  if (!busy) busy = ProgressHUDView::showHUDAddedTo(window, true);
  window->bringSubviewToFront(busy);
  busy->setTag(kBusyTag);
}

void QLKAlertHelper::alertHidenToastOnWindow() { removeBusy(keyWindow()); }

void QLKAlertHelper::alertToastWithController(const std::shared_ptr<UIView>& view) {
  removeBusy(keyWindow());
  if (!view) return;
  std::shared_ptr<UIView> busy;
  // Only direct subviews are searched, so a tagged HUD inside a nested view is not taken for this
  // view's own.
  for (auto& s : view->subviews())
    if (s->tag() == kBusyTag) busy = s;
  if (!busy) busy = ProgressHUDView::showHUDAddedTo(view, true);
  busy->setTag(kBusyTag);
  view->bringSubviewToFront(busy);
}

bool QLKAlertHelper::predicateNetWorkState() {
  // This reads a stored flag and probes no network; a flag never stored reads as false and so
  // brings the toast.
  if (NSUserDefaults::standardUserDefaults().boolForKey("netCon")) return true;
  alertToastWithKeyWindowWithMessage(NSLocalizedString("networkError"));
  return false;
}

void QLKAlertHelper::alertWithMessage(const std::string& message) { alertWithTitile("", message); }

void QLKAlertHelper::alertWithTitile(const std::string& title, const std::string& message) {
  // With an empty delegate the single button has nobody to report to and only closes the alert.
  alertViewIos7 = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(),
                                                NSLocalizedString("Alert_btn_sure"), std::vector<std::string>{});
  alertViewIos7->show();
}

void QLKAlertHelper::alertControllerWithTitle(const std::string& title, const std::shared_ptr<UIResponder>& delegate,
                                              std::function<void()> selectAction, std::function<void()> cancelAction,
                                              const std::string& selectTitle, const std::string& cancelTitle,
                                              int alertTage) {
  // Before system 8 the two actions are not used: the press goes to the alert view's delegate. The
  // select title is passed as the cancel button and therefore has index 0; the cancel title, if
  // any, follows as index 1.
  if (UIDevice::currentDevice().systemMajorVersion() < 8) {
    closeAlertViewIos7();
    std::vector<std::string> others;
    if (!cancelTitle.empty()) others.push_back(cancelTitle);
    std::weak_ptr<UIAlertViewDelegate> d;
    // An update alert is answered by this object, whose click handler opens the store page; any
    // other tag leaves the answer to the caller's delegate, if it implements that role.
    if (alertTage == kUpdateAlertTag)
      d = shared_from_this();
    else
      d = std::dynamic_pointer_cast<UIAlertViewDelegate>(delegate);
    alertViewIos7 = std::make_shared<UIAlertView>(title, "", d, selectTitle, others);
    alertViewIos7->setTag(alertTage);
    alertViewIos7->show();
    return;
  }
  auto alert = UIAlertController::alertControllerWithTitle(title, "", UIAlertControllerStyleAlert);
  // Only whether a delegate was given is captured, so the alert's closures do not keep it alive.
  // Without one, the buttons run neither action.
  bool hasDelegate = delegate != nullptr;
  if (!selectTitle.empty())
    alert->addAction(UIAlertAction::actionWithTitle(selectTitle, UIAlertActionStyleDefault,
                                                    [hasDelegate, selectAction](const std::shared_ptr<UIAlertAction>&) {
                                                      if (hasDelegate && selectAction) selectAction();
                                                    }));
  if (!cancelTitle.empty())
    alert->addAction(UIAlertAction::actionWithTitle(cancelTitle, UIAlertActionStyleDefault,
                                                    [hasDelegate, cancelAction](const std::shared_ptr<UIAlertAction>&) {
                                                      if (hasDelegate && cancelAction) cancelAction();
                                                    }));
  std::shared_ptr<UIViewController> presenter = std::dynamic_pointer_cast<UIViewController>(delegate);
  // A delegate that is not a view controller cannot present, so the root controller of the
  // application's window, or else of the key window, does. If there is none, no alert appears.
  if (!presenter) {
    auto app = UIApplication::sharedApplication().delegate();
    auto window = app && app->window ? app->window : keyWindow();
    if (window) presenter = window->rootViewController();
  }
  if (presenter) presenter->presentViewController(alert, true);
}

void QLKAlertHelper::alertViewClickedButtonAtIndex(UIAlertView& alert, long index) {
  // Index 0 is the select button, as the alert was built above; the tag check keeps other alerts
  // from opening the store.
  if (alert.tag() == kUpdateAlertTag && index == 0) QLKStoreLinks::openItunsUpdate();
}

void QLKAlertHelper::closeAlertViewIos7() {
  if (!alertViewIos7) return;
  alertViewIos7->dismissWithClickedButtonIndex(0, false);
  alertViewIos7 = nullptr;
}
