/*
 * Pins down dates as text, time zones, calendar arithmetic and plain intervals against fixed
 * instants in seconds since 1970. Most formatter tests go through fmt and parse, which name zone
 * and locale for each call, so the machine's settings do not matter there. The tests of
 * process-wide settings change them through a FoundationScope or set and restore the default zone
 * themselves. Zone data is also tested below the formatter, by handing POSIX rules and damaged
 * file bytes to the tv::tz parsers.
 */
#include "platform/foundation/date.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/date_tz.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

using namespace tv;

// Makes a new formatter for each call, so no zone, locale or pattern carries over from one case to
// the next, and threads may call it side by side without sharing a formatter.
std::string fmt(double t, const char* zone, const char* locale, const char* pattern) {
  NSDateFormatter f;
  f.timeZone = NSTimeZone::timeZoneWithName(zone);
  f.locale = NSLocale::localeWithLocaleIdentifier(locale);
  f.dateFormat = pattern;
  return f.stringFromDate(NSDate(t));
}

// The reverse of fmt. The result is empty when the text does not fit the pattern; zone is the one
// used when the text names none itself.
std::optional<NSDate> parse(const std::string& text, const char* zone, const char* locale, const char* pattern) {
  NSDateFormatter f;
  f.timeZone = NSTimeZone::timeZoneWithName(zone);
  f.locale = NSLocale::localeWithLocaleIdentifier(locale);
  f.dateFormat = pattern;
  return f.dateFromString(text);
}

constexpr double kNewYear2026 = 1767225600;  // 2026-01-01 00:00:00 UTC, a Thursday

struct FormatCase {
  double t;
  const char* zone;
  const char* locale;
  const char* pattern;
  const char* expected;
};

// S letters are digits of the fraction, filled up with zeros on the right: 0.123 under SSSS gives
// 1230, not 0123. Midnight is 12 AM on the 12-hour clock. Two quotes inside quoted text stand for
// one apostrophe. The two summer instants are both 12:00 UTC on 1 July, hence 08:00 at -0400 in
// New York.
TEST(DateFormatter, FormatsThePatternsTheSystemUses) {
  const FormatCase cases[] = {
      {kNewYear2026, "Asia/Shanghai", "en_US", "yyyy-MM-dd HH:mm:ss", "2026-01-01 08:00:00"},
      {kNewYear2026, "UTC", "en_US", "yyyyMMddHHmmss", "20260101000000"},
      {kNewYear2026 + 0.123, "UTC", "en_US", "HHmmssSSSS", "0000001230"},
      {kNewYear2026 + 0.5, "UTC", "en_US", "ss.S", "00.5"},
      {kNewYear2026 + 13 * 3600 + 5 * 60, "UTC", "en_US", "h:mm a", "1:05 PM"},
      {kNewYear2026, "UTC", "en_US", "hh:mm a", "12:00 AM"},
      {kNewYear2026, "UTC", "en_US", "EEEE, MMMM d, yy", "Thursday, January 1, 26"},
      {kNewYear2026, "UTC", "en_US", "EEE MMM EEEEE MMMMM", "Thu Jan T J"},
      {kNewYear2026, "Asia/Shanghai", "zh-Hans", "yyyy年M月d日 EEEE EEE MMMM MMM a",
       "2026年1月1日 星期四 周四 一月 1月 上午"},
      {kNewYear2026, "Asia/Shanghai", "zh-Hant", "EEEE EEE MMMM a", "星期四 週四 1月 上午"},
      {kNewYear2026 + 6 * 3600, "Asia/Shanghai", "zh_CN", "a h", "下午 2"},
      {kNewYear2026, "Asia/Shanghai", "en_US", "Z|ZZZZ|ZZZZZ", "+0800|GMT+08:00|+08:00"},
      {kNewYear2026, "UTC", "en_US", "Z|ZZZZ|ZZZZZ", "+0000|GMT|Z"},
      {kNewYear2026, "America/New_York", "en_US", "HH:mm Z", "19:00 -0500"},
      {1782907200, "America/New_York", "en_US", "yyyy-MM-dd HH:mm Z", "2026-07-01 08:00 -0400"},
      // Past the last transition in the file the zone's POSIX rule decides.
      {4118126400, "America/New_York", "en_US", "yyyy-MM-dd HH:mm Z", "2100-07-01 08:00 -0400"},
      {kNewYear2026, "UTC", "en_US", "yyyy-MM-dd'T'HH:mm:ss 'at' h 'o''clock'", "2026-01-01T00:00:00 at 12 o'clock"},
      {kNewYear2026, "GMT+0530", "en_US", "HH:mm Z", "05:30 +0530"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.t, c.zone, c.locale, c.pattern), c.expected) << c.pattern;
}

