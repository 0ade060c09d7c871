/*
 * Supplies the day-count arithmetic, current-time dates, time zones and locale names that calendar
 * code builds on. Zones wrap shared transition data and answer from the entry in effect at a given
 * second; fixed GMT offsets take the same route through a generated zone. The system zone and the
 * current locale are cached in globals, each behind its own mutex, and are rebuilt when the
 * environment's setting differs from the one they were built for. An explicitly set default zone
 * takes precedence over the system zone.
 */
#include "platform/foundation/date.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/foundation/date_tz.h"
#include "platform/foundation/environment.h"

// ---- civil dates ---------------------------------------------------------------------------------------

namespace tv::date {

// Counts in years that begin in March, so a leap day falls at the end of the year and month
// lengths follow one formula. Years are grouped into 400-year eras of 146097 days, and 719468
// moves day zero to 1970-01-01. That date becomes March-based year 1969: era 4, year 369 of the
// era, day 306, and 584388 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 0 becomes 719468, which is era 4 and day 135080 of it; that
// yields year 369 of the era, day 306 and month index 10, hence January 1, and the final (month <=
// 2) turns 1969 into 1970.
void civilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  // Division truncates toward zero, so negative day counts are shifted first to fall into the era
  // below.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

unsigned daysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap years only when divisible by 400: February has 29 days in 2000 and 28
  // in 1900.
  if (m == 2) return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
  return kDays[(m - 1) % 12];
}

int weekdayFromDays(int64_t z) {
  // 1970-01-01 was a Thursday (5).
  int64_t r = (z + 4) % 7;
  // The remainder of a negative number is negative or zero in C++. Day -5 gives -1, which becomes
  // 6 and then 7, a Saturday.
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

}  // namespace tv::date

// ---- NSDate --------------------------------------------------------------------------------------------

NSDate::NSDate() : t_(static_cast<double>(tv::defaultClock().nowUs()) / 1e6) {}

NSDate NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
  return NSDate().dateByAddingTimeInterval(seconds);
}

// Positive for a date in the future, negative for one in the past.
NSTimeInterval NSDate::timeIntervalSinceNow() const { return t_ - NSDate().t_; }

// ---- NSTimeZone ----------------------------------------------------------------------------------------

