// The Gregorian calendar of the phone: components of a moment in a time zone, moments from components,
// calendar arithmetic, and the week rules of the locale (first weekday, minimum days of week 1).
#pragma once

#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/range.h"

typedef unsigned long NSCalendarUnit;
enum : NSCalendarUnit {
  NSCalendarUnitEra = 1UL << 1,
  NSCalendarUnitYear = 1UL << 2,
  NSCalendarUnitMonth = 1UL << 3,
  NSCalendarUnitDay = 1UL << 4,
  NSCalendarUnitHour = 1UL << 5,
  NSCalendarUnitMinute = 1UL << 6,
  NSCalendarUnitSecond = 1UL << 7,
  NSCalendarUnitWeekday = 1UL << 9,
  NSCalendarUnitWeekdayOrdinal = 1UL << 10,
  NSCalendarUnitQuarter = 1UL << 11,
  NSCalendarUnitWeekOfMonth = 1UL << 12,
  NSCalendarUnitWeekOfYear = 1UL << 13,
  NSCalendarUnitYearForWeekOfYear = 1UL << 14,
  NSCalendarUnitNanosecond = 1UL << 15,
};

typedef unsigned long NSCalendarOptions;

constexpr long NSDateComponentUndefined = LONG_MAX;
constexpr unsigned long NSNotFound = LONG_MAX;

inline const std::string NSCalendarIdentifierGregorian = "gregorian";

class NSDateComponents {
 public:
  long era = NSDateComponentUndefined;
  long year = NSDateComponentUndefined;
  long month = NSDateComponentUndefined;
  long day = NSDateComponentUndefined;
  long hour = NSDateComponentUndefined;
  long minute = NSDateComponentUndefined;
  long second = NSDateComponentUndefined;
  long nanosecond = NSDateComponentUndefined;
  long weekday = NSDateComponentUndefined;  // 1 = Sunday ... 7 = Saturday
  long weekdayOrdinal = NSDateComponentUndefined;
  long quarter = NSDateComponentUndefined;
  long weekOfMonth = NSDateComponentUndefined;
  long weekOfYear = NSDateComponentUndefined;
  long yearForWeekOfYear = NSDateComponentUndefined;
};

class NSCalendar {
 public:
  // Gregorian, in the default time zone, with the week rules of the current locale.
  static std::shared_ptr<NSCalendar> currentCalendar();
  static std::shared_ptr<NSCalendar> autoupdatingCurrentCalendar() { return currentCalendar(); }
  // Only the Gregorian calendar exists here; nullptr for any other identifier.
  static std::shared_ptr<NSCalendar> calendarWithIdentifier(const std::string& identifier);

  NSCalendar();

  std::string calendarIdentifier() const { return NSCalendarIdentifierGregorian; }

  std::shared_ptr<NSTimeZone> timeZone;
  std::shared_ptr<NSLocale> locale;
  long firstWeekday = 1;
  long minimumDaysInFirstWeek = 1;

  void setTimeZone(std::shared_ptr<NSTimeZone> zone) { timeZone = std::move(zone); }
  // Also takes the locale's week rules, as on the phone.
  void setLocale(std::shared_ptr<NSLocale> l);
  void setFirstWeekday(long weekday) { firstWeekday = weekday; }
  void setMinimumDaysInFirstWeek(long days) { minimumDaysInFirstWeek = days; }

  // components:fromDate:
  NSDateComponents componentsFromDate(NSCalendarUnit units, const NSDate& date) const;
  // components:fromDate:toDate:options: the difference, largest unit first (each unit as many whole
  // steps as fit without passing `to`).
  NSDateComponents componentsFromDateToDateOptions(NSCalendarUnit units, const NSDate& from, const NSDate& to,
                                                   NSCalendarOptions options = 0) const;
  long component(NSCalendarUnit unit, const NSDate& date) const;
  // Missing fields take their least value (year 1, month 1, day 1, 00:00:00); overflowing ones carry over.
  std::optional<NSDate> dateFromComponents(const NSDateComponents& comps) const;
  // Years, months, weeks and days move the wall-clock date (the day clamped to the month's end); hours,
  // minutes, seconds and nanoseconds add elapsed time.
  std::optional<NSDate> dateByAddingComponents(const NSDateComponents& comps, const NSDate& date,
                                               NSCalendarOptions options = 0) const;
  std::optional<NSDate> dateByAddingUnit(NSCalendarUnit unit, long value, const NSDate& date,
                                         NSCalendarOptions options = 0) const;
  // {NSNotFound, 0} / NSNotFound for a pair of units this calendar cannot relate.
  NSRange rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate& date) const;
  unsigned long ordinalityOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate& date) const;
  NSDate startOfDayForDate(const NSDate& date) const;
  bool isDateInSameDayAsDate(const NSDate& a, const NSDate& b) const;

  // Week-numbering year and week of year of a local day (days since 1970) under this calendar's rules.
  void weekOfYear(int64_t localDay, long& week, long& yearForWeek) const;

 private:
  std::shared_ptr<NSTimeZone> zone() const;
};

namespace tv::date {
// Local day (days since 1970) on which week 1 of `year` starts, for the given week rules.
int64_t firstWeekStart(int64_t year, int firstWeekday, int minDays);
// Week-numbering year of a local day under the given week rules.
int64_t weekYear(int64_t localDay, int firstWeekday, int minDays);
}  // namespace tv::date

namespace tv {
using ::NSCalendar;
using ::NSCalendarUnit;
using ::NSDateComponents;
using ::NSRange;
}  // namespace tv
