/*
 * Turns moments into text and text into moments, both driven by the same pattern, which is split
 * anew into tokens on each call. Writing shifts the UTC seconds by the zone's offset, breaks the
 * result into calendar fields, then appends one piece of text per token. Reading moves a cursor
 * through the text token by token, collects the fields, checks them together once the text is used
 * up and only then converts back to UTC. Both directions read the formatter's pattern, zone and
 * locale without changing them, so a change to any of these shows in the next call.
 */
#include "platform/foundation/date_formatter.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/foundation/calendar.h"

namespace {

// Either literal text, with letter 0 and the characters in text, or a run of one pattern letter,
// with the run's length in count and text empty.
struct Token {
  char letter = 0;  // 0: literal
  int count = 0;
  std::string text;
};

bool isPatternLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A run ends where the letter changes, so "yyyy'T'HHmm" gives y×4, literal "T", H×2, m×2.
// Neighbouring literals merge into one token, so quoted and unquoted text side by side is compared
// as a single piece when parsing.
std::vector<Token> tokenize(const std::string& p) {
  std::vector<Token> out;
  auto literal = [&](const std::string& s) {
    if (!out.empty() && out.back().letter == 0)
      out.back().text += s;
    else
      out.push_back(Token{0, 0, s});
  };
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '\'') {
      if (i + 1 < p.size() && p[i + 1] == '\'') {
        literal("'");
        i += 2;
        continue;
      }
      // Inside quotes a doubled quote stands for one quote character, so 'o''clock' yields
      // o'clock. A quote that is never closed takes the rest of the pattern as literal text.
      std::string text;
      size_t j = i + 1;
      while (j < p.size()) {
        if (p[j] == '\'') {
          if (j + 1 < p.size() && p[j + 1] == '\'') {
            text += '\'';
            j += 2;
            continue;
          }
          break;
        }
        text += p[j++];
      }
      literal(text);
      i = j + 1;
    } else if (isPatternLetter(c)) {
      size_t j = i;
      while (j < p.size() && p[j] == c) j++;
      if (std::string("yYMdHhmsSaEZ").find(c) == std::string::npos)
        literal(p.substr(i, j - i));  // letters this formatter does not know stand for themselves
      else
        out.push_back(Token{c, static_cast<int>(j - i), {}});
      i = j;
    } else {
      literal(std::string(1, c));
      i++;
    }
  }
  return out;
}

// The width counts digits only and the sign goes in front: -5 at width 3 gives "-005". Longer
// numbers are never cut.
std::string pad(int64_t v, int width) {
  bool neg = v < 0;
  std::string digits = std::to_string(neg ? -v : v);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

// Two letters keep only the last two digits, and the double modulo keeps them non-negative for
// years below zero: -1 gives 99. Other counts are a minimum width, so 2025 with one "y" is still
// "2025".
std::string yearText(int64_t year, int count) {
  if (count == 2) return pad(((year % 100) + 100) % 100, 2);
  return pad(year, count);
}

// The sign is taken off before dividing so that hours and minutes both come out positive: -12600
// gives "-0330" for up to three letters, "GMT-03:30" for four and "-03:30" beyond that.
std::string offsetText(long off, int count) {
  char sign = off < 0 ? '-' : '+';
  long a = std::labs(off);
  char buf[32];
  if (count <= 3) {
    snprintf(buf, sizeof buf, "%c%02ld%02ld", sign, a / 3600, (a % 3600) / 60);
  } else if (count == 4) {
    if (off == 0) return "GMT";
    snprintf(buf, sizeof buf, "GMT%c%02ld:%02ld", sign, a / 3600, (a % 3600) / 60);
  } else {
    if (off == 0) return "Z";
    snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, a / 3600, (a % 3600) / 60);
  }
  return buf;
}

// Tells the parser which tokens are read as digits; "MM" is a number while "MMM" is a name.
bool numericToken(const Token& t) {
  if (t.letter == 0) return false;
  if (t.letter == 'M') return t.count <= 2;
  return t.letter != 'a' && t.letter != 'E' && t.letter != 'Z';
}

