/*
 * Drives the shared application and device objects through launch, background, turns and opened
 * URLs, and checks the delegate calls, the notifications and the window's geometry that follow.
 * Time is the fixture's virtual clock, so limits such as the 30 s for background tasks are met to
 * within milliseconds. The observers capture locals of their test by reference, so each test that
 * adds them removes them before it returns.
 */
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/lifecycle.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ApplicationTest : public tk::UIKitTest {};

// Turns each lifecycle callback into a string in one list, so a single comparison checks both
// which calls came and their order. The launch entry carries the value of option "k", which shows
// that the options reached the delegate.
class RecordingDelegate : public UIApplicationDelegate {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> urls;
  bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Json::Value& o) override {
    calls.push_back("didFinishLaunching " + o.get("k", "").asString());
    return true;
  }
  void applicationWillResignActive(UIApplication&) override { calls.push_back("willResignActive"); }
  void applicationDidEnterBackground(UIApplication&) override { calls.push_back("didEnterBackground"); }
  void applicationWillEnterForeground(UIApplication&) override { calls.push_back("willEnterForeground"); }
  void applicationDidBecomeActive(UIApplication&) override { calls.push_back("didBecomeActive"); }
  void applicationWillTerminate(UIApplication&) override { calls.push_back("willTerminate"); }
  bool applicationOpenURLOptions(UIApplication&, const std::string& url, const Json::Value&) override {
    urls.push_back(url);
    return true;
  }
};

TEST_F(ApplicationTest, LifecycleCallsAndNotificationsComeInOrder) {
  auto& app = UIApplication::sharedApplication();
  auto d = std::make_shared<RecordingDelegate>();
  // Set before the launch, as the launch itself makes the first two calls in the expected list.
  app.setDelegate(d);
  std::vector<std::string> both;
  auto& centre = NSNotificationCenter::defaultCenter();
  std::vector<std::shared_ptr<NSNotificationObserver>> obs;
  // Every name appends to the same list, which keeps the order across different notifications.
  for (const char* name : {UIApplicationDidFinishLaunchingNotification, UIApplicationWillResignActiveNotification,
                           UIApplicationDidEnterBackgroundNotification, UIApplicationWillEnterForegroundNotification,
                           UIApplicationDidBecomeActiveNotification, UIApplicationWillTerminateNotification})
    obs.push_back(centre.addObserverForName(name, nullptr, [&](const NSNotification& n) { both.push_back(n.name); }));

  Json::Value options;
  options["k"] = "v";
  EXPECT_TRUE(app.launch(options));
  EXPECT_EQ(app.applicationState(), UIApplicationStateActive);
  app.enterBackground();
  EXPECT_EQ(app.applicationState(), UIApplicationStateBackground);
  app.enterBackground();  // already there: nothing
  app.enterForeground();
  app.terminate();
  // The return to the foreground adds two calls, willEnterForeground and then didBecomeActive. The
  // second enterBackground adds none, and terminating an active application adds willTerminate
  // alone, with no willResignActive before it.
  EXPECT_EQ(d->calls, (std::vector<std::string>{"didFinishLaunching v", "didBecomeActive", "willResignActive",
                                                "didEnterBackground", "willEnterForeground", "didBecomeActive",
                                                "willTerminate"}));
  // Six names give seven entries, because didBecomeActive arrives once at the launch and once on
  // the return to the foreground.
  EXPECT_EQ(both, (std::vector<std::string>{
                      UIApplicationDidFinishLaunchingNotification, UIApplicationDidBecomeActiveNotification,
                      UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                      UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification,
                      UIApplicationWillTerminateNotification}));
  for (auto& o : obs) centre.removeObserver(o.get());

  EXPECT_TRUE(app.handleOpenURL("tollivane://share?id=1"));
  // A string without a scheme is refused before the delegate sees it, so the list of URLs below
  // holds just the first one.
  EXPECT_FALSE(app.handleOpenURL("no scheme"));
  EXPECT_EQ(d->urls, std::vector<std::string>{"tollivane://share?id=1"});
}

