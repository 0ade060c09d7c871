/*
 * Converts between moments and calendar fields by way of a count of local days since 1970 plus the
 * seconds within that day. breakDown applies the zone's offset to split a moment, and fromLocal
 * reverses it, leaving the zone to settle wall-clock times that occur twice or not at all. Adding
 * components edits the broken-down date and converts it back, and the difference between two dates
 * is found by trying such additions. Week numbering rests on firstWeekStart, which weekYear and
 * weekOfYear share. NSDateComponentUndefined marks an absent field in input and output alike.
 */
#include "platform/foundation/calendar.h"

#include <cmath>

namespace tv::date {

// Takes the week that contains January 1 and accepts it as week 1 if at least minDays of its days
// fall in the year. For 2021, January 1 is a Friday (6); with Monday (2) first, offset is 4,
// leaving 3 days. With minDays 4 that is too few, so week 1 starts on January 4; with minDays 1 it
// would start on December 28.
int64_t firstWeekStart(int64_t year, int firstWeekday, int minDays) {
  int64_t jan1 = daysFromCivil(year, 1, 1);
  int offset = (weekdayFromDays(jan1) - firstWeekday + 7) % 7;  // days from the week's start to Jan 1
  int64_t start = jan1 - offset;
  return (7 - offset) >= minDays ? start : start + 7;
}

int64_t weekYear(int64_t localDay, int firstWeekday, int minDays) {
  int64_t y;
  unsigned m, d;
  civilFromDays(localDay, y, m, d);
  // The last days of December can already belong to week 1 of the next year, and the first days of
  // January to the last week of the previous one.
  if (localDay >= firstWeekStart(y + 1, firstWeekday, minDays)) return y + 1;
  if (localDay < firstWeekStart(y, firstWeekday, minDays)) return y - 1;
  return y;
}

}  // namespace tv::date

namespace {

using tv::date::civilFromDays;
using tv::date::daysFromCivil;
using tv::date::daysInMonth;
using tv::date::weekdayFromDays;

// Rounds toward negative infinity where C++ division rounds toward zero: -1 / 86400 is 0, but
// floorDiv(-1, 86400) is -1. Moments before 1970 need this to land on the right day. The divisor
// must not be zero.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// A moment split into local fields. localDay counts days since 1970 in the zone's own time, so it
// can be negative, and it names the same day as year, month and day.
struct Broken {
  int64_t year;
  unsigned month, day;
  int hour, minute, second;
  int64_t nanos;
  int64_t localDay;
};

Broken breakDown(const NSTimeZone& zone, const NSDate& date) {
  double t = date.timeIntervalSince1970();
  // Flooring keeps the fraction non-negative before 1970 too: -0.25 becomes second -1 plus
  // 750000000 nanoseconds.
  double whole = std::floor(t);
  int64_t sec = static_cast<int64_t>(whole);
  Broken b{};
  b.nanos = static_cast<int64_t>(std::llround((t - whole) * 1e9));
  // Rounding can bring the fraction up to a full second, which is carried so that nanos stays
  // below 1000000000.
  if (b.nanos >= 1000000000) {
    b.nanos -= 1000000000;
    sec += 1;
  }
  int64_t local = sec + zone.secondsFromGMTForDate(NSDate(static_cast<double>(sec)));
  b.localDay = floorDiv(local, 86400);
  // Because localDay was floored, this lies in 0..86399, and hour, minute and second come out
  // non-negative.
  int64_t sod = local - b.localDay * 86400;
  civilFromDays(b.localDay, b.year, b.month, b.day);
  b.hour = static_cast<int>(sod / 3600);
  b.minute = static_cast<int>((sod % 3600) / 60);
  b.second = static_cast<int>(sod % 60);
  return b;
}

// Takes seconds since 1970 as the wall clock shows them. The fraction is added only after the
// offset is removed, so the zone look-up works on whole seconds.
NSDate fromLocal(const NSTimeZone& zone, int64_t localSeconds, double fraction) {
  int64_t utc = localSeconds - zone.offsetForLocalTime(localSeconds);
  return NSDate(static_cast<double>(utc) + fraction);
}

bool defined(long v) { return v != NSDateComponentUndefined; }

}  // namespace

// timeZone is left null here, which makes zone() ask for the default zone on each use.
NSCalendar::NSCalendar() { setLocale(NSLocale::currentLocale()); }

std::shared_ptr<NSCalendar> NSCalendar::currentCalendar() { return std::make_shared<NSCalendar>(); }

