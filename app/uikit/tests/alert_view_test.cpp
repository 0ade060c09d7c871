// The modal alert: sizes by style, the delegate's events against the hide, lists, wheels, sliders,
// progress, the countdown, the global hide, text entry rules and the alarm texts; every style's look.
#include <gtest/gtest.h>

#include "app/uikit/QLAlertView.h"
#include "app/uikit/ViewFrame.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"
#include "testkit/uikit/view_dump.h"

namespace {

// Every event the alert sends, in order, with whether the alert was still showing at that moment.
struct RecordingDelegate : QLAlertViewDelegate {
  // One click as the delegate received it. `showing` is read inside the callback, so it tells
  // whether the alert had already hidden when it reported.
  struct Click {
    long index;
    std::string editText;
    int selectIndex;
    std::string time;
    int value;
    bool showing;
  };
  std::vector<std::string> events;
  std::vector<Click> clicks;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override {
    // Clicks go into the same list as show and dissMiss, which lets a test compare the order
    // between them; `clicks` keeps the arguments.
    events.push_back("click " + std::to_string(index));
    clicks.push_back({index, editText, selectIndex, time, value, alert.isOnShowing()});
  }
  void dissMiss() override { events.push_back("dissMiss"); }
  void show() override { events.push_back("show"); }
};

// Alerts given `rec` report into one pair of lists, so a test with several alerts must count the
// events of all of them together.
class AlertTest : public tk::UIKitTest {
 protected:
  std::shared_ptr<RecordingDelegate> rec = std::make_shared<RecordingDelegate>();
  tk::TouchInjector touch{window()};

  // The keyboard is the process's: a test that ends typing leaves it up for the next.
  void SetUp() override { tv::setKeyboardShown(false); }
  // The first responder is given up before the flag is cleared, so whatever resigning does to the
  // keyboard, the flag ends false.
  void TearDown() override {
    if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
    tv::setKeyboardShown(false);
  }

  // Skips the animation and lets the run loop turn for 10 ms, so frames and events can be checked
  // right after.
  void showNow(const std::shared_ptr<QLAlertView>& alert) {
    alert->withOutAnimation = true;
    alert->show();
    runForMs(10);
  }
  size_t toasts() { return tk::findAll<ProgressHUDView>(window()).size(); }
};

// Pins the height each style works out when it is built, before any show. Four items and ten share
// 215, so from there the count no longer matters; the login card is 45 higher than the name entry,
// 215 against 170, for its second field.
TEST_F(AlertTest, CardHeightsByStyle) {
  auto d = rec;
  struct Case {
    const char* name;
    std::shared_ptr<QLAlertView> alert;
    double height;
  } cases[] = {
      {"titled one-line message", QLAlertView::initWithTitle("T", "one line", d, "No", "Yes"), 145},
      {"untitled message", QLAlertView::initWithTitle("", "one line", d, "No", "Yes"), 130},
      {"three items", QLAlertView::initWithTableView("", "", d, {"a", "b", "c"}, 0, "x", "y"), 255},
      {"four items", QLAlertView::initWithTableView("", "", d, {"a", "b", "c", "d"}, 0, "x", "y"), 215},
      {"ten items", QLAlertView::initWithTableView("", "", d, std::vector<std::string>(10, "i"), 0, "x", "y"), 215},
      {"no items", QLAlertView::initWithTableView("", "", d, {}, 0, "x", "y"), 55},
      {"choice of three", QLAlertView::initWithChoiceList("T", d, {"a", "b", "c"}, 0, "x", "y"), 205},
      {"choice of four", QLAlertView::initWithChoiceList("T", d, {"a", "b", "c", "d"}, 0, "x", "y"), 215},
      {"name entry", QLAlertView::initWithEdit("Name", "", d, "No", "Yes"), 5 + 50 + 45 + 20 + 50},
      {"login", QLAlertView::initWithLoginAndPassword("Login", "", "", "", d, "No", "Yes"), 5 + 50 + 90 + 20 + 50},
      {"time wheel", QLAlertView::initWithTimePicker("T", 1, "", std::nullopt, d, "No", "Yes"), 25 + 226},
      {"slider", QLAlertView::initWithSlider("T", "", 7, d, "No", "Yes"), 25 + 100},
  };
  for (const auto& c : cases) {
    // contentHeight is the number worked out and contentView the view laid out from it; checking
    // both keeps them from drifting apart.
    EXPECT_DOUBLE_EQ(c.alert->contentHeight, c.height) << c.name;
    EXPECT_DOUBLE_EQ(ViewFrame::height(*c.alert->contentView), c.height) << c.name;
  }
  // Empty titles make no buttons, and the cancel index is then -1, which cannot be taken for the 0
  // that a cancel reports.
  auto none = QLAlertView::initWithTitle("T", "m", d, "", "");
  EXPECT_EQ(none->cancelButtonIndex(), -1);
  EXPECT_FALSE(none->buttonCancel);
  EXPECT_FALSE(none->buttonOther);
}

TEST_F(AlertTest, SheetOnTheTallProfileRestsAboveTheHomeIndicator) {
  ui().useProfile("iPhoneX");
  auto sheet = QLAlertView::initWithTableView("", "", rec, {"a", "b", "c"}, 0, "x", "y");
  showNow(sheet);
  double H = UIScreen::mainScreen().bounds().size.height;
  // The top at H - 289 and a height of 299 put the bottom edge at H + 10, so the card runs 10
  // points past the screen.
  EXPECT_DOUBLE_EQ(ViewFrame::top(*sheet->contentView), H - 255 - 34);
  EXPECT_DOUBLE_EQ(ViewFrame::height(*sheet->contentView), 255 + 44);
  // Row 3 is the cancel row, which follows the items at rows 0 to 2.
  EXPECT_DOUBLE_EQ(sheet->tableView->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0)).size.height, 94);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "uikit_views_alert_sheet_tall"));
  auto plain = QLAlertView::initWithTableView("", "", rec, {"a", "b", "c"}, 0, "x", "y");
  // The profile has to change before the next sheet is built, because the card's height is worked
  // out at creation.
  ui().useProfile("iPhone6");
  auto normal = QLAlertView::initWithTableView("", "", rec, {"a", "b", "c"}, 0, "x", "y");
  showNow(normal);
  // H - 245 with a card of 255 ends at H + 10 again, so the overhang is the same on both profiles.
  EXPECT_DOUBLE_EQ(ViewFrame::top(*normal->contentView), UIScreen::mainScreen().bounds().size.height - 255 + 10);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "uikit_views_alert_sheet"));
}

