// The month calendar: which days show, may be chosen and carry dots, the month arrows' limits, and what a
// choice tells the delegate.
#include "platform/foundation/calendar.h"

#include <gtest/gtest.h>

#include "app/uikit/HVCalendarView.h"
#include "platform/foundation/date_formatter.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

NSDate day(const char* text) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  return *f.dateFromString(text);
}

class Picks : public SelectDateDelegate {
 public:
  void selectDay(const std::string& d) override {
    days.push_back(d);
    // A page that closes the calendar itself on a choice, before the calendar's own close.
    if (auto c = hideOnChoice.lock(); c && c->isShow) c->hide();
  }
  std::weak_ptr<HVCalendarView> hideOnChoice;
  void datePickerBtnClick(const std::string& d) override { months.push_back(d); }
  std::vector<std::string> days, months;
};

class Calendar : public tk::UIKitTest {
 protected:
  std::shared_ptr<HVCalendarView> make(const char* today) {
    host = std::make_shared<UIView>(CGRectMake(0, 0, 375, 667));
    window()->addSubview(host);
    auto c = HVCalendarView::initWithFrame(CGRectMake(0, 0, 375, 419), host);
    c->setToday(day(today));
    c->setDate(day(today));
    c->selectDateDelegate = picks;
    return c;
  }
  std::shared_ptr<UIView> host;
  std::shared_ptr<Picks> picks = std::make_shared<Picks>();
};

TEST_F(Calendar, DaysOfTheCurrentMonthUpToTodayMayBeChosen) {
  auto c = make("2024-03-15 12:00:00");
  // March 2024 begins on a Friday (item 5).
  EXPECT_EQ(HVCalendarView::firstWeekdayInThisMonth(c->date()), 5);
  EXPECT_EQ(HVCalendarView::totaldaysInMonth(c->date()), 31);
  EXPECT_EQ(c->keyOfItem(4), "");
  EXPECT_EQ(c->keyOfItem(5), "20240301");
  EXPECT_TRUE(c->canSelectItem(5 + 14));   // the 15th
  EXPECT_FALSE(c->canSelectItem(5 + 15));  // the 16th
  EXPECT_FALSE(c->canSelectItem(5 + 31));  // past the month
  c->show();
  c->collectionViewDidSelectItemAtIndexPath(*c->collectionView(), {1, 5 + 15});
  EXPECT_TRUE(picks->days.empty());
  // Not in the list and without the close-on-any-choice flag: told, but the calendar stays open.
  c->collectionViewDidSelectItemAtIndexPath(*c->collectionView(), {1, 5 + 9});
  EXPECT_EQ(picks->days, (std::vector<std::string>{"2024-03-10"}));
  EXPECT_TRUE(c->isShow);
  c->setDateList({"20240310"});
  c->collectionViewDidSelectItemAtIndexPath(*c->collectionView(), {1, 5 + 9});
  EXPECT_FALSE(c->isShow);
  EXPECT_EQ(c->selectDate, "20240310");
}

// After a day is chosen the calendar opens again in its place: whether the page closed it too before the
// calendar's own close, and whether it is opened again at once, while it still slides away, or once gone.
TEST_F(Calendar, ItOpensAgainInItsPlaceAfterADayWasChosen) {
  const struct {
    bool pageHidesToo;
    int reopenAfterMs;
  } cases[] = {{false, 700}, {true, 700}, {false, 100}, {true, 100}};
  for (const auto& k : cases) {
    auto c = make("2024-03-15 12:00:00");
    picks->hideOnChoice = k.pageHidesToo ? c : nullptr;
    c->setDateList({"20240310", "20240312"});
    const CGRect place = c->frame();
    c->show();
    runForMs(700);
    c->collectionViewDidSelectItemAtIndexPath(*c->collectionView(), {1, 5 + 9});
    EXPECT_FALSE(c->isShow);
    runForMs(k.reopenAfterMs);
    c->show();
    runForMs(700);
    const std::string shown = std::string(k.pageHidesToo ? "page hides too" : "calendar alone") + ", reopened after " +
                              std::to_string(k.reopenAfterMs) + " ms";
    EXPECT_TRUE(c->isShow) << shown;
    EXPECT_EQ(c->superview(), host) << shown;
    EXPECT_EQ(c->frame(), place) << shown;
    // And a second choice closes it again, to leave the host as it was.
    c->collectionViewDidSelectItemAtIndexPath(*c->collectionView(), {1, 5 + 11});
    runForMs(700);
    EXPECT_EQ(c->superview(), nullptr) << shown;
    host->removeFromSuperview();
  }
}

