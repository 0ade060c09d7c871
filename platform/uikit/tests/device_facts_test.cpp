/*
 * Drives the device, application, table controller and keyboard through the entry points a host
 * would call, then checks what the app side sees: notifications, delegate calls, controller
 * callbacks and edited text. The device, application and notification center are shared objects,
 * so the order of steps inside a test matters, and observers that write to a test's locals are
 * removed before those locals die. Small recording controllers and delegates count or log what
 * reaches them.
 */
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/table_view_controller.h"
#include "platform/uikit/text_view.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class DeviceFactsTest : public tk::UIKitTest {
 protected:
  // The names (and userInfo) of the notifications posted while `body` runs.
  std::vector<std::string> posted(const std::vector<std::string>& names, const std::function<void()>& body,
                                  Json::Value* lastInfo = nullptr) {
    // Names are logged in posting order and repeats are kept, so a result of size 1 means the
    // notification came exactly once.
    std::vector<std::string> seen;
    std::vector<std::shared_ptr<NSNotificationObserver>> tokens;
    auto& center = NSNotificationCenter::defaultCenter();
    for (const auto& n : names)
      tokens.push_back(center.addObserverForName(n, nullptr, [&](const NSNotification& note) {
        seen.push_back(note.name);
        if (lastInfo) *lastInfo = note.userInfo;
      }));
    body();
    // The observers write to the local list by reference, so they have to be gone before it is
    // returned; a later post would otherwise write to a dead object.
    for (auto& t : tokens) center.removeObserver(t.get());
    return seen;
  }
};

