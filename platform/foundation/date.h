// Moments, time zones and locales as the phone's Foundation gives them.
//
// NSDate is a value (seconds since 1970 as a double); a missing date is an empty std::optional, the way
// a nil date is tested on the phone. Time zones come from the machine's tz database, read by our own
// TZif reader so every thread can convert without touching the process-wide TZ. Locales only carry
// what the formatters and calendars need: the language of month, weekday and AM/PM names and the
// week rules of the region.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef double NSTimeInterval;

enum NSComparisonResult : long { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// Seconds between 1970-01-01 and 2001-01-01 (the platform's reference date).
constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

class NSDate {
 public:
  // The current moment on the process clock ([NSDate new]).
  NSDate();
  explicit NSDate(NSTimeInterval secondsSince1970) : t_(secondsSince1970) {}

  static NSDate date() { return NSDate(); }
  static NSDate dateWithTimeIntervalSince1970(NSTimeInterval seconds) { return NSDate(seconds); }
  static NSDate dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
  static NSDate dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
    return NSDate(seconds + NSTimeIntervalSince1970);
  }
  // 4001-01-01 and 0001-01-01, 00:00:00 UTC, as on the phone.
  static NSDate distantFuture() { return NSDate(64092211200.0); }
  static NSDate distantPast() { return NSDate(-62135769600.0); }

  NSTimeInterval timeIntervalSince1970() const { return t_; }
  NSTimeInterval timeIntervalSinceReferenceDate() const { return t_ - NSTimeIntervalSince1970; }
  NSTimeInterval timeIntervalSinceNow() const;
  NSTimeInterval timeIntervalSinceDate(const NSDate& other) const { return t_ - other.t_; }
  NSDate dateByAddingTimeInterval(NSTimeInterval seconds) const { return NSDate(t_ + seconds); }

  NSComparisonResult compare(const NSDate& other) const {
    return t_ < other.t_ ? NSOrderedAscending : (t_ > other.t_ ? NSOrderedDescending : NSOrderedSame);
  }
  bool isEqualToDate(const NSDate& other) const { return t_ == other.t_; }
  NSDate earlierDate(const NSDate& other) const { return other.t_ < t_ ? other : *this; }
  NSDate laterDate(const NSDate& other) const { return other.t_ > t_ ? other : *this; }

  friend bool operator==(const NSDate& a, const NSDate& b) { return a.t_ == b.t_; }
  friend bool operator!=(const NSDate& a, const NSDate& b) { return a.t_ != b.t_; }
  friend bool operator<(const NSDate& a, const NSDate& b) { return a.t_ < b.t_; }
  friend bool operator>(const NSDate& a, const NSDate& b) { return a.t_ > b.t_; }
  friend bool operator<=(const NSDate& a, const NSDate& b) { return a.t_ <= b.t_; }
  friend bool operator>=(const NSDate& a, const NSDate& b) { return a.t_ >= b.t_; }

 private:
  NSTimeInterval t_;
};

namespace tv::tz {
struct ZoneData;
}

class NSTimeZone {
 public:
  // A zone of the tz database ("Asia/Shanghai"), "GMT"/"UTC", or a fixed offset written "GMT+0800",
  // "GMT+8", "UTC-05:30"; nullptr when there is no such zone.
  static std::shared_ptr<NSTimeZone> timeZoneWithName(const std::string& name);
  // "GMT" and "UTC" (and the fixed-offset forms above); nullptr otherwise.
  static std::shared_ptr<NSTimeZone> timeZoneWithAbbreviation(const std::string& abbreviation);
  // A fixed offset; nullptr beyond +-18 hours. Named "GMT" for 0, else "GMT+0800" style.
  static std::shared_ptr<NSTimeZone> timeZoneForSecondsFromGMT(long seconds);

  // The zone of the device: the time-zone setting of the process, else the machine's zone.
  static std::shared_ptr<NSTimeZone> systemTimeZone();
  // Drops the cached system zone so the next call reads the setting again.
  static void resetSystemTimeZone();
  // The zone formatters and calendars use unless told otherwise: the system zone until a default is set.
  static std::shared_ptr<NSTimeZone> defaultTimeZone();
  static void setDefaultTimeZone(std::shared_ptr<NSTimeZone> zone);  // nullptr: back to the system zone
  static std::shared_ptr<NSTimeZone> localTimeZone() { return defaultTimeZone(); }

  const std::string& name() const { return name_; }
  long secondsFromGMT() const;
  long secondsFromGMTForDate(const NSDate& date) const;
  std::string abbreviation() const;
  std::string abbreviationForDate(const NSDate& date) const;
  bool isDaylightSavingTimeForDate(const NSDate& date) const;

  // Offset of local wall time `localSeconds` (seconds since 1970 read as local time) from UTC. A wall time
  // that a forward shift skips is moved forward by the shift; one that occurs twice takes the earlier.
  long offsetForLocalTime(int64_t localSeconds) const;

  NSTimeZone(std::string name, std::shared_ptr<const tv::tz::ZoneData> data);

 private:
  std::string name_;
  std::shared_ptr<const tv::tz::ZoneData> data_;
};

class NSLocale {
 public:
  enum class Language { English, ChineseSimplified, ChineseTraditional };

  // Any identifier is accepted ("en", "en_US", "zh-Hans", "zh_CN", "zh-Hant-TW"); names of months, weekdays
  // and AM/PM come in English unless the identifier names Chinese.
  static std::shared_ptr<NSLocale> localeWithLocaleIdentifier(const std::string& identifier);
  // The locale setting of the process, else the machine's (LANG), else "en_US".
  static std::shared_ptr<NSLocale> currentLocale();
  static std::shared_ptr<NSLocale> systemLocale();

  const std::string& localeIdentifier() const { return identifier_; }
  Language language() const { return language_; }
  // 1 = Sunday ... 7 = Saturday, and the least number of days of a new year that make its week 1.
  int firstWeekday() const { return firstWeekday_; }
  int minimumDaysInFirstWeek() const { return minDays_; }

  // Names by the locale: months 1..12 and weekdays 1 (Sunday) .. 7.
  const std::string& monthName(int month, int width) const;      // width 3 abbreviated, 4 wide, 5 narrow
  const std::string& weekdayName(int weekday, int width) const;  // width 3 abbreviated, 4 wide, 5 narrow, 6 short
  const std::string& amPmSymbol(bool pm) const;

  explicit NSLocale(std::string identifier);

 private:
  std::string identifier_;
  Language language_ = Language::English;
  int firstWeekday_ = 1;
  int minDays_ = 1;
};

namespace tv::date {
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);
unsigned daysInMonth(int64_t year, unsigned month);
// 1 = Sunday ... 7 = Saturday.
int weekdayFromDays(int64_t days);
}  // namespace tv::date

namespace tv {
using ::NSComparisonResult;
using ::NSDate;
using ::NSLocale;
using ::NSTimeInterval;
using ::NSTimeZone;
}  // namespace tv
