/*
 * Compiles patterns with ICU and runs them over UTF-8 text. regularExpressionWithPattern loads
 * ICU, maps the option bits to ICU flags and keeps the compiled pattern; the matching methods
 * convert the text to UTF-16, clone that pattern through matcherOver and search with the clone.
 * NSPredicate is a thin layer over matchesWhole. An ICU failure while matching becomes an empty
 * result, false or the unchanged text.
 */
#include "platform/foundation/regular_expression.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <mutex>

#include "platform/icu/icu_loader.h"

// The compiled pattern is never matched itself: each search works on a clone of its own (the pattern shared), so
// one expression serves several threads at once.
struct NSRegularExpression::Compiled {
  tvicu::Regex pattern;
};

namespace {
// The location reported when nothing matches. Callers must test the location, since an empty match
// has length 0 too.
constexpr unsigned long kNotFound = LONG_MAX;

// The part of `text` the range covers, clamped to it.
void clampRange(const std::u16string& text, NSRange& r) {
  const unsigned long len = static_cast<unsigned long>(text.size());
  r.location = std::min(r.location, len);
  // The location is clamped first, so this subtraction cannot wrap below zero. In a text of 5
  // units, {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}.
  r.length = std::min(r.length, len - r.location);
}

// A matcher of the compiled pattern over `text` (which must outlive it); null when ICU cannot make one.
tvicu::Regex matcherOver(const URegularExpression* pattern, const std::u16string& text) {
  // ICU calls do nothing when handed a status that already holds a failure, so each sequence
  // starts from U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  tvicu::Regex m(tvicu::uregex_clone(pattern, &status));
  if (U_FAILURE(status) || !m) return nullptr;
  tvicu::uregex_setText(m.get(), text.data(), int32_t(text.size()), &status);
  return U_SUCCESS(status) ? std::move(m) : nullptr;
}
}  // namespace

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(const std::string& pattern,
                                                                                       unsigned long options,
                                                                                       std::string* error) {
  std::string why;
  if (!tvicu::load(&why)) {
    if (error) *error = "no regular expressions: " + why;
    return nullptr;
  }
  // Bits without a mapping here are ignored. Options 17 (1 and 16) give UREGEX_CASE_INSENSITIVE
  // and UREGEX_MULTILINE.
  uint32_t flags = 0;
  if (options & NSRegularExpressionCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & NSRegularExpressionAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & NSRegularExpressionDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & NSRegularExpressionAnchorsMatchLines) flags |= UREGEX_MULTILINE;
  UErrorCode status = U_ZERO_ERROR;
  tvicu::Regex compiled = tvicu::compile(pattern, flags, &status);
  if (!compiled) {
    if (error) *error = std::string("the pattern does not compile: ") + tvicu::u_errorName(status);
    return nullptr;
  }
  auto out = std::make_shared<NSRegularExpression>();
  out->pattern_ = pattern;
  out->compiled_ = std::make_unique<Compiled>();
  out->compiled_->pattern = std::move(compiled);
  return out;
}

// Defined here because destroying compiled_ needs the complete Compiled type, which the header
// only declares.
NSRegularExpression::~NSRegularExpression() = default;

std::vector<NSRange> NSRegularExpression::matchesInString(const std::string& text, NSRange range) const {
  std::vector<NSRange> out;
  const std::u16string u = tvicu::utf16(text);
  clampRange(u, range);
  tvicu::Regex m = matcherOver(compiled_->pattern.get(), u);
  if (!m) return out;
  UErrorCode status = U_ZERO_ERROR;
  // A region limits the search but leaves offsets counted from the start of the text: "abc" sought
  // in "abcabc" within {3, 3} gives {3, 3}. By ICU's default, ^ and $ also match at the region's
  // edges.
  tvicu::uregex_setRegion64(m.get(), int64_t(range.location), int64_t(range.location + range.length), &status);
  while (U_SUCCESS(status) && tvicu::uregex_findNext(m.get(), &status)) {
    int32_t start = tvicu::uregex_start(m.get(), 0, &status), end = tvicu::uregex_end(m.get(), 0, &status);
    if (U_FAILURE(status)) break;
    out.push_back(NSMakeRange(static_cast<unsigned long>(start), static_cast<unsigned long>(end - start)));
  }
  return out;
}

unsigned long NSRegularExpression::numberOfMatchesInString(const std::string& text, NSRange range) const {
  return matchesInString(text, range).size();
}

NSRange NSRegularExpression::rangeOfFirstMatchInString(const std::string& text, NSRange range) const {
  auto all = matchesInString(text, range);
  return all.empty() ? NSMakeRange(kNotFound, 0) : all.front();
}

std::string NSRegularExpression::stringByReplacingMatchesInString(const std::string& text, NSRange range,
                                                                  const std::string& replacement) const {
  std::u16string u = tvicu::utf16(text);
  clampRange(u, range);
  // The range is cut out, replaced on its own and put back, so matches outside it stay. With
  // "[0-9]" and "#", "a1b2" over {2, 2} turns "b2" into "b#" and gives "a1b#".
  const std::u16string inside = u.substr(range.location, range.length);
  tvicu::Regex m = matcherOver(compiled_->pattern.get(), inside);
  if (!m) return text;
  const std::u16string with = tvicu::utf16(replacement);
  // Asked once for the length, then written.
  UErrorCode status = U_ZERO_ERROR;
  const int32_t need = tvicu::uregex_replaceAll(m.get(), with.data(), int32_t(with.size()), nullptr, 0, &status);
  // Overflow is the expected answer to the length query; an empty result needs no room and reports
  // none.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  std::u16string replaced(size_t(need), u'\0');
  // Without this reset the second call would see the overflow as a failure and write nothing.
  status = U_ZERO_ERROR;
  tvicu::uregex_replaceAll(m.get(), with.data(), int32_t(with.size()), replaced.data(), need, &status);
  if (U_FAILURE(status)) return text;
  u.replace(range.location, range.length, replaced);
  return tvicu::utf8(u);
}

bool NSRegularExpression::matchesWhole(const std::string& text) const {
  const std::u16string u = tvicu::utf16(text);
  tvicu::Regex m = matcherOver(compiled_->pattern.get(), u);
  if (!m) return false;
  UErrorCode status = U_ZERO_ERROR;
  // The match must reach both ends: pattern "b" finds a match in "abc" but fails here.
  bool whole = tvicu::uregex_matches(m.get(), -1, &status);
  return U_SUCCESS(status) && whole;
}

std::shared_ptr<NSPredicate> NSPredicate::predicateWithFormat(const std::string& format, const std::string& argument) {
  // SELF, the operator MATCHES in any case, then %@, with any spaces between.
  std::string squeezed;
  for (char c : format)
    if (!std::isspace(static_cast<unsigned char>(c))) squeezed += char(std::toupper(static_cast<unsigned char>(c)));
  if (squeezed != "SELFMATCHES%@") {
    std::fprintf(stderr, "NSPredicate: unsupported format \"%s\"\n", format.c_str());
    return nullptr;
  }
  auto p = std::make_shared<NSPredicate>();
  // A pattern that does not compile leaves regex_ null but still gives a predicate; a null return
  // means an unknown format.
  p->regex_ = NSRegularExpression::regularExpressionWithPattern(argument);
  return p;
}

bool NSPredicate::evaluateWithObject(const std::string& text) const { return regex_ && regex_->matchesWhole(text); }