// Confirm leaves the alert up, so the receiver decides when to hide it. Cancel hides first, so a
// delegate that shows another alert on click 0 does so after this one has reported its dissMiss.
TEST_F(AlertTest, CancelHidesThenReportsZeroAndOtherReportsOneAndStays) {
  auto alert = QLAlertView::initWithTitle("T", "m", rec, "No", "Yes");
  showNow(alert);
  alert->show();  // a second show makes no second alert
  EXPECT_EQ(tk::findAll<QLAlertView>(window()).size(), 1u);
  touch.tap(alert->buttonOther);
  ASSERT_EQ(rec->clicks.size(), 1u);
  EXPECT_EQ(rec->clicks[0].index, 1);
  EXPECT_TRUE(rec->clicks[0].showing);
  EXPECT_TRUE(alert->isOnShowing());
  touch.tap(alert->buttonCancel);
  // One "show" stands for two show() calls, and "dissMiss" comes ahead of "click 0".
  EXPECT_EQ(rec->events, (std::vector<std::string>{"show", "click 1", "dissMiss", "click 0"}));
  EXPECT_FALSE(rec->clicks[1].showing);
  EXPECT_EQ(rec->clicks[1].value, 0);
  // isOnShowing() is already false inside the callback; the view's removal from its parent is
  // checked after the run loop has turned.
  runForMs(10);
  EXPECT_FALSE(alert->superview());
  alert->hide();  // not shown: no second dissMiss
  EXPECT_EQ(rec->events.size(), 4u);
}

// A short list has no button bar. A tapped item answers with index 1 and its own position and
// leaves the sheet up, while the cancel row hides it.
TEST_F(AlertTest, ShortListRowsAnswerAtOnce) {
  auto sheet = QLAlertView::initWithTableView("", "", rec, {"low", "mid", "high"}, 0, "x", "y");
  showNow(sheet);
  EXPECT_TRUE(sheet->bottomView->isHidden());
  EXPECT_FALSE(sheet->titleLable->superview());
  touch.tap(tk::findByText(sheet, "mid"));
  ASSERT_EQ(rec->clicks.size(), 1u);
  EXPECT_EQ(rec->clicks[0].index, 1);
  EXPECT_EQ(rec->clicks[0].selectIndex, 1);
  EXPECT_TRUE(sheet->isOnShowing());
  touch.tap(tk::findByText(sheet, "Cancel"));
  ASSERT_EQ(rec->clicks.size(), 2u);
  EXPECT_EQ(rec->clicks[1].index, 0);
  // The cancel row's position equals the item count, 3 here, so a receiver must look at `index`
  // before it uses selectIndex on its items.
  EXPECT_EQ(rec->clicks[1].selectIndex, 3);
  EXPECT_FALSE(rec->clicks[1].showing);
  // Without a delegate the rows do nothing, the cancel row included.
  auto mute = QLAlertView::initWithTableView("", "", {}, {"a"}, 0, "x", "y");
  showNow(mute);
  touch.tap(tk::findByText(mute, "Cancel"));
  EXPECT_TRUE(mute->isOnShowing());
}

