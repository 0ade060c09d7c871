/*
 * Drives navigation, modal and tab bar controllers by calls and injected touches, and checks the
 * order and timing of appearance callbacks, the controller stack and what the bars show. Recording
 * controllers write their callbacks to one shared log, which a test empties between steps so that
 * a comparison holds only the latest step's entries. Animated transitions are followed by running
 * the loop for a set time: the will-callbacks come within the call that starts the transition, the
 * did-callbacks once its duration is over.
 */
#include <gtest/gtest.h>

#include "platform/base/order_mark.h"
#include "testkit/uikit/lifecycle.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ControllerTest : public tk::UIKitTest {
 protected:
  std::shared_ptr<tk::LifecycleLog> log = std::make_shared<tk::LifecycleLog>();
  // The title is the same string as the name in the log. The stack helpers report it, the
  // navigation bar shows it, and the back button of the next screen carries it, so tests find that
  // button by the previous controller's name.
  std::shared_ptr<tk::RecordingController> make(const std::string& name) {
    auto c = std::make_shared<tk::RecordingController>(name, log);
    c->setTitle(name);
    return c;
  }
  // The log since the last call.
  tk::LifecycleLog take() {
    // Copies the entries and then clears the same log object, because controllers made earlier
    // still hold it and go on writing there.
    auto out = *log;
    log->clear();
    return out;
  }
};

// A second class, so that the list of class names on a stack tells two controllers apart.
class SettingsViewController : public UIViewController {};

TEST_F(ControllerTest, AnimatedNavigationGivesThePhonesOrderAndEndsAfterItsDuration) {
  auto a = make("A");
  auto nav = UINavigationController::initWithRootViewController(a);
  window()->setRootViewController(nav);
  EXPECT_EQ(take(), (tk::LifecycleLog{"A didLoad", "A willAppear", "A didAppear"}));

  struct Step {
    std::string what;
    tk::LifecycleLog at0, atEnd;
    std::vector<std::string> stack;
  };
  auto b = make("B"), c = make("C");
  // The steps share one stack, so their order matters: each starts from what the one before left.
  // The second push of C expects no didLoad, as its view is still loaded from the first.
  std::vector<std::pair<std::function<void()>, Step>> steps = {
      {[&] { nav->pushViewController(b, true); },
       {"push B", {"B didLoad", "A willDisappear", "B willAppear"}, {"A didDisappear", "B didAppear"}, {"A", "B"}}},
      {[&] { nav->pushViewController(c, true); },
       {"push C",
        {"C didLoad", "B willDisappear", "C willAppear"},
        {"B didDisappear", "C didAppear"},
        {"A", "B", "C"}}},
      {[&] { nav->popViewControllerAnimated(true); },
       {"pop", {"C willDisappear", "B willAppear"}, {"C didDisappear", "B didAppear"}, {"A", "B"}}},
      {[&] { nav->pushViewController(c, true); },
       {"push C again", {"B willDisappear", "C willAppear"}, {"B didDisappear", "C didAppear"}, {"A", "B", "C"}}},
      // Only the top and the new top hear of a pop to root.
      {[&] { nav->popToRootViewControllerAnimated(true); },
       {"pop to root", {"C willDisappear", "A willAppear"}, {"C didDisappear", "A didAppear"}, {"A"}}},
  };
  for (auto& [run, s] : steps) {
    run();
    // Taken before the loop runs again, so these are the callbacks made inside the call itself.
    EXPECT_EQ(take(), s.at0) << s.what;
    // Stops 10 ms before the end, then runs 20 ms to pass it by 10. A transition of 500 ms would
    // be looked at after 490 and 510 ms, so one that ends early fails here and one that ends late
    // fails below.
    runForMs(static_cast<int64_t>(tv::kNavigationTransitionSeconds * 1000) - 10);
    EXPECT_TRUE(take().empty()) << s.what << ": ended before its duration";
    runForMs(20);
    EXPECT_EQ(take(), s.atEnd) << s.what;
    EXPECT_EQ(tk::navigationStackTitles(*nav), s.stack) << s.what;
    EXPECT_EQ(nav->topViewController()->view()->superview(), nav->view()) << s.what;
  }
  EXPECT_FALSE(c->view()->superview()) << "a popped controller's view leaves the screen";
}

