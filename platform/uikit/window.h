// Windows, the key window, and rendering any view tree to pixels or a PNG file at the screen's scale.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

class UIViewController;

class UIWindow : public UIView {
 public:
  // A window the size of the screen.
  UIWindow();
  explicit UIWindow(CGRect frame);
  ~UIWindow() override;

  bool isWindow() const override { return true; }
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  double windowLevel = 0;  // UIWindowLevelNormal
  // The root controller's view fills the window; it appears when the window is visible.
  std::shared_ptr<UIViewController> rootViewController() const { return root_; }
  void setRootViewController(const std::shared_ptr<UIViewController>& controller);
  void layoutSubviews() override;

  // Delivers one touch (by its finger's id) at a point in the window's space: hit testing on Began, the
  // gesture recognizers of the touched view and its ancestors, then the view itself through the responder
  // chain unless a recognizer took the sequence.
  void sendTouch(long finger, UITouchPhase phase, CGPoint point);
  // Touches now down.
  size_t activeTouchCount() const { return touches_.size(); }

 private:
  void deliver(const std::shared_ptr<UITouch>& touch, UITouchPhase phase);
  std::vector<std::shared_ptr<UITouch>> touches_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> sequence_;  // recognizers watching this sequence
  std::vector<std::shared_ptr<UIView>> cancelled_;              // views whose touches a recognizer took
  std::shared_ptr<UIViewController> root_;
};

constexpr double UIWindowLevelNormal = 0;
constexpr double UIWindowLevelStatusBar = 1000;
constexpr double UIWindowLevelAlert = 2000;

enum UIApplicationState { UIApplicationStateActive = 0, UIApplicationStateInactive, UIApplicationStateBackground };
using UIBackgroundTaskIdentifier = unsigned long;
constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

inline constexpr const char* UIApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
inline constexpr const char* UIApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
// userInfo key of the two: the orientation turned to (will) or turned from (did), a number.
inline constexpr const char* UIApplicationStatusBarOrientationUserInfoKey =
    "UIApplicationStatusBarOrientationUserInfoKey";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* UIDeviceBatteryLevelDidChangeNotification = "UIDeviceBatteryLevelDidChangeNotification";
inline constexpr const char* UIDeviceBatteryStateDidChangeNotification = "UIDeviceBatteryStateDidChangeNotification";

enum UIDeviceBatteryState {
  UIDeviceBatteryStateUnknown = 0,
  UIDeviceBatteryStateUnplugged = 1,
  UIDeviceBatteryStateCharging = 2,
  UIDeviceBatteryStateFull = 3
};
// Defined by both the application's and the push service's headers, which the host includes together.
#ifndef TV_LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY
#define TV_LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY
inline constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
#endif
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

enum UIDeviceOrientation {
  UIDeviceOrientationUnknown = 0,
  UIDeviceOrientationPortrait = 1,
  UIDeviceOrientationPortraitUpsideDown = 2,
  UIDeviceOrientationLandscapeLeft = 3,
  UIDeviceOrientationLandscapeRight = 4,
  UIDeviceOrientationFaceUp = 5,
  UIDeviceOrientationFaceDown = 6
};

class UIApplication;

// The application's delegate: the lifecycle calls, URLs handed in and remote notifications.
class UIApplicationDelegate : public UIResponder {
 public:
  std::shared_ptr<UIWindow> window;
  virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const Json::Value& launchOptions) {
    (void)app;
    (void)launchOptions;
    return true;
  }
  virtual void applicationWillResignActive(UIApplication& app) { (void)app; }
  virtual void applicationDidEnterBackground(UIApplication& app) { (void)app; }
  virtual void applicationWillEnterForeground(UIApplication& app) { (void)app; }
  virtual void applicationDidBecomeActive(UIApplication& app) { (void)app; }
  virtual void applicationWillTerminate(UIApplication& app) { (void)app; }
  virtual void applicationDidReceiveMemoryWarning(UIApplication& app) { (void)app; }
  virtual bool applicationOpenURLOptions(UIApplication& app, const std::string& url, const Json::Value& options) {
    (void)app;
    (void)url;
    (void)options;
    return false;
  }
  virtual void applicationDidReceiveRemoteNotification(UIApplication& app, const Json::Value& userInfo) {
    (void)app;
    (void)userInfo;
  }
  virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& app,
                                                                           const std::vector<uint8_t>& token) {
    (void)app;
    (void)token;
  }
  // 0: the window's root controller decides alone.
  virtual unsigned applicationSupportedInterfaceOrientationsForWindow(UIApplication& app,
                                                                      const std::shared_ptr<UIWindow>& window) {
    (void)app;
    (void)window;
    return 0;
  }
};

// The application object: windows and the key window, the delegate and its lifecycle, background tasks,
// URLs (recorded, never run), badge and idle timer, and the interface orientation.
class UIApplication {
 public:
  static UIApplication& sharedApplication();
  std::shared_ptr<UIWindow> keyWindow() const;
  std::vector<std::shared_ptr<UIWindow>> windows() const;
  // Forgets every window, the delegate, URLs and tasks (a fresh start for each test).
  void reset();

  std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(const std::shared_ptr<UIApplicationDelegate>& d) { delegate_ = d; }
  UIApplicationState applicationState() const { return state_; }