// A short list that must be confirmed: the bar carries the title between its buttons, a tap only moves the
// mark, confirm reports the marked item and keeps the sheet up, cancel hides and reports zero.
TEST_F(AlertTest, ChoiceListMarksOnATapAndAnswersByItsButtons) {
  // The mark starts on item 1, "fast", so the tap on "slow" below has to change it to 0.
  auto sheet = QLAlertView::initWithChoiceList("Speed", rec, {"slow", "fast"}, 1, "No", "Yes");
  showNow(sheet);
  EXPECT_FALSE(sheet->bottomView->isHidden());
  EXPECT_EQ(sheet->titleLable->superview(), sheet->bottomView);
  // Two items make exactly two rows: no cancel row is added, since the bar has a cancel button.
  EXPECT_EQ(sheet->tableView->numberOfRowsInSection(0), 2);
  EXPECT_FALSE(tk::findByText(sheet, NSLocalizedString("cancel")));
  touch.tap(tk::findByText(sheet, "slow"));
  EXPECT_TRUE(rec->clicks.empty());
  EXPECT_EQ(sheet->tableViewIndex(), 0);
  touch.tap(sheet->buttonOther);
  ASSERT_EQ(rec->clicks.size(), 1u);
  EXPECT_EQ(rec->clicks[0].index, 1);
  EXPECT_EQ(rec->clicks[0].selectIndex, 0);
  EXPECT_TRUE(rec->clicks[0].showing);
  touch.tap(tk::findByText(sheet, "fast"));
  touch.tap(sheet->buttonCancel);
  ASSERT_EQ(rec->clicks.size(), 2u);
  EXPECT_EQ(rec->clicks[1].index, 0);
  EXPECT_FALSE(rec->clicks[1].showing);
}

// Five items are turned on a picker in place of the table. It starts at the index given, 2, and
// answers through the confirm button.
TEST_F(AlertTest, LongListTurnsAWheel) {
  auto sheet = QLAlertView::initWithTableView("", "", rec, {"a", "b", "c", "d", "e"}, 2, "x", "y");
  showNow(sheet);
  ASSERT_TRUE(sheet->pickView);
  EXPECT_TRUE(sheet->tableView->isHidden());
  EXPECT_EQ(sheet->pickView->selectedRowInComponent(0), 2);
  // Dragging the wheel up by two of its 40-point rows brings the fifth to the middle.
  CGPoint mid = touch.centerOf(sheet->pickView);
  touch.drag(mid, CGPointMake(mid.x, mid.y - 2 * 40), 0.3, 6);
  // From row 2, two rows of 40 points lead to row 4, the last one, so the drag ends exactly at the
  // end of the list.
  EXPECT_EQ(sheet->pickView->selectedRowInComponent(0), 4);
  touch.tap(sheet->buttonOther);
  ASSERT_EQ(rec->clicks.size(), 1u);
  EXPECT_EQ(rec->clicks[0].selectIndex, 4);
}

// The moment is 23:30 on 5 May in UTC, so a wheel that ignored the zone would get the day wrong as
// well as the hour.
TEST_F(AlertTest, WheelsReportTheirDateText) {
  // 2024-05-06 07:30:00 in Asia/Shanghai, the pinned zone.
  NSDate when = NSDate::dateWithTimeIntervalSince1970(1714951800);
  // Type 1 reports hours and minutes, type 0 the full date with seconds. The style numbers run the
  // other way: 10 for type 1 and 11 for type 0.
  for (auto [type, want] : {std::pair<int, const char*>{1, "07:30"}, {0, "2024-05-06 07:30:00"}}) {
    auto alert = QLAlertView::initWithTimePicker("T", type, "", when, rec, "No", "Yes");
    EXPECT_EQ(alert->style(), type == 0 ? 11 : 10);
    showNow(alert);
    touch.tap(alert->buttonOther);
    ASSERT_FALSE(rec->clicks.empty());
    EXPECT_EQ(rec->clicks.back().time, want);
    // Confirm does not hide, so the alert is taken down here before the next round shows its own.
    alert->hide();
  }
}

