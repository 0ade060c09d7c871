// The application's lifecycle, background tasks, URLs and the interface orientation.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace {
long g_deviceOrientation = UIDeviceOrientationPortrait;  // main thread only
long g_heldOrientation = UIDeviceOrientationPortrait;    // main thread only; as the motion sensor last told it
int g_orientationNotifications = 1;                      // main thread only; the application's own one
bool g_batteryMonitoring = false;                        // main thread only
float g_batteryLevel = -1;                               // main thread only; as last reported
long g_batteryState = UIDeviceBatteryStateUnknown;       // main thread only; as last reported

bool wellFormedURL(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || url.size() > 8192) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == ' ') return false;
  return true;
}

std::string schemeOf(const std::string& url) {
  std::string s = url.substr(0, url.find(':'));
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

void UIApplication::resetLifecycle() {
  for (auto& t : tasks_)
    if (t.timer) tv::RunLoop::main().cancel(t.timer);
  tasks_.clear();
  delegate_.reset();
  state_ = UIApplicationStateInactive;
  opened_.clear();
  settingsVisit_ = nullptr;
  registeredForRemote_ = false;
  applicationIconBadgeNumber = 0;
  idleTimerDisabled = false;
  backgroundTimeAllowed = 180;
  interfaceOrientation_ = UIInterfaceOrientationPortrait;
  g_deviceOrientation = UIDeviceOrientationPortrait;
  g_heldOrientation = UIDeviceOrientationPortrait;
  g_orientationNotifications = 1;
  g_batteryMonitoring = false;
  g_batteryLevel = -1;
  g_batteryState = UIDeviceBatteryStateUnknown;
  terminated_ = false;
  UIViewController::defaultOrientationAnswers() = {};
  UITabBarItem::appearance() = {};
  UIScreen::setInterfaceLandscape(false);
}

void UIApplication::post(const char* name) { NSNotificationCenter::defaultCenter().postNotificationName(name); }

bool UIApplication::launch(const Json::Value& options) {
  UIKIT_MAIN_THREAD();
  auto d = delegate_;
  bool ok = d ? d->applicationDidFinishLaunchingWithOptions(*this, options) : true;
  post(UIApplicationDidFinishLaunchingNotification);
  becomeActive();
  return ok;
}

void UIApplication::resignActive() {
  if (state_ != UIApplicationStateActive) return;
  state_ = UIApplicationStateInactive;
  if (auto d = delegate_) d->applicationWillResignActive(*this);
  post(UIApplicationWillResignActiveNotification);
}

void UIApplication::becomeActive() {
  if (state_ == UIApplicationStateActive) return;
  state_ = UIApplicationStateActive;
  if (auto d = delegate_) d->applicationDidBecomeActive(*this);
  post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::enterBackground() {
  UIKIT_MAIN_THREAD();
  if (state_ == UIApplicationStateBackground) return;
  resignActive();
  state_ = UIApplicationStateBackground;
  backgroundSinceUs_ = tv::RunLoop::main().nowUs();
  for (auto& t : tasks_) armExpiry(t);
  if (auto d = delegate_) d->applicationDidEnterBackground(*this);
  post(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::enterForeground() {
  UIKIT_MAIN_THREAD();
  if (state_ != UIApplicationStateBackground) return;
  // Tasks keep running in the foreground without a limit.
  for (auto& t : tasks_) {
    if (t.timer) tv::RunLoop::main().cancel(t.timer);
    t.timer = 0;
  }
  state_ = UIApplicationStateInactive;
  if (auto d = delegate_) d->applicationWillEnterForeground(*this);
  post(UIApplicationWillEnterForegroundNotification);
  becomeActive();
}

void UIApplication::terminate() {
  UIKIT_MAIN_THREAD();
  if (terminated_) return;
  terminated_ = true;
  if (auto d = delegate_) d->applicationWillTerminate(*this);
  post(UIApplicationWillTerminateNotification);
}

namespace {
void warnTree(const std::shared_ptr<UIViewController>& vc, std::vector<UIViewController*>& seen) {
  if (!vc || std::find(seen.begin(), seen.end(), vc.get()) != seen.end()) return;
  seen.push_back(vc.get());
  vc->didReceiveMemoryWarning();
  for (const auto& child : vc->childViewControllers()) warnTree(child, seen);
  warnTree(vc->presentedViewController(), seen);
}
}  // namespace

void UIApplication::receiveMemoryWarning() {
  UIKIT_MAIN_THREAD();
  if (auto d = delegate_) d->applicationDidReceiveMemoryWarning(*this);
  post(UIApplicationDidReceiveMemoryWarningNotification);
  std::vector<UIViewController*> seen;
  for (auto& w : windows()) warnTree(w->rootViewController(), seen);
}

void UIApplication::armExpiry(Task& task) {
  if (task.timer) tv::RunLoop::main().cancel(task.timer);
  int64_t deadline = backgroundSinceUs_ + static_cast<int64_t>(backgroundTimeAllowed * 1e6);
  UIBackgroundTaskIdentifier id = task.id;
  task.timer = tv::RunLoop::main().postAt(deadline, [this, id] {
    for (auto& t : tasks_) {
      if (t.id != id) continue;
      t.timer = 0;
      auto handler = t.handler;  // the handler is expected to end the task
      if (handler) handler();
      return;
    }
  });
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  UIKIT_MAIN_THREAD();
  tasks_.push_back({nextTask_++, std::move(handler), 0});
  if (state_ == UIApplicationStateBackground) armExpiry(tasks_.back());
  return tasks_.back().id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier id) {
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->id != id) continue;
    if (it->timer) tv::RunLoop::main().cancel(it->timer);
    tasks_.erase(it);
    return;
  }
}

double UIApplication::backgroundTimeRemaining() const {
  if (state_ != UIApplicationStateBackground) return std::numeric_limits<double>::max();
  double used = static_cast<double>(tv::RunLoop::main().nowUs() - backgroundSinceUs_) / 1e6;
  return std::max(0.0, backgroundTimeAllowed - used);
}

bool UIApplication::canOpenURL(const std::string& url) const {
  if (!wellFormedURL(url)) return false;
  std::string s = schemeOf(url);
  return s == "http" || s == "https" || s == "tel" || s == "mailto" || s == "app-settings" || s == "itms-apps";
}

bool UIApplication::openURL(const std::string& url) {
  // Recorded only: the text comes from screens and peers, so it never reaches a shell or another program.
  if (!wellFormedURL(url)) return false;
  opened_.push_back(url);
  if (settingsVisit_ && schemeOf(url) == "app-settings") {
    tv::RunLoop::main().post([this, visit = settingsVisit_] {
      enterBackground();
      visit();
      enterForeground();
    });
  }
  return canOpenURL(url);
}

bool UIApplication::handleOpenURL(const std::string& url, const Json::Value& options) {
  if (!wellFormedURL(url)) return false;
  auto d = delegate_;
  return d && d->applicationOpenURLOptions(*this, url, options);
}

void UIApplication::deliverRemoteNotification(const Json::Value& userInfo) {
  if (auto d = delegate_) d->applicationDidReceiveRemoteNotification(*this, userInfo);
}

bool UIApplication::rotateInterfaceTo(long o) {
  UIKIT_MAIN_THREAD();
  if (o < UIInterfaceOrientationPortrait || o > UIInterfaceOrientationLandscapeLeft) return false;
  g_heldOrientation = UIDeviceOrientationUnknown;  // the interface turned by itself, not with the phone
  std::shared_ptr<UIViewController> top;
  const unsigned mask = orientationsOnTop(top, false);
  if (!top || !(mask & (1u << o)) || !top->shouldAutorotate()) return false;
  if (o == interfaceOrientation_) return true;
  turnInterface(o);
  return true;
}

unsigned UIApplication::orientationsOnTop(std::shared_ptr<UIViewController>& top, bool coveringOnly) {
  auto window = keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return 0;
  // The controller on top answers: the last one presented, else the root (containers ask their top).
  top = root;
  for (auto p = root->presentedViewController(); p; p = p->presentedViewController())
    if (!coveringOnly || p->modalPresentationStyle == UIModalPresentationFullScreen) top = p;
  unsigned mask = top->supportedInterfaceOrientations();
  if (auto d = delegate_)
    if (unsigned m = d->applicationSupportedInterfaceOrientationsForWindow(*this, window)) mask &= m;
  return mask;
}

void UIApplication::fitInterfaceToScreenOnTop(bool uncovered) {
  UIKIT_MAIN_THREAD();
  // An alert or sheet over the screen leaves the interface as the screen under it has it (the delegate, which
  // names the alert as the screen in front, is not asked then).
  auto window = keyWindow();
  auto last = window ? window->rootViewController() : nullptr;
  while (last && last->presentedViewController()) last = last->presentedViewController();
  if (!last || (last != window->rootViewController() && last->modalPresentationStyle != UIModalPresentationFullScreen))
    return;
  std::shared_ptr<UIViewController> top;
  const unsigned mask = orientationsOnTop(top, true);
  const unsigned upright = (1u << UIInterfaceOrientationPortrait) | (1u << UIInterfaceOrientationPortraitUpsideDown) |
                           (1u << UIInterfaceOrientationLandscapeLeft) | (1u << UIInterfaceOrientationLandscapeRight);
  if (!top || !(mask & upright)) return;
  auto takes = [mask](long o) {
    return o >= UIInterfaceOrientationPortrait && o <= UIInterfaceOrientationLandscapeLeft && (mask & (1u << o));
  };
  // A screen that refused to turn when another covered it did not follow the phone then (a chooser open as the
  // phone turned): uncovered, it comes back the way it showed, whatever it answers now. Heard once: a later road
  // back has its own cover.
  const auto screen = window->rootViewController()->visibleController();
  const long own = uncovered && !screen->turnedByItselfWhenCovered_ ? screen->facedWhenCovered_ : 0;
  screen->turnedByItselfWhenCovered_ = true;
  if (takes(interfaceOrientation_)) {
    tellMissedTurn(screen);
    if (own != 0) {
      if (own != interfaceOrientation_ && takes(own)) turnInterface(own);
      return;
    }
    // The upright page that covered it (a call over a player held sideways) turned the interface, not the phone:
    // the screen uncovered, if it turns by itself and takes the way the phone is still held, is shown that way.
    // A way a screen forced (a full-screen button) is not the phone's: only the sensor's is followed.
    const long held = UIDevice::currentDevice().heldOrientation();
    if (uncovered && held != interfaceOrientation_ && takes(held) && top->shouldAutorotate()) turnInterface(held);
    return;
  }
  // The screen now on top cannot be shown the way the interface is turned (a portrait page back on top of a
  // landscape one): the interface turns whether or not that screen turns by itself, to its own way if it refused
  // to turn when covered, else to the way the device is held when the screen takes it, else to the screen's
  // preferred way, else portrait, else any it takes.
  long to = 0;
  const long held = UIDevice::currentDevice().orientation();
  const long preferred = top->preferredInterfaceOrientationForPresentation();
  for (long o : {own, held, preferred, long(UIInterfaceOrientationPortrait), long(UIInterfaceOrientationLandscapeRight),
                 long(UIInterfaceOrientationLandscapeLeft), long(UIInterfaceOrientationPortraitUpsideDown)})
    if (takes(o)) {
      to = o;
      break;
    }
  if (to != 0) turnInterface(to);
}

void UIApplication::tellMissedTurn(const std::shared_ptr<UIViewController>& screen) {
  UIKIT_MAIN_THREAD();
  if (!screen || !screen->isViewLoaded()) return;
  const long missed = screen->laidOutFor_, now = interfaceOrientation_;
  if (missed == 0 || missed == now) return;
  std::shared_ptr<UIViewController> top;
  if (!(orientationsOnTop(top, true) & (1u << now))) return;
  // Heard before the calls, so a screen that turns the device from within them is not told twice.
  screen->laidOutFor_ = now;
  screen->willRotateToInterfaceOrientation(static_cast<UIInterfaceOrientation>(now), 0);
  screen->didRotateFromInterfaceOrientation(static_cast<UIInterfaceOrientation>(missed));
}

void UIApplication::turnInterface(long o) {
  auto window = keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  long from = interfaceOrientation_;
  bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  CGRect now = UIScreen::mainScreen().bounds();
  bool swap = landscape != UIScreen::isInterfaceLandscape();
  CGSize size = swap ? CGSizeMake(now.size.height, now.size.width) : now.size;
  // The screen in front hears of the turn; one whose view is not loaded yet (it comes to the front after the
  // turn) has nothing to lay out again and loads at the new size.
  auto leaf = root->visibleController();
  const bool leafHears = leaf != root && leaf->isViewLoaded();
  auto& center = NSNotificationCenter::defaultCenter();
  Json::Value willInfo;
  willInfo[UIApplicationStatusBarOrientationUserInfoKey] = static_cast<Json::Int64>(o);
  center.postNotificationName(UIApplicationWillChangeStatusBarOrientationNotification, nullptr, willInfo);
  root->willRotateToInterfaceOrientation(static_cast<UIInterfaceOrientation>(o), 0.3);
  if (leafHears) leaf->willRotateToInterfaceOrientation(static_cast<UIInterfaceOrientation>(o), 0.3);
  interfaceOrientation_ = o;
  root->laidOutFor_ = o;
  if (leafHears) leaf->laidOutFor_ = o;
  UIScreen::setInterfaceLandscape(landscape);
  // Every window and its screens take the new size first, so a controller told of the turn (a tab bar laying
  // out its bar) reads its view's new bounds, not the old ones.
  auto resize = [&] {
    for (auto& w : windows()) {
      w->setFrame(CGRectMake(0, 0, size.width, size.height));
      for (auto c = w->rootViewController(); c; c = c->presentedViewController())
        if (c->isViewLoaded()) c->view()->setFrame(w->bounds());
      w->layoutIfNeeded();
    }
  };
  resize();
  root->viewWillTransitionToSize(size);
  resize();
  root->didRotateFromInterfaceOrientation(static_cast<UIInterfaceOrientation>(from));
  if (leafHears) leaf->didRotateFromInterfaceOrientation(static_cast<UIInterfaceOrientation>(from));
  Json::Value didInfo;
  didInfo[UIApplicationStatusBarOrientationUserInfoKey] = static_cast<Json::Int64>(from);
  center.postNotificationName(UIApplicationDidChangeStatusBarOrientationNotification, nullptr, didInfo);
}

long UIDevice::orientation() const { return g_deviceOrientation; }
long UIDevice::heldOrientation() const { return g_heldOrientation; }

void UIDevice::setOrientation(long o) {
  UIKIT_MAIN_THREAD();
  if (o < UIDeviceOrientationUnknown || o > UIDeviceOrientationFaceDown) return;
  g_heldOrientation = UIDeviceOrientationUnknown;  // forced: how the phone is held is not known until it turns
  if (o != g_deviceOrientation) {
    g_deviceOrientation = o;
    NSNotificationCenter::defaultCenter().postNotificationName(UIDeviceOrientationDidChangeNotification);
  }
  // Device and interface orientations share their numbers for the four upright ways.
  if (o >= UIDeviceOrientationPortrait && o <= UIDeviceOrientationLandscapeRight)
    UIApplication::sharedApplication().rotateInterfaceTo(o);
}

void UIDevice::beginGeneratingDeviceOrientationNotifications() {
  UIKIT_MAIN_THREAD();
  ++g_orientationNotifications;
}

void UIDevice::endGeneratingDeviceOrientationNotifications() {
  UIKIT_MAIN_THREAD();
  if (g_orientationNotifications > 0) --g_orientationNotifications;
}

bool UIDevice::isGeneratingDeviceOrientationNotifications() const { return g_orientationNotifications > 0; }

void UIDevice::deviceDidTurn(long o) {
  UIKIT_MAIN_THREAD();
  if (g_orientationNotifications <= 0) return;
  setOrientation(o);
  g_heldOrientation = o;
}

bool UIDevice::isBatteryMonitoringEnabled() const { return g_batteryMonitoring; }
void UIDevice::setBatteryMonitoringEnabled(bool enabled) {
  UIKIT_MAIN_THREAD();
  g_batteryMonitoring = enabled;
}
float UIDevice::batteryLevel() const { return g_batteryMonitoring ? g_batteryLevel : -1.0f; }
long UIDevice::batteryState() const {
  return g_batteryMonitoring ? g_batteryState : static_cast<long>(UIDeviceBatteryStateUnknown);
}

void UIDevice::batteryDidChange(float level, long state) {
  UIKIT_MAIN_THREAD();
  level = level >= 0 ? std::min(1.0f, level) : -1.0f;  // NaN and negatives: unknown
  if (state < UIDeviceBatteryStateUnknown || state > UIDeviceBatteryStateFull) state = UIDeviceBatteryStateUnknown;
  const bool levelChanged = level != g_batteryLevel, stateChanged = state != g_batteryState;
  g_batteryLevel = level;
  g_batteryState = state;
  if (!g_batteryMonitoring) return;
  auto& center = NSNotificationCenter::defaultCenter();
  if (stateChanged) center.postNotificationName(UIDeviceBatteryStateDidChangeNotification);
  if (levelChanged) center.postNotificationName(UIDeviceBatteryLevelDidChangeNotification);
}

std::string UIDevice::identifierForVendor() const {
  const char* env = std::getenv("TOLLIVANE_VENDOR_ID");
  return env && *env ? env : "00000000-0000-4000-8000-000000000001";
}
