// Base screens, the navigation controller and the main tab bar.
#include "app/shell/BaseViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/tests/shell_fixture.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"

using namespace shelltest;

namespace {

// A base screen that records its hooks.
class HookScreen : public BaseViewController {
 public:
  explicit HookScreen(Log& log) : log_(log) {}
  void layoutDidLoaded(UIViewController&) override {
    log_.push_back(std::string("loaded backButton=") + (navigationItem().leftBarButtonItems.size() == 2 ? "1" : "0"));
  }
  void back() override {
    log_.push_back("back");
    BaseViewController::back();
  }

 private:
  Log& log_;
};

class TableScreen : public BaseTableViewController {
 public:
  explicit TableScreen(Log& log) : log_(log) {}
  void layoutWillAppear(UIViewController&) override { log_.push_back("willAppear"); }
  void layoutDidDisappear(UIViewController&) override { log_.push_back("didDisappear"); }

 private:
  Log& log_;
};

class BaseScreenTest : public ShellTest {
 protected:
  std::shared_ptr<DEMONavigationController> show(const std::shared_ptr<UIViewController>& root) {
    auto nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    runUntilIdle();
    return nav;
  }
  // A request that never gets its answer until the server lets it go.
  std::shared_ptr<NSURLSessionTask> stalledTask(bool resume) {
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
  auto table = std::make_shared<TableScreen>(log);
  nav->pushViewController(table, false);
  runUntilIdle();
  // The loaded hook ran after the back button existed.
  EXPECT_TRUE(has(log, "loaded backButton=1"));
  NSNotificationCenter::defaultCenter().postNotificationName("backToRootView");
  runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  for (const auto& s : pushed) EXPECT_TRUE(s->sessionDataTaskMArr().empty());
  for (const auto& t : tasks) EXPECT_NE(t->state(), NSURLSessionTaskStateRunning);
  server_.releaseStalled();
}

TEST_F(BaseScreenTest, RequestListKeepsOnlyUnfinishedTasks) {
  auto screen = std::make_shared<HookScreen>(log);
  show(screen);
  auto suspended = stalledTask(false);
  auto running = stalledTask(true);
  auto done = stalledTask(true);
  done->cancel();
  ASSERT_TRUE(foundation().runUntil([&] { return done->state() == NSURLSessionTaskStateCompleted; }));
  screen->addSessionDataTask(done);
  screen->addSessionDataTask(running);
  auto fresh = stalledTask(false);
  screen->addSessionDataTask(fresh);
  ASSERT_EQ(screen->sessionDataTaskMArr().size(), 2u);
  EXPECT_EQ(screen->sessionDataTaskMArr()[0], running);
  EXPECT_EQ(screen->sessionDataTaskMArr()[1], fresh);
  screen->addSessionDataTask(suspended);
  screen->cancelAllSessionDataTask();
  EXPECT_TRUE(screen->sessionDataTaskMArr().empty());
  for (const auto& t : {running, fresh, suspended}) EXPECT_NE(t->state(), NSURLSessionTaskStateRunning);
  EXPECT_NE(suspended->state(), NSURLSessionTaskStateSuspended);
  server_.releaseStalled();
}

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

TEST_F(BaseScreenTest, TableHeadersScrollOffUpToFiftyPoints) {
  auto table = std::make_shared<TableScreen>(log);
  show(table);
  auto tv = table->tableView();
  struct Case {
    double y;
    double top;
  } cases[] = {{30, -30}, {50, -50}, {80, -50}, {-20, -50}};
  for (const auto& c : cases) {
    tv->setContentOffset(CGPointMake(0, c.y));
    table->scrollViewDidScroll(tv);
    EXPECT_EQ(tv->contentInset().top, c.top) << c.y;
  }
}

TEST_F(BaseScreenTest, HairlineAndOrientation) {
  auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
  EXPECT_FALSE(BaseViewController::getLineViewInNavigationBar(bar));
  auto holder = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
  auto line = std::make_shared<UIImageView>(CGRectMake(0, 44, 100, 0.5));
  bar->addSubview(holder);
  holder->addSubview(line);
  EXPECT_EQ(BaseViewController::getLineViewInNavigationBar(bar), line);
  for (long value : {1L, 2L}) {
    BaseViewController::setControllerOrientation(value);
    EXPECT_EQ(UIDevice::currentDevice().orientation(), 3) << value;
  }
  BaseViewController::setControllerOrientation(0);
  EXPECT_EQ(UIDevice::currentDevice().orientation(), 1);
}

TEST_F(BaseScreenTest, PushGivesABackButtonAndBackPanRules) {
  auto nav = DEMONavigationController::withRoot(nullptr);
  auto root = std::make_shared<UIViewController>();
  nav->pushViewController(root, false);
  EXPECT_TRUE(root->navigationItem().leftBarButtonItems.empty());
  EXPECT_FALSE(root->hidesBottomBarWhenPushed);
  EXPECT_FALSE(nav->backPanShouldBegin(100, 0));  // one screen
  auto next = std::make_shared<UIViewController>();
  nav->pushViewController(next, false);
  EXPECT_EQ(next->navigationItem().leftBarButtonItems.size(), 1u);
  EXPECT_TRUE(next->hidesBottomBarWhenPushed);
  const double deg = 3.14159265358979 / 180;
  EXPECT_TRUE(nav->backPanShouldBegin(std::cos(20 * deg), std::sin(20 * deg)));
  EXPECT_FALSE(nav->backPanShouldBegin(std::cos(45 * deg), std::sin(45 * deg)));
  EXPECT_FALSE(nav->backPanShouldBegin(-10, 0));
  EXPECT_FALSE(nav->backPanShouldBegin(0, 10));
  EXPECT_FALSE(nav->backPanShouldBegin(0, 0));
  NSUserDefaults::standardUserDefaults().setBool(true, "DelGusterBack");
  EXPECT_FALSE(nav->backPanShouldBegin(10, 0));
}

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
    const CGPoint from = CGPointMake(150, 300);
    tk::TouchInjector(window()).drag(
        from, CGPointMake(from.x + c.length * std::cos(c.degrees * deg), from.y + c.length * std::sin(c.degrees * deg)),
        1.0);
    runForMs(1000);
    EXPECT_EQ(nav->viewControllers().size(), c.pops ? 1u : 2u) << c.degrees << " " << c.length;
  }
}