// A controller notes when another began to cover it, before the covering one loads (what that one asks for as it
// loads comes later), and again when it begins to leave; shown again it stands in front.
TEST_F(ControllerTest, ACoveredOrLeavingControllerNotesWhenItWentUnder) {
  struct Loading : UIViewController {
    uint64_t loadedAt = 0;
    // Compared with coveredSince() below, where the smaller of two marks is the earlier event.
    void viewDidLoad() override { loadedAt = tv::nextOrderMark(); }
  };
  auto a = make("A");
  auto nav = UINavigationController::initWithRootViewController(a);
  window()->setRootViewController(nav);
  EXPECT_EQ(a->coveredSince(), 0u) << "in front";
  // Both rounds use the same stack, so each has to end with only the root on it. The 1000 ms waits
  // let an animated push or pop finish before the next change.
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "at once");
    auto over = std::make_shared<Loading>();
    nav->pushViewController(over, animated);
    EXPECT_NE(a->coveredSince(), 0u);
    EXPECT_LT(a->coveredSince(), over->loadedAt) << "noted before the covering page loaded";
    // Kept to show that finishing the transition does not replace the mark with a later one.
    const uint64_t noted = a->coveredSince();
    runForMs(1000);
    EXPECT_EQ(a->coveredSince(), noted) << "the first note stands while it stays covered";
    nav->popViewControllerAnimated(animated);
    // Read straight after the call, so with animation too both marks change when the pop begins,
    // not when it ends: the root's goes back to 0 and the leaving page gets one.
    EXPECT_EQ(a->coveredSince(), 0u) << "shown again";
    EXPECT_NE(over->coveredSince(), 0u) << "leaving";
    runForMs(1000);
  }
  auto presented = make("P");
  a->presentViewController(presented, false);
  EXPECT_NE(a->coveredSince(), 0u) << "under a full-screen presentation";
  a->dismissViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(a->coveredSince(), 0u);
}

TEST_F(ControllerTest, RefusesToPushWhatIsOnTheStackOrToPopTheRoot) {
  auto a = make("A");
  auto nav = UINavigationController::initWithRootViewController(a);
  window()->setRootViewController(nav);
  auto settings = std::make_shared<SettingsViewController>();
  EXPECT_TRUE(nav->pushViewController(settings, false));
  EXPECT_TRUE(a->isOnNavigationStack() && settings->isOnNavigationStack());
  EXPECT_FALSE(a->isTopOfNavigationStack());
  EXPECT_TRUE(settings->isTopOfNavigationStack());
  // Refused in turn are the controller on top, the root below it, and null. The names checked next
  // show that the stack stayed as it was.
  EXPECT_FALSE(nav->pushViewController(settings, false));
  EXPECT_FALSE(nav->pushViewController(a, false));
  EXPECT_FALSE(nav->pushViewController(nullptr, false));
  EXPECT_EQ(tk::navigationStackNames(*nav),
            (std::vector<std::string>{"RecordingController", "SettingsViewController"}));
  // A pop returns the controller it removed, and null when only the root is left.
  EXPECT_EQ(nav->popViewControllerAnimated(false), settings);
  EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(settings->navigationController(), nullptr);
  EXPECT_FALSE(settings->isOnNavigationStack() || settings->isTopOfNavigationStack());
  EXPECT_TRUE(a->isTopOfNavigationStack());
  // A controller that was never pushed answers false too.
  EXPECT_FALSE(std::make_shared<SettingsViewController>()->isOnNavigationStack());

  // The interactive pop does not begin with one controller; with two it pops.
  tk::TouchInjector touch;
  // Starts 5 points from the left edge, where the interactive pop picks up a touch, and moves 295
  // points to the right.
  touch.drag(CGPointMake(5, 300), CGPointMake(300, 300), 0.3);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // Having been popped, the same controller may be pushed again.
  nav->pushViewController(settings, false);
  touch.drag(CGPointMake(5, 300), CGPointMake(300, 300), 0.3);
  runForMs(500);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, BackButtonAndBarItemsAreInTheBar) {
  auto a = make("Home"), b = make("Detail");
  auto nav = UINavigationController::initWithRootViewController(a);
  window()->setRootViewController(nav);
  int saved = 0;
  // The fixed space comes first and has no title or action; the button after it must still be
  // placed and take its tap.
  b->navigationItem().rightBarButtonItems = {
      UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr),
      UIBarButtonItem::itemWithTitle("Save", UIBarButtonItemStylePlain, [&] { ++saved; })};
  nav->pushViewController(b, false);
  auto bar = nav->navigationBar();
  EXPECT_EQ(bar->titleLabel()->text(), "Detail");
  tk::TouchInjector touch;
  touch.tap(tk::findByTitle(bar, "Save"));
  EXPECT_EQ(saved, 1);
  // The back button bears the title of the controller below the top, here the root's.
  auto back = tk::findByTitle(bar, "Home");
  ASSERT_TRUE(back);
  touch.tap(back);
  runForMs(1000);
  EXPECT_EQ(tk::navigationStackTitles(*nav), std::vector<std::string>{"Home"});
}