std::shared_ptr<NSCalendar> NSCalendar::calendarWithIdentifier(const std::string& identifier) {
  if (identifier != NSCalendarIdentifierGregorian) return nullptr;
  return std::make_shared<NSCalendar>();
}

void NSCalendar::setLocale(std::shared_ptr<NSLocale> l) {
  locale = std::move(l);
  // A null locale leaves the week rules as they were. Any other locale overwrites them, so custom
  // values must be set after this call.
  if (locale) {
    firstWeekday = locale->firstWeekday();
    minimumDaysInFirstWeek = locale->minimumDaysInFirstWeek();
  }
}

std::shared_ptr<NSTimeZone> NSCalendar::zone() const { return timeZone ? timeZone : NSTimeZone::defaultTimeZone(); }

void NSCalendar::weekOfYear(int64_t localDay, long& week, long& yearForWeek) const {
  // Brings any firstWeekday into 1..7 by wrapping (8 becomes 1, 0 becomes 7), while the minimum
  // days are clamped to 1..7.
  int fw = static_cast<int>(((firstWeekday - 1) % 7 + 7) % 7) + 1;
  int md = static_cast<int>(minimumDaysInFirstWeek < 1 ? 1 : (minimumDaysInFirstWeek > 7 ? 7 : minimumDaysInFirstWeek));
  yearForWeek = static_cast<long>(tv::date::weekYear(localDay, fw, md));
  // weekYear has picked a year whose week 1 starts on or before localDay, so the difference is not
  // negative. January 1, 2021 with Monday first and 4 minimum days belongs to 2020, whose week 1
  // starts on December 30, 2019; 368 / 7 + 1 gives week 53.
  week = static_cast<long>((localDay - tv::date::firstWeekStart(yearForWeek, fw, md)) / 7 + 1);
}

NSDateComponents NSCalendar::componentsFromDate(NSCalendarUnit units, const NSDate& date) const {
  auto z = zone();
  Broken b = breakDown(*z, date);
  // Fields whose unit was not asked for stay undefined.
  NSDateComponents c;
  if (units & NSCalendarUnitEra) c.era = b.year > 0 ? 1 : 0;
  if (units & NSCalendarUnitYear) c.year = static_cast<long>(b.year);
  if (units & NSCalendarUnitMonth) c.month = b.month;
  if (units & NSCalendarUnitDay) c.day = b.day;
  if (units & NSCalendarUnitHour) c.hour = b.hour;
  if (units & NSCalendarUnitMinute) c.minute = b.minute;
  if (units & NSCalendarUnitSecond) c.second = b.second;
  if (units & NSCalendarUnitNanosecond) c.nanosecond = static_cast<long>(b.nanos);
  if (units & NSCalendarUnitWeekday) c.weekday = weekdayFromDays(b.localDay);
  // Counts sevens from the start of the month, whatever the first weekday: the 15th is the third
  // of its weekday, (15 - 1) / 7 + 1 = 3.
  if (units & NSCalendarUnitWeekdayOrdinal) c.weekdayOrdinal = (b.day - 1) / 7 + 1;
  if (units & NSCalendarUnitQuarter) c.quarter = (b.month - 1) / 3 + 1;
  if (units & (NSCalendarUnitWeekOfYear | NSCalendarUnitYearForWeekOfYear)) {
    long w, wy;
    weekOfYear(b.localDay, w, wy);
    if (units & NSCalendarUnitWeekOfYear) c.weekOfYear = w;
    if (units & NSCalendarUnitYearForWeekOfYear) c.yearForWeekOfYear = wy;
  }
  if (units & NSCalendarUnitWeekOfMonth) {
    int64_t first = daysFromCivil(b.year, b.month, 1);
    int offset = (weekdayFromDays(first) - static_cast<int>(firstWeekday) + 7) % 7;
    int64_t start = (7 - offset) >= minimumDaysInFirstWeek ? first - offset : first - offset + 7;
    // Days before the month's first counted week get week 0, which relies on floorDiv. On January
    // 1, 2021, with Monday first and 4 minimum days, the difference is -3, which floors to -1 and
    // gives 0; plain division would give 1.
    c.weekOfMonth = static_cast<long>(floorDiv(b.localDay - start, 7) + 1);
  }
  return c;
}

