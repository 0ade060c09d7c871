// NSDateFormatter with the Unicode pattern letters the system uses:
//   y (year), Y (week-numbering year), M (month), d (day), H (0-23), h (1-12), m, s, S (fraction of a
//   second), a (AM/PM), E (weekday), Z (zone offset); text in single quotes is literal, '' is a quote.
// Names of months, weekdays and AM/PM come from the locale. `Y` follows the locale's week rules, exactly
// as on the phone: under en_US "YYYY" of 2025-12-28 is 2026, because that week holds 1 January.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/date.h"

class NSDateFormatter {
 public:
  // Default time zone and current locale, empty pattern.
  NSDateFormatter();

  std::string dateFormat;
  std::shared_ptr<NSTimeZone> timeZone;  // nullptr: the default time zone at the time of use
  std::shared_ptr<NSLocale> locale;      // nullptr: the current locale at the time of use

  void setDateFormat(const std::string& format) { dateFormat = format; }
  void setTimeZone(std::shared_ptr<NSTimeZone> zone) { timeZone = std::move(zone); }
  void setLocale(std::shared_ptr<NSLocale> l) { locale = std::move(l); }

  std::string stringFromDate(const NSDate& date) const;
  // The whole text must match the pattern; fields missing from it take 2000-01-01 00:00:00 in the
  // formatter's zone. Out-of-range fields (month 13, 30 February, hour 24) give nullopt.
  std::optional<NSDate> dateFromString(const std::string& text) const;
};

namespace tv {
using ::NSDateFormatter;
}  // namespace tv