TEST_F(ApplicationTest, BackgroundTasksExpireAfterTheirTimeUnlessEnded) {
  auto& app = UIApplication::sharedApplication();
  app.launch();
  app.backgroundTimeAllowed = 30;
  int expired = 0;
  // Declared ahead of the call because the handler needs the identifier that the call returns. The
  // handler captures the variable by reference and reads it at expiry, when it has long been
  // assigned.
  UIBackgroundTaskIdentifier kept = UIBackgroundTaskInvalid;
  kept = app.beginBackgroundTaskWithExpirationHandler([&] {
    ++expired;
    app.endBackgroundTask(kept);
  });
  auto ended = app.beginBackgroundTaskWithExpirationHandler([&] { ADD_FAILURE() << "an ended task expired"; });
  EXPECT_NE(kept, UIBackgroundTaskInvalid);
  // Twice the allowance of 30 s, so a clock that wrongly ran in the foreground would expire both
  // tasks here.
  runForMs(60000);  // in the foreground nothing expires
  EXPECT_EQ(expired, 0);
  app.enterBackground();
  runForMs(10000);
  // The allowance counts from the move to the background, not from the start of the task: 30 - 10
  // = 20 s left.
  EXPECT_NEAR(app.backgroundTimeRemaining(), 20, 0.01);
  app.endBackgroundTask(ended);
  // This brings the time in the background to 29.99 s, just short of the limit; the next 20 ms
  // cross it.
  runForMs(19990);
  EXPECT_EQ(expired, 0);
  runForMs(20);
  EXPECT_EQ(expired, 1);
  // One task was ended by hand and the other by its own expiry handler, so none is left.
  EXPECT_EQ(app.backgroundTaskCount(), 0u);

  // Back in the foreground before the time is up: no expiry.
  app.enterForeground();
  app.beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
  app.enterBackground();
  // Uses 5 of the 30 s. Were the countdown not stopped by the return to the foreground, the 60 s
  // that follow would expire this task and raise the count to 2.
  runForMs(5000);
  app.enterForeground();
  runForMs(60000);
  EXPECT_EQ(expired, 1);
}

TEST_F(ApplicationTest, ForcedLandscapeRotatesWhereTheTopScreenAllowsIt) {
  auto log = std::make_shared<tk::LifecycleLog>();
  auto player = std::make_shared<tk::RecordingController>("Player", log);
  // The player sits inside a navigation controller, so the orientations it allows have to be asked
  // for through its container.
  auto nav = UINavigationController::initWithRootViewController(player);
  window()->setRootViewController(nav);
  window()->layoutIfNeeded();
  log->clear();
  int changes = 0;
  auto o = NSNotificationCenter::defaultCenter().addObserverForName(UIDeviceOrientationDidChangeNotification, nullptr,
                                                                    [&](const NSNotification&) { ++changes; });

  // Portrait only: the device turns, the interface does not.
  UIDevice::currentDevice().setOrientation(UIDeviceOrientationLandscapeRight);
  // The notification follows the device, so it comes even though the interface stays in portrait.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationPortrait);
  EXPECT_EQ(window()->bounds().size.width, 375);
  EXPECT_TRUE(log->empty());

  player->orientations = UIInterfaceOrientationMaskAllButUpsideDown;
  // The device is still in landscape right from the first try, so it goes back to portrait first
  // to make the next call a real turn.
  UIDevice::currentDevice().setOrientation(UIDeviceOrientationPortrait);
  UIDevice::currentDevice().setOrientation(UIDeviceOrientationLandscapeRight);
  // The device turned right puts the interface's left side up.
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
  // One entry for two device turns: going back to portrait changed nothing on screen, as the
  // interface had never left it, and so the player was not told.
  EXPECT_EQ(*log, std::vector<std::string>{"Player willTransitionToSize 667x375"});
  EXPECT_EQ(window()->bounds().size.width, 667);
  EXPECT_EQ(window()->bounds().size.height, 375);
  // The screen's bounds turn together with the window's, so code that sizes a view from the screen
  // gets the landscape width.
  EXPECT_EQ(UIScreen::mainScreen().bounds().size.width, 667);
  EXPECT_EQ(player->view()->bounds().size.width, 667);

  log->clear();
  UIDevice::currentDevice().setOrientation(UIDeviceOrientationPortrait);
  EXPECT_EQ(*log, std::vector<std::string>{"Player willTransitionToSize 375x667"});
  EXPECT_EQ(window()->bounds().size.width, 375);
  NSNotificationCenter::defaultCenter().removeObserver(o.get());
}

