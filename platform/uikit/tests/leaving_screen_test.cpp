// What a screen leaving the front finds: the navigation stack it leaves (to give back a bar it hid) and an
// interface turned the way the screen now in front takes it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/uikit/screen.h"
#include "testkit/uikit/lifecycle.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// A full-screen page: it hides the navigation bar while it is shown and gives it back as it leaves, as the
// call and player pages do; it notes whether it still reached its stack then.
class BarHidingPage : public UIViewController {
 public:
  bool reachedStackWillDisappear = false, reachedStackDidDisappear = true;
  void viewWillAppear(bool animated) override {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  }
  void viewWillDisappear(bool animated) override {
    UIViewController::viewWillDisappear(animated);
    auto nav = navigationController();
    reachedStackWillDisappear = nav != nullptr;
    if (nav) nav->setNavigationBarHidden(false, false);
  }
  void viewDidDisappear(bool animated) override {
    UIViewController::viewDidDisappear(animated);
    reachedStackDidDisappear = navigationController() != nullptr;
  }
};

// A page that turns with the phone while it plays, and stops turning once its leave has begun.
class TurningPage : public tk::RecordingController {
 public:
  using tk::RecordingController::RecordingController;
  bool turns = true;
  bool shouldAutorotate() const override { return turns; }
};

class LeavingScreenTest : public tk::UIKitTest {
 protected:
  std::shared_ptr<tk::LifecycleLog> log = std::make_shared<tk::LifecycleLog>();
  std::shared_ptr<TurningPage> make(const std::string& name, unsigned orientations) {
    auto c = std::make_shared<TurningPage>(name, log);
    c->setTitle(name);
    c->orientations = orientations;
    return c;
  }
  long orientation() { return UIApplication::sharedApplication().statusBarOrientation(); }
  void settle() { runForMs(1000); }
};

TEST_F(LeavingScreenTest, APageThatLeavesItsStackGivesTheBarBackAndLetsGoOfTheStackOnceGone) {
  struct Case {
    const char* what;
    bool animated;
    std::function<void(UINavigationController&, const std::shared_ptr<UIViewController>& home)> leave;
  };
  const std::vector<Case> cases = {
      {"pop", false, [](UINavigationController& nav, auto&) { nav.popViewControllerAnimated(false); }},
      {"animated pop", true, [](UINavigationController& nav, auto&) { nav.popViewControllerAnimated(true); }},
      {"pop to root", false, [](UINavigationController& nav, auto&) { nav.popToRootViewControllerAnimated(false); }},
      {"pop to a controller", true,
       [](UINavigationController& nav, auto& home) { nav.popToViewController(home, true); }},
      {"stack replaced", false, [](UINavigationController& nav, auto& home) { nav.setViewControllers({home}, false); }},
  };
  for (const auto& c : cases) {
    auto home = make("Home", UIInterfaceOrientationMaskPortrait);
    auto nav = UINavigationController::initWithRootViewController(home);
    window()->setRootViewController(nav);
    auto page = std::make_shared<BarHidingPage>();
    nav->pushViewController(page, false);
    ASSERT_TRUE(nav->isNavigationBarHidden()) << c.what;
    c.leave(*nav, home);
    if (c.animated) {
      EXPECT_EQ(page->navigationController(), nav) << c.what << ": a page still leaving knows its stack";
      settle();
    }
    EXPECT_TRUE(page->reachedStackWillDisappear) << c.what;
    EXPECT_FALSE(page->reachedStackDidDisappear) << c.what;
    EXPECT_FALSE(nav->isNavigationBarHidden()) << c.what << ": the page in front lost its bar";
    EXPECT_FALSE(nav->navigationBar()->isHidden()) << c.what;
    EXPECT_EQ(page->navigationController(), nullptr) << c.what;
    EXPECT_EQ(page->parentViewController(), nullptr) << c.what;
  }
}

TEST_F(LeavingScreenTest, APagePoppedWhileItsPopRunsMayBePushedBackAndKeepsItsStack) {
  auto home = make("Home", UIInterfaceOrientationMaskPortrait);
  auto nav = UINavigationController::initWithRootViewController(home);
  window()->setRootViewController(nav);
  auto page = make("Page", UIInterfaceOrientationMaskPortrait);
  nav->pushViewController(page, false);
  nav->popViewControllerAnimated(true);
  EXPECT_TRUE(nav->pushViewController(page, false));
  settle();
  EXPECT_EQ(tk::navigationStackTitles(*nav), (std::vector<std::string>{"Home", "Page"}));
  EXPECT_EQ(page->navigationController(), nav);
  EXPECT_EQ(page->view()->superview(), nav->view());
}