// Case-insensitive match of ASCII names; other bytes must be equal.
bool matchesAt(const std::string& s, size_t at, const std::string& name) {
  // Checking the position first keeps the subtraction from wrapping around. An empty name is
  // refused, since it would otherwise match anywhere without consuming text.
  if (name.empty() || at > s.size() || name.size() > s.size() - at) return false;
  for (size_t i = 0; i < name.size(); i++)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace

NSDateFormatter::NSDateFormatter() = default;

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
  auto zone = timeZone ? timeZone : NSTimeZone::defaultTimeZone();
  auto loc = locale ? locale : NSLocale::currentLocale();
  double t = date.timeIntervalSince1970();
  // NaN and infinities have no calendar fields and cannot be cast to an integer, so they give an
  // empty string.
  if (!std::isfinite(t)) return {};
  // Rounding down rather than toward zero keeps the fraction non-negative before 1970: -0.25
  // becomes second -1 plus 750 ms.
  double whole = std::floor(t);
  int64_t sec = static_cast<int64_t>(whole);
  // Milliseconds as the platform keeps them; the small bias keeps 0.123 from reading as 0.1229999.
  int ms = static_cast<int>(std::floor((t - whole) * 1000.0 + 1e-3));
  // The bias can lift a fraction such as 0.9999995 to 1000, which would print four digits; the
  // second is already fixed, so the value stops at 999 instead of carrying over.
  if (ms > 999) ms = 999;
  long off = zone->secondsFromGMTForDate(NSDate(whole));
  int64_t local = sec + off;
  // Integer division rounds toward zero, so a negative remainder needs one day less. Local second
  // -1 gives day -1 and second of day 86399, which is 23:59:59 on 1969-12-31.
  int64_t day = local / 86400 - ((local % 86400) < 0 ? 1 : 0);
  int64_t sod = local - day * 86400;
  int64_t year;
  unsigned month, dom;
  tv::date::civilFromDays(day, year, month, dom);
  int hour = static_cast<int>(sod / 3600), minute = static_cast<int>((sod % 3600) / 60),
      second = static_cast<int>(sod % 60);
  int weekday = tv::date::weekdayFromDays(day);

  std::string out;
  for (const Token& tk : tokenize(dateFormat)) {
    switch (tk.letter) {
      case 0:
        out += tk.text;
        break;
      case 'y':
        out += yearText(year, tk.count);
        break;
      case 'Y':
        out += yearText(tv::date::weekYear(day, loc->firstWeekday(), loc->minimumDaysInFirstWeek()), tk.count);
        break;
      case 'M':
        out +=
            tk.count <= 2 ? pad(month, tk.count) : loc->monthName(static_cast<int>(month), tk.count > 5 ? 5 : tk.count);
        break;
      case 'd':
        out += pad(dom, tk.count);
        break;
      case 'H':
        out += pad(hour, tk.count);
        break;
      case 'h':
        out += pad(hour % 12 == 0 ? 12 : hour % 12, tk.count);
        break;
      case 'm':
        out += pad(minute, tk.count);
        break;
      case 's':
        out += pad(second, tk.count);
        break;
      case 'S': {
        // The fraction is cut, not rounded, and padded on the right: 7 ms gives "0" for "S", "007"
        // for "SSS" and "00700" for "SSSSS".
        std::string frac = pad(ms, 3);
        if (tk.count <= 3)
          out += frac.substr(0, size_t(tk.count));
        else
          out += frac + std::string(size_t(tk.count) - 3, '0');
        break;
      }
      case 'a':
        out += loc->amPmSymbol(hour >= 12);
        break;
      case 'E':
        out += loc->weekdayName(weekday, tk.count <= 3 ? 3 : (tk.count > 6 ? 6 : tk.count));
        break;
      case 'Z':
        out += offsetText(off, tk.count);
        break;
    }
  }
  return out;
}