long NSCalendar::component(NSCalendarUnit unit, const NSDate& date) const {
  NSDateComponents c = componentsFromDate(unit, date);
  // Expects a single unit. A combination of units matches no case and gives
  // NSDateComponentUndefined.
  switch (unit) {
    case NSCalendarUnitEra:
      return c.era;
    case NSCalendarUnitYear:
      return c.year;
    case NSCalendarUnitMonth:
      return c.month;
    case NSCalendarUnitDay:
      return c.day;
    case NSCalendarUnitHour:
      return c.hour;
    case NSCalendarUnitMinute:
      return c.minute;
    case NSCalendarUnitSecond:
      return c.second;
    case NSCalendarUnitNanosecond:
      return c.nanosecond;
    case NSCalendarUnitWeekday:
      return c.weekday;
    case NSCalendarUnitWeekdayOrdinal:
      return c.weekdayOrdinal;
    case NSCalendarUnitQuarter:
      return c.quarter;
    case NSCalendarUnitWeekOfMonth:
      return c.weekOfMonth;
    case NSCalendarUnitWeekOfYear:
      return c.weekOfYear;
    case NSCalendarUnitYearForWeekOfYear:
      return c.yearForWeekOfYear;
    default:
      return NSDateComponentUndefined;
  }
}

std::optional<NSDate> NSCalendar::dateFromComponents(const NSDateComponents& c) const {
  auto z = zone();
  // The bound keeps the 64-bit day and second arithmetic below from overflowing.
  auto limit = [](long v) { return v > -100000000L && v < 100000000L; };
  for (long v : {c.year, c.month, c.day, c.hour, c.minute, c.second, c.weekOfYear, c.yearForWeekOfYear, c.weekday})
    if (defined(v) && !limit(v)) return std::nullopt;
  int64_t dayNumber;
  // Week-based fields are used only when both are given and neither month nor day is; otherwise
  // they are ignored, as weekday is too.
  if (defined(c.yearForWeekOfYear) && defined(c.weekOfYear) && !defined(c.month) && !defined(c.day)) {
    int fw = static_cast<int>(firstWeekday);
    int64_t start = tv::date::firstWeekStart(c.yearForWeekOfYear, fw, static_cast<int>(minimumDaysInFirstWeek));
    long wd = defined(c.weekday) ? c.weekday : fw;
    // Moves forward from the week's first day: with Monday (2) first, Sunday (1) gives (-1 + 7) %
    // 7 = 6, the last day of that week.
    dayNumber = start + (c.weekOfYear - 1) * 7 + ((wd - fw) % 7 + 7) % 7;
  } else {
    int64_t year = defined(c.year) ? c.year : 1;
    int64_t month = defined(c.month) ? c.month : 1;
    // Months outside 1..12 carry into the year: month 14 of 2023 becomes February 2024, and month
    // 0 becomes December of the year before.
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    // The day is added to the 1st as a plain count, so day 0 is the last day of the previous month
    // and February 30 runs into March.
    dayNumber = daysFromCivil(year, static_cast<unsigned>(month), 1) + (defined(c.day) ? c.day : 1) - 1;
  }
  int64_t local = dayNumber * 86400 + (defined(c.hour) ? c.hour : 0) * 3600LL +
                  (defined(c.minute) ? c.minute : 0) * 60LL + (defined(c.second) ? c.second : 0);
  double fraction = defined(c.nanosecond) ? static_cast<double>(c.nanosecond) / 1e9 : 0.0;
  return fromLocal(*z, local, fraction);
}

std::optional<NSDate> NSCalendar::dateByAddingComponents(const NSDateComponents& c, const NSDate& date,
                                                         NSCalendarOptions) const {
  auto z = zone();
  Broken b = breakDown(*z, date);
  auto v = [](long x) -> int64_t { return defined(x) ? x : 0; };
  if (std::llabs(v(c.year)) > 100000000 || std::llabs(v(c.month)) > 1000000000) return std::nullopt;
  // Years and months are joined into one month count, so the day is clamped just once, at the
  // final month. January 31 plus one month gives February 28 or 29.
  int64_t monthIndex = b.year * 12 + (b.month - 1) + v(c.year) * 12 + v(c.month);
  int64_t year = floorDiv(monthIndex, 12);
  unsigned month = static_cast<unsigned>(monthIndex - year * 12 + 1);
  unsigned day = std::min<unsigned>(b.day, daysInMonth(year, month));
  int64_t dayNumber = daysFromCivil(year, month, day) + v(c.day) + v(c.weekOfYear) * 7 + v(c.weekOfMonth) * 7;
  int64_t local = dayNumber * 86400 + b.hour * 3600LL + b.minute * 60LL + b.second;
  double t = fromLocal(*z, local, static_cast<double>(b.nanos) / 1e9).timeIntervalSince1970();
  // Added after the conversion back to a moment, so these count elapsed time. Across a clock
  // change, 24 hours and one day can therefore end at different wall-clock times.
  t += static_cast<double>(v(c.hour) * 3600 + v(c.minute) * 60 + v(c.second)) +
       static_cast<double>(v(c.nanosecond)) / 1e9;
  return NSDate(t);
}