TEST_F(ControllerTest, TheBarFollowsATitleAndTitleViewSetWhileTheScreenIsOnTop) {
  auto a = make("Home"), b = make("Detail");
  auto nav = UINavigationController::initWithRootViewController(a);
  window()->setRootViewController(nav);
  nav->pushViewController(b, false);
  auto bar = nav->navigationBar();
  // A new title reaches the bar at once, while the title view changes below are read only after
  // the loop has run.
  b->setTitle("Renamed");
  EXPECT_EQ(bar->titleLabel()->text(), "Renamed");
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 44));
  label->setText("2/2\nLiving room");
  b->navigationItem().titleView = label;
  runUntilIdle();
  EXPECT_EQ(bar->titleView(), label);
  EXPECT_EQ(label->superview(), bar);
  EXPECT_TRUE(bar->titleLabel()->isHidden());
  // A new title view takes the old one's place; none shows the title again.
  auto next = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 44));
  b->navigationItem().titleView = next;
  runUntilIdle();
  EXPECT_FALSE(label->superview());
  EXPECT_EQ(next->superview(), bar);
  b->navigationItem().titleView = nullptr;
  runUntilIdle();
  EXPECT_FALSE(next->superview());
  EXPECT_FALSE(bar->titleLabel()->isHidden());
  // The title set before the title view came is still there once the label is shown again.
  EXPECT_EQ(bar->titleLabel()->text(), "Renamed");
  // A screen below the top changes its item: the bar keeps the top's until it comes back.
  a->setTitle("Start");
  a->navigationItem().titleView = label;
  runUntilIdle();
  EXPECT_EQ(bar->titleLabel()->text(), "Renamed");
  EXPECT_FALSE(bar->titleView());
  // Popping makes the root the top, so the bar takes up the title view that was set while the root
  // lay below. It is the same label the popped screen used earlier, which by now is out of the
  // bar.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(bar->titleView(), label);
}

TEST_F(ControllerTest, TheBarFollowsBarButtonsSetWhileTheScreenIsOnTop) {
  auto a = make("Home"), b = make("Detail");
  auto nav = UINavigationController::initWithRootViewController(a);
  window()->setRootViewController(nav);
  nav->pushViewController(b, false);
  auto bar = nav->navigationBar();
  int listed = 0, closed = 0;
  // Set after the push, so the bar has to pick up a change to an item it already shows.
  b->navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithTitle("List", UIBarButtonItemStylePlain, [&] { ++listed; }));
  runUntilIdle();
  tk::TouchInjector touch;
  // Held on to, so that its leaving the bar can be checked after the item is cleared.
  auto list = tk::findByTitle(bar, "List");
  ASSERT_TRUE(list);
  touch.tap(list);
  EXPECT_EQ(listed, 1);
  // A left item takes the back button's place, and the back button comes back when it goes.
  b->navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithTitle("Close", UIBarButtonItemStylePlain, [&] { ++closed; }));
  runUntilIdle();
  EXPECT_FALSE(tk::findByTitle(bar, "Home"));
  touch.tap(tk::findByTitle(bar, "Close"));
  EXPECT_EQ(closed, 1);
  // With no left item the back button returns, so both items go before it is looked up again.
  b->navigationItem().setLeftBarButtonItem(nullptr);
  b->navigationItem().setRightBarButtonItem(nullptr);
  runUntilIdle();
  EXPECT_FALSE(list->superview());
  EXPECT_FALSE(tk::findByTitle(bar, "Close"));
  auto back = tk::findByTitle(bar, "Home");
  ASSERT_TRUE(back);
  // This flag removes the back button even though no left item takes its place.
  b->navigationItem().hidesBackButton = true;
  runUntilIdle();
  EXPECT_FALSE(back->superview());
  // Has to be undone here, as the tap on the back button further down needs it in the bar.
  b->navigationItem().hidesBackButton = false;
  runUntilIdle();
  // A screen below the top changes its buttons: the bar keeps the top's.
  a->navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithTitle("Edit", UIBarButtonItemStylePlain, {}));
  runUntilIdle();
  EXPECT_FALSE(tk::findByTitle(bar, "Edit"));
  touch.tap(tk::findByTitle(bar, "Home"));
  runForMs(1000);
  EXPECT_EQ(tk::navigationStackTitles(*nav), std::vector<std::string>{"Home"});
  EXPECT_TRUE(tk::findByTitle(bar, "Edit"));
}

