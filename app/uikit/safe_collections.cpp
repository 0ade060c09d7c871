#include "app/uikit/safe_collections.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace safe {
namespace {

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Simple per-unit case folding: the folded text keeps the indices of the original.
icu::UnicodeString folded(const icu::UnicodeString& u) {
  icu::UnicodeString out(u);
  for (int32_t i = 0; i < out.length(); ++i) {
    UChar c = out.charAt(i);
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f <= 0xFFFF) out.setCharAt(i, static_cast<UChar>(f));
  }
  return out;
}

}  // namespace

std::optional<std::string> substringFromIndex(const std::string& text, unsigned long index) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (index > static_cast<unsigned long>(u.length())) return std::nullopt;
  return utf8(u.tempSubString(static_cast<int32_t>(index)));
}

std::optional<std::string> substringToIndex(const std::string& text, unsigned long index) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (index > static_cast<unsigned long>(u.length())) return std::nullopt;
  return utf8(u.tempSubString(0, static_cast<int32_t>(index)));
}

std::optional<std::string> substringWithRange(const std::string& text, NSRange range) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (!rangeFits(range, static_cast<unsigned long>(u.length()))) return std::nullopt;
  return utf8(u.tempSubString(static_cast<int32_t>(range.location), static_cast<int32_t>(range.length)));
}

NSRange rangeOfString(const std::string& text, const std::optional<std::string>& search, unsigned long options,
                      NSRange range) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(search ? *search : text);
  unsigned long length = static_cast<unsigned long>(u.length());
  if (range.location > length) range = {0, length};
  if (range.length > length) range = {0, length};
  if (range.length > length - range.location) range = {0, length};
  const NSRange notFound{NSNotFound, 0};
  if (s.isEmpty() || static_cast<unsigned long>(s.length()) > range.length) return notFound;
  if (options & NSCaseInsensitiveSearch) {
    u = folded(u);
    s = folded(s);
  }
  auto start = static_cast<int32_t>(range.location);
  auto span = static_cast<int32_t>(range.length);
  int32_t found;
  if (options & NSAnchoredSearch) {
    int32_t at = (options & NSBackwardsSearch) ? start + span - s.length() : start;
    found = u.compare(at, s.length(), s) == 0 ? at : -1;
  } else if (options & NSBackwardsSearch) {
    found = u.lastIndexOf(s, start, span);
  } else {
    found = u.indexOf(s, start, span);
  }
  if (found < 0) return notFound;
  return NSRange{static_cast<unsigned long>(found), static_cast<unsigned long>(s.length())};
}

void appendString(std::string& text, const std::optional<std::string>& more) {
  if (more) text += *more;
}

}  // namespace safe