TEST_F(LeavingScreenTest, TheInterfaceTurnsToAWayTheScreenNowInFrontTakes) {
  struct Case {
    const char* what;
    unsigned frontTakes;  // the screen that comes to the front
    long expected;        // the interface after the change
    // Opens the turning page over `front`, then brings `front` back; the page refuses to turn by then.
    std::function<void(UIWindow&, const std::shared_ptr<TurningPage>& front, const std::shared_ptr<TurningPage>& page)>
        run;
  };
  auto pushed = [](UIWindow& w, const std::shared_ptr<TurningPage>& front, const std::shared_ptr<TurningPage>& page,
                   bool animated) {
    auto nav = UINavigationController::initWithRootViewController(front);
    w.setRootViewController(nav);
    nav->pushViewController(page, false);
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeRight));
    page->turns = false;
    nav->popViewControllerAnimated(animated);
  };
  const std::vector<Case> cases = {
      {"pop", UIInterfaceOrientationMaskPortrait, UIInterfaceOrientationPortrait,
       [&](UIWindow& w, auto& front, auto& page) { pushed(w, front, page, false); }},
      {"animated pop", UIInterfaceOrientationMaskPortrait, UIInterfaceOrientationPortrait,
       [&](UIWindow& w, auto& front, auto& page) { pushed(w, front, page, true); }},
      // A screen in front that takes the way the interface is turned keeps it.
      {"pop to a turning screen", UIInterfaceOrientationMaskAllButUpsideDown, UIInterfaceOrientationLandscapeRight,
       [&](UIWindow& w, auto& front, auto& page) { pushed(w, front, page, false); }},
      {"dismissal", UIInterfaceOrientationMaskPortrait, UIInterfaceOrientationPortrait,
       [](UIWindow& w, auto& front, auto& page) {
         w.setRootViewController(front);
         front->presentViewController(page, false);
         ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
         page->turns = false;
         page->dismissViewControllerAnimated(true);
       }},
      // An alert (a portrait-only controller presented over the screen) leaves the turned screen as it is.
      {"an alert over a turned screen", UIInterfaceOrientationMaskAllButUpsideDown, UIInterfaceOrientationLandscapeLeft,
       [](UIWindow& w, auto& front, auto& alert) {
         w.setRootViewController(front);
         ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
         alert->orientations = UIInterfaceOrientationMaskPortrait;
         alert->modalPresentationStyle = UIModalPresentationOverFullScreen;
         front->presentViewController(alert, false);
       }},
      {"tab switch", UIInterfaceOrientationMaskPortrait, UIInterfaceOrientationPortrait,
       [](UIWindow& w, auto& front, auto& page) {
         auto tabs = std::make_shared<UITabBarController>();
         tabs->setViewControllers({page, front});
         w.setRootViewController(tabs);
         ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
         page->turns = false;
         tabs->setSelectedIndex(1);
       }},
  };
  for (const auto& c : cases) {
    UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait);
    auto front = make("Front", c.frontTakes);
    auto page = make("Player", UIInterfaceOrientationMaskAllButUpsideDown);
    c.run(*window(), front, page);
    settle();
    EXPECT_EQ(orientation(), c.expected) << c.what;
    const CGSize size = window()->bounds().size;
    EXPECT_EQ(size.width < size.height, c.expected == UIInterfaceOrientationPortrait) << c.what;
    if (c.expected == UIInterfaceOrientationPortrait) {
      EXPECT_EQ(front->view()->frame().size.width, size.width) << c.what << ": the screen in front is laid out";
    }
  }
}

// A portrait page pushed over a turned screen (a call page over a turned player) turns the interface before it
// loads: it builds its views at the portrait size it shows in, and hears of no turn it was never shown in.
TEST_F(LeavingScreenTest, APortraitPagePushedOverATurnedScreenLoadsInPortrait) {
  class BuildsOnce : public TurningPage {
   public:
    using TurningPage::TurningPage;
    CGSize loadedAt{};
    int turnsHeard = 0;
    void viewDidLoad() override {
      TurningPage::viewDidLoad();
      loadedAt = view()->bounds().size;
    }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation, double) override { ++turnsHeard; }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation) override { ++turnsHeard; }
  };
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated push" : "push");
    UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait);
    auto player = make("Player", UIInterfaceOrientationMaskAllButUpsideDown);
    auto nav = UINavigationController::initWithRootViewController(player);
    window()->setRootViewController(nav);
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeRight));
    auto call = std::make_shared<BuildsOnce>("Call", log);
    call->orientations = UIInterfaceOrientationMaskPortrait;
    nav->pushViewController(call, animated);
    EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait) << "the page shows turned while it comes in";
    EXPECT_LT(call->loadedAt.width, call->loadedAt.height) << "the page built its views at the turned size";
    settle();
    EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait);
    const CGSize size = window()->bounds().size;
    EXPECT_LT(size.width, size.height);
    EXPECT_EQ(call->view()->frame().size.width, size.width);
    EXPECT_EQ(call->turnsHeard, 0);
  }
}

