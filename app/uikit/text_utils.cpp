#include "app/uikit/text_utils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/bundle.h"
#include "platform/icu/icu_loader.h"

namespace tv::uikit {
namespace {

struct PatternCache {
  std::mutex mu;
  // nullptr marks a pattern that does not compile; guarded by mu. Never matched themselves: each thread matches
  // with a clone of its own.
  std::map<std::string, std::shared_ptr<const URegularExpression>> patterns;
};

PatternCache& cache() {
  static PatternCache c;
  return c;
}

std::shared_ptr<const URegularExpression> compiled(const std::string& pattern) {
  PatternCache& c = cache();
  std::lock_guard<std::mutex> g(c.mu);
  auto it = c.patterns.find(pattern);
  if (it != c.patterns.end()) return it->second;
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<const URegularExpression> p = tvicu::compile(pattern, 0, &status);
  c.patterns.emplace(pattern, p);
  return p;
}

// A matcher is not shareable between threads, so each thread keeps its own per pattern and resets it for
// every text; the compiled patterns themselves are shared.
struct ThreadMatcher {
  std::shared_ptr<const URegularExpression> pattern;
  tvicu::Regex matcher;
};

ThreadMatcher& matcherFor(const std::string& pattern) {
  thread_local std::unordered_map<std::string, ThreadMatcher> matchers;
  auto it = matchers.find(pattern);
  if (it != matchers.end()) return it->second;
  ThreadMatcher m;
  m.pattern = compiled(pattern);
  if (m.pattern) {
    UErrorCode status = U_ZERO_ERROR;
    m.matcher.reset(tvicu::uregex_clone(m.pattern.get(), &status));
    if (U_FAILURE(status)) m.matcher.reset();
  }
  return matchers.emplace(pattern, std::move(m)).first->second;
}

// Skips leading blanks and reads an optional sign and the digits after it.
std::string leadingNumber(const std::string& text, bool allowFraction) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (allowFraction && i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  }
  return text.substr(start, i - start);
}

}  // namespace

unsigned long utf16Length(const std::string& text) { return static_cast<unsigned long>(tvicu::utf16(text).size()); }

bool matchesWhole(const std::string& pattern, const std::string& text) {
  ThreadMatcher& m = matcherFor(pattern);
  if (!m.matcher) return false;
  const std::u16string input = tvicu::utf16(text);
  UErrorCode status = U_ZERO_ERROR;
  tvicu::uregex_setText(m.matcher.get(), input.data(), int32_t(input.size()), &status);
  bool ok = U_SUCCESS(status) && tvicu::uregex_matches(m.matcher.get(), -1, &status);
  // The matcher refers to its text: let it go before `input` does.
  static const char16_t kNothing[] = u"";
  UErrorCode reset = U_ZERO_ERROR;
  tvicu::uregex_setText(m.matcher.get(), kNothing, 0, &reset);
  return U_SUCCESS(status) && ok;
}

int64_t integerValue(const std::string& text) {
  std::string n = leadingNumber(text, false);
  errno = 0;
  long long v = std::strtoll(n.c_str(), nullptr, 10);
  return static_cast<int64_t>(v);  // strtoll saturates at the 64-bit limits
}

int32_t intValue(const std::string& text) {
  int64_t v = integerValue(text);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double doubleValue(const std::string& text) {
  std::string n = leadingNumber(text, true);
  return n.empty() ? 0.0 : std::strtod(n.c_str(), nullptr);
}

std::string trimWhitespaceAndNewlines(const std::string& text) {
  const std::u16string u = tvicu::utf16(text);
  const char16_t* s = u.data();
  const int32_t length = int32_t(u.size());
  int32_t begin = 0, end = length;
  // A whole code point at `i` (a surrogate pair read as one).
  auto blank = [&](int32_t i) {
    UChar32 c;
    U16_GET(s, 0, i, length, c);
    return tvicu::u_isUWhiteSpace(c) || c == 0x85;
  };
  while (begin < end && blank(begin)) U16_FWD_1(s, begin, length);
  while (end > begin) {
    int32_t prev = end;
    U16_BACK_1(s, 0, prev);
    if (!blank(prev)) break;
    end = prev;
  }
  return tvicu::utf8(std::u16string_view(u).substr(size_t(begin), size_t(end - begin)));
}

std::string fillFirst(const std::string& format, const std::string& arg, const char* joinWhenMissing) {
  const size_t at = format.find("%@");
  if (at == std::string::npos) return joinWhenMissing ? format + joinWhenMissing + arg : format;
  return format.substr(0, at) + arg + format.substr(at + 2);
}

std::string fieldText(const std::string& name, const std::string& value) {
  return fillFirst(fillFirst(NSLocalizedString("field_format"), name), value);
}

std::string byteSizeText(double bytes) {
  if (!(bytes > 0)) return "0 B";
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  size_t unit = 0;
  // A value that would print as 1024.00 of one unit is already one of the next.
  while (unit + 1 < std::size(kUnits) && bytes >= 1023.995) {
    bytes /= 1024.0;
    ++unit;
  }
  char number[64];
  std::snprintf(number, sizeof number, unit == 0 ? "%.0f" : "%.2f", bytes);
  std::string text = number;
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text + " " + kUnits[unit];
}

std::string percentEncode(const std::string& text, bool keepSlash) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace tv::uikit