TEST_F(BaseScreenTest, TabsAndTheStoreDot) {
  auto& d = NSUserDefaults::standardUserDefaults();
  PELLIXIntModel::sharedInstance().setShowStore(true);
  auto build = [&] {
    auto tabs = std::make_shared<DEMOTableBarViewController>(
        [](const std::string& name, const Json::Value& p) { return std::make_shared<ShellNamedScreen>(name, p); });
    window()->setRootViewController(tabs);
    tabs->view();
    runUntilIdle();
    return tabs;
  };
  auto dot = [](const std::shared_ptr<DEMOTableBarViewController>& t) { return t->tabBar()->viewWithTag(889); };

  d.setObject("en", "languages");
  auto two = build();
  EXPECT_EQ(two->viewControllers().size(), 2u);
  two->setSelectedIndex(1);
  two->tabBarControllerDidSelectViewController(*two, two->selectedViewController());
  EXPECT_TRUE(d.boolForKey("touchItem"));
  EXPECT_EQ(two->selectedIndexBefore, 0u);
  EXPECT_TRUE(d.objectForKey("TabbarSelectedIndexBefore").isNull());

  d.setObject("zh-Hans", "languages");
  d.setBool(true, "isInChina");
  d.setBool(false, "touchItem");
  auto three = build();
  ASSERT_EQ(three->viewControllers().size(), 3u);
  EXPECT_TRUE(dot(three));
  three->setSelectedIndex(1);
  three->tabBarControllerDidSelectViewController(*three, three->selectedViewController());
  EXPECT_FALSE(dot(three));
  three->setSelectedIndex(2);
  three->tabBarControllerDidSelectViewController(*three, three->selectedViewController());
  EXPECT_EQ(three->selectedIndexBefore, 2u);
  EXPECT_EQ(d.integerForKey("TabbarSelectedIndexBefore"), 2);
  EXPECT_FALSE(dot(build()));
  PELLIXIntModel::sharedInstance().setShowStore(false);
  EXPECT_EQ(build()->viewControllers().size(), 2u);
}

}  // namespace
