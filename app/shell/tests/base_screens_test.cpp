// Base screens, the navigation controller and the main tab bar.
#include "app/shell/BaseViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/tests/shell_fixture.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/side_menu.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"

using namespace shelltest;

namespace {

// A base screen that records its hooks.
class HookScreen : public BaseViewController {
 public:
  // Holds the log by reference, so the log has to outlive the screen.
  explicit HookScreen(Log& log) : log_(log) {}
  // A base screen's back button shows here as two left bar items.
  // PushGivesABackButtonAndBackPanRules gets only one for a plain UIViewController, so any count
  // but two is logged as "0".
  void layoutDidLoaded(UIViewController&) override {
    log_.push_back(std::string("loaded backButton=") + (navigationItem().leftBarButtonItems.size() == 2 ? "1" : "0"));
  }
  // Still hands over to the base after logging, so that the real navigation takes place and not
  // just the record of it.
  void back() override {
    log_.push_back("back");
    BaseViewController::back();
  }

 private:
  Log& log_;
};

// Neither hook calls the base version; the log only shows that BaseTableViewController called
// them.
class TableScreen : public BaseTableViewController {
 public:
  explicit TableScreen(Log& log) : log_(log) {}
  void layoutWillAppear(UIViewController&) override { log_.push_back("willAppear"); }
  void layoutDidDisappear(UIViewController&) override { log_.push_back("didDisappear"); }

 private:
  Log& log_;
};

// Screens go up through show(), and requests come from stalledTask(), whose answers server_ holds
// back. A test that has started such requests ends with releaseStalled().
class BaseScreenTest : public ShellTest {
 protected:
  // Replaces the window's root, so a test that calls this in a loop begins each case on a new
  // stack. It returns once the run loop is idle, so the root has been put up by then.
  std::shared_ptr<DEMONavigationController> show(const std::shared_ptr<UIViewController>& root) {
    auto nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    runUntilIdle();
    return nav;
  }
  // A request that never gets its answer until the server lets it go.
  std::shared_ptr<NSURLSessionTask> stalledTask(bool resume) {
    // With resume false the task stays suspended and nothing is sent. With resume true it stays
    // running until it is cancelled or the server lets it go, so a test that sees it end earlier
    // knows that a cancel did it.
    tk::HttpServer::Response r;
    r.stall = true;
    server_.route("GET", "/slow", r);
    auto t = NSURLSession::sharedSession()->dataTaskWithURL(server_.url("/slow"), [](auto&&...) {});
    if (resume) t->resume();
    return t;
  }
  tk::HttpServer server_;
};

TEST_F(BaseScreenTest, BackToRootPopsStackedBaseScreensAndCancelsTheirRequests) {
  auto root = std::make_shared<HookScreen>(log);
  auto nav = show(root);
  // These pointers keep the popped screens alive, so that their request lists can still be read
  // after the stack has let go of them.
  std::vector<std::shared_ptr<HookScreen>> pushed;
  std::vector<std::shared_ptr<NSURLSessionTask>> tasks;
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_shared<HookScreen>(log);
    nav->pushViewController(s, false);
    runUntilIdle();
    tasks.push_back(stalledTask(true));
    s->addSessionDataTask(tasks.back());
    pushed.push_back(s);
  }
  // A table screen on top makes the notice pop through a screen that is not a HookScreen as well:
  // root, three base screens and the table are five, and one must be left.
  auto table = std::make_shared<TableScreen>(log);
  nav->pushViewController(table, false);
  runUntilIdle();
  // The loaded hook ran after the back button existed.
  EXPECT_TRUE(has(log, "loaded backButton=1"));
  // Nothing here calls the navigation controller. The notice alone has to bring the stack down.
  NSNotificationCenter::defaultCenter().postNotificationName("backToRootView");
  runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  for (const auto& s : pushed) EXPECT_TRUE(s->sessionDataTaskMArr().empty());
  // A cancelled task may still be on its way to completed, so the check only rules out that it
  // goes on running.
  for (const auto& t : tasks) EXPECT_NE(t->state(), NSURLSessionTaskStateRunning);
  server_.releaseStalled();
}

