/*
 * Turns UTF-8 text into UTF-16, checks the caller's indices against the unit count and turns the
 * result back. The substring functions answer nothing when an index does not fit, while
 * rangeOfString falls back to the whole text. Its plain search goes through ICU on whole code
 * points; its anchored one compares units at a single place.
 */
#include "app/uikit/safe_collections.h"

#include "platform/icu/icu_loader.h"

namespace safe {
namespace {

// Simple per-unit case folding: the folded text keeps the indices of the original.
std::u16string folded(std::u16string u) {
  for (char16_t& c : u) {
    // Units are folded one by one, so the halves of a surrogate pair stay as they are and such
    // characters compare with their case.
    UChar32 f = tvicu::u_foldCase(c, U_FOLD_CASE_DEFAULT);
    // A fold needing two units would shift the later indices, so that unit keeps its value.
    if (f <= 0xFFFF) c = static_cast<char16_t>(f);
  }
  return u;
}

// Where `s` is in `u` within [start, start + span), matched on whole code points as ICU's strings match; -1 if not.
int32_t indexIn(const std::u16string& u, const std::u16string& s, int32_t start, int32_t span, bool backwards) {
  const UChar* area = u.data() + start;
  const UChar* at = backwards ? tvicu::u_strFindLast(area, span, s.data(), int32_t(s.size()))
                              : tvicu::u_strFindFirst(area, span, s.data(), int32_t(s.size()));
  return at ? int32_t(at - u.data()) : -1;
}

}  // namespace

std::optional<std::string> substringFromIndex(const std::string& text, unsigned long index) {
  const std::u16string u = tvicu::utf16(text);
  // An index equal to the length fits: for "abc", 3 gives an empty string and 4 gives nothing.
  if (index > u.size()) return std::nullopt;
  return tvicu::utf8(std::u16string_view(u).substr(index));
}

std::optional<std::string> substringToIndex(const std::string& text, unsigned long index) {
  const std::u16string u = tvicu::utf16(text);
  if (index > u.size()) return std::nullopt;
  return tvicu::utf8(std::u16string_view(u).substr(0, index));
}

std::optional<std::string> substringWithRange(const std::string& text, NSRange range) {
  const std::u16string u = tvicu::utf16(text);
  if (!rangeFits(range, static_cast<unsigned long>(u.size()))) return std::nullopt;
  return tvicu::utf8(std::u16string_view(u).substr(range.location, range.length));
}

NSRange rangeOfString(const std::string& text, const std::optional<std::string>& search, unsigned long options,
                      NSRange range) {
  std::u16string u = tvicu::utf16(text);
  std::u16string s = search ? tvicu::utf16(*search) : u;
  unsigned long length = static_cast<unsigned long>(u.size());
  if (range.location > length) range = {0, length};
  if (range.length > length) range = {0, length};
  // Subtracting avoids overflow in location + length, and the location check above keeps the
  // difference from wrapping. In a text of 5 units {3, 4} becomes {0, 5}.
  if (range.length > length - range.location) range = {0, length};
  const NSRange notFound{NSNotFound, 0};
  // This also keeps the backwards anchor below from starting before the range.
  if (s.empty() || static_cast<unsigned long>(s.size()) > range.length) return notFound;
  if (options & NSCaseInsensitiveSearch) {
    u = folded(std::move(u));
    s = folded(std::move(s));
  }
  auto start = static_cast<int32_t>(range.location);
  auto span = static_cast<int32_t>(range.length);
  const auto size = static_cast<int32_t>(s.size());
  int32_t found;
  if (options & NSAnchoredSearch) {
    // With the range {2, 6} and 3 units to find, the backwards anchor tests index 2 + 6 - 3 = 5
    // alone.
    int32_t at = (options & NSBackwardsSearch) ? start + span - size : start;
    found = std::u16string_view(u).substr(size_t(at), size_t(size)) == s ? at : -1;
  } else {
    found = indexIn(u, s, start, span, (options & NSBackwardsSearch) != 0);
  }
  if (found < 0) return notFound;
  return NSRange{static_cast<unsigned long>(found), static_cast<unsigned long>(s.size())};
}

void appendString(std::string& text, const std::optional<std::string>& more) {
  if (more) text += *more;
}

}  // namespace safe