TEST_F(ControllerTest, ModalPresentAndDismissInOrderWithCompletionsAfterTheirTime) {
  auto a = make("A"), m = make("M");
  window()->setRootViewController(a);
  // Drops the entries from showing A as the root, so that the next comparison starts with the
  // presentation.
  take();
  int presented = 0, dismissed = 0;
  a->presentViewController(m, true, [&] { ++presented; });
  EXPECT_EQ(take(), (tk::LifecycleLog{"M didLoad", "A willDisappear", "M willAppear"}));
  // Brackets the end as the navigation test does: the completion must not have run 10 ms before it
  // and must have run 10 ms after.
  runForMs(static_cast<int64_t>(tv::kModalTransitionSeconds * 1000) - 10);
  EXPECT_EQ(presented, 0);
  runForMs(20);
  EXPECT_EQ(presented, 1);
  // The arriving controller comes first here, unlike a push, where the covered one's didDisappear
  // precedes the new one's didAppear.
  EXPECT_EQ(take(), (tk::LifecycleLog{"M didAppear", "A didDisappear"}));
  EXPECT_EQ(a->presentedViewController(), m);
  EXPECT_EQ(m->presentingViewController(), a);
  EXPECT_EQ(m->view()->window(), window());

  // A second presentation from the same controller is dropped.
  a->presentViewController(make("N"), false);
  EXPECT_EQ(a->presentedViewController(), m);
  take();

  // Asked of the presented controller itself, which dismisses it just as asking the presenter
  // would.
  m->dismissViewControllerAnimated(true, [&] { ++dismissed; });
  EXPECT_EQ(take(), (tk::LifecycleLog{"M willDisappear", "A willAppear"}));
  runForMs(static_cast<int64_t>(tv::kModalTransitionSeconds * 1000) + 10);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(take(), (tk::LifecycleLog{"M didDisappear", "A didAppear"}));
  EXPECT_FALSE(a->presentedViewController());
  EXPECT_FALSE(m->view()->superview());
}

// Refuses the third tab and notes each selection the tab bar controller reports. It reads the
// third entry of the controller list, so the list needs at least three.
class TabLog : public UITabBarControllerDelegate {
 public:
  std::vector<long> selected;
  bool allowThird = false;
  bool tabBarControllerShouldSelectViewController(UITabBarController& t,
                                                  const std::shared_ptr<UIViewController>& vc) override {
    return allowThird || vc != t.viewControllers()[2];
  }
  void tabBarControllerDidSelectViewController(UITabBarController& t,
                                               const std::shared_ptr<UIViewController>&) override {
    // Reads the index from the controller rather than from the argument, so it also shows that the
    // selection has changed before the delegate hears of it.
    selected.push_back(t.selectedIndex());
  }
};

TEST_F(ControllerTest, TabBarSelectsByItsButtonsAndHidesWhenAskedByAPush) {
  auto t1 = make("T1"), t2 = make("T2"), t3 = make("T3");
  auto nav = UINavigationController::initWithRootViewController(t1);
  auto tabs = std::make_shared<UITabBarController>();
  // The first tab is a navigation controller, so T1's callbacks below reach it through that
  // container.
  tabs->setViewControllers({nav, t2, t3});
  t2->tabBarItem().badgeValue = "3";
  auto d = std::make_shared<TabLog>();
  tabs->delegate = d;
  window()->setRootViewController(tabs);
  tabs->refreshTabBar();
  window()->layoutIfNeeded();
  take();
  auto buttons = tk::findByClass(tabs->tabBar(), "UITabBarButton");
  // Asserted because the buttons are used by index from here on.
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(tk::findByClass(buttons[1], "_UIBadgeView").size(), 1u);
  tk::TouchInjector touch;
  touch.tap(buttons[1]);
  EXPECT_EQ(tabs->selectedIndex(), 1);
  // A tab switch has no transition: will and did callbacks arrive together, without running the
  // loop. T2 loads its view only now, on its first selection.
  EXPECT_EQ(take(),
            (tk::LifecycleLog{"T1 willDisappear", "T2 didLoad", "T2 willAppear", "T1 didDisappear", "T2 didAppear"}));
  buttons = tk::findByClass(tabs->tabBar(), "UITabBarButton");
  touch.tap(buttons[2]);
  EXPECT_EQ(tabs->selectedIndex(), 1) << "the delegate refused";
  // Only the accepted tap is noted; the refused one does not reach the did-select callback.
  EXPECT_EQ(d->selected, std::vector<long>{1});

  tabs->setSelectedIndex(0);
  auto hidden = make("Full");
  // Must be set before the push, which is when the tab bar is hidden.
  hidden->hidesBottomBarWhenPushed = true;
  nav->pushViewController(hidden, false);
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  nav->popViewControllerAnimated(false);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  // Once popped, a controller no longer finds the tab bar controller, while the root still reaches
  // it through the navigation controller.
  EXPECT_EQ(hidden->tabBarController(), nullptr);
  EXPECT_EQ(t1->tabBarController(), tabs);
}

}  // namespace