// A page's own dialog (a day chooser it raised) goes with the page when a back takes it off the stack, whether the
// page is a plain or a table screen; covered by another page it stays, and a dialog another owns stays.
TEST_F(BaseScreenTest, APageOffItsStackTakesItsOwnDialogsAlong) {
  // The delegate base lets each page be the owner of a dialog, and that ownership decides which
  // dialogs leave with it.
  class DialogScreen : public BaseViewController, public QLAlertViewDelegate {};
  class DialogTable : public BaseTableViewController, public QLAlertViewDelegate {};
  struct Case {
    const char* what;
    std::function<std::shared_ptr<UIViewController>()> make;
  };
  const std::vector<Case> cases = {
      {"screen", [] { return std::make_shared<DialogScreen>(); }},
      {"table screen", [] { return std::make_shared<DialogTable>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = std::make_shared<HookScreen>(log);
    auto nav = show(root);
    auto page = c.make();
    nav->pushViewController(page, false);
    runUntilIdle();
    // The page comes back as a UIViewController, which is unrelated to QLAlertViewDelegate, so
    // only a dynamic cast can cross between the two bases.
    auto owner = std::dynamic_pointer_cast<QLAlertViewDelegate>(page);
    auto own = QLAlertView::initWithTitle("Choose a day", "", owner, "Cancel", "OK");
    own->show();
    // This owner is never put on the stack, so no pop concerns it. The local pointer keeps it
    // alive while its dialog is up.
    auto other = std::make_shared<DialogScreen>();
    auto others =
        QLAlertView::initWithTitle("Another's", "", std::static_pointer_cast<QLAlertViewDelegate>(other), "", "OK");
    others->show();
    runForMs(500);
    // Covered, the page keeps its dialog.
    nav->pushViewController(std::make_shared<HookScreen>(log), false);
    runForMs(500);
    EXPECT_TRUE(own->isOnShowing());
    // Takes off only the covering screen. The page is in front again and its dialog must still be
    // there, or the check after the next pop would prove nothing.
    nav->popViewControllerAnimated(false);
    runForMs(500);
    ASSERT_TRUE(own->isOnShowing());
    // This pop removes the page itself. It is animated, so the test waits a full second before it
    // looks at the dialog.
    nav->popViewControllerAnimated(true);
    runForMs(1000);
    EXPECT_FALSE(own->isOnShowing());
    EXPECT_EQ(own->superview(), nullptr) << "the dialog stayed on the window over the page in front";
    EXPECT_TRUE(others->isOnShowing());
    // Taken down by hand, because otherwise it would still be on the window when the next case
    // runs.
    others->hide();
    runForMs(500);
  }
}

// Adding a task also clears finished ones out of the list: after done, running and fresh are
// added, only running and fresh remain, in that order. Being suspended does not count as finished.
TEST_F(BaseScreenTest, RequestListKeepsOnlyUnfinishedTasks) {
  auto screen = std::make_shared<HookScreen>(log);
  show(screen);
  auto suspended = stalledTask(false);
  auto running = stalledTask(true);
  auto done = stalledTask(true);
  done->cancel();
  // A cancel takes effect later, so the test waits for the completed state before it offers the
  // task to the list.
  ASSERT_TRUE(foundation().runUntil([&] { return done->state() == NSURLSessionTaskStateCompleted; }));
  screen->addSessionDataTask(done);
  screen->addSessionDataTask(running);
  auto fresh = stalledTask(false);
  screen->addSessionDataTask(fresh);
  ASSERT_EQ(screen->sessionDataTaskMArr().size(), 2u);
  EXPECT_EQ(screen->sessionDataTaskMArr()[0], running);
  EXPECT_EQ(screen->sessionDataTaskMArr()[1], fresh);
  screen->addSessionDataTask(suspended);
  // Must reach tasks that were never resumed as well as the running one, and leave the list empty.
  screen->cancelAllSessionDataTask();
  EXPECT_TRUE(screen->sessionDataTaskMArr().empty());
  for (const auto& t : {running, fresh, suspended}) EXPECT_NE(t->state(), NSURLSessionTaskStateRunning);
  // The loop above would pass for a suspended task that nobody cancelled, since it is not running
  // either. Leaving the suspended state is what shows the cancel.
  EXPECT_NE(suspended->state(), NSURLSessionTaskStateSuspended);
  server_.releaseStalled();
}

// The first appearance logs no willAppear. Covering the table logs one didDisappear, and
// uncovering it logs the first willAppear.
TEST_F(BaseScreenTest, TableScreenHooksSkipTheFirstAppearance) {
  auto table = std::make_shared<TableScreen>(log);
  auto nav = show(table);
  EXPECT_EQ(countOf(log, "willAppear"), 0);
  nav->pushViewController(std::make_shared<HookScreen>(log), false);
  runUntilIdle();
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(countOf(log, "didDisappear"), 1);
  EXPECT_EQ(countOf(log, "willAppear"), 1);
}

// The top inset follows the offset with its sign turned and stops at -50: an offset of 30 gives
// -30, while 50 and 80 both give -50. The -20 case runs after 80 has put the inset at -50, and
// expects to find it there still.
TEST_F(BaseScreenTest, TableHeadersScrollOffUpToFiftyPoints) {
  auto table = std::make_shared<TableScreen>(log);
  show(table);
  auto tv = table->tableView();
  struct Case {
    double y;
    double top;
  } cases[] = {{30, -30}, {50, -50}, {80, -50}, {-20, -50}};
  for (const auto& c : cases) {
    tv->setContentOffset(CGPointMake(0, c.y));  // the table tells its controller
    EXPECT_EQ(tv->contentInset().top, c.top) << c.y;
  }
}

TEST_F(BaseScreenTest, HairlineAndOrientation) {
  auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
  // With no image view under the bar the search gives null.
  EXPECT_FALSE(BaseViewController::getLineViewInNavigationBar(bar));
  auto holder = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
  auto line = std::make_shared<UIImageView>(CGRectMake(0, 44, 100, 0.5));
  // The line sits one level down, inside holder, so the search has to go through nested subviews
  // and not only the bar's own.
  bar->addSubview(holder);
  holder->addSubview(line);
  EXPECT_EQ(BaseViewController::getLineViewInNavigationBar(bar), line);
  // 1 and 2 both lead to device orientation 3.
  for (long value : {1L, 2L}) {
    BaseViewController::setControllerOrientation(value);
    EXPECT_EQ(UIDevice::currentDevice().orientation(), 3) << value;
  }
  // 0 turns the device back to 1. The device object is shared, so this also undoes what the loop
  // left behind.
  BaseViewController::setControllerOrientation(0);
  EXPECT_EQ(UIDevice::currentDevice().orientation(), 1);
}

TEST_F(BaseScreenTest, PushGivesABackButtonAndBackPanRules) {
  // A null root gives an empty stack, so the first push below puts in the root, which gets no back
  // button and keeps the bottom bar.
  auto nav = DEMONavigationController::withRoot(nullptr);
  auto root = std::make_shared<UIViewController>();
  nav->pushViewController(root, false);
  EXPECT_TRUE(root->navigationItem().leftBarButtonItems.empty());
  EXPECT_FALSE(root->hidesBottomBarWhenPushed);
  // The direction is a good one. The pan is refused because there is nothing to go back to.
  EXPECT_FALSE(nav->backPanShouldBegin(100, 0));  // one screen
  auto next = std::make_shared<UIViewController>();
  nav->pushViewController(next, false);
  EXPECT_EQ(next->navigationItem().leftBarButtonItems.size(), 1u);
  EXPECT_TRUE(next->hidesBottomBarWhenPushed);
  // The pan has to run rightwards and stay near the horizontal: 20 degrees passes and 45 does not,
  // so the limit lies between them. Leftward, straight down and no movement at all are refused.
  const double deg = 3.14159265358979 / 180;
  EXPECT_TRUE(nav->backPanShouldBegin(std::cos(20 * deg), std::sin(20 * deg)));
  EXPECT_FALSE(nav->backPanShouldBegin(std::cos(45 * deg), std::sin(45 * deg)));
  EXPECT_FALSE(nav->backPanShouldBegin(-10, 0));
  EXPECT_FALSE(nav->backPanShouldBegin(0, 10));
  EXPECT_FALSE(nav->backPanShouldBegin(0, 0));
  // With this default set, even a level rightward pan is refused on a stack of two.
  NSUserDefaults::standardUserDefaults().setBool(true, "DelGusterBack");
  EXPECT_FALSE(nav->backPanShouldBegin(10, 0));
}

// Checks with real touches what backPanShouldBegin decides, and that the pan also has to go far
// enough. At 0 degrees the direction is right, but 60 points are too few, so both screens stay.
TEST_F(BaseScreenTest, PanAnywhereDrivesTheBackTransition) {
  const double deg = 3.14159265358979 / 180;
  struct Case {
    double degrees;  // from the horizontal, rightwards
    double length;
    bool pops;
  } cases[] = {{20, 300, true}, {45, 300, false}, {180, 300, false}, {0, 60, false}};
  for (const auto& c : cases) {
    auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    // Starts 150 points in from the left, well away from the platform's edge swipe. For 20 degrees
    // and 300 points the drag ends near (432, 403).
    const CGPoint from = CGPointMake(150, 300);
    tk::TouchInjector(window()).drag(
        from, CGPointMake(from.x + c.length * std::cos(c.degrees * deg), from.y + c.length * std::sin(c.degrees * deg)),
        1.0);
    // Gives the transition time to finish or fall back before the screens are counted.
    runForMs(1000);
    EXPECT_EQ(nav->viewControllers().size(), c.pops ? 1u : 2u) << c.degrees << " " << c.length;
  }
}

// A third tab appears with zh-Hans, isInChina and the store switch all set. English brings it down
// to two, and so does turning the store switch off while the other settings stay.
TEST_F(BaseScreenTest, TabsAndTheStoreDot) {
  auto& d = NSUserDefaults::standardUserDefaults();
  PELLIXIntModel::sharedInstance().setShowStore(true);
  // The tab count follows the settings at the time of building, so a test changes them first and
  // then builds a new tab bar.
  auto build = [&] {
    auto tabs = std::make_shared<DEMOTableBarViewController>(
        [](const std::string& name, const Json::Value& p) { return std::make_shared<ShellNamedScreen>(name, p); });
    window()->setRootViewController(tabs);
    tabs->view();
    runUntilIdle();
    return tabs;
  };
  // Null when the bar has no view with that tag, which is how the checks read an absent dot.
  auto dot = [](const std::shared_ptr<DEMOTableBarViewController>& t) { return t->tabBar()->viewWithTag(889); };

  d.setObject("en", "languages");
  auto two = build();
  EXPECT_EQ(two->viewControllers().size(), 2u);
  two->setSelectedIndex(1);
  // Setting the index does not stand for a tap, so the test makes the delegate call itself. With
  // two tabs, choosing index 1 sets touchItem but is not remembered as the tab selected before.
  two->tabBarControllerDidSelectViewController(*two, two->selectedViewController());
  EXPECT_TRUE(d.boolForKey("touchItem"));
  EXPECT_EQ(two->selectedIndexBefore, 0u);
  EXPECT_TRUE(d.objectForKey("TabbarSelectedIndexBefore").isNull());

  d.setObject("zh-Hans", "languages");
  d.setBool(true, "isInChina");
  // Choosing a tab above has set this, and it has to be false again for the dot to show in the new
  // bar.
  d.setBool(false, "touchItem");
  auto three = build();
  ASSERT_EQ(three->viewControllers().size(), 3u);
  EXPECT_TRUE(dot(three));
  three->setSelectedIndex(1);
  three->tabBarControllerDidSelectViewController(*three, three->selectedViewController());
  EXPECT_FALSE(dot(three));
  // Index 2 is remembered both in the controller and in the user defaults, from where a later tab
  // bar can pick it up.
  three->setSelectedIndex(2);
  three->tabBarControllerDidSelectViewController(*three, three->selectedViewController());
  EXPECT_EQ(three->selectedIndexBefore, 2u);
  EXPECT_EQ(d.integerForKey("TabbarSelectedIndexBefore"), 2);
  // The dot stays away in a newly built bar too, so its state does not live in the old one.
  EXPECT_FALSE(dot(build()));
  PELLIXIntModel::sharedInstance().setShowStore(false);
  EXPECT_EQ(build()->viewControllers().size(), 2u);
}

// However a base screen leaves the stack (the platform's edge swipe, a pop through a plain navigation pointer,
// the back-to-root notice), its registered requests are cancelled; a table screen is not a base screen here.
TEST_F(BaseScreenTest, EveryWayOffTheStackCancelsTheRequests) {
  struct Case {
    const char* name;
    std::function<void(DEMONavigationController&, tk::TouchInjector&)> leave;
  } cases[] = {
      {"edge swipe", [&](DEMONavigationController&,
                         tk::TouchInjector& touch) { touch.drag(CGPointMake(2, 300), CGPointMake(300, 300), 0.3); }},
      {"pop through the platform's pointer",
       [](DEMONavigationController& nav, tk::TouchInjector&) {
         // Called through the platform's type, as code holding only a UINavigationController would
         // do. A method of the derived class that merely hid this one would not run here.
         static_cast<UINavigationController&>(nav).popViewControllerAnimated(true);
       }},
      {"pop to the root through the platform's pointer",
       [](DEMONavigationController& nav, tk::TouchInjector&) {
         static_cast<UINavigationController&>(nav).popToRootViewControllerAnimated(false);
       }},
      {"back button", [](DEMONavigationController& nav, tk::TouchInjector& touch) {
         // Here back() is the vector's last element: of a base screen's two left items, the last
         // one carries the button view.
         touch.tap(nav.topViewController()->navigationItem().leftBarButtonItems.back()->customView);
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto nav = show(std::make_shared<HookScreen>(log));
    auto screen = std::make_shared<HookScreen>(log);
    nav->pushViewController(screen, false);
    runUntilIdle();
    // The server's request list goes on growing from case to case, so the wait below counts from
    // here.
    const size_t asked = server_.requests().size();
    auto task = stalledTask(true);
    ASSERT_TRUE(server_.waitForRequests(asked + 1));  // under way at the server, which never answers
    screen->addSessionDataTask(task);
    tk::TouchInjector touch(window());
    c.leave(*nav, touch);
    // Covers the animated ways out. The stack is counted only after they have ended.
    runForMs(1000);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(screen->sessionDataTaskMArr().empty());
    // Only a cancel ends it.
    EXPECT_TRUE(foundation().runUntil([&] { return task->state() == NSURLSessionTaskStateCompleted; }));
  }
  // Comes after the last case, since an answer let go earlier could end a task without a cancel.
  server_.releaseStalled();
}

// Rotation is the top screen's to decide; a screen that gives no answer of its own stays in portrait.
TEST_F(BaseScreenTest, TheScreenOnTopDecidesRotation) {
  // Gives its own answer to both questions, and the navigation controller has to pass each of them
  // on unchanged.
  class Video : public BaseViewController {
   public:
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskLandscape; }
  };
  auto nav = show(std::make_shared<UIViewController>());
  EXPECT_FALSE(nav->shouldAutorotate());
  EXPECT_EQ(nav->supportedInterfaceOrientations(), static_cast<unsigned>(UIInterfaceOrientationMaskPortrait));
  EXPECT_FALSE(nav->topViewController()->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  nav->pushViewController(std::make_shared<Video>(), false);
  runUntilIdle();
  EXPECT_TRUE(nav->shouldAutorotate());
  EXPECT_EQ(nav->supportedInterfaceOrientations(), static_cast<unsigned>(UIInterfaceOrientationMaskLandscape));
  // Done while Video is on top, as it is the screen that allows landscape. The status bar has to
  // turn along with the device.
  BaseViewController::setControllerOrientation(1);
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  // The answers have to change back with the stack, without anything being set on the navigation
  // controller.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_FALSE(nav->shouldAutorotate());
  // The device and the application are shared objects, so the orientation is put back here.
  BaseViewController::setControllerOrientation(0);
}

// A stack that stood in for the main tabs leaves through `back`: the menu opens again over a new tab bar on
// the tab selected before.
TEST_F(BaseScreenTest, BackFromAStackInTheSideMenuRestoresTheTabs) {
  auto factory = [](const std::string& name, const Json::Value& p) {
    return std::make_shared<ShellNamedScreen>(name, p);
  };
  // The test keeps this pointer to the end, so the first tab bar stays alive and the new one
  // cannot turn up at the same address in the comparison below.
  auto first = std::make_shared<DEMOTableBarViewController>(factory);
  auto menu = SideMenuViewController::initWithContentViewControllerLeftMenuViewController(
      first, std::make_shared<UIViewController>());
  window()->setRootViewController(menu);
  runUntilIdle();
  // This is the index the new tab bar must open on. It is stored before back() runs, which has to
  // read it.
  NSUserDefaults::standardUserDefaults().setInteger(1, "TabbarSelectedIndexBefore");
  auto groups = DEMONavigationController::withRoot(std::make_shared<HookScreen>(log));
  menu->setContentViewController(groups, false);
  runUntilIdle();
  // The stack holds only its root, so there is nothing to pop, and back() has to change the menu's
  // content instead.
  groups->back();
  runForMs(1000);
  // The cast gives null if the menu still shows the navigation stack, and the assertion then stops
  // the test before tabs is used.
  auto tabs = std::dynamic_pointer_cast<DEMOTableBarViewController>(menu->contentViewController());
  ASSERT_TRUE(tabs);
  EXPECT_NE(tabs, first);
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_TRUE(menu->isLeftMenuVisible());
}

// The main tab bar's look: a light grey background and shadow line over a white view, grey titles and the
// selected one in the brand colour, titles raised by 4 points.
TEST_F(BaseScreenTest, TabBarLook) {
  // English gives two tabs, which the label count and the two colour checks rely on. It has to be
  // set before the tab bar is built.
  NSUserDefaults::standardUserDefaults().setObject("en", "languages");
  auto tabs = std::make_shared<DEMOTableBarViewController>(
      [](const std::string& name, const Json::Value& p) { return std::make_shared<ShellNamedScreen>(name, p); });
  window()->setRootViewController(tabs);
  runUntilIdle();
  auto bar = tabs->tabBar();
  ASSERT_GE(bar->subviews().size(), 3u);
  EXPECT_EQ(bar->subviews().front()->frame().size.height, 84);  // the white view, behind the background
  ASSERT_TRUE(bar->backgroundImage);
  EXPECT_EQ(bar->backgroundImage->size().height, 0.5);
  // Compares pointers: one image object serves as both the background and the shadow line.
  EXPECT_EQ(bar->shadowImage, bar->backgroundImage);
  auto labels = tk::findByClass(bar, "UITabBarButtonLabel");
  ASSERT_EQ(labels.size(), 2u);
  // Colour parts run from 0 to 1, and a value such as 201/255 is not exact in floating point, so
  // they are scaled to 255 and rounded before they are compared.
  auto colour = [](const std::shared_ptr<UIView>& v) {
    auto c = std::static_pointer_cast<UILabel>(v)->textColor();
    return std::vector<int>{static_cast<int>(std::lround(c->red * 255)), static_cast<int>(std::lround(c->green * 255)),
                            static_cast<int>(std::lround(c->blue * 255))};
  };
  // The first tab is selected from the start, so its label has the brand colour and the second one
  // the grey.
  EXPECT_EQ(colour(labels[0]), (std::vector<int>{33, 201, 184}));
  EXPECT_EQ(colour(labels[1]), (std::vector<int>{170, 174, 178}));
  EXPECT_EQ(labels[0]->frame().origin.y, 29);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(bar, 2), "shell_tab_bar"));
}

}  // namespace
