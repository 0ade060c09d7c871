#include "platform/foundation/regular_expression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <mutex>

struct NSRegularExpression::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {
constexpr unsigned long kNotFound = LONG_MAX;

// The part of `text` the range covers, clamped to it.
void clampRange(const icu::UnicodeString& text, NSRange& r) {
  const unsigned long len = static_cast<unsigned long>(text.length());
  r.location = std::min(r.location, len);
  r.length = std::min(r.length, len - r.location);
}
}  // namespace

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(const std::string& pattern,
                                                                                       unsigned long options,
                                                                                       std::string* error) {
  uint32_t flags = 0;
  if (options & NSRegularExpressionCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & NSRegularExpressionAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & NSRegularExpressionDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & NSRegularExpressionAnchorsMatchLines) flags |= UREGEX_MULTILINE;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parse, status));
  if (U_FAILURE(status) || !compiled) {
    if (error) *error = std::string("the pattern does not compile: ") + u_errorName(status);
    return nullptr;
  }
  auto out = std::make_shared<NSRegularExpression>();
  out->pattern_ = pattern;
  out->compiled_ = std::make_unique<Compiled>();
  out->compiled_->pattern = std::move(compiled);
  return out;
}

NSRegularExpression::~NSRegularExpression() = default;

std::vector<NSRange> NSRegularExpression::matchesInString(const std::string& text, NSRange range) const {
  std::vector<NSRange> out;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  clampRange(u, range);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(u, status));
  if (U_FAILURE(status)) return out;
  m->region(int64_t(range.location), int64_t(range.location + range.length), status);
  while (U_SUCCESS(status) && m->find(status)) {
    int32_t start = m->start(status), end = m->end(status);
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
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  clampRange(u, range);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString inside = u.tempSubString(int32_t(range.location), int32_t(range.length));
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(inside, status));
  if (U_FAILURE(status)) return text;
  icu::UnicodeString replaced = m->replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString whole = u.tempSubString(0, int32_t(range.location));
  whole += replaced;
  whole += u.tempSubString(int32_t(range.location + range.length));
  std::string out;
  whole.toUTF8String(out);
  return out;
}

bool NSRegularExpression::matchesWhole(const std::string& text) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(u, status));
  if (U_FAILURE(status)) return false;
  bool whole = m->matches(status);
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
  p->regex_ = NSRegularExpression::regularExpressionWithPattern(argument);
  return p;
}

bool NSPredicate::evaluateWithObject(const std::string& text) const { return regex_ && regex_->matchesWhole(text); }