// Both sliders are set to 0: the plain one stops at 3 and the bell one reaches 0. The bell's label
// shows a percentage from the start.
TEST_F(AlertTest, SlidersStopAtTheirFloor) {
  auto plain = QLAlertView::initWithSlider("T", "", 7, rec, "No", "Yes");
  auto bell = QLAlertView::initWithBellSlider("T", "", 7, rec, "No", "Yes");
  EXPECT_TRUE(bell->isBellVoice());
  plain->slider->setValue(0);
  bell->slider->setValue(0);
  EXPECT_DOUBLE_EQ(plain->slider->value(), 3);
  EXPECT_DOUBLE_EQ(bell->slider->value(), 0);
  EXPECT_EQ(bell->sliderLable->text(), "7%");
  for (auto& alert : {plain, bell}) {
    ASSERT_TRUE(alert->slider->currentThumbImage());
    EXPECT_EQ(alert->slider->currentThumbImage()->name, "bg-alarm-slider");
  }
  showNow(plain);
  plain->slider->setValue(10);
  // Setting a slider's value from code sends no value-changed event, so the test sends it to make
  // the label follow.
  plain->slider->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(plain->sliderLable->text(), "10");
  // The label keeps its right edge at 270 and the slider ends before the label begins, so the two
  // do not overlap.
  EXPECT_LE(ViewFrame::right(*plain->slider), ViewFrame::left(*plain->sliderLable));
  EXPECT_DOUBLE_EQ(ViewFrame::right(*plain->sliderLable), 270);
  touch.tap(plain->buttonOther);
  EXPECT_EQ(rec->clicks.back().value, 10);
  // The label is rewritten at once, without another move of the slider.
  plain->setIsPercentageSlider(true);
  EXPECT_EQ(plain->sliderLable->text(), "10%");
}

TEST_F(AlertTest, ProgressShowsItsShareAndNeverDividesByZero) {
  // 50 of 200 is 0.25. 400 of 200 would be 2 and is held at 1. A total of 0 gives 0, whatever the
  // value.
  struct Case {
    float total;
    int value;
    double progress;
    const char* percent;
  } cases[] = {{200, 50, 0.25, "25%"}, {200, 400, 1.0, "100%"}, {0, 50, 0.0, "0%"}};
  for (const auto& c : cases) {
    auto alert = QLAlertView::initWithProgress("Download", "m", 0, c.total, rec, "Stop", "");
    alert->setValue(c.value);
    EXPECT_DOUBLE_EQ(alert->progressView->progress(), c.progress) << c.total;
    // The text with the percentage takes the place of the message "m" given at creation.
    EXPECT_EQ(alert->messageLable->text(), std::string("Downloading ") + c.percent);
  }
}

// With updateDeviceVersion stored as "1" before the alert is built, a tap on the close icon
// neither hides the alert nor reaches the delegate.
TEST_F(AlertTest, MandatoryUpdateCloseIconIsInert) {
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("1"), "updateDeviceVersion");
  auto update = QLAlertView::initWithUpdate("New", "firmware", rec, "x", "Update");
  showNow(update);
  // Makes sure the icon is in the view tree, directly on the background view; otherwise a tap that
  // does nothing would prove nothing.
  ASSERT_EQ(update->buttonCancel->superview(), update->backgroundView);
  touch.tap(update->buttonCancel);
  EXPECT_TRUE(update->isOnShowing());
  EXPECT_TRUE(rec->clicks.empty());
  update->setIsReminder(true);  // a reminder always closes
  // The check box changes its own state and reports nothing, which the count of one click at the
  // end confirms.
  touch.tap(update->checkBgBtn);
  EXPECT_TRUE(update->checkBtnSelected());
  touch.tap(update->buttonCancel);
  EXPECT_FALSE(update->isOnShowing());
  ASSERT_EQ(rec->clicks.size(), 1u);
  EXPECT_EQ(rec->clicks[0].index, 0);
}

