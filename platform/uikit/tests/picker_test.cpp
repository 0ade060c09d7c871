#include "platform/uikit/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class PickerTest : public tk::UIKitTest {};

// Two wheels: 10 numbers and 3 colours; the delegate leaves the widths and heights out.
class Wheel : public UIPickerViewDataSource, public UIPickerViewDelegate {
 public:
  long components = 2;
  long firstRows = 10;
  std::vector<std::string> picks;
  long numberOfComponentsInPickerView(UIPickerView&) override { return components; }
  long pickerViewNumberOfRowsInComponent(UIPickerView&, long c) override { return c == 0 ? firstRows : 3; }
  std::optional<std::string> pickerViewTitleForRowForComponent(UIPickerView&, long row, long c) override {
    if (c == 1) return std::vector<std::string>{"red", "green", "blue"}[static_cast<size_t>(row)];
    return std::string("n") + std::to_string(row);
  }
  void pickerViewDidSelectRowInComponent(UIPickerView&, long row, long c) override {
    picks.push_back(std::to_string(c) + ":" + std::to_string(row));
  }
};

TEST_F(PickerTest, TurnsByDragAndTapReportsOnLiftAndKeepsSelectionsInRange) {
  auto picker = std::make_shared<UIPickerView>(CGRectMake(0, 100, 320, 0));
  EXPECT_EQ(picker->frame().size.height, 216);  // the standard wheel height
  auto wheel = std::make_shared<Wheel>();
  picker->dataSource = wheel;
  picker->delegate = wheel;
  window()->addSubview(picker);
  picker->layoutIfNeeded();
  ASSERT_EQ(picker->numberOfComponents(), 2);
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
  EXPECT_EQ(picker->selectedRowInComponent(5), -1);
  // Only rows near the middle have views: 216 points hold the middle row and three each side.
  EXPECT_NE(picker->viewForRow(3, 0), nullptr);
  EXPECT_EQ(picker->viewForRow(5, 0), nullptr);

  tk::TouchInjector touch;
  const double midY = 100 + 108;
  // Dragging up by three rows on the left wheel brings n3 to the middle.
  touch.drag(CGPointMake(80, midY), CGPointMake(80, midY - 3 * 32), 0.3, 6);
  EXPECT_EQ(picker->selectedRowInComponent(0), 3);
  // A tap one row below the middle of the right wheel turns it one row.
  touch.tap(CGPointMake(240, midY + 32));
  EXPECT_EQ(picker->selectedRowInComponent(1), 1);
  // A drag far past the end stops on the last row; a drag that comes back where it began reports nothing.
  touch.drag(CGPointMake(240, midY), CGPointMake(240, midY - 400), 0.3, 6);
  touch.drag(CGPointMake(80, midY), CGPointMake(80, midY + 40), 0.2, 2);
  touch.drag(CGPointMake(80, midY + 40), CGPointMake(80, midY), 0.2, 2);
  EXPECT_EQ(picker->selectedRowInComponent(1), 2);
  EXPECT_EQ(wheel->picks, (std::vector<std::string>{"0:3", "1:1", "1:2", "0:2", "0:3"}));
  EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(picker->viewForRow(2, 1))->text(), "blue");

  // Selecting in code is clamped and never reported; a reload with fewer rows pulls the selection in.
  picker->selectRow(99, 0, true);
  EXPECT_EQ(picker->selectedRowInComponent(0), 9);
  wheel->firstRows = 4;
  picker->reloadComponent(0);
  EXPECT_EQ(picker->selectedRowInComponent(0), 3);
  wheel->firstRows = 0;
  picker->reloadAllComponents();
  EXPECT_EQ(picker->selectedRowInComponent(0), -1);
  touch.tap(CGPointMake(80, midY + 32));  // an empty wheel does not turn
  EXPECT_EQ(wheel->picks.size(), 5u);
}

TEST_F(PickerTest, TitlesMissingFromTheDelegateShowAsQuestionMarks) {
  struct Bare : UIPickerViewDataSource {
    long numberOfComponentsInPickerView(UIPickerView&) override { return 1; }
    long pickerViewNumberOfRowsInComponent(UIPickerView&, long) override { return 2; }
  };
  auto picker = std::make_shared<UIPickerView>();
  auto source = std::make_shared<Bare>();
  picker->dataSource = source;
  picker->layoutIfNeeded();
  EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(picker->viewForRow(0, 0))->text(), "?");
}