std::optional<NSDate> NSCalendar::dateByAddingUnit(NSCalendarUnit unit, long value, const NSDate& date,
                                                   NSCalendarOptions options) const {
  NSDateComponents c;
  switch (unit) {
    case NSCalendarUnitYear:
      c.year = value;
      break;
    case NSCalendarUnitMonth:
      c.month = value;
      break;
    case NSCalendarUnitDay:
    // A weekday step is one day, and both week units below step by seven days.
    case NSCalendarUnitWeekday:
      c.day = value;
      break;
    case NSCalendarUnitWeekOfYear:
    case NSCalendarUnitWeekOfMonth:
      c.weekOfYear = value;
      break;
    case NSCalendarUnitHour:
      c.hour = value;
      break;
    case NSCalendarUnitMinute:
      c.minute = value;
      break;
    case NSCalendarUnitSecond:
      c.second = value;
      break;
    case NSCalendarUnitNanosecond:
      c.nanosecond = value;
      break;
    default:
      return std::nullopt;
  }
  return dateByAddingComponents(c, date, options);
}

NSDateComponents NSCalendar::componentsFromDateToDateOptions(NSCalendarUnit units, const NSDate& from, const NSDate& to,
                                                             NSCalendarOptions) const {
  NSDateComponents acc;
  int sign = to >= from ? 1 : -1;
  // Tells whether a trial has gone beyond `to` in the direction of travel; landing exactly on it
  // still counts as fitting.
  auto past = [&](const NSDate& d) { return sign > 0 ? d > to : d < to; };
  struct Step {
    NSCalendarUnit unit;
    long NSDateComponents::*field;
    double approxSeconds;
  };
  // The order matters: each unit takes what it can before the next one sees the rest. When both
  // week units are asked for, weekOfYear takes the weeks and weekOfMonth finds none left. The
  // lengths are averages and serve only for estimating.
  const Step steps[] = {
      {NSCalendarUnitYear, &NSDateComponents::year, 365.2425 * 86400},
      {NSCalendarUnitMonth, &NSDateComponents::month, 30.436875 * 86400},
      {NSCalendarUnitWeekOfYear, &NSDateComponents::weekOfYear, 7 * 86400.0},
      {NSCalendarUnitWeekOfMonth, &NSDateComponents::weekOfMonth, 7 * 86400.0},
      {NSCalendarUnitDay, &NSDateComponents::day, 86400.0},
      {NSCalendarUnitHour, &NSDateComponents::hour, 3600.0},
      {NSCalendarUnitMinute, &NSDateComponents::minute, 60.0},
      {NSCalendarUnitSecond, &NSDateComponents::second, 1.0},
      {NSCalendarUnitNanosecond, &NSDateComponents::nanosecond, 1e-9},
  };
  NSDateComponents out;
  for (const Step& s : steps) {
    if (!(units & s.unit)) continue;
    NSDate base = dateByAddingComponents(acc, from).value_or(from);
    double remaining = to.timeIntervalSinceDate(base);
    double est = std::trunc(remaining / s.approxSeconds);
    // Clamped before the cast, since converting a double outside the range of long is undefined.
    if (est > 2e9) est = 2e9;
    if (est < -2e9) est = -2e9;
    // Starts two steps short of the estimate so that the search mostly walks forward; the next
    // line keeps the start from crossing zero.
    long n = static_cast<long>(est) - sign * 2;
    if ((sign > 0 && n < 0) || (sign < 0 && n > 0)) n = 0;
    // Trials add the whole accumulated difference to `from`, not to the previous result, so
    // month-end clamping works from the original day. From January 31 to March 1, 2023, one month
    // reaches February 28 and one day more reaches March 1.
    auto at = [&](long k) {
      NSDateComponents trial = acc;
      trial.*s.field = k;
      return dateByAddingComponents(trial, from).value_or(from);
    };
    // The estimate is within a couple of steps; the bounds keep absurd spans from looping long.
    for (int i = 0; i < 64 && n != 0 && past(at(n)); i++) n -= sign;
    // Advances while one more step still fits, which leaves n as the largest count that does not
    // pass `to`.
    for (int i = 0; i < 64 && !past(at(n + sign)); i++) n += sign;
    acc.*s.field = n;
    out.*s.field = n;
  }
  return out;
}