// The text runs from 15 down to 1, so 14 turns of a second give the 15 texts, and the fifteenth
// turn brings the report.
TEST_F(AlertTest, CountdownReportsOnceAfterFifteenSeconds) {
  auto alert = QLAlertView::initWithTitle("Logged in elsewhere", "m", rec, "", "OK");
  alert->setTag(105);
  showNow(alert);
  alert->setLogout(true);
  std::vector<std::string> shown{alert->messageLable->text()};
  for (int i = 0; i < 14; ++i) {
    runForMs(1000);
    shown.push_back(alert->messageLable->text());
  }
  EXPECT_EQ(shown.front(), "15 s until you are logged out");
  EXPECT_EQ(shown.back(), "1 s until you are logged out");
  EXPECT_TRUE(rec->clicks.empty());
  runForMs(1000);
  ASSERT_EQ(rec->clicks.size(), 1u);
  // The countdown reports the cancel index although this alert has no cancel button, so a receiver
  // cannot tell the two apart by index.
  EXPECT_EQ(rec->clicks[0].index, 0);
  EXPECT_TRUE(rec->clicks[0].showing) << "the countdown does not hide the alert";
  EXPECT_EQ(alert->messageLable->text(), "");
  runForMs(30000);
  // Another 30 seconds bring nothing, so the countdown ends with its first report and does not
  // start over.
  EXPECT_EQ(rec->clicks.size(), 1u);
  // A button first stops it.
  auto early = QLAlertView::initWithTitle("T", "m", rec, "", "OK");
  showNow(early);
  early->setLogout(true);
  runForMs(3000);
  touch.tap(early->buttonOther);
  runForMs(20000);
  // The tap comes 3 seconds in, and the 20 seconds after it outlast the remaining 12. The total of
  // 2 is one report from each alert.
  EXPECT_EQ(rec->clicks.size(), 2u);
}

// `built` was never shown, so the notification must not make it report a hide; the one dissMiss in
// the shared list comes from `shown`.
TEST_F(AlertTest, HideNotificationHidesShownAlertsOnly) {
  auto shown = QLAlertView::initWithTitle("A", "m", rec, "No", "");
  auto built = QLAlertView::initWithTitle("B", "m", rec, "No", "");
  showNow(shown);
  NSNotificationCenter::defaultCenter().postNotificationName(QLAlertView::kHideNotification);
  EXPECT_FALSE(shown->isOnShowing());
  EXPECT_FALSE(built->isOnShowing());
  EXPECT_EQ(std::count(rec->events.begin(), rec->events.end(), "dissMiss"), 1);
}

TEST_F(AlertTest, NameEntryRefusesTheTwentyFirstUnit) {
  auto alert = QLAlertView::initWithEdit("Name", "nickname", rec, "No", "Yes");
  // The placeholder in light grey bold 14.
  auto hint = alert->editTextField->attributedPlaceholder;
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->string(), "nickname");
  auto attrs = hint->attributesAtIndex(0);
  auto font = std::get<std::shared_ptr<UIFont>>(attrs.at(NSFontAttributeName));
  EXPECT_TRUE(font->isBold());
  EXPECT_EQ(font->pointSize, 14);
  auto colour = std::get<std::shared_ptr<UIColor>>(attrs.at(NSForegroundColorAttributeName));
  // Packs red, green and blue, each rounded to 0 to 255, into one number, so a single comparison
  // checks all three: 190, 194 and 198.
  EXPECT_EQ(
      std::lround(colour->red * 255) * 65536 + std::lround(colour->green * 255) * 256 + std::lround(colour->blue * 255),
      190 * 65536 + 194 * 256 + 198);
  showNow(alert);
  ASSERT_TRUE(alert->editTextField->becomeFirstResponder());
  // Of 21 letters 20 go in, and the single refusal brings the single toast counted below.
  EXPECT_EQ(touch.type(std::string(21, 'a')), 20u);
  runUntilIdle();
  EXPECT_EQ(toasts(), 1u);
  EXPECT_EQ(tk::findAll<ProgressHUDView>(window())[0]->detailsLabel()->text(), NSLocalizedString("nickNameErr"));
  alert->editTextField->deleteBackward();
  EXPECT_EQ(alert->editText(), std::string(19, 'a'));
  alert->setEditText("");
  // Ten of these eleven characters go in, half as many as letters: each takes up two of the twenty
  // places.
  EXPECT_EQ(touch.type("一二三四五六七八九十十"), 10u);
  // A name already too long can still be shortened.
  alert->setEditText(std::string(24, 'b'));
  // setEditText() let 24 letters stand. 23 is still over the limit, so the field must allow any
  // change that shortens the text, not just those that end within 20.
  alert->editTextField->deleteBackward();
  EXPECT_EQ(alert->editText().size(), 23u);
  runForMs(3500);  // the toasts cover the window while they show (a long text, the longest: 3 s)
  touch.tap(alert->buttonOther);
  ASSERT_FALSE(rec->clicks.empty());
  EXPECT_EQ(rec->clicks.back().editText, std::string(23, 'b'));
  // The sound-name form takes anything.
  auto sound = QLAlertView::initSoundWithEdit("Sound", "", rec, "No", "Yes", "ring");
  showNow(sound);
  EXPECT_EQ(sound->editText(), "ring");
  ASSERT_TRUE(sound->editTextField->becomeFirstResponder());
  // All 30 letters go in, so the limit belongs to the name form and not to the text field both
  // forms use.
  EXPECT_EQ(touch.type(std::string(30, 'c')), 30u);
}