// Every day's number, today's ring and the week's names are laid out over their whole cell, never 0 x 0.
TEST_F(Calendar, DaysAreDrawnOverTheirCells) {
  auto c = make("2024-03-15 12:00:00");
  c->show();
  window()->layoutIfNeeded();
  for (NSIndexPath ip : {NSIndexPath{0, 0}, NSIndexPath{1, 5}, NSIndexPath{1, 5 + 14}}) {
    auto cell = std::dynamic_pointer_cast<HVCalendarCell>(c->collectionView()->cellForItemAtIndexPath(ip));
    ASSERT_TRUE(cell) << ip.section << "/" << ip.row;
    const CGSize size = cell->bounds().size;
    EXPECT_GT(size.width, 40);
    EXPECT_EQ(cell->dateLabel()->frame(), CGRectMake(0, 0, size.width, size.height));
    EXPECT_FALSE(cell->dateLabel()->text().empty());
  }
  auto today = std::dynamic_pointer_cast<HVCalendarCell>(c->collectionView()->cellForItemAtIndexPath({1, 5 + 14}));
  EXPECT_FALSE(today->currentView()->isHidden());
  EXPECT_GT(today->currentView()->frame().size.width, 0);
}

TEST_F(Calendar, TheMonthArrowsStopAtTodaysMonth) {
  auto c = make("2024-03-31 12:00:00");
  c->rightBtnClick();
  EXPECT_TRUE(picks->months.empty());
  c->leftBtnClick();
  EXPECT_EQ(HVCalendarView::month(c->date()), 2);
  EXPECT_EQ(HVCalendarView::day(c->date()), 29);
  EXPECT_EQ(picks->months.back(), "2024-02-29");
  // An earlier month: every day may be chosen.
  EXPECT_TRUE(c->canSelectItem(HVCalendarView::firstWeekdayInThisMonth(c->date()) + 28));
  c->rightBtnClick();
  EXPECT_EQ(HVCalendarView::month(c->date()), 3);
  c->rightBtnClick();
  EXPECT_EQ(HVCalendarView::month(c->date()), 3);
}

TEST_F(Calendar, TodaysMonthReachedAgainKeepsItsFutureDaysClosed) {
  auto c = make("2024-03-30 12:00:00");
  c->leftBtnClick();   // 29 February
  c->rightBtnClick();  // 29 March: not the same instant as today, still today's month
  const long first = HVCalendarView::firstWeekdayInThisMonth(c->date());
  EXPECT_TRUE(c->canSelectItem(first + 29));   // the 30th, today
  EXPECT_FALSE(c->canSelectItem(first + 30));  // the 31st, tomorrow
}

}  // namespace

namespace {

// A month that begins on a Saturday puts its first day in the last column of the first week.
TEST_F(Calendar, AMonthStartingOnSaturdayPutsDayOneAtItemSix) {
  auto c = make("2024-06-10 12:00:00");
  EXPECT_EQ(HVCalendarView::firstWeekdayInThisMonth(c->date()), 6);
  EXPECT_EQ(c->keyOfItem(5), "");
  EXPECT_EQ(c->keyOfItem(6), "20240601");
  EXPECT_EQ(c->keyOfItem(6 + 29), "20240630");
}

}  // namespace
