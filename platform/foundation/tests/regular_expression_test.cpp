/*
 * Checks two ways of using a pattern: a predicate that has to cover the whole text, and an
 * expression that searches within a range. The predicate test walks a table of patterns and texts,
 * while the expression test takes one sample text through searching, counting and replacing. Input
 * that a factory cannot use comes back as null and not as an exception.
 */
#include "platform/foundation/regular_expression.h"

#include <gtest/gtest.h>

namespace {

TEST(Predicate, MatchesCoversTheWholeTextInICUSyntax) {
  struct Case {
    std::string format, pattern, text;
    bool match;
  };
  const std::vector<Case> cases = {
      {"SELF MATCHES %@", "[A-Za-z]{1,4}[1-9][0-9]{0,9}", "ABC123", true},
      {"SELF MATCHES %@", "[A-Za-z]{1,4}[1-9][0-9]{0,9}", "xABC123y", false},  // whole text, no anchors needed
      {"SELF MATCHES%@", "^.{6,20}$", "好好好好好好", true},                   // counted in characters
      {"SELF matches %@", "^([1][34578]\\d{9})$", "13812345678", true},
      {"SELF MATCHES %@", "^([1][34578]\\d{9})$", "1381234567", false},
      {"SELF MATCHES %@", "\\p{Han}+", "中文", true},  // an ICU property class
      {"SELF MATCHES %@", "[unclosed", "[unclosed", false},
      {"SELF MATCHES %@", "", "", true},  // the empty pattern compiles and matches only the empty text
      {"SELF MATCHES %@", "", "a", false},
  };
  for (const auto& c : cases) {
    auto p = NSPredicate::predicateWithFormat(c.format, c.pattern);
    // Only an unsupported format gives null. A broken pattern such as "[unclosed" still yields a
    // predicate, which then matches nothing.
    ASSERT_NE(p, nullptr) << c.format;
    EXPECT_EQ(p->evaluateWithObject(c.text), c.match) << c.pattern << " / " << c.text;
  }
  EXPECT_EQ(NSPredicate::predicateWithFormat("SELF CONTAINS %@", "x"), nullptr);
}

TEST(RegularExpression, RangesCountUTF16UnitsAndAreClamped) {
  std::string error;
  EXPECT_EQ(NSRegularExpression::regularExpressionWithPattern("(", 0, &error), nullptr);
  EXPECT_FALSE(error.empty());
  auto digits = NSRegularExpression::regularExpressionWithPattern("[0-9]+");
  ASSERT_NE(digits, nullptr);
  // "😀" takes two UTF-16 units, so "12" starts at 3.
  const std::string text = "a😀12b345";
  // The text is 1 + 2 + 2 + 1 + 3 = 9 units long, so a length of 100 is cut to the end.
  auto all = digits->matchesInString(text, NSMakeRange(0, 100));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], NSMakeRange(3, 2));
  EXPECT_EQ(all[1], NSMakeRange(6, 3));
  EXPECT_EQ(digits->numberOfMatchesInString(text, NSMakeRange(4, 3)), 2u);  // "2b3"
  EXPECT_EQ(digits->rangeOfFirstMatchInString("none", NSMakeRange(0, 4)).location,
            static_cast<unsigned long>(LONG_MAX));
  // Units 0 to 4 hold "a", the emoji and "12", so "345" at 6 stays.
  EXPECT_EQ(digits->stringByReplacingMatchesInString(text, NSMakeRange(0, 5), "#"), "a😀#b345");
  auto caseless = NSRegularExpression::regularExpressionWithPattern("abc", NSRegularExpressionCaseInsensitive);
  EXPECT_TRUE(caseless->matchesWhole("ABC"));
}

}  // namespace