namespace {

int64_t floorSeconds(NSTimeInterval t) {
  // Written as a negated range test so that NaN fails it as well; NaN and huge values end at a
  // limit, because casting them to an integer would be undefined.
  if (!(t > -1e15 && t < 1e15)) return t < 0 ? int64_t(-1e15) : int64_t(1e15);
  return static_cast<int64_t>(std::floor(t));
}

// Builds the zone's name with a four-digit offset: -19800 seconds gives "GMT-0530". Seconds beyond
// whole minutes are dropped.
std::string gmtName(long seconds) {
  if (seconds == 0) return "GMT";
  char buf[32];
  long a = std::labs(seconds);
  snprintf(buf, sizeof buf, "GMT%c%02ld%02ld", seconds < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  return buf;
}

// The short form drops the leading zero and, for whole hours, the minutes: 28800 gives "GMT+8",
// -19800 gives "GMT-5:30".
std::string gmtAbbreviation(long seconds) {
  if (seconds == 0) return "GMT";
  char buf[32];
  long a = std::labs(seconds);
  if (a % 3600 == 0)
    snprintf(buf, sizeof buf, "GMT%c%ld", seconds < 0 ? '-' : '+', a / 3600);
  else
    snprintf(buf, sizeof buf, "GMT%c%ld:%02ld", seconds < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  return buf;
}

// "GMT", "UTC", "GMT+8", "GMT+0800", "UTC-05:30": the offset in seconds.
std::optional<long> parseGmtForm(const std::string& name) {
  if (name == "GMT" || name == "UTC" || name == "Etc/UTC" || name == "Etc/GMT" || name == "Z") return 0;
  // Five characters is the shortest form with an offset, as in "GMT+8", so reading name[3] below
  // is within bounds.
  if (name.size() < 5 || (name.compare(0, 3, "GMT") != 0 && name.compare(0, 3, "UTC") != 0)) return std::nullopt;
  char sign = name[3];
  if (sign != '+' && sign != '-') return std::nullopt;
  std::string rest = name.substr(4);
  int h = 0, m = 0;
  size_t colon = rest.find(':');
  // One or two decimal digits and nothing else, which means std::stoi can neither throw nor
  // overflow on them.
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  // With a colon, the hours may have one or two digits but the minutes need exactly two. Without
  // one, four digits are hours and minutes and one or two are hours; three digits are refused.
  if (colon != std::string::npos) {
    std::string hs = rest.substr(0, colon), ms = rest.substr(colon + 1);
    if (!digits(hs) || ms.size() != 2 || !digits(ms)) return std::nullopt;
    h = std::stoi(hs);
    m = std::stoi(ms);
  } else if (rest.size() == 4 && rest.find_first_not_of("0123456789") == std::string::npos) {
    h = std::stoi(rest.substr(0, 2));
    m = std::stoi(rest.substr(2));
  } else if (digits(rest)) {
    h = std::stoi(rest);
  } else {
    return std::nullopt;
  }
  // Only the hour is held to 18 here. "GMT+18:30" parses, but timeZoneForSecondsFromGMT then
  // returns null for it.
  if (h > 18 || m > 59) return std::nullopt;
  long off = h * 3600L + m * 60L;
  return sign == '-' ? -off : off;
}

// Guards the three variables below. systemTimeZone() builds zones while holding it, so
// timeZoneWithName and timeZoneForSecondsFromGMT must not lock it.
std::mutex g_zoneMu;
std::shared_ptr<NSTimeZone> g_systemZone;
std::string g_systemZoneSetting;
std::shared_ptr<NSTimeZone> g_defaultZone;

}  // namespace

NSTimeZone::NSTimeZone(std::string name, std::shared_ptr<const tv::tz::ZoneData> data)
    : name_(std::move(name)), data_(std::move(data)) {}

std::shared_ptr<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name) {
  if (auto off = parseGmtForm(name)) {
    // These two keep the name they were asked for; the other zero-offset spellings come out named
    // "GMT".
    if (name == "UTC" || name == "Etc/UTC") return std::make_shared<NSTimeZone>(name, tv::tz::fixedZone(0, "UTC"));
    return timeZoneForSecondsFromGMT(*off);
  }
  auto data = tv::tz::loadZone(name);
  if (!data) return nullptr;
  return std::make_shared<NSTimeZone>(name, std::move(data));
}

std::shared_ptr<NSTimeZone> NSTimeZone::timeZoneWithAbbreviation(const std::string& abbreviation) {
  auto off = parseGmtForm(abbreviation);
  if (!off) return nullptr;
  return timeZoneForSecondsFromGMT(*off);
}

std::shared_ptr<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(long seconds) {
  // Offsets up to 18 hours either way are accepted, the limits included; beyond that the result is
  // null.
  if (seconds < -18 * 3600 || seconds > 18 * 3600) return nullptr;
  return std::make_shared<NSTimeZone>(gmtName(seconds),
                                      tv::tz::fixedZone(static_cast<int32_t>(seconds), gmtAbbreviation(seconds)));
}

std::shared_ptr<NSTimeZone> NSTimeZone::systemTimeZone() {
  std::string name = tv::Environment::timeZoneName();
  std::lock_guard<std::mutex> lock(g_zoneMu);
  // The zone is kept until the setting changes (or resetSystemTimeZone), as the phone caches it.
  if (!g_systemZone || name != g_systemZoneSetting) {
    // Records the setting even if it turns out to be unusable, so a bad name leads to one fallback
    // and not to a new attempt on each call.
    g_systemZoneSetting = name;
    g_systemZone.reset();
    // Tries the configured name, then the machine's zone, then GMT, so the result is not null.
    if (!name.empty()) g_systemZone = timeZoneWithName(name);
    if (!g_systemZone) g_systemZone = timeZoneWithName(tv::tz::machineZoneName());
    if (!g_systemZone) g_systemZone = timeZoneForSecondsFromGMT(0);
  }
  return g_systemZone;
}

void NSTimeZone::resetSystemTimeZone() {
  std::lock_guard<std::mutex> lock(g_zoneMu);
  // Drops only the cached system zone. Callers holding the old object keep it, and an explicitly
  // set default stays in force.
  g_systemZone.reset();
}

std::shared_ptr<NSTimeZone> NSTimeZone::defaultTimeZone() {
  {
    // The inner block releases the lock before systemTimeZone() takes the same mutex; holding it
    // across that call would deadlock.
    std::lock_guard<std::mutex> lock(g_zoneMu);
    if (g_defaultZone) return g_defaultZone;
  }
  return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(std::shared_ptr<NSTimeZone> zone) {
  std::lock_guard<std::mutex> lock(g_zoneMu);
  // Passing null removes the override, and defaultTimeZone() follows the system zone again.
  g_defaultZone = std::move(zone);
}

long NSTimeZone::secondsFromGMT() const { return secondsFromGMTForDate(NSDate()); }

long NSTimeZone::secondsFromGMTForDate(const NSDate& date) const {
  return data_->typeAt(floorSeconds(date.timeIntervalSince1970())).offset;
}

std::string NSTimeZone::abbreviation() const { return abbreviationForDate(NSDate()); }

std::string NSTimeZone::abbreviationForDate(const NSDate& date) const {
  const auto& t = data_->typeAt(floorSeconds(date.timeIntervalSince1970()));
  // Numeric designations ("+08") read as the platform writes them ("GMT+8").
  if (t.abbreviation.empty() || t.abbreviation[0] == '+' || t.abbreviation[0] == '-') return gmtAbbreviation(t.offset);
  return t.abbreviation;
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate& date) const {
  return data_->typeAt(floorSeconds(date.timeIntervalSince1970())).dst;
}

// Finds the offset for a wall-clock reading, which may occur once, twice or not at all. The
// candidates are the offsets in effect about a day before and a day after, far enough to lie on
// either side of a nearby change.
long NSTimeZone::offsetForLocalTime(int64_t local) const {
  long before = data_->typeAt(local - 86400).offset;
  long after = data_->typeAt(local + 86400).offset;
  long best = 0;
  bool found = false;
  for (long o : {before, after}) {
    // A candidate is valid if the moment it yields really has that offset. When clocks go back
    // from -4 to -5 hours, 01:30 is valid under both and -4 wins.
    if (data_->typeAt(local - o).offset == o) {
      // Of two valid readings the earlier moment (the larger offset) is taken.
      if (!found || o > best) best = o;
      found = true;
    }
  }
  if (found) return best;
  // When clocks jump from -5 to -4 hours at 02:00, the reading 02:30 fits neither. Taken with -5
  // it is 07:30 GMT, which the clock shows as 03:30.
  return before;  // in a gap: read with the offset before the shift, which lands after it
}

// ---- NSLocale ------------------------------------------------------------------------------------------

namespace {

// The name tables are indexed from zero, January or Sunday first. Callers receive references into
// them, so they must outlive those callers and stay unchanged.
const std::string kEnMonthsWide[12] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
const std::string kEnMonthsAbbr[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::string kEnMonthsNarrow[12] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};
const std::string kZhMonthsAbbr[12] = {"1月", "2月", "3月", "4月",  "5月",  "6月",
                                       "7月", "8月", "9月", "10月", "11月", "12月"};
// Only Simplified Chinese uses these as its wide names; for Traditional Chinese, monthName returns
// the digit form instead.
const std::string kZhHansMonthsWide[12] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                           "七月", "八月", "九月", "十月", "十一月", "十二月"};
const std::string kZhMonthsNarrow[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

const std::string kEnDaysWide[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const std::string kEnDaysAbbr[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::string kEnDaysNarrow[7] = {"S", "M", "T", "W", "T", "F", "S"};
const std::string kEnDaysShort[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
const std::string kZhDaysWide[7] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
const std::string kZhHansDaysAbbr[7] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
const std::string kZhHantDaysAbbr[7] = {"週日", "週一", "週二", "週三", "週四", "週五", "週六"};
const std::string kZhDaysNarrow[7] = {"日", "一", "二", "三", "四", "五", "六"};

const std::string kEnAmPm[2] = {"AM", "PM"};
const std::string kZhAmPm[2] = {"上午", "下午"};

// Regions whose weeks start on Monday and whose week 1 holds at least four days of the year.
bool isoWeekRegion(const std::string& region) {
  // The match is exact and in upper case, which the NSLocale constructor arranges before asking.
  static const char* kRegions[] = {"GB", "IE", "DE", "FR", "IT", "ES", "NL", "BE", "AT", "CH", "SE", "NO",
                                   "DK", "FI", "PL", "PT", "CZ", "SK", "HU", "RU", "EE", "LU", "IS"};
  for (const char* r : kRegions)
    if (region == r) return true;
  return false;
}

std::mutex g_localeMu;
std::shared_ptr<NSLocale> g_currentLocale;
std::string g_currentLocaleId;

}  // namespace

// Splits the identifier at "_" or "-". The first piece is the language, a four-letter piece before
// any region is the script, and the first piece of two or three letters is the region; other
// pieces are ignored. "zh-Hant_TW" gives zh, Hant and TW.
NSLocale::NSLocale(std::string identifier) : identifier_(std::move(identifier)) {
  std::string lang, script, region;
  size_t start = 0;
  int part = 0;
  while (start <= identifier_.size()) {
    size_t end = identifier_.find_first_of("_-", start);
    std::string piece = identifier_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == 0) {
      lang = piece;
    } else if (piece.size() == 4 && script.empty() && region.empty()) {
      script = piece;
    } else if ((piece.size() == 2 || piece.size() == 3) && region.empty()) {
      region = piece;
    }
    part++;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Case is evened out so that "EN_gb" reads as en and GB. The cast to unsigned char is needed
  // because std::tolower is undefined for negative values.
  for (auto& ch : lang) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (auto& ch : region) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (lang == "zh") {
    // An explicit script decides over the region: "zh_HK" is Traditional, while "zh-Hans_HK" is
    // Simplified.
    bool hant = script == "Hant" || (script.empty() && (region == "TW" || region == "HK" || region == "MO"));
    language_ = hant ? Language::ChineseTraditional : Language::ChineseSimplified;
  }
  if (isoWeekRegion(region)) {
    firstWeekday_ = 2;
    minDays_ = 4;
  }
}

std::shared_ptr<NSLocale> NSLocale::localeWithLocaleIdentifier(const std::string& identifier) {
  return std::make_shared<NSLocale>(identifier);
}

std::shared_ptr<NSLocale> NSLocale::currentLocale() {
  std::string id = tv::Environment::localeIdentifier();
  std::lock_guard<std::mutex> lock(g_localeMu);
  // A changed identifier produces a new object instead of altering the old one, so callers still
  // holding the previous locale see no change.
  if (!g_currentLocale || g_currentLocaleId != id) {
    g_currentLocale = std::make_shared<NSLocale>(id);
    g_currentLocaleId = id;
  }
  return g_currentLocale;
}

std::shared_ptr<NSLocale> NSLocale::systemLocale() {
  static const auto kSystem = std::make_shared<NSLocale>("");
  return kSystem;
}

const std::string& NSLocale::monthName(int month, int width) const {
  // Out-of-range months still give a valid index: 13 wraps to January, and 0 gives -1, which is
  // raised to 0.
  int i = (month - 1) % 12;
  if (i < 0) i = 0;
  switch (language_) {
    case Language::English:
      // Width 5 selects the narrow names and 4 the full ones; other widths get the abbreviated
      // form.
      return width == 5 ? kEnMonthsNarrow[i] : (width == 4 ? kEnMonthsWide[i] : kEnMonthsAbbr[i]);
    case Language::ChineseSimplified:
      return width == 5 ? kZhMonthsNarrow[i] : (width == 4 ? kZhHansMonthsWide[i] : kZhMonthsAbbr[i]);
    case Language::ChineseTraditional:
      return width == 5 ? kZhMonthsNarrow[i] : kZhMonthsAbbr[i];
  }
  return kEnMonthsAbbr[i];
}

const std::string& NSLocale::weekdayName(int weekday, int width) const {
  // Expects 1 for Sunday to 7 for Saturday, the numbering weekdayFromDays returns.
  int i = (weekday - 1) % 7;
  if (i < 0) i = 0;
  if (language_ == Language::English) {
    switch (width) {
      case 4:
        return kEnDaysWide[i];
      case 5:
        return kEnDaysNarrow[i];
      case 6:
        return kEnDaysShort[i];
      default:
        return kEnDaysAbbr[i];
    }
  }
  bool hant = language_ == Language::ChineseTraditional;
  switch (width) {
    case 4:
      return kZhDaysWide[i];
    case 5:
      return kZhDaysNarrow[i];
    case 6:
      // At width 6 Traditional Chinese shortens to the single character, while Simplified keeps
      // its two-character abbreviation.
      return hant ? kZhDaysNarrow[i] : kZhHansDaysAbbr[i];
    default:
      return hant ? kZhHantDaysAbbr[i] : kZhHansDaysAbbr[i];
  }
}

const std::string& NSLocale::amPmSymbol(bool pm) const {
  return language_ == Language::English ? kEnAmPm[pm ? 1 : 0] : kZhAmPm[pm ? 1 : 0];
}