// The week-based year letter: the screens write "YYYYMMdd" where they mean "yyyyMMdd". Its result must be
// the phone's, so the wrong year at the turn of the year shows.
TEST(DateFormatter, WeekBasedYearFollowsTheLocaleWeekRules) {
  struct Case {
    double t;
    const char* locale;
    const char* expected;
  };
  // US weeks start on Sunday, and the week holding 1 January is week 1: Sunday 28 December to
  // Saturday 3 January counts as 2026. ISO weeks start on Monday and need four days in the new
  // year: 29 December to 4 January has exactly four (Thursday to Sunday), so it is 2026 too, but
  // the Sunday before it is not.
  const Case cases[] = {
      {1766808000, "en_US", "2025 2025"},    // Sat 2025-12-27: week still belongs to 2025
      {1766894400, "en_US", "2025 2026"},    // Sun 2025-12-28: its week holds 1 January
      {1767196740, "en_US", "2025 2026"},    // Wed 2025-12-31 23:59
      {1766894400, "zh-Hans", "2025 2026"},  // same week rules in China and Taiwan
      {1766894400, "zh-Hant", "2025 2026"}, {1766894400, "en_GB", "2025 2025"},  // ISO weeks: Sunday closes week 52
      {1766980800, "en_GB", "2025 2026"},  // Monday 2025-12-29 opens ISO week 1 of 2026
      {1735732800, "en_US", "2025 2025"},  // 2025-01-01 (a Wednesday) is in week 1 of its own year
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.t, "Asia/Shanghai", c.locale, "yyyy YYYY"), c.expected) << c.t;
  // The instant is noon on 2025-12-28 in Shanghai; month and day stay those of the calendar date
  // while the year reads 2026.
  EXPECT_EQ(fmt(1766894400, "Asia/Shanghai", "en_US", "YYYYMMddHHmmssSSSS"), "202612281200000000");
}

TEST(DateFormatter, ParsesWholeTextsAndRefusesTheRest) {
  auto d = parse("20240305090700", "Asia/Shanghai", "en_US", "yyyyMMddHHmmss");
  ASSERT_TRUE(d);
  // 09:07 in Shanghai is 01:07 UTC on the same day.
  EXPECT_EQ(d->timeIntervalSince1970(), 1709600820);
  // A time of day alone lands on 2000-01-01 in the formatter's zone.
  d = parse("10:30", "Asia/Shanghai", "en_US", "HH:mm");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->timeIntervalSince1970(), 946693800);
  // The offset in the text wins over the formatter's zone: UTC is set, yet +0800 gives the same
  // instant as the Shanghai text above.
  d = parse("2024-03-05T09:07:00+0800", "UTC", "en_US", "yyyy-MM-dd'T'HH:mm:ssZ");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->timeIntervalSince1970(), 1709600820);
  // Z in a pattern accepts each of these spellings. The formatter's zone is eight hours off, so a
  // spelling that was read but ignored would give a different instant.
  for (const char* zoned : {"10:00 GMT", "10:00 Z", "10:00 +0000", "10:00 GMT+00:00", "18:00 +08:00"}) {
    d = parse(zoned, "Asia/Shanghai", "en_US", "HH:mm Z");
    ASSERT_TRUE(d) << zoned;
    EXPECT_EQ(d->timeIntervalSince1970(), 946720800) << zoned;  // 2000-01-01 10:00 UTC
  }
  d = parse("07:30 PM", "UTC", "en_US", "hh:mm a");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->timeIntervalSince1970(), 946755000);
  // The day-half stands before the hour here, so the two can be joined only once both are read: 下午
  // with 3 gives 15:00.
  d = parse("2026年1月1日 星期四 下午 3", "UTC", "zh-Hans", "yyyy年M月d日 EEEE a h");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->timeIntervalSince1970(), kNewYear2026 + 15 * 3600);
  // With no separators the field widths split the digits: 15, 30, 12.
  d = parse("153012", "UTC", "en_US", "HHmmss");
  ASSERT_TRUE(d);
  EXPECT_EQ(fmt(d->timeIntervalSince1970(), "UTC", "en_US", "HH:mm:ss"), "15:30:12");
  // A single M or d takes one digit as well as two.
  d = parse("2026-1-5", "UTC", "en_US", "yyyy-M-d");
  ASSERT_TRUE(d);
  EXPECT_EQ(fmt(d->timeIntervalSince1970(), "UTC", "en_US", "yyyyMMdd"), "20260105");

  // Parsing is strict: 30 February and month 13 are refused, where the calendar's
  // dateFromComponents carries such values over. Text left after the pattern, an hour outside the
  // letter's range (24 for HH, 13 for hh), an empty pattern and an offset without minutes are
  // refused too.
  const char* bad[][2] = {
      {"2024-02-30", "yyyy-MM-dd"},
      {"20241301000000", "yyyyMMddHHmmss"},
      {"12:61", "HH:mm"},
      {"24:00", "HH:mm"},
      {"abc", "yyyy"},
      {"2024-03-05 junk", "yyyy-MM-dd"},
      {"2024030", "yyyyMMdd"},
      {"", "yyyy"},
      {"13:00 PM", "hh:mm a"},
      {"2024-03-05", ""},
      {"x", "Z"},
      {"10:00 +08", "HH:mm Z"},
  };
  for (const auto& b : bad) EXPECT_FALSE(parse(b[0], "UTC", "en_US", b[1])) << b[0] << " / " << b[1];
}

