// The two plan pieces nothing opens yet: the weekday page and the time picker panel.
#include <gtest/gtest.h>

#include "app/devsettings/alarm/HVAlarmDateViewController.h"
#include "app/devsettings/alarm/HVAlarmTimeView.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/date_formatter.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Both pieces are driven by calling their handlers directly rather than by sending touches. The
// weekday page is pushed on a navigation controller so that saving has something to return to, and
// the time panel sits in a plain view added straight to the window. Their results come back
// through the page's block and the panel's delegate.
class PlanPartsTest : public tk::UIKitTest {
 protected:
  PlanPartsTest() {
    // The fixture doesn't keep this controller; the one shown in the window is made on the next
    // line.
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  ~PlanPartsTest() override {
    // Dropping the controller before running the loop lets work queued by the release finish while
    // the base fixture still exists.
    nav.reset();
    runUntilIdle();
  }
  std::shared_ptr<DEMONavigationController> nav;
};

TEST_F(PlanPartsTest, WeekdaysStartUncheckedAndSaveHandsTheChoiceBack) {
  auto page = std::make_shared<HVAlarmDateViewController>();
  std::vector<std::string> got;
  // The block holds a reference to got, so it must not be called after the test returns.
  page->selectWEEKDAYBlock = [&got](const std::vector<std::string>& a) { got = a; };
  nav->pushViewController(page, false);
  runUntilIdle();
  // A page that was given no choice fills selectArr itself: seven entries, Monday first, each "0"
  // or "1".
  EXPECT_EQ(page->selectArr, std::vector<std::string>(7, "0"));
  // Section 0, row 2 is Wednesday. The cell comes straight from the data source, not from the
  // screen, so the table is reloaded before the picture is taken.
  auto cell = std::dynamic_pointer_cast<HVSelectDateTableViewCell>(
      page->tableViewCellForRowAtIndexPath(*page->tableView(), NSIndexPath{0, 2}));
  ASSERT_TRUE(cell);
  cell->btnClick(cell->selectBtn);  // Wednesday on
  cell->btnClick(cell->selectBtn);  // and off again
  EXPECT_EQ(page->selectArr[2], "0");
  cell->btnClick(cell->selectBtn);
  EXPECT_EQ(page->selectArr[2], "1");
  page->tableView()->reloadData();
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarmsettings_weekdays"));
  // This is the save action: it hands selectArr to the block and closes the page.
  page->setDeviceSafeTimer();
  runUntilIdle();
  EXPECT_EQ(got, (std::vector<std::string>{"0", "0", "1", "0", "0", "0", "0"}));
}

TEST_F(PlanPartsTest, AGivenChoiceIsShownAndComesBackWithTheChanges) {
  auto page = std::make_shared<HVAlarmDateViewController>();
  // Monday, Saturday and Sunday are on. The array is set before the push, so the page starts from
  // it instead of from seven zeros.
  page->selectArr = {"1", "0", "0", "0", "0", "1", "1"};
  std::vector<std::string> got;
  page->selectWEEKDAYBlock = [&got](const std::vector<std::string>& a) { got = a; };
  nav->pushViewController(page, false);
  runUntilIdle();
  auto cellAt = [&page](long row) {
    return std::dynamic_pointer_cast<HVSelectDateTableViewCell>(
        page->tableViewCellForRowAtIndexPath(*page->tableView(), NSIndexPath{0, row}));
  };
  // Rows 0, 5 and 6 must be checked, which are the "1" entries given above.
  for (long row = 0; row < 7; ++row) EXPECT_EQ(cellAt(row)->selectBtn->isSelected(), row == 0 || row >= 5) << row;
  auto sunday = cellAt(6);
  // Sunday was on, so one click turns entry 6 to "0" and leaves the other six as given.
  sunday->btnClick(sunday->selectBtn);
  page->setDeviceSafeTimer();
  runUntilIdle();
  EXPECT_EQ(got, (std::vector<std::string>{"1", "0", "0", "0", "0", "1", "0"}));
  EXPECT_EQ(nav->topViewController().get(), nav->viewControllers().front().get()) << "saving closes the page";

  // With no block set, saving only closes the page.
  auto bare = std::make_shared<HVAlarmDateViewController>();
  nav->pushViewController(bare, false);
  runUntilIdle();
  bare->setDeviceSafeTimer();
  runUntilIdle();
  // The test still holds bare, so this compares live controllers.
  EXPECT_NE(nav->topViewController(), bare);
}

TEST_F(PlanPartsTest, TimePanelHandsTheWheelTimeOnConfirmAndClosesEitherWay) {
  struct Listener : HVAlarmTimeBtnClickDelegate {
    std::string time;
    void alarmTimeBtnCallBackWithTime(const std::string& t) override { time = t; }
  };
  // Each pass builds its own backdrop, because either button removes the panel's container and not
  // just the panel.
  for (bool confirm : {true, false}) {
    auto backdrop = std::make_shared<UIView>(window()->bounds());
    window()->addSubview(backdrop);
    auto panel = HVAlarmTimeView::initWithFrame(CGRectMake(20, 100, 300, 360));
    backdrop->addSubview(panel);
    auto listener = std::make_shared<Listener>();
    panel->timeBtnClickDelegate = listener;
    NSDateFormatter f;
    f.setDateFormat("HH:mm");
    // The text must fit the format set above, since the parsed date is dereferenced unchecked.
    panel->timePicker->setDate(*f.dateFromString("07:05"));
    panel->btnClicked(confirm ? panel->confirmButton : panel->cancelButton);
    // An empty time means the listener was not called, which is what cancel must give.
    EXPECT_EQ(listener->time, confirm ? "07:05" : "");
    EXPECT_FALSE(backdrop->superview()) << "the container goes";
  }
}

TEST_F(PlanPartsTest, TimePanelGolden) {
  auto backdrop = std::make_shared<UIView>(window()->bounds());
  backdrop->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.5));
  window()->addSubview(backdrop);
  auto panel = HVAlarmTimeView::initWithFrame(CGRectMake(20, 100, 335, 360));
  backdrop->addSubview(panel);
  NSDateFormatter f;
  f.setDateFormat("HH:mm");
  panel->timePicker->setDate(*f.dateFromString("07:05"));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarmsettings_time_panel"));
  // No button is pressed here, so the backdrop has to be taken off the window by hand.
  backdrop->removeFromSuperview();
}

}  // namespace