TEST_F(AlertTest, PasswordRefusesSpacesAndHashesAndTheCardRisesOnce) {
  auto alert = QLAlertView::initWithLoginAndPassword("Login", "m", "user", "password", rec, "No", "Yes");
  showNow(alert);
  // The name starts as "admin" and not as the "user" passed in, and the message "m" is not shown
  // in this style.
  EXPECT_EQ(alert->userName(), "admin");
  EXPECT_TRUE(!alert->messageLable || !alert->messageLable->superview());
  // Taken before the keyboard comes, so that the rise of 120 and the return at the end are
  // measured from the same place.
  double top = ViewFrame::top(*alert->contentView);
  ASSERT_TRUE(alert->pwdTextField->becomeFirstResponder());
  runForMs(300);
  EXPECT_DOUBLE_EQ(ViewFrame::top(*alert->contentView), top - 120);
  // A second will-show notification while the card is up must not raise it again, to 240.
  NSNotificationCenter::defaultCenter().postNotificationName(UIKeyboardWillShowNotification);
  runForMs(300);
  EXPECT_DOUBLE_EQ(ViewFrame::top(*alert->contentView), top - 120);
  // Of six characters the space and the hash are refused one by one: four go in, and each refusal
  // brings its own toast.
  EXPECT_EQ(touch.type("ab c#d"), 4u);
  runUntilIdle();
  EXPECT_EQ(alert->password(), "abcd");
  EXPECT_EQ(toasts(), 2u);
  // The paste at the end of "abcd" is refused whole, not cut to fit, so the deletion below still
  // starts from four characters.
  EXPECT_FALSE(alert->pwdTextField->replaceRange({4, 0}, "1234567890123")) << "a 13-character paste";
  alert->pwdTextField->deleteBackward();
  EXPECT_EQ(alert->password(), "abc");
  EXPECT_TRUE(alert->pwdTextField->secureTextEntry);
  runForMs(4000);  // the refusal toasts have gone
  touch.tap(alert->eyeButton);
  EXPECT_FALSE(alert->pwdTextField->secureTextEntry);
  touch.tap(alert->eyeButton);
  EXPECT_TRUE(alert->pwdTextField->secureTextEntry);
  // Return puts the keyboard down, and the card goes back to the top it had before typing.
  alert->pwdTextField->pressReturn();
  runForMs(300);
  EXPECT_DOUBLE_EQ(ViewFrame::top(*alert->contentView), top);
}

// Orientation notifications are counted by holder: each begin adds one and each end takes one off.
// Typing has to take off every holder's and later give back the same number, which is why the test
// adds a holder of its own.
TEST_F(AlertTest, TypingStopsTheScreenTurningUntilTheKeyboardGoesDown) {
  auto& device = UIDevice::currentDevice();
  device.beginGeneratingDeviceOrientationNotifications();  // another holder besides the application
  int turns = 0;
  auto o = NSNotificationCenter::defaultCenter().addObserverForName(UIDeviceOrientationDidChangeNotification, nullptr,
                                                                    [&](const NSNotification&) { ++turns; });
  auto alert = QLAlertView::initWithEdit("Name", "name", rec, "No", "Yes");
  showNow(alert);
  ASSERT_TRUE(alert->editTextField->becomeFirstResponder());
  runForMs(300);
  EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
  // The device is turned during typing, and the count staying at 0 shows that observers hear
  // nothing of it.
  device.deviceDidTurn(UIDeviceOrientationLandscapeRight);
  EXPECT_EQ(turns, 0);
  NSNotificationCenter::defaultCenter().postNotificationName(UIKeyboardWillShowNotification);  // no second stop
  alert->editTextField->pressReturn();
  runForMs(300);
  // Both holders have theirs back.
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  // Ending the test's own hold must leave the application's. Had typing given back only one, the
  // device would stop here and the next check would fail.
  device.endGeneratingDeviceOrientationNotifications();
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  device.deviceDidTurn(UIDeviceOrientationLandscapeRight);
  EXPECT_EQ(turns, 1);
  // Turned back so that the second half starts from portrait, as the first did.
  device.deviceDidTurn(UIDeviceOrientationPortrait);
  alert->hide();  // (an alert still up would hear the next keyboard too)
  runForMs(1000);

  // An alert that hides with the keyboard still up gives them back too.
  auto login = QLAlertView::initWithLoginAndPassword("Login", "m", "user", "password", rec, "No", "Yes");
  showNow(login);
  ASSERT_TRUE(login->pwdTextField->becomeFirstResponder());
  runForMs(300);
  EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
  // Cancel is tapped while the password field is still being typed in, so here the hide has to
  // give the notifications back, not the return key.
  touch.tap(login->buttonCancel);
  runForMs(1000);
  EXPECT_FALSE(login->isOnShowing());
  EXPECT_EQ(rec->events.back(), "click 0");
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  // The block holds `turns` by reference, so the observer has to go before the test returns.
  NSNotificationCenter::defaultCenter().removeObserver(o.get());
}