TEST(DateFormatter, LocalTimesAroundDaylightSavingShifts) {
  // 02:30 does not exist on 2026-03-08 in New York: it reads as 03:30 EDT.
  auto d = parse("2026-03-08 02:30", "America/New_York", "en_US", "yyyy-MM-dd HH:mm");
  ASSERT_TRUE(d);
  // Taken with the winter offset of -5 hours, 02:30 is 07:30 UTC, an instant at which New York
  // clocks already show 03:30.
  EXPECT_EQ(fmt(d->timeIntervalSince1970(), "UTC", "en_US", "HH:mm"), "07:30");
  // 01:30 happens twice on 2026-11-01: the first (EDT) is taken.
  d = parse("2026-11-01 01:30", "America/New_York", "en_US", "yyyy-MM-dd HH:mm");
  ASSERT_TRUE(d);
  // This is 05:30 UTC, 01:30 at -4 hours; the second 01:30, at -5 hours, would be 3600 seconds
  // later.
  EXPECT_EQ(d->timeIntervalSince1970(), 1793511000);
}

TEST(TimeZone, NamesOffsetsAndUnsafeNames) {
  auto sh = NSTimeZone::timeZoneWithName("Asia/Shanghai");
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->name(), "Asia/Shanghai");
  EXPECT_EQ(sh->secondsFromGMTForDate(NSDate(kNewYear2026)), 8 * 3600);
  auto ny = NSTimeZone::timeZoneWithName("America/New_York");
  EXPECT_TRUE(ny->isDaylightSavingTimeForDate(NSDate(1782907200)));
  EXPECT_EQ(ny->abbreviationForDate(NSDate(kNewYear2026)), "EST");
  auto fixed = NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600);
  // A zone made from an offset gets a four-digit name, while its abbreviation drops the leading
  // zero and the empty minutes.
  EXPECT_EQ(fixed->name(), "GMT+0800");
  EXPECT_EQ(fixed->abbreviation(), "GMT+8");
  EXPECT_EQ(NSTimeZone::timeZoneWithName("GMT+8")->secondsFromGMT(), 8 * 3600);
  EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation("UTC")->secondsFromGMT(), 0);
  // In these names a minus means west of Greenwich, the opposite of the sign in a POSIX rule.
  EXPECT_EQ(NSTimeZone::timeZoneWithName("UTC-05:30")->secondsFromGMT(), -(5 * 3600 + 1800));
  // "America" is a folder of the zone tree: reading it as a zone's file once threw.
  for (const char* bad :
       {"../../etc/passwd", "/etc/localtime", "Nowhere/City", "", "Asia/Shanghai\n", "GMT+99", "America"})
    EXPECT_FALSE(NSTimeZone::timeZoneWithName(bad)) << bad;
  EXPECT_FALSE(NSTimeZone::timeZoneForSecondsFromGMT(19 * 3600));
}

// Formatters and calendars made without a zone or locale follow the process settings a test pins.
TEST(TimeZone, FollowsThePinnedSettings) {
  tk::FoundationScope scope;  // Asia/Shanghai, en_US
  // Made once and kept through the changes below: with no zone or locale of its own, the formatter
  // must look them up at each use and not keep those it started with.
  NSDateFormatter f;
  f.dateFormat = "HH:mm a EEE";
  EXPECT_EQ(f.stringFromDate(NSDate(kNewYear2026)), "08:00 AM Thu");
  scope.setTimeZone("America/New_York");
  scope.setLocale("zh_TW");
  EXPECT_EQ(NSTimeZone::systemTimeZone()->name(), "America/New_York");
  // Midnight UTC on 1 January is 19:00 on 31 December in New York, so the weekday goes back to
  // Wednesday and the day below is 31.
  EXPECT_EQ(f.stringFromDate(NSDate(kNewYear2026)), "19:00 下午 週三");
  EXPECT_EQ(NSCalendar::currentCalendar()->component(NSCalendarUnitDay, NSDate(kNewYear2026)), 31);
  // NSDate() reads the process clock, which the scope made virtual.
  EXPECT_EQ(NSDate().timeIntervalSince1970(), kNewYear2026);
}