NSRange NSCalendar::rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate& date) const {
  Broken b = breakDown(*zone(), date);
  // Ranges are a first value and a length, so a 30-day month is {1, 30}.
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth) return {1, daysInMonth(b.year, b.month)};
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitYear)
    return {1, daysInMonth(b.year, 2) == 29 ? 366UL : 365UL};
  if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear) return {1, 12};
  if (smaller == NSCalendarUnitHour && larger == NSCalendarUnitDay) return {0, 24};
  if (smaller == NSCalendarUnitMinute && larger == NSCalendarUnitHour) return {0, 60};
  if (smaller == NSCalendarUnitSecond && larger == NSCalendarUnitMinute) return {0, 60};
  if (smaller == NSCalendarUnitWeekday && (larger == NSCalendarUnitWeekOfYear || larger == NSCalendarUnitWeekOfMonth ||
                                           larger == NSCalendarUnitMonth || larger == NSCalendarUnitYear))
    return {1, 7};
  if (smaller == NSCalendarUnitWeekOfMonth && larger == NSCalendarUnitMonth) {
    // Compares the week numbers of the month's first and last day. The first can be 0: January
    // 2021, with Monday first and 4 minimum days, runs from week 0 to 4 and gives {0, 5}.
    NSDateComponents c;
    c.year = static_cast<long>(b.year);
    c.month = b.month;
    c.day = 1;
    auto first = dateFromComponents(c);
    c.day = daysInMonth(b.year, b.month);
    auto last = dateFromComponents(c);
    long w1 = component(NSCalendarUnitWeekOfMonth, *first);
    long w2 = component(NSCalendarUnitWeekOfMonth, *last);
    return {static_cast<unsigned long>(w1), static_cast<unsigned long>(w2 - w1 + 1)};
  }
  return {NSNotFound, 0};
}

unsigned long NSCalendar::ordinalityOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate& date) const {
  Broken b = breakDown(*zone(), date);
  int wd = weekdayFromDays(b.localDay);
  // Position within the week, counted from 1: with Monday first, Sunday gives (1 - 2 + 7) % 7 + 1
  // = 7.
  unsigned long inWeek = static_cast<unsigned long>((wd - firstWeekday + 7) % 7 + 1);
  if ((smaller == NSCalendarUnitDay || smaller == NSCalendarUnitWeekday) &&
      (larger == NSCalendarUnitWeekOfMonth || larger == NSCalendarUnitWeekOfYear))
    return inWeek;
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth) return b.day;
  if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitYear)
    return static_cast<unsigned long>(b.localDay - daysFromCivil(b.year, 1, 1) + 1);
  if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear) return b.month;
  // Ordinals start at 1 while clock fields start at 0, hence the added one.
  if (smaller == NSCalendarUnitHour && larger == NSCalendarUnitDay) return static_cast<unsigned long>(b.hour + 1);
  if (smaller == NSCalendarUnitMinute && larger == NSCalendarUnitHour) return static_cast<unsigned long>(b.minute + 1);
  if (smaller == NSCalendarUnitSecond && larger == NSCalendarUnitMinute)
    return static_cast<unsigned long>(b.second + 1);
  if ((smaller == NSCalendarUnitWeekOfMonth || smaller == NSCalendarUnitWeekOfYear) &&
      (larger == NSCalendarUnitMonth || larger == NSCalendarUnitYear)) {
    // Here the week holding the 1st always counts as number 1, because minimumDaysInFirstWeek
    // plays no part. componentsFromDate can call that same week 0.
    int64_t first = larger == NSCalendarUnitMonth ? daysFromCivil(b.year, b.month, 1) : daysFromCivil(b.year, 1, 1);
    int offset = (weekdayFromDays(first) - static_cast<int>(firstWeekday) + 7) % 7;
    return static_cast<unsigned long>((b.localDay - (first - offset)) / 7 + 1);
  }
  return NSNotFound;
}

NSDate NSCalendar::startOfDayForDate(const NSDate& date) const {
  auto z = zone();
  Broken b = breakDown(*z, date);
  // Where a clock change skips midnight, fromLocal lands after the gap, for example at 01:00.
  return fromLocal(*z, b.localDay * 86400, 0.0);
}

bool NSCalendar::isDateInSameDayAsDate(const NSDate& a, const NSDate& b) const {
  // One zone serves both dates, so a change of the default zone between the two conversions cannot
  // skew the comparison.
  auto z = zone();
  return breakDown(*z, a).localDay == breakDown(*z, b).localDay;
}