std::optional<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
  auto zone = timeZone ? timeZone : NSTimeZone::defaultTimeZone();
  auto loc = locale ? locale : NSLocale::currentLocale();
  std::vector<Token> tokens = tokenize(dateFormat);
  // An empty pattern fails even for empty text instead of yielding the default date.
  if (tokens.empty()) return std::nullopt;

  // 2000 is a leap year, so a pattern without a year still accepts 29 February.
  int64_t year = 2000;
  long month = 1, day = 1, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  long hour12 = -1;
  int pm = -1;
  // Kept apart from zero, because an explicit "Z" or "GMT" must override the formatter's zone
  // while a missing offset must not.
  std::optional<long> offset;
  // Advances only past characters that have matched, so it never exceeds the text's length, which
  // the literal comparison below relies on.
  size_t at = 0;

  for (size_t ti = 0; ti < tokens.size(); ti++) {
    const Token& tk = tokens[ti];
    if (tk.letter == 0) {
      if (text.compare(at, tk.text.size(), tk.text) != 0) return std::nullopt;
      at += tk.text.size();
      continue;
    }
    if (numericToken(tk)) {
      // A field followed directly by another number field takes exactly its width; otherwise all digits.
      bool abutting = ti + 1 < tokens.size() && numericToken(tokens[ti + 1]);
      // With "yyyyMMdd", "20250307" splits into 2025, 03 and 07 because the first two fields have
      // fixed widths. With "d/M", one "d" also accepts "17", since the slash ends the field. The
      // limit of 9 digits keeps open-ended fields far from overflow.
      size_t maxDigits = abutting ? size_t(tk.count) : 9;
      if ((tk.letter == 'y' || tk.letter == 'Y') && tk.count == 2) maxDigits = 2;
      size_t start = at;
      int64_t v = 0;
      while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9')
        v = v * 10 + (text[at++] - '0');
      size_t n = at - start;
      if (n == 0 || (abutting && n != size_t(tk.count))) return std::nullopt;
      switch (tk.letter) {
        case 'y':
        case 'Y':
          if (tk.count == 2 && n == 2) {
            // Two-digit years fall in the 100 years starting 80 years ago, as on the phone.
            int64_t nowYear = NSCalendar::currentCalendar()->component(NSCalendarUnitYear, NSDate());
            int64_t base = nowYear - 80;
            // Puts the two digits in the century of the window's first year, then moves up a
            // century if that falls before the window. With the current year 2025 the window
            // starts at 1945: 50 gives 1950, while 30 gives 1930 and so becomes 2030.
            int64_t y = base - ((base % 100) + 100) % 100 + v;
            if (y < base) y += 100;
            year = y;
          } else {
            year = v;
          }
          break;
        case 'M':
          month = static_cast<long>(v);
          break;
        case 'd':
          day = static_cast<long>(v);
          break;
        case 'H':
          hour = static_cast<long>(v);
          break;
        case 'h':
          hour12 = static_cast<long>(v);
          break;
        case 'm':
          minute = static_cast<long>(v);
          break;
        case 's':
          second = static_cast<long>(v);
          break;
        case 'S':
          // Scaled by the digits actually read, so "5" is 0.5 and "050" is 0.05.
          fraction = static_cast<double>(v) / std::pow(10.0, static_cast<double>(n));
          break;
      }
      continue;
    }
    if (tk.letter == 'M') {  // month names, widest first
      bool found = false;
      // Trying the wide form first matters: matching "Mar" in "March" would leave "ch" behind and
      // fail the next token.
      for (int width : {4, 3, 5}) {
        for (int m = 1; m <= 12 && !found; m++) {
          const std::string& name = loc->monthName(m, width);
          if (matchesAt(text, at, name)) {
            month = m;
            at += name.size();
            found = true;
          }
        }
        if (found) break;
      }
      if (!found) return std::nullopt;
    } else if (tk.letter == 'E') {  // the weekday is read and then left to the date
      bool found = false;
      for (int width : {4, 3, 6, 5}) {
        for (int w = 1; w <= 7 && !found; w++) {
          const std::string& name = loc->weekdayName(w, width);
          if (matchesAt(text, at, name)) {
            at += name.size();
            found = true;
          }
        }
        if (found) break;
      }
      if (!found) return std::nullopt;
    } else if (tk.letter == 'a') {
      if (matchesAt(text, at, loc->amPmSymbol(false))) {
        pm = 0;
        at += loc->amPmSymbol(false).size();
      } else if (matchesAt(text, at, loc->amPmSymbol(true))) {
        pm = 1;
        at += loc->amPmSymbol(true).size();
      } else {
        return std::nullopt;
      }
    } else if (tk.letter == 'Z') {
      bool gmt = matchesAt(text, at, "GMT") || matchesAt(text, at, "UTC");
      if (gmt) at += 3;
      if (!gmt && at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        at++;
        offset = 0;
        continue;
      }
      if (at >= text.size() || (text[at] != '+' && text[at] != '-')) {
        if (!gmt) return std::nullopt;
        offset = 0;  // a bare "GMT"
        continue;
      }
      int sign = text[at++] == '-' ? -1 : 1;
      // Takes exactly two digits, or fails and leaves the cursor where it was; "+0800" and
      // "+08:00" both pass, "+8" does not.
      auto two = [&](long& v) {
        if (at + 2 > text.size() || !isdigit(static_cast<unsigned char>(text[at])) ||
            !isdigit(static_cast<unsigned char>(text[at + 1])))
          return false;
        v = (text[at] - '0') * 10 + (text[at + 1] - '0');
        at += 2;
        return true;
      };
      long hh = 0, mm = 0;
      if (!two(hh)) return std::nullopt;
      if (at < text.size() && text[at] == ':') at++;
      if (!two(mm)) return std::nullopt;
      if (hh > 18 || mm > 59) return std::nullopt;
      offset = sign * (hh * 3600 + mm * 60);
    }
  }
  if (at != text.size()) return std::nullopt;

  if (hour12 >= 0) {
    if (hour12 < 1 || hour12 > 12) return std::nullopt;
    // The modulo turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12, 3 PM is
    // 15. Without a marker the hour counts as morning. An "h" field replaces whatever "H" read.
    hour = hour12 % 12 + (pm == 1 ? 12 : 0);
  } else if (pm >= 0) {
    if (hour > 12) return std::nullopt;
    hour = hour % 12 + (pm == 1 ? 12 : 0);
  }
  // Checked only after the loop because the day's limit depends on a month and year that may come
  // later in the text, as in "dd/MM/yyyy". The month is tested first so that the day lookup gets a
  // valid one. Fields are read without a sign, so the time parts need only upper limits.
  if (month < 1 || month > 12 || day < 1 || day > static_cast<long>(tv::date::daysInMonth(year, unsigned(month))) ||
      hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  int64_t local =
      tv::date::daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
  // An offset in the text wins over the formatter's zone. It is subtracted because local time is
  // UTC plus offset: 08:00 with "+0800" is 00:00 UTC, and with "-0500" it is 13:00 UTC.
  int64_t utc = offset ? local - *offset : local - zone->offsetForLocalTime(local);
  return NSDate(static_cast<double>(utc) + fraction);
}