TEST(TimeZone, DefaultZoneCanBePinnedAndRestored) {
  // The default zone is process-wide. Without the reset to null further down, later formatters and
  // calendars with no zone of their own would stay in Tokyo.
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Asia/Tokyo"));
  NSDateFormatter f;
  f.locale = NSLocale::localeWithLocaleIdentifier("en_US");
  f.dateFormat = "HH:mm";
  EXPECT_EQ(f.stringFromDate(NSDate(kNewYear2026)), "09:00");
  EXPECT_EQ(NSCalendar::currentCalendar()->component(NSCalendarUnitHour, NSDate(kNewYear2026)), 9);
  // Null removes the pin, and the default is the system zone again.
  NSTimeZone::setDefaultTimeZone(nullptr);
  EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), NSTimeZone::systemTimeZone()->name());
}

TEST(TimeZone, PosixRulesAndDamagedFiles) {
  // POSIX offsets count westward, so -10 means ten hours ahead of UTC. AEDT gives no offset and so
  // is one hour more. Summer time runs from October to April across the turn of the year, so
  // January must come out as 11 hours and July as 10.
  auto au = tv::tz::PosixRule::parse("AEST-10AEDT,M10.1.0,M4.1.0/3");  // southern hemisphere
  ASSERT_TRUE(au);
  EXPECT_EQ(au->typeAt(kNewYear2026).offset, 11 * 3600);
  EXPECT_EQ(au->typeAt(1782907200).offset, 10 * 3600);
  // A name in angle brackets may hold digits and signs; the offset starts after the closing
  // bracket.
  auto q = tv::tz::PosixRule::parse("<+0330>-3:30");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->typeAt(0).offset, 3 * 3600 + 1800);
  // Refused in order: empty text, a name too short, no offset, month 13, a start of summer time
  // without its end, an unclosed bracket.
  for (const char* bad : {"", "E", "EST", "EST5EDT,M13.1.0,M1.1.0", "EST5EDT,M3.2.0", "<abc"})
    EXPECT_FALSE(tv::tz::PosixRule::parse(bad)) << bad;
  // The magic and version are right, but the counts in the header that follow are all 0xffffffff,
  // far more than 60 bytes can hold. The parser has to refuse them and not read past the end.
  std::vector<uint8_t> junk(60, 0xff);
  std::copy_n("TZif2", 5, junk.begin());
  EXPECT_FALSE(tv::tz::parseTzif(junk));
  EXPECT_FALSE(tv::tz::parseTzif({}));
}