// Only rows mostly in view have views: a sliver of a row at the wheel's top or bottom edge would show as a
// stray mark next to what lies outside the wheel (the title of the pop-up holding it).
TEST_F(PickerTest, RowsShowOnlyWhereMostOfThemLieInsideTheWheel) {
  auto wheel = std::make_shared<Wheel>();
  wheel->firstRows = 40;
  // 300 points: the middle row and four each side whole, the fifth 6 points in; 216 points: three each side,
  // the third 28 of its 32 points in.
  for (auto [height, reach] : {std::pair{300.0, 4L}, std::pair{216.0, 3L}}) {
    SCOPED_TRACE(height);
    auto picker = std::make_shared<UIPickerView>(CGRectMake(0, 100, 280, height));
    picker->dataSource = wheel;
    picker->delegate = wheel;
    window()->addSubview(picker);
    picker->selectRow(20, 0, false);
    picker->layoutIfNeeded();
    EXPECT_TRUE(picker->viewForRow(20 - reach, 0));
    EXPECT_TRUE(picker->viewForRow(20 + reach, 0));
    EXPECT_FALSE(picker->viewForRow(20 - reach - 1, 0));
    EXPECT_FALSE(picker->viewForRow(20 + reach + 1, 0));
    for (const auto& row : picker->subviews()) {
      const CGRect f = row->frame();
      const double inside = std::min(CGRectGetMaxY(f), height) - std::max(f.origin.y, 0.0);
      EXPECT_GE(inside, 0.75 * f.size.height) << "a row at y " << f.origin.y;
    }
    picker->removeFromSuperview();
  }
}

class DatePickerTest : public tk::UIKitTest {
 protected:
  std::shared_ptr<UIDatePicker> make(UIDatePickerMode mode) {
    auto p = std::make_shared<UIDatePicker>();
    p->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    p->setDatePickerMode(mode);
    window()->addSubview(p);
    p->layoutIfNeeded();
    p->addAction([this](UIControl&) { ++changes; }, UIControlEventValueChanged);
    return p;
  }
  static std::string title(UIDatePicker& p, long row, long c) {
    auto v = std::dynamic_pointer_cast<UILabel>(p.wheels()->viewForRow(row, c));
    return v ? v->text() : "<none>";
  }
  int changes = 0;
};

// 2026-12-17 15:42:30 UTC, a Thursday.
constexpr double kMoment = 1797522150;

TEST_F(DatePickerTest, CountDownWheelsShowHoursAndMinutesIn24HourFormAndKeepTheDay) {
  auto p = make(UIDatePickerModeCountDownTimer);
  EXPECT_EQ(p->frame().size.width, 320);
  p->setDate(NSDate(kMoment), true);
  EXPECT_EQ(changes, 0);  // in code: not reported
  EXPECT_EQ(p->wheels()->selectedRowInComponent(0), 15);
  EXPECT_EQ(p->wheels()->selectedRowInComponent(1), 42);
  EXPECT_EQ(title(*p, 15, 0), "15");
  EXPECT_EQ(title(*p, 42, 1), "42");
  EXPECT_EQ(p->countDownDuration(), 15 * 3600 + 42 * 60);

  // A turn of the hour wheel two rows down sets 17:42 on the same day, seconds dropped.
  tk::TouchInjector touch;
  CGPoint mid = touch.centerOf(p);
  touch.drag(CGPointMake(mid.x - 60, mid.y), CGPointMake(mid.x - 60, mid.y - 64), 0.2, 4);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p->date().timeIntervalSince1970(), kMoment - 30 + 2 * 3600);
  p->setCountDownDuration(90 * 60);
  EXPECT_EQ(p->wheels()->selectedRowInComponent(0), 1);
  EXPECT_EQ(p->wheels()->selectedRowInComponent(1), 30);
}

