// Regular expressions and predicates in ICU's syntax, as the platform's NSRegularExpression and the MATCHES
// operator of NSPredicate give them. Ranges count UTF-16 units, as the phone's strings do. A pattern ICU
// cannot compile gives no expression (and a predicate that matches nothing), where the phone would throw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/range.h"

enum NSRegularExpressionOptions : unsigned long {
  NSRegularExpressionCaseInsensitive = 1 << 0,
  NSRegularExpressionAllowCommentsAndWhitespace = 1 << 1,
  NSRegularExpressionDotMatchesLineSeparators = 1 << 3,
  NSRegularExpressionAnchorsMatchLines = 1 << 4,
};

class NSRegularExpression {
 public:
  // Nil with `error` set when the pattern does not compile.
  static std::shared_ptr<NSRegularExpression> regularExpressionWithPattern(const std::string& pattern,
                                                                           unsigned long options = 0,
                                                                           std::string* error = nullptr);
  ~NSRegularExpression();
  const std::string& pattern() const { return pattern_; }

  // The matches inside `range` of `text` (clamped to the text), as UTF-16 ranges of the whole match.
  std::vector<NSRange> matchesInString(const std::string& text, NSRange range) const;
  unsigned long numberOfMatchesInString(const std::string& text, NSRange range) const;
  // {NSNotFound, 0} when none.
  NSRange rangeOfFirstMatchInString(const std::string& text, NSRange range) const;
  // Replaces each match with `replacement` ("$1" names a group).
  std::string stringByReplacingMatchesInString(const std::string& text, NSRange range,
                                               const std::string& replacement) const;
  // Whether the whole text matches (the predicate operator MATCHES).
  bool matchesWhole(const std::string& text) const;

  struct Compiled;

 private:
  std::string pattern_;
  std::unique_ptr<Compiled> compiled_;
};

// NSPredicate for the forms the screens use: "SELF MATCHES %@" (the operator in any case, with or without
// spaces around it) with the pattern as the argument.
class NSPredicate {
 public:
  // Nil (and a log line) for a format it does not know.
  static std::shared_ptr<NSPredicate> predicateWithFormat(const std::string& format, const std::string& argument);
  // False for a pattern that does not compile.
  bool evaluateWithObject(const std::string& text) const;

 private:
  std::shared_ptr<NSRegularExpression> regex_;
};