TEST(Calendar, ComponentsArithmeticAndRanges) {
  NSCalendar cal;
  cal.timeZone = NSTimeZone::timeZoneWithName("Asia/Shanghai");
  cal.setLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
  NSDate t(kNewYear2026 + 0.25);
  auto c =
      cal.componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour |
                                 NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitWeekday |
                                 NSCalendarUnitNanosecond | NSCalendarUnitWeekOfYear | NSCalendarUnitYearForWeekOfYear,
                             t);
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 1);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(c.hour, 8);
  EXPECT_EQ(c.weekday, 5);  // Thursday
  EXPECT_EQ(c.nanosecond, 250000000);
  EXPECT_EQ(c.weekOfYear, 1);
  EXPECT_EQ(c.yearForWeekOfYear, 2026);
  EXPECT_EQ(c.month == NSDateComponentUndefined, false);
  // A unit not asked for holds the undefined marker and not zero, so a caller can tell it from a
  // real value.
  EXPECT_EQ(cal.componentsFromDate(NSCalendarUnitDay, t).year, NSDateComponentUndefined);

  EXPECT_EQ(cal.rangeOfUnit(NSCalendarUnitDay, NSCalendarUnitMonth, NSDate(1709600820)).length, 31u);  // March 2024
  NSDateComponents feb;
  feb.year = 2024;
  feb.month = 2;
  feb.day = 10;
  auto febDate = cal.dateFromComponents(feb);
  ASSERT_TRUE(febDate);
  EXPECT_EQ(cal.rangeOfUnit(NSCalendarUnitDay, NSCalendarUnitMonth, *febDate).length, 29u);
  // Weekday of the 1st of the month, Sunday first (the month calendar's first-weekday helper).
  feb.day = 1;
  cal.setFirstWeekday(1);
  // The ordinal counts from 1, so Thursday is 5 in a week starting on Sunday; less one, it is the
  // number of days in that week before the 1st.
  EXPECT_EQ(cal.ordinalityOfUnit(NSCalendarUnitWeekday, NSCalendarUnitWeekOfMonth, *cal.dateFromComponents(feb)) - 1,
            4u);  // 2024-02-01 was a Thursday

  // Month arithmetic clamps to the month's end; day 0 and month 13 carry over.
  NSDateComponents jan31;
  jan31.year = 2024;
  jan31.month = 1;
  jan31.day = 31;
  auto plusMonth = cal.dateByAddingUnit(NSCalendarUnitMonth, 1, *cal.dateFromComponents(jan31));
  EXPECT_EQ(cal.component(NSCalendarUnitDay, *plusMonth), 29);
  NSDateComponents carry;
  carry.year = 2024;
  carry.month = 13;
  carry.day = 0;
  auto carried = cal.dateFromComponents(carry);
  // Month 13 of 2024 is January 2025, and day 0 is the day before its 1st: 31 December 2024.
  EXPECT_EQ(cal.componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, *carried).day, 31);
  EXPECT_EQ(cal.component(NSCalendarUnitMonth, *carried), 12);

  // Differences, largest unit first; backwards gives negatives.
  auto a = *cal.dateFromComponents(jan31);
  NSDateComponents later;
  later.year = 2025;
  later.month = 3;
  later.day = 2;
  later.hour = 5;
  later.minute = 6;
  later.second = 7;
  auto b = *cal.dateFromComponents(later);
  auto diff = cal.componentsFromDateToDateOptions(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                                                      NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond,
                                                  a, b);
  EXPECT_EQ(diff.year, 1);
  EXPECT_EQ(diff.month, 1);
  EXPECT_EQ(diff.day, 2);  // 2025-01-31 + 1 month = 2025-02-28, then 2 days
  EXPECT_EQ(diff.hour, 5);
  EXPECT_EQ(diff.minute, 6);
  EXPECT_EQ(diff.second, 7);
  // From 2024-01-31 to 2025-01-31 is 366 days (29 February lies between), and 30 more lead to 2
  // March. The extra five hours are cut off towards zero, so the answer is -396 and not -397.
  EXPECT_EQ(cal.componentsFromDateToDateOptions(NSCalendarUnitDay, b, a).day, -396);
  // Hour, minute and second are left unset here and count as zero, so the date built from year,
  // month and day is midnight in the calendar's zone.
  EXPECT_EQ(cal.startOfDayForDate(b).timeIntervalSince1970(), cal.dateFromComponents([] {
                                                                   NSDateComponents d;
                                                                   d.year = 2025;
                                                                   d.month = 3;
                                                                   d.day = 2;
                                                                   return d;
                                                                 }())
                                                                  ->timeIntervalSince1970());
}

// Eight threads share four zones, two to each, and format 200 times apiece. As fmt makes its own
// formatter, what they share lies beneath it, such as the zone lookup.
TEST(DateFormatter, ConcurrentUseAcrossZonesIsSafe) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  const char* zones[] = {"Asia/Shanghai", "America/New_York", "Europe/Berlin", "UTC"};
  const char* expected[] = {"08", "19", "01", "00"};
  for (int i = 0; i < 8; i++) {
    // i is captured by value because the loop goes on changing it while the thread runs; the
    // shared counter is atomic and read after the joins.
    threads.emplace_back([&, i] {
      for (int k = 0; k < 200; k++)
        if (fmt(kNewYear2026, zones[i % 4], "en_US", "HH") != expected[i % 4]) wrong++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Date, IntervalsAndDistantDates) {
  NSDate a(100), b(250.5);
  EXPECT_EQ(b.timeIntervalSinceDate(a), 150.5);
  EXPECT_EQ(a.compare(b), NSOrderedAscending);
  EXPECT_EQ(a.laterDate(b), b);
  // The reference date is 2001-01-01 00:00 UTC, 978307200 seconds after 1970.
  EXPECT_EQ(NSDate::dateWithTimeIntervalSinceReferenceDate(0).timeIntervalSince1970(), 978307200);
  EXPECT_EQ(fmt(NSDate::distantFuture().timeIntervalSince1970(), "UTC", "en_US", "yyyy-MM-dd"), "4001-01-01");
}

}  // namespace