// A tab bar inside a container (the home list's side menu around its tabs) follows a turn there and back:
// told of the turn after its view took the new size, it lays the bar along the new bottom.
TEST_F(ApplicationTest, ATurnBackToPortraitLaysTheTabBarAlongTheNewBottom) {
  // Holds a tab bar controller as a child that fills its view. The tabs get their size from this
  // class's layout and not from the window, which is the extra step that a turn has to pass
  // through.
  class Container : public UIViewController {
   public:
    std::shared_ptr<UITabBarController> tabs = std::make_shared<UITabBarController>();
    void viewDidLoad() override {
      addChildViewController(tabs);
      view()->addSubview(tabs->view());
    }
    // Runs on each layout of the container, so the tabs' view takes the new bounds after a turn in
    // either direction.
    void viewDidLayoutSubviews() override { tabs->view()->setFrame(view()->bounds()); }
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
  };
  auto log = std::make_shared<tk::LifecycleLog>();
  auto home = std::make_shared<tk::RecordingController>("Home", log);
  home->orientations = UIInterfaceOrientationMaskAllButUpsideDown;
  auto root = std::make_shared<Container>();
  root->tabs->setViewControllers({home});
  window()->setRootViewController(root);
  // Forces the first layout now, so that the frame recorded next is the one the bar really has in
  // portrait.
  window()->layoutIfNeeded();
  auto bar = root->tabs->tabBar();
  const CGRect portrait = bar->frame();
  ASSERT_EQ(portrait.size.width, 375);

  // Turns the interface directly, without a device turn. The result is asserted because the frame
  // checks mean nothing if the turn was refused.
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  EXPECT_EQ(bar->frame().size.width, 667);
  // The turned window is 667 x 375, so a bar along its bottom ends at y = 375.
  EXPECT_EQ(CGRectGetMaxY(bar->frame()), 375);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  // Compares the whole frame, so a bar left at its landscape width or position fails as well as
  // one of the wrong height.
  EXPECT_EQ(bar->frame(), portrait);
  EXPECT_EQ(home->view()->frame(), CGRectMake(0, 0, 375, 667));
  EXPECT_EQ(window()->bounds().size, CGSizeMake(375, 667));
}

