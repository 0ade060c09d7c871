/*
 * Shows a date sheet and a button dialog on the test window, works them by touch and checks what
 * they report. One recorder serves as delegate for both and logs each answer as a string, so order
 * and number can be compared. The sheet answers only after it has left the screen, which is why
 * its tests run the clock between a tap and the check; the dialog answers during the tap.
 */
#include "platform/uikit/dialogs.h"

#include <gtest/gtest.h>

#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class DialogsTest : public tk::UIKitTest {};

class Answers : public DateSelectionSheetDelegate, public DialogContainerDelegate {
 public:
  std::vector<std::string> heard;
  void dateSelectionSheetDidSelectDate(DateSelectionSheet&, const NSDate& d) override {
    // The date is logged as whole seconds since 1970, so one day after the epoch reads "date
    // 86400".
    heard.push_back("date " + std::to_string(long(d.timeIntervalSince1970())));
  }
  void dateSelectionSheetDidCancel(DateSelectionSheet&) override { heard.push_back("cancel"); }
  void dialogButtonTouchUpInside(DialogContainer&, long index) override {
    heard.push_back("button " + std::to_string(index));
  }
};

TEST_F(DialogsTest, TheDateSheetReportsTheWheelsDateOrACancelOnceAfterItGoes) {
  auto screen = std::make_shared<UIViewController>();
  window()->setRootViewController(screen);
  window()->makeKeyAndVisible();
  auto answers = std::make_shared<Answers>();
  auto sheet = std::make_shared<DateSelectionSheet>();
  sheet->delegate = answers;
  // In UTC the zero date is exactly midnight on 1 January, so one step of the day wheel gives
  // 86400 wherever the test runs.
  sheet->datePicker()->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
  sheet->datePicker()->setDate(NSDate(0));  // 1970-01-01
  sheet->showFrom(screen);
  runForMs(500);
  // Turn the day wheel one row down (to the 2nd), then Select.
  tk::TouchInjector touch;
  auto wheels = sheet->datePicker()->wheels();
  CGRect w = wheels->convertRectToView(wheels->bounds(), nullptr);
  // The day wheel is the leftmost, 40 points in. The middle of the wheel is the selected row, and
  // a tap 32 points below it lands on the next one.
  touch.tap(CGPointMake(w.origin.x + 40, w.origin.y + w.size.height / 2 + 32));
  touch.tap(tk::findByTitle(window(), "Select"));
  EXPECT_TRUE(answers->heard.empty());  // after the sheet has gone
  runForMs(500);
  EXPECT_EQ(answers->heard, (std::vector<std::string>{"date 86400"}));
  EXPECT_EQ(screen->presentedViewController(), nullptr);
  // The sheet has given its answer, so a late cancel adds nothing; the cancel path is tried on a
  // new sheet.
  sheet->cancel();  // already finished
  EXPECT_EQ(answers->heard.size(), 1u);

  auto again = std::make_shared<DateSelectionSheet>();
  again->delegate = answers;
  again->showFrom(screen);
  runForMs(500);
  touch.tap(tk::findByTitle(window(), "Cancel"));
  runForMs(500);
  EXPECT_EQ(answers->heard.back(), "cancel");
}

// The sheet's month wheel names the months in the phone's language, as its buttons do: a Chinese phone showed
// "January" to "December" in English.
TEST_F(DialogsTest, TheDateSheetsMonthsComeInThePhonesLanguage) {
  foundation().usePhoneLanguage("zh-Hans");
  auto screen = std::make_shared<UIViewController>();
  window()->setRootViewController(screen);
  window()->makeKeyAndVisible();
  auto sheet = std::make_shared<DateSelectionSheet>();
  // Without a fixed zone, a machine west of Greenwich would place the zero date on 31 December and
  // select another month.
  sheet->datePicker()->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
  sheet->datePicker()->setDate(NSDate(0));  // 1970-01-01
  sheet->showFrom(screen);
  runForMs(500);
  auto wheels = sheet->datePicker()->wheels();
  // Component 1 is the month wheel. The cast gives null if the row's view is not a label, and the
  // assertion then stops the test before the text is read.
  auto month = std::dynamic_pointer_cast<UILabel>(wheels->viewForRow(wheels->selectedRowInComponent(1), 1));
  ASSERT_TRUE(month);
  EXPECT_EQ(month->text(), "一月");
  EXPECT_TRUE(tk::findByTitle(window(), "选择"));
  sheet->cancel();
  runForMs(500);
}

TEST_F(DialogsTest, TheDialogCoversTheWindowAndReportsItsButtons) {
  auto answers = std::make_shared<Answers>();
  auto dialog = std::make_shared<DialogContainer>();
  dialog->containerView = std::make_shared<UIView>(CGRectMake(0, 0, 260, 120));
  dialog->buttonTitles = {"cancel", "ok"};
  dialog->delegate = answers;
  // Starts at -1 because 0 is a real button index; a closure that never ran can't be mistaken for
  // a press of "cancel".
  long closures = -1;
  dialog->onButtonTouchUpInside = [&](DialogContainer& d, long i) {
    closures = i;
    d.close();
  };
  dialog->show();
  EXPECT_EQ(dialog->frame().size.width, window()->bounds().size.width);
  EXPECT_EQ(dialog->dialogView()->frame().size.height, 120 + DialogContainer::kButtonHeight);
  tk::TouchInjector touch;
  touch.tap(CGPointMake(5, 5));  // the dimmed area takes the touch; nothing happens
  EXPECT_TRUE(answers->heard.empty());
  // One tap on "ok" reaches both the delegate and the closure with index 1. The closure closes the
  // dialog, which has left its superview by the time the tap returns.
  touch.tap(dialog->buttons()[1]);
  EXPECT_EQ(answers->heard, (std::vector<std::string>{"button 1"}));
  EXPECT_EQ(closures, 1);
  EXPECT_EQ(dialog->superview(), nullptr);
}

}  // namespace