TEST_F(AlertTest, AlarmTextsFollowTheTypeTable) {
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("en"), "languages");
  // atype comes as text or as a number, and a cmdType beside it takes over: "2" alone gives
  // home_alarm_2, but with cmdType 5 it gives sensor_alarm_list_61700. Several codes share one
  // text, as 61696 and 61712 do.
  struct Case {
    Json::Value atype;
    Json::Value cmdType;
    const char* key;
  } cases[] = {
      {"2", Json::Value(), "home_alarm_2"},
      {101, Json::Value(), "home_alarm_100"},
      {"325", Json::Value(), "bell_other_alarm"},
      {"3", Json::Value(), "home_alarm_3"},
      {"2", 5, "sensor_alarm_list_61700"},
      {"61696", Json::Value(), "sensor_alarm_list_61712"},
      {"61712", Json::Value(), "sensor_alarm_list_61712"},
      {"62737", Json::Value(), "sensor_alarm_list_61700"},
      {"62729", Json::Value(), "sensor_alarm_list_62746"},
      {"185", Json::Value(), "home_alarm_12"},
      {"170", Json::Value(), "home_alarm_901"},
      {"228", Json::Value(), "lock_alarm_228"},
      {"23", Json::Value(), "alarm_type_face_detect"},
  };
  for (const auto& c : cases) {
    Json::Value alarm;
    // Only the part before the space reaches the message; the time of day is dropped.
    alarm["atss"] = "2024-05-06 07:30:00";
    alarm["atype"] = c.atype;
    if (!c.cmdType.isNull()) alarm["cmdType"] = c.cmdType;
    // The date and the type's text fill the message's places as arguments, never as a format.
    EXPECT_EQ(QLAlertView::getAlarmMessage(alarm), "Alarm on 2024-05-06: " + NSLocalizedString(c.key)) << c.key;
    std::string code = c.atype.isString() ? c.atype.asString() : std::to_string(c.atype.asInt());
    // A record with a cmdType is looked up under the code "901". That is not the key
    // home_alarm_901, which belongs to code 170.
    if (!c.cmdType.isNull()) code = "901";
    EXPECT_EQ(QLAlertView::alarmTypeKey(code), c.key) << code;
  }
  Json::Value cloudAlarm;
  // The number 101 makes this a cloud alarm, which shows the cloud picture and changes the
  // background image.
  cloudAlarm["atype"] = 101;
  auto cloud = QLAlertView::initWithAlarm("Alarm", "", cloudAlarm, rec, "Close", "Look");
  EXPECT_TRUE(cloud->isCloudAlarm());
  EXPECT_FALSE(cloud->alarmCloudImageView->isHidden());
  EXPECT_EQ(cloud->alarmImageView->dumpImageName(), "demohome_alarm_bg_pic_cloud");
  // Text in place of an object must be accepted without failing, and it counts as no cloud alarm.
  auto plain = QLAlertView::initWithAlarm("Alarm", "", Json::Value("not a record"), rec, "Close", "Look");
  EXPECT_FALSE(plain->isCloudAlarm());
  // Puts percent signs into both arguments, the date and the type's text. If either were read as a
  // format, its %n or %@ would be used up or replaced; they have to come out as they went in.
  foundation().useScratchBundle();
  foundation().writeBundleFile(
      "en.lproj/Localizable.strings",
      "\"DEMOHOME_alarm_message\" = \"%@ alarm: %@\";\n\"home_alarm_100\" = \"%@%n motion\";\n");
  // Reset after the strings file is written, so that the lookups below find the new texts.
  NSBundle::mainBundle().reset();
  Json::Value alarm;
  // Cut at the space like a real date, this leaves "%n%@" as the first argument.
  alarm["atss"] = "%n%@ 07:30:00";
  alarm["atype"] = 101;
  EXPECT_EQ(QLAlertView::getAlarmMessage(alarm), "%n%@ alarm: %@%n motion");
}

