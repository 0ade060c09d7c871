// Small helpers the gateway's pages share: texts, toasts, the design unit, colours, web addresses, opening a
// page by class name, the gateway and lock records handed between pages, and the two timers every page uses (a
// one-shot time-out and a repeating timer that fires at once).
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"

class UIViewController;
class UINavigationController;
class DeviceInfoModel;

namespace gateway {

std::string L(const std::string& key);
void toast(const std::string& text);
void toastKey(const std::string& key);
NSUserDefaults& defaults();
// The layout unit: the shorter screen side over 720.
double unit();
// The row height of the gateway's lists: the shorter screen side × 112 / 720.
double rowHeight();
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
// The pairing pages' body text: 14 points, grey, its lines `lineSpacing` apart.
NSStringAttributes bodyTextAttributes(double lineSpacing);
// Whether the screen's native mode is w × h pixels.
bool pixelMode(double w, double h);
// The status area above a 44-point bar: 44 points on the notched screens, 20 on the others.
double statusHeight();

// The session id sent as `sid`.
std::string sessionId();
// The service address of `path` on the host under `hostKey`.
std::string serviceURL(const std::string& hostKey, const std::string& path);
// The same over HTTPS, for requests that carry a device password: only an explicit "webServiceHTTPS" NO in the
// user settings lets them go in the clear.
std::string secureServiceURL(const std::string& hostKey, const std::string& path);

// Makes a screen by class name (the shell's named stand-in when it is not built) and pushes it.
std::shared_ptr<UIViewController> pushScreen(const std::shared_ptr<UINavigationController>& nav,
                                             const std::string& name, const Json::Value& params, bool animated);
// Returns to the second page of the stack when it is of class `name`; otherwise (with `orRoot`) to the root.
void popToSecondOr(const std::shared_ptr<UINavigationController>& nav, const std::string& name, bool orRoot);

// Points the back button the base page put in the navigation item at `action`.
void setBackAction(UIViewController& page, std::function<void()> action);

// A device record from the opener's parameters: the device manager's own record of `key`'s number when it has
// one (so pages share it), else one filled from the dictionary; null when there is neither.
std::shared_ptr<DeviceInfoModel> recordParam(const Json::Value& params, const std::string& key);

// A one-shot action on the main loop that a later schedule replaces and that dies with its owner.
class DelayedAction {
 public:
  DelayedAction() = default;
  ~DelayedAction() { cancel(); }
  DelayedAction(const DelayedAction&) = delete;
  DelayedAction& operator=(const DelayedAction&) = delete;
  void schedule(double seconds, std::function<void()> action);
  void cancel();
  bool pending() const { return pending_; }

 private:
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  bool pending_ = false;
};

// A repeating main-loop timer whose first tick comes at once; stopping moves its next tick to the far future,
// invalidates it and drops it. It dies with its owner.
class RepeatingTimer {
 public:
  RepeatingTimer() = default;
  ~RepeatingTimer() { stop(); }
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;
  void start(double seconds, std::function<void()> tick);
  void stop();
  bool running() const { return timer_ != nullptr; }

 private:
  std::shared_ptr<NSTimer> timer_;
};

}  // namespace gateway

class UIView;
class UIButton;
namespace gateway {
// The own back button of a page that hides the navigation bar ("btn-nav-back", 30 units from the left, centred
// in a 44-point bar under the status area), added to `view`; returns the bottom of that bar.
double addOwnBackButton(const std::shared_ptr<UIView>& view, std::function<void()> action,
                        std::shared_ptr<UIButton>* made = nullptr);
}  // namespace gateway

namespace gateway {
// Hides the navigation bar while a page is in front and shows it again when the page goes, on the navigation
// controller it hid it on (a page that is being popped has left its controller by the time it disappears).
class NavigationBarHider {
 public:
  void hide(UIViewController& page);
  void show();

 private:
  std::weak_ptr<UINavigationController> nav_;
};
}  // namespace gateway