TEST_F(ApplicationTest, DeviceTurnsAreDroppedWhileOrientationNotificationsAreStopped) {
  auto player = std::make_shared<tk::RecordingController>("Player", std::make_shared<tk::LifecycleLog>());
  player->orientations = UIInterfaceOrientationMaskAllButUpsideDown;
  window()->setRootViewController(UINavigationController::initWithRootViewController(player));
  window()->layoutIfNeeded();
  int changes = 0;
  auto o = NSNotificationCenter::defaultCenter().addObserverForName(UIDeviceOrientationDidChangeNotification, nullptr,
                                                                    [&](const NSNotification&) { ++changes; });
  auto& device = UIDevice::currentDevice();
  // The application holds one from its start; a second holder nests.
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  // Begin and end are counted: the application's own hold makes 1, this begin 2, and the end after
  // it 1 again, so notifications still run. The next end brings 0 and stops them.
  device.beginGeneratingDeviceOrientationNotifications();
  device.endGeneratingDeviceOrientationNotifications();
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  device.endGeneratingDeviceOrientationNotifications();
  device.endGeneratingDeviceOrientationNotifications();  // one too many: stays stopped, no debt
  EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());

  device.deviceDidTurn(UIDeviceOrientationLandscapeRight);
  EXPECT_EQ(changes, 0);
  // A dropped turn leaves no trace: the device's stored orientation stays portrait, along with the
  // interface.
  EXPECT_EQ(device.orientation(), UIDeviceOrientationPortrait);
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationPortrait);

  // One begin is enough to start again. Had the surplus end taken the count to -1, this would only
  // bring it back to 0 and the notifications would stay stopped.
  device.beginGeneratingDeviceOrientationNotifications();
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  device.deviceDidTurn(UIDeviceOrientationLandscapeRight);
  // Only the new turn is counted; the one dropped earlier is not delivered late.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
  NSNotificationCenter::defaultCenter().removeObserver(o.get());
}

TEST_F(ApplicationTest, OpenURLIsOnlyRecorded) {
  auto& app = UIApplication::sharedApplication();
  // opens is the value openURL must return, and recorded is whether the URL must join openedURLs.
  // The two differ for a well-formed URL that nothing here can open: it is kept in the list
  // although the call returns false.
  struct Case {
    std::string url;
    bool opens, recorded;
  } cases[] = {
      {"https://example.invalid/help", true, true},
      {"tel:10086", true, true},
      {"app-settings:", true, true},
      {"weixin://", false, true},         // no program here answers it
      {"$(touch /tmp/x)", false, false},  // not a URL
      {"", false, false},
      {"http://a b", false, false},
  };
  // The running total is compared after each call, so a URL that is wrongly kept or lost fails at
  // its own case and not at the end.
  size_t recorded = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(app.openURL(c.url), c.opens) << c.url;
    if (c.recorded) ++recorded;
    EXPECT_EQ(app.openedURLs().size(), recorded) << c.url;
  }
}

}  // namespace

namespace {

TEST_F(ApplicationTest, ASettingsVisitGoesThroughTheBackgroundAfterTheOpenerReturns) {
  auto& app = UIApplication::sharedApplication();
  auto d = std::make_shared<RecordingDelegate>();
  app.setDelegate(d);
  ASSERT_TRUE(app.launch());
  // Drops the launch's calls, so the list below starts with the visit.
  d->calls.clear();
  app.setSettingsVisit([&] {
    // Writes the state at the moment of the visit into the same list as the lifecycle calls, which
    // fixes the visit's place between entering the background and leaving it.
    d->calls.push_back(app.applicationState() == UIApplicationStateBackground ? "visit in the background"
                                                                              : "visit in the foreground");
  });
  EXPECT_TRUE(app.openURL("https://example.invalid/help"));  // not the Settings: no visit
  // Returns true at once and leaves the visit to the run loop: the list is still empty on the next
  // line and fills only in runUntilIdle.
  EXPECT_TRUE(app.openURL("app-settings:"));
  EXPECT_TRUE(d->calls.empty());  // the opener's own work comes first
  runUntilIdle();
  EXPECT_EQ(d->calls, (std::vector<std::string>{"willResignActive", "didEnterBackground", "visit in the background",
                                                "willEnterForeground", "didBecomeActive"}));
  EXPECT_EQ(app.applicationState(), UIApplicationStateActive);
  app.reset();  // forgets the visit
  // Set again after the reset, so that the empty list at the end means no lifecycle call was made,
  // not that there was no delegate to hear one.
  app.setDelegate(d);
  d->calls.clear();
  // Without a visit the URL still opens, but the application does not leave the foreground for it.
  EXPECT_TRUE(app.openURL("app-settings:"));
  runUntilIdle();
  EXPECT_TRUE(d->calls.empty());
}

}  // namespace