// A screen that lay covered while the interface turned hears no turn then (only the screen in front does): when a
// road brings it back to the front and the interface stays as it faces, it hears the turn it missed, once, so it
// lays itself out for that way before it has appeared. One the interface must turn for hears only that turn.
TEST_F(LeavingScreenTest, AScreenUncoveredAfterATurnHearsTheTurnItMissed) {
  class Hearing : public TurningPage {
   public:
    using TurningPage::TurningPage;
    std::vector<std::string> heard;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) override {
      heard.push_back("will " + std::to_string(to) + (appeared ? "" : " before appearing"));
    }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override {
      heard.push_back("did from " + std::to_string(from));
    }
    void viewWillAppear(bool animated) override {
      TurningPage::viewWillAppear(animated);
      appeared = false;
    }
    void viewDidAppear(bool animated) override {
      TurningPage::viewDidAppear(animated);
      appeared = true;
    }
    bool appeared = true;
  };
  using Road = std::function<void(UIWindow&, const std::shared_ptr<Hearing>& front,
                                  const std::shared_ptr<TurningPage>& over, UIInterfaceOrientation turn)>;
  auto stacked = [](bool animated, int how) -> Road {
    return [animated, how](UIWindow& w, auto& front, auto& over, UIInterfaceOrientation turn) {
      auto nav = UINavigationController::initWithRootViewController(front);
      w.setRootViewController(nav);
      nav->pushViewController(over, false);
      ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(turn));
      if (how == 0) nav->popViewControllerAnimated(animated);
      if (how == 1) nav->popToViewController(front, animated);
      if (how == 2) nav->setViewControllers({front}, animated);
    };
  };
  struct Case {
    const char* what;
    Road road;
  };
  const std::vector<Case> cases = {
      {"pop", stacked(false, 0)},
      {"animated pop", stacked(true, 0)},
      {"pop to it", stacked(false, 1)},
      {"stack replaced", stacked(true, 2)},
      {"full-screen dismissal",
       [](UIWindow& w, auto& front, auto& over, UIInterfaceOrientation turn) {
         auto nav = UINavigationController::initWithRootViewController(front);
         w.setRootViewController(nav);
         nav->presentViewController(over, false);
         ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(turn));
         over->dismissViewControllerAnimated(true);
       }},
      {"tab switch",
       [](UIWindow& w, auto& front, auto& over, UIInterfaceOrientation turn) {
         auto tabs = std::make_shared<UITabBarController>();
         tabs->setViewControllers({front, over});
         w.setRootViewController(tabs);
         tabs->setSelectedIndex(1);
         ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(turn));
         tabs->setSelectedIndex(0);
       }},
  };
  for (const auto& c : cases)
    for (const auto turn : {UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight}) {
      SCOPED_TRACE(std::string(c.what) + ", turned " + std::to_string(turn));
      UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait);
      auto front = std::make_shared<Hearing>("Front", log);
      front->orientations = UIInterfaceOrientationMaskAllButUpsideDown;
      auto over = make("Player", UIInterfaceOrientationMaskAllButUpsideDown);
      c.road(*window(), front, over, turn);
      settle();
      EXPECT_EQ(orientation(), turn);
      const std::vector<std::string> once = {"will " + std::to_string(turn) + " before appearing", "did from 1"};
      EXPECT_EQ(front->heard, once);
      EXPECT_EQ(front->orientationLaidOutFor(), turn);
      // Turned back while in front, it hears that turn as before, and nothing more comes of the next road.
      front->heard.clear();
      ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
      EXPECT_EQ(front->heard, (std::vector<std::string>{"will 1", "did from " + std::to_string(turn)}));
    }
  // A portrait screen brought back under a turned one turns the interface and hears that turn alone.
  auto front = std::make_shared<Hearing>("Front", log);
  auto nav = UINavigationController::initWithRootViewController(front);
  window()->setRootViewController(nav);
  nav->pushViewController(make("Player", UIInterfaceOrientationMaskAllButUpsideDown), false);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  nav->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait);
  EXPECT_EQ(front->heard, (std::vector<std::string>{"will 1", "did from 4"}));
}

// The motion sensor reporting the phone held the way `o` faces (device and interface orientations share their
// numbers for the upright ways): the interface follows when the screen on top turns. Whether it faces that way now.
bool holdPhone(long o) {
  UIDevice::currentDevice().deviceDidTurn(o);
  return UIApplication::sharedApplication().statusBarOrientation() == o;
}