  // --- The lifecycle as the system drives it ------------------------------------------------------------------
  // didFinishLaunching then becoming active, with their notifications.
  bool launch(const Json::Value& launchOptions = Json::Value());
  void resignActive();
  void becomeActive();
  // Resigns active, then enters the background: background tasks start their time.
  void enterBackground();
  // Enters the foreground and becomes active again.
  void enterForeground();
  // Once per run: the delegate's applicationWillTerminate and its notification (the host calls it when the
  // process is asked to end, by its window or a signal).
  void terminate();
  // The system running short of memory: the delegate, the notification, then every controller on screen or on
  // a stack (didReceiveMemoryWarning), parents before children.
  void receiveMemoryWarning();

  // --- Background tasks ---------------------------------------------------------------------------------------
  // The time the system grants in the background before expiring tasks (a setting; default 180 s).
  double backgroundTimeAllowed = 180;
  UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(UIBackgroundTaskIdentifier task);
  // Seconds left in the background (a large value in the foreground, as on the phone).
  double backgroundTimeRemaining() const;
  size_t backgroundTaskCount() const { return tasks_.size(); }

  // --- URLs ---------------------------------------------------------------------------------------------------
  // openURL: recorded for the test and the host to show; nothing is started. False for an empty or
  // unparsable URL.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  const std::vector<std::string>& openedURLs() const { return opened_; }
  // The phone's Settings as far as a test or the simulated world plays them: with a visit set, opening the
  // Settings URL ("app-settings:") sends the application to the background, runs the visit (what the user does
  // there, such as joining another Wi-Fi) and brings the application back to the foreground, on the main run
  // loop after the opener returns. Without one the URL is only recorded.
  void setSettingsVisit(std::function<void()> visit) { settingsVisit_ = std::move(visit); }
  // A URL handed to the application (another program opened it): the delegate's openURL answer.
  bool handleOpenURL(const std::string& url, const Json::Value& options = Json::Value());
  // A remote notification delivered to the running application.
  void deliverRemoteNotification(const Json::Value& userInfo);
  void registerForRemoteNotifications() { registeredForRemote_ = true; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }

  long applicationIconBadgeNumber = 0;
  bool idleTimerDisabled = false;
  bool networkActivityIndicatorVisible = false;
  long statusBarStyle = 0;
  bool statusBarHidden = false;
  // The interface's orientation (UIInterfaceOrientation values).
  long statusBarOrientation() const { return interfaceOrientation_; }
  // Turns the interface to `orientation` (UIInterfaceOrientation) if the screen on top allows it: the
  // screen's bounds and the windows swap, and the controllers hear viewWillTransitionToSize and the rotation
  // calls. Returns whether it turned.
  bool rotateInterfaceTo(long orientation);
  // After the screen on top changed (a push, pop, tab switch, presentation or dismissal): when that screen takes
  // none of the interface's present orientation, the interface turns to one it takes; when it takes it but was
  // laid out for another (it lay covered while the interface turned), it hears of that turn now. `uncovered`: the
  // screen comes back from under one that went (a pop, a dismissal): one that turns by itself is turned the way
  // the phone is held, as a screen turned with the phone before an upright one covered it comes back turned.
  void fitInterfaceToScreenOnTop(bool uncovered = false);
  // Tells `screen`, now in front, of the turn it missed while covered, if the interface stays as it faces (when it
  // turns for the screen, the screen hears that turn instead).
  void tellMissedTurn(const std::shared_ptr<UIViewController>& screen);

 private:
  void turnInterface(long orientation);
  // The orientations the screen on top of the key window takes, with the delegate's say; `top` is that screen
  // (with `coveringOnly`, the last one presented full screen, else the root).
  unsigned orientationsOnTop(std::shared_ptr<UIViewController>& top, bool coveringOnly);
  friend class UIWindow;
  struct Task {
    UIBackgroundTaskIdentifier id;
    std::function<void()> handler;
    uint64_t timer = 0;
  };
  void post(const char* name);
  void resetLifecycle();
  void armExpiry(Task& task);
  // Stops the process, naming the missing package, when a font file is missing.
  UIApplication();
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> key_;
  std::shared_ptr<UIApplicationDelegate> delegate_;
  UIApplicationState state_ = UIApplicationStateInactive;
  std::vector<Task> tasks_;
  UIBackgroundTaskIdentifier nextTask_ = 1;
  int64_t backgroundSinceUs_ = 0;
  std::vector<std::string> opened_;
  std::function<void()> settingsVisit_;
  bool registeredForRemote_ = false;
  bool terminated_ = false;
  long interfaceOrientation_ = 1;
};

namespace tv {
// Lays every window out on the main loop's next pass (once, however often it is asked).
void scheduleLayoutPass();
// Forgets a pass posted to a run loop that was reset since (tests start each from an empty loop).
void forgetLayoutPass();
// Lays `view`'s tree out and draws it at `scale` pixels per point (0: the screen's), its frame's size.
std::shared_ptr<UIImage> renderView(const std::shared_ptr<UIView>& view, double scale = 0);
// The same as PNG bytes, or written to a file (false when it cannot be written).
std::vector<uint8_t> renderViewToPNG(const std::shared_ptr<UIView>& view, double scale = 0);
bool renderViewToPNGFile(const std::shared_ptr<UIView>& view, const std::string& path, double scale = 0);
// The key window at the screen's scale.
bool renderKeyWindowToPNGFile(const std::string& path);
}  // namespace tv