TEST_F(DatePickerTest, DateWheelsRollAMissingDayBackAndLimitsHold) {
  auto p = make(UIDatePickerModeDate);
  // 2026-01-31.
  p->setDate(NSDate(1769817600), false);
  EXPECT_EQ(title(*p, p->wheels()->selectedRowInComponent(1), 1), "January");
  // Turning the month wheel to February by a tap one row below its middle: February has no 31st, so the
  // day goes back to the 28th.
  tk::TouchInjector touch;
  CGPoint mid = touch.centerOf(p);
  touch.tap(CGPointMake(mid.x, mid.y + 32));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p->date().timeIntervalSince1970(), 1769817600 + 28 * 86400.0);  // 2026-02-28
  // Limits clamp dates set in code and dates turned to.
  p->setMinimumDate(NSDate(1769817600 + 40 * 86400.0));
  EXPECT_EQ(p->date().timeIntervalSince1970(), 1769817600 + 40 * 86400.0);
  p->setMaximumDate(NSDate(1769817600 + 50 * 86400.0));
  p->setDate(NSDate(kMoment));
  EXPECT_EQ(p->date().timeIntervalSince1970(), 1769817600 + 50 * 86400.0);
}

// The day, month and year wheels are as wide as their longest rows: in the pop-up's 280 points every month
// shows whole ("September" was cut to "Septe..." when the three shared the width evenly), in each language.
TEST_F(DatePickerTest, DateWheelsFitTheirLongestRowsInEveryLanguage) {
  for (const char* language : {"en_GB", "zh-Hans", "zh-Hant"}) {
    SCOPED_TRACE(language);
    auto p = std::make_shared<UIDatePicker>(CGRectMake(0, 0, 280, 300));
    p->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    p->setLocale(NSLocale::localeWithLocaleIdentifier(language));
    p->setDatePickerMode(UIDatePickerModeDate);
    window()->addSubview(p);
    p->layoutIfNeeded();
    auto wheels = p->wheels();
    double right = 0;
    for (long c = 0; c < 3; ++c) {
      // The wheels stand side by side within the picker.
      auto first = wheels->viewForRow(wheels->selectedRowInComponent(c), c);
      ASSERT_NE(first, nullptr);
      EXPECT_GE(first->frame().origin.x, right);
      right = CGRectGetMaxX(first->frame());
      EXPECT_LE(right, 280);
    }
    for (long month = 0; month < 12; ++month) {
      wheels->selectRow(month, 1, false);
      for (long c = 0; c < 3; ++c) {
        auto row = std::dynamic_pointer_cast<UILabel>(wheels->viewForRow(wheels->selectedRowInComponent(c), c));
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->currentLayout().truncated()) << row->text();
      }
    }
    // The widest year and day rows too.
    wheels->selectRow(2088 - 1900, 2, false);
    wheels->selectRow(27, 0, false);
    for (long c : {0L, 2L}) {
      auto row = std::dynamic_pointer_cast<UILabel>(wheels->viewForRow(wheels->selectedRowInComponent(c), c));
      ASSERT_NE(row, nullptr);
      EXPECT_FALSE(row->currentLayout().truncated()) << row->text();
    }
    p->removeFromSuperview();
  }
}

TEST_F(DatePickerTest, DateAndTimeRowsNameTheWeekdayAndMinutesFollowTheInterval) {
  auto p = make(UIDatePickerModeDateAndTime);
  p->setMinuteInterval(15);
  p->setDate(NSDate(kMoment));
  EXPECT_EQ(p->date().timeIntervalSince1970(), kMoment - 12 * 60);  // down to 15:30
  long day = p->wheels()->selectedRowInComponent(0);
  EXPECT_EQ(title(*p, day, 0), "Thu 17 Dec");
  EXPECT_EQ(title(*p, day + 1, 0), "Fri 18 Dec");
  EXPECT_EQ(p->wheels()->numberOfRowsInComponent(2), 4);
  EXPECT_EQ(title(*p, 2, 2), "30");
  // The day wheel takes what the narrow hour and minute wheels leave.
  EXPECT_EQ(p->wheels()->rowSizeForComponent(1).width, 60);
  EXPECT_EQ(p->wheels()->rowSizeForComponent(2).width, 60);
  EXPECT_EQ(p->wheels()->rowSizeForComponent(0).width, 320 - 2 * 60 - 2 * 5);
  p->setMinuteInterval(7);  // does not divide an hour
  EXPECT_EQ(p->minuteInterval(), 1);
}

}  // namespace