// A caller's view given lower in its own frame (the about page's QR share sits at a third of the page) is
// centred in the custom style's content area by its own height: it never lies over the buttons.
TEST_F(AlertTest, ACustomViewStaysInTheContentAreaWhereverItsFrameBegins) {
  // Kept at 173, a view 140 high would reach down to 313 in the content area, so its own origin
  // has to be ignored.
  auto qr = std::make_shared<UIView>(CGRectMake(0, 173, 280, 140));
  auto alert = QLAlertView::initWithCustomStyle(4, "Share the app", qr, rec, "", "OK");
  showNow(alert);
  ASSERT_TRUE(alert->buttonOther);
  // Converting to a null view gives window coordinates, so the two rectangles can be compared
  // whatever parents the views have.
  const CGRect view = qr->convertRectToView(qr->bounds(), nullptr);
  const CGRect button = alert->buttonOther->convertRectToView(alert->buttonOther->bounds(), nullptr);
  EXPECT_LE(CGRectGetMaxY(view), button.origin.y);
  alert->hide();
}

// The alerts are pushed in the order of their style numbers, 0 to 15, because the loop takes the
// position as the style. A new style goes in at the place of its number.
TEST_F(AlertTest, EveryStyleMatchesItsGolden) {
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("en"), "languages");
  // Makes a new view on each call: a view has one parent, so a shared one would move from alert to
  // alert and be missing from the earlier ones.
  auto custom = [] {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 200, 80));
    v->setBackgroundColor(UIColor::colorWithRed(0.9, 0.95, 1, 1));
    return v;
  };
  Json::Value alarm;
  alarm["atss"] = "2024-05-06 07:30:00";
  alarm["atype"] = "2";
  NSDate when = NSDate::dateWithTimeIntervalSince1970(1714951800);
  std::vector<std::shared_ptr<QLAlertView>> alerts;
  alerts.push_back(QLAlertView::initWithTitle("Title", "A message on one line", rec, "Cancel", "OK"));
  alerts.push_back(QLAlertView::initWithEdit("Name", "nickname", rec, "Cancel", "OK"));
  QLAlertView::Content two;
  two.style = 2;
  two.title = "Notice";
  two.message = "Header picture alert";
  two.cancelTitle = "Cancel";
  two.otherTitle = "OK";
  alerts.push_back(QLAlertView::initWithStyle(two));
  alerts.push_back(QLAlertView::initWithErrorTitle("Error", "Something failed", rec, "Cancel", "Retry"));
  alerts.push_back(QLAlertView::initWithCustomStyle(4, "Custom", custom(), rec, "Cancel", "OK"));
  alerts.push_back(QLAlertView::initWithCustomStyle(5, "Custom", custom(), rec, "Cancel", "OK"));
  alerts.push_back(QLAlertView::initWithLoginAndPassword("Login", "", "user", "password", rec, "Cancel", "OK"));
  alerts.push_back(QLAlertView::initWithAlarm("Alarm", "", alarm, rec, "Close", "Look"));
  alerts.push_back(QLAlertView::initWithUpdate("New firmware", "Version 2 is ready to install.", rec, "x", "Update"));
  alerts.push_back(
      QLAlertView::initWithTableView("", "", rec, {"HD", "SD", "Auto", "Low", "Lowest"}, 1, "Cancel", "OK"));
  alerts.push_back(QLAlertView::initWithTimePicker("Time", 1, "", when, rec, "Cancel", "OK"));
  alerts.push_back(QLAlertView::initWithTimePicker("Date", 0, "", when, rec, "Cancel", "OK"));
  alerts.push_back(QLAlertView::initWithSlider("Sensitivity", "", 40, rec, "Cancel", "OK"));
  auto progress = QLAlertView::initWithProgress("Download", "file.mp4", 0, 200, rec, "Stop", "");
  // 50 of 200 draws the bar a quarter full, so the picture shows both the filled and the empty
  // part.
  progress->setValue(50);
  alerts.push_back(progress);
  alerts.push_back(QLAlertView::initWithVideoCard("Card", custom(), false, rec, "Later", "Use"));
  alerts.push_back(QLAlertView::initWithVideoCard("", custom(), true, rec, "Later", "Use"));
  for (size_t i = 0; i < alerts.size(); ++i) {
    auto& alert = alerts[i];
    // Stops the test at the first mismatch, since the golden's name carries the same number and
    // the later pictures would be compared with those of other styles.
    ASSERT_EQ(alert->style(), static_cast<long>(i));
    showNow(alert);
    EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "uikit_views_alert_style_" + std::to_string(i)))
        << tk::dumpViewTree(alert);
    // The picture is of the whole window, so each alert has to be gone before the next one is
    // shown.
    alert->hide();
    runForMs(10);
  }
}

}  // namespace