TEST_F(DeviceFactsTest, BatteryIsUnknownUntilMonitoredAndPostsOnlyChanges) {
  auto& device = UIDevice::currentDevice();
  const std::vector<std::string> names = {UIDeviceBatteryLevelDidChangeNotification,
                                          UIDeviceBatteryStateDidChangeNotification};
  // Not monitored: the reports are kept but neither shown nor posted.
  EXPECT_TRUE(posted(names, [&] { device.batteryDidChange(0.5f, UIDeviceBatteryStateUnplugged); }).empty());
  EXPECT_EQ(device.batteryLevel(), -1.0f);
  EXPECT_EQ(device.batteryState(), UIDeviceBatteryStateUnknown);

  // Switching monitoring on reveals the report that came in while it was off: the level goes from
  // -1 to 0.5 without a new report.
  device.setBatteryMonitoringEnabled(true);
  EXPECT_FLOAT_EQ(device.batteryLevel(), 0.5f);
  EXPECT_EQ(device.batteryState(), UIDeviceBatteryStateUnplugged);
  // The rows run in order on one device, so each is judged against the state the row before left
  // behind. The first repeats the kept 0.5 and unplugged, and posts nothing; the second changes
  // only the level, the third only the state. In the fourth, 1.7 becomes 1.0 and state 9 becomes
  // unknown, so both names are posted. In the last, a level that is not a number shows as -1, the
  // same as an unknown level.
  struct Case {
    float level;
    long state;
    std::vector<std::string> posts;
    float shownLevel;
    long shownState;
  } cases[] = {
      {0.5f, UIDeviceBatteryStateUnplugged, {}, 0.5f, UIDeviceBatteryStateUnplugged},
      {0.45f, UIDeviceBatteryStateUnplugged, {UIDeviceBatteryLevelDidChangeNotification}, 0.45f, 1},
      {0.45f, UIDeviceBatteryStateCharging, {UIDeviceBatteryStateDidChangeNotification}, 0.45f, 2},
      {1.7f, 9, names, 1.0f, UIDeviceBatteryStateUnknown},  // out of range: clamped, unknown state
      {std::nanf(""), 3, names, -1.0f, UIDeviceBatteryStateFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    auto seen = posted(names, [&] { device.batteryDidChange(c.level, c.state); });
    // Both lists are sorted because a report that changes level and state may post the two names
    // in either order; only which names came, and how often, is checked.
    std::sort(seen.begin(), seen.end());
    auto want = c.posts;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
    EXPECT_FLOAT_EQ(device.batteryLevel(), c.shownLevel);
    EXPECT_EQ(device.batteryState(), c.shownState);
  }
}

// Allows portrait and both landscapes but not upside down, and counts memory warnings; the
// orientation and the memory tests both rely on it.
class Landscape : public UIViewController {
 public:
  unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
  int warnings = 0;
  void didReceiveMemoryWarning() override { ++warnings; }
};

// The phone turned (the host's key, a step): the interface follows and says so with the status bar's
// notifications, the orientation it turns to before and the one it came from after.
TEST_F(DeviceFactsTest, TurningThePhonePostsTheStatusBarOrientationChange) {
  auto screen = std::make_shared<Landscape>();
  window()->setRootViewController(UINavigationController::initWithRootViewController(screen));
  std::vector<std::pair<std::string, long>> seen;
  auto& center = NSNotificationCenter::defaultCenter();
  auto will = center.addObserverForName(
      UIApplicationWillChangeStatusBarOrientationNotification, nullptr, [&](const NSNotification& n) {
        seen.emplace_back("will", n.userInfo[UIApplicationStatusBarOrientationUserInfoKey].asInt64());
      });
  auto did = center.addObserverForName(
      UIApplicationDidChangeStatusBarOrientationNotification, nullptr, [&](const NSNotification& n) {
        seen.emplace_back("did", n.userInfo[UIApplicationStatusBarOrientationUserInfoKey].asInt64());
      });
  // Device and interface landscapes are named from opposite sides: turning the device left gives
  // an interface that is landscape right, value 3 in the list checked below.
  UIDevice::currentDevice().deviceDidTurn(UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  UIDevice::currentDevice().deviceDidTurn(UIDeviceOrientationPortraitUpsideDown);  // not supported: no turn
  UIDevice::currentDevice().deviceDidTurn(UIDeviceOrientationPortrait);
  center.removeObserver(will.get());
  center.removeObserver(did.get());
  // Each turn gives a pair: "will" carries the orientation to come and "did" the one just left.
  // Portrait (1) to landscape right (3) gives will 3, did 1, and the way back gives will 1, did 3.
  // The refused upside-down turn adds no entry.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, long>>{{"will", 3}, {"did", 1}, {"will", 1}, {"did", 3}}));
  EXPECT_EQ(window()->bounds().size.width, 375);
}

// What a controller without answers of its own says is the application's to set; the defaults rotate.
TEST_F(DeviceFactsTest, ControllersWithoutAnswersGiveTheApplicationsDefaults) {
  auto plain = std::make_shared<UIViewController>();
  auto nav = UINavigationController::initWithRootViewController(plain);
  window()->setRootViewController(nav);
  EXPECT_TRUE(nav->shouldAutorotate());
  EXPECT_TRUE(plain->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
  EXPECT_FALSE(plain->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  // The answers are handed out by reference and read at the time of asking, so this assignment
  // changes what the two controllers created earlier say.
  UIViewController::defaultOrientationAnswers() = {false, UIInterfaceOrientationMaskPortrait,
                                                   UIInterfaceOrientationPortrait};
  EXPECT_FALSE(nav->shouldAutorotate());
  // With autorotation off the application refuses even portrait, an orientation the mask allows.
  // Both the flag and the mask have to permit a turn, which is why both are changed before the
  // landscape turn succeeds.
  EXPECT_FALSE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  UIViewController::defaultOrientationAnswers().supported = UIInterfaceOrientationMaskAll;
  UIViewController::defaultOrientationAnswers().shouldAutorotate = true;
  EXPECT_TRUE(plain->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  EXPECT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
}

TEST_F(DeviceFactsTest, MemoryWarningReachesTheDelegateAndEveryController) {
  struct Delegate : UIApplicationDelegate {
    int warnings = 0;
    void applicationDidReceiveMemoryWarning(UIApplication&) override { ++warnings; }
  };
  auto delegate = std::make_shared<Delegate>();
  auto& app = UIApplication::sharedApplication();
  app.setDelegate(delegate);
  // One controller lies under another in the navigation stack, and the third is presented over
  // both. The total of 3 therefore needs the warning to reach covered controllers as well as the
  // one in front.
  auto a = std::make_shared<Landscape>(), b = std::make_shared<Landscape>(), modal = std::make_shared<Landscape>();
  auto nav = UINavigationController::initWithRootViewController(a);
  nav->pushViewController(b, false);
  window()->setRootViewController(nav);
  b->presentViewController(modal, false);
  runUntilIdle();
  auto seen = posted({UIApplicationDidReceiveMemoryWarningNotification}, [&] { app.receiveMemoryWarning(); });
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(delegate->warnings, 1);
  EXPECT_EQ(a->warnings + b->warnings + modal->warnings, 3);
}

TEST_F(DeviceFactsTest, TerminationIsToldOnce) {
  struct Delegate : UIApplicationDelegate {
    int ends = 0;
    void applicationWillTerminate(UIApplication&) override { ++ends; }
  };
  auto delegate = std::make_shared<Delegate>();
  UIApplication::sharedApplication().setDelegate(delegate);
  UIApplication::sharedApplication().terminate();
  // The second call must not reach the delegate again, so the count stays at 1.
  UIApplication::sharedApplication().terminate();
  EXPECT_EQ(delegate->ends, 1);
}

// A table controller: the table is its view, it answers for the rows and hears the scrolling.
class Rows : public UITableViewController {
 public:
  using UITableViewController::UITableViewController;
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 40; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override {
    // There is nothing to reuse at first, so a null result means a new cell is made. The text is
    // set on both paths because a reused cell still shows the row it served before.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
    cell->textLabel()->setText("Row " + std::to_string(ip.row));
    return cell;
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath ip) override { selected.push_back(ip.row); }
  // Keeps just the latest offset, which the test compares with the table's own once scrolling has
  // stopped.
  void scrollViewDidScroll(UIScrollView& scrollView) override { lastOffset = scrollView.contentOffset().y; }
  void scrollViewWillBeginDragging(UIScrollView&) override { ++drags; }
  std::vector<long> selected;
  double lastOffset = 0;
  int drags = 0;
};

TEST_F(DeviceFactsTest, TableViewControllerOwnsItsTableAndHearsItsScrolling) {
  auto rows = std::make_shared<Rows>(UITableViewStyleGrouped);
  auto nav = UINavigationController::initWithRootViewController(rows);
  window()->setRootViewController(nav);
  runUntilIdle();
  auto table = rows->tableView();
  ASSERT_TRUE(table);
  EXPECT_EQ(std::static_pointer_cast<UIView>(table), rows->view());
  EXPECT_EQ(table->style(), UITableViewStyleGrouped);
  EXPECT_EQ(table->numberOfRowsInSection(0), 40);
  ASSERT_FALSE(table->visibleCells().empty());

  tk::TouchInjector touch(window());
  touch.tap(touch.centerOf(table->cellForRowAtIndexPath({0, 1})));
  EXPECT_EQ(rows->selected, std::vector<long>{1});
  // The finger travels 350 points up, and the 3000 ms that follow let the table coast to rest, so
  // the last offset heard can equal the table's final one. Coasting is not a new drag, hence a
  // count of 1.
  touch.fling(CGPointMake(180, 500), CGPointMake(180, 150));
  runForMs(3000);
  EXPECT_GT(rows->lastOffset, 200);
  EXPECT_EQ(rows->lastOffset, table->contentOffset().y);
  EXPECT_EQ(rows->drags, 1);

  // Coming back clears the selection.
  nav->pushViewController(std::make_shared<UIViewController>(), false);
  runUntilIdle();
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // A row of -1 stands for no selection. Row 1 was selected by the tap and is cleared by the push
  // and pop, each run to idle so that the controller's return is complete.
  EXPECT_EQ(table->indexPathForSelectedRow().row, -1);
}

// The keyboard's keys reach a text view as they reach a text field, delegate rules and all.
TEST_F(DeviceFactsTest, KeysReachTheTextViewOrFieldThatEdits) {
  auto textView = std::make_shared<UITextView>(CGRectMake(10, 100, 300, 120));
  auto field = std::make_shared<UITextField>(CGRectMake(10, 40, 300, 40));
  window()->addSubview(textView);
  window()->addSubview(field);
  // With no first responder the typed text is dropped: the count of accepted characters is 0 and
  // the return key reports false.
  EXPECT_EQ(tv::keyboardTypeText("lost"), 0u);  // nothing edits
  EXPECT_FALSE(tv::keyboardReturn());

  tk::TouchInjector touch(window());
  touch.tap(textView);
  ASSERT_TRUE(textView->isFirstResponder());
  // The result counts characters, not bytes: the Chinese character takes three bytes in UTF-8, yet
  // "Hi 你" counts as 4.
  EXPECT_EQ(tv::keyboardTypeText("Hi 你"), 4u);
  EXPECT_TRUE(tv::keyboardReturn());
  EXPECT_EQ(tv::keyboardTypeText("x"), 1u);
  // Removes just the "x", so the newline that the return key put in the text view remains at the
  // end.
  EXPECT_TRUE(tv::keyboardDeleteBackward());
  EXPECT_EQ(textView->text(), "Hi 你\n");

  // Tapping the field moves the editing there without the text view being resigned first; later
  // keys go to the field alone and the text view keeps its text.
  touch.tap(field);
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_EQ(tv::keyboardTypeText("ok"), 2u);
  EXPECT_EQ(field->text(), "ok");
  EXPECT_EQ(textView->text(), "Hi 你\n");
  field->resignFirstResponder();  // the keyboard goes down again
}

}  // namespace