// An upright page over a screen turned with the phone (a call over a player held sideways) turns the interface, not
// the phone: when it goes and the phone is still held sideways, the screen uncovered turns back with it, if it
// turns by itself; one that does not stays upright, one that refused to turn when it was covered comes back the
// way it showed then, and a page shown for the first time is not turned by it.
TEST_F(LeavingScreenTest, AScreenUncoveredWhileThePhoneIsStillTurnedTurnsBackWithIt) {
  struct Case {
    const char* what;
    bool frontTurns;
    long expected;
    // Turns the phone with `front` shown, covers it with `call`, sets whether `front` turns, and takes `call` away.
    std::function<void(UIWindow&, const std::shared_ptr<TurningPage>& front, const std::shared_ptr<TurningPage>& call,
                       bool frontTurns)>
        road;
  };
  auto stacked = [](bool animated) {
    return [animated](UIWindow& w, auto& front, auto& call, bool frontTurns) {
      auto nav = UINavigationController::initWithRootViewController(front);
      w.setRootViewController(nav);
      ASSERT_TRUE(holdPhone(UIInterfaceOrientationLandscapeLeft));
      nav->pushViewController(call, animated);
      ASSERT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationPortrait);
      front->turns = frontTurns;
      nav->popViewControllerAnimated(animated);
    };
  };
  auto presented = [](UIWindow& w, auto& front, auto& call, bool frontTurns) {
    w.setRootViewController(front);
    ASSERT_TRUE(holdPhone(UIInterfaceOrientationLandscapeLeft));
    front->presentViewController(call, false);
    ASSERT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationPortrait);
    front->turns = frontTurns;
    call->dismissViewControllerAnimated(true);
  };
  // The screen refuses to turn when the call covers it (a chooser open over it) and turns by itself again once
  // covered (the chooser closes as it goes): it comes back the way it showed, not the way the phone is held.
  auto refusedWhenCovered = [](bool turnedFirst) {
    return [turnedFirst](UIWindow& w, auto& front, auto& call, bool) {
      auto nav = UINavigationController::initWithRootViewController(front);
      w.setRootViewController(nav);
      if (turnedFirst) {
        ASSERT_TRUE(holdPhone(UIInterfaceOrientationLandscapeLeft));
      }
      front->turns = false;
      if (!turnedFirst) {
        ASSERT_FALSE(holdPhone(UIInterfaceOrientationLandscapeLeft));
      }
      nav->pushViewController(call, false);
      if (turnedFirst) {
        ASSERT_TRUE(holdPhone(UIInterfaceOrientationPortrait));
      }
      front->turns = true;
      nav->popViewControllerAnimated(false);
    };
  };
  const std::vector<Case> cases = {
      {"pop", true, UIInterfaceOrientationLandscapeLeft, stacked(false)},
      {"animated pop", true, UIInterfaceOrientationLandscapeLeft, stacked(true)},
      {"dismissal", true, UIInterfaceOrientationLandscapeLeft, presented},
      {"a screen that does not turn by itself", false, UIInterfaceOrientationPortrait, stacked(false)},
      {"covered upright while refusing the phone's turn", true, UIInterfaceOrientationPortrait,
       refusedWhenCovered(false)},
      {"covered sideways while refusing to turn, the phone upright since", true, UIInterfaceOrientationLandscapeLeft,
       refusedWhenCovered(true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    holdPhone(UIInterfaceOrientationPortrait);
    auto front = make("Player", UIInterfaceOrientationMaskAllButUpsideDown);
    auto call = make("Call", UIInterfaceOrientationMaskPortrait);
    c.road(*window(), front, call, c.frontTurns);
    settle();
    EXPECT_EQ(orientation(), c.expected);
    const CGSize size = window()->bounds().size;
    EXPECT_EQ(size.width < size.height, c.expected == UIInterfaceOrientationPortrait);
    EXPECT_EQ(front->view()->frame().size.width, size.width) << "the screen uncovered is laid out for the way it faces";
  }
  // A page pushed for the first time over an upright screen while the phone is sideways loads upright.
  holdPhone(UIInterfaceOrientationPortrait);
  auto home = make("Home", UIInterfaceOrientationMaskPortrait);
  auto nav = UINavigationController::initWithRootViewController(home);
  window()->setRootViewController(nav);
  holdPhone(UIDeviceOrientationLandscapeLeft);
  nav->pushViewController(make("Player", UIInterfaceOrientationMaskAllButUpsideDown), false);
  settle();
  EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait);
}

}  // namespace
