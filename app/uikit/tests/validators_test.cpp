/*
 * Runs the input checkers of two helper classes over tables of texts and compares each answer with
 * the expected one. QLKPredicateHelper is reached through one shared object and QLRegularUtils
 * through static calls; where both judge the same kind of field, their limits differ, so their
 * tables stay apart. The single-field checkers come first, then the form methods, which combine
 * several fields and answer with a number, 0 meaning that the form passes. Two tests depend on
 * outside state, the phone language and the bundle's localized strings, and must set it before
 * they ask. The last two tests cover calls from several threads and the range of Chinese
 * characters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "app/uikit/QLKPredicateHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "testkit/uikitutil/uikitutil_fixture.h"

namespace {

// One row of a table: the text handed to the checker and the verdict it must give. The text is
// also printed on failure, since the loops share one EXPECT line for all their rows.
struct Rule {
  const char* text;
  bool ok;
};

class Validators : public tk::UikitUtilTest {
 protected:
  // A reference to the helper that shareInstance hands out, not a copy, so whatever state the
  // helper keeps is carried from one test to the next.
  QLKPredicateHelper& p = QLKPredicateHelper::shareInstance();
};

// The form is one to four ASCII letters followed by a number that doesn't start with 0 and fits a
// signed 32-bit integer. ABCD2147483647 is therefore the upper edge, and one more, A2147483648,
// fails although it has the same ten digits.
TEST_F(Validators, DeviceNumberOfTheOlderPages) {
  const Rule cases[] = {
      {"A1", true},
      {"ABCD2147483647", true},
      {"abc123", true},
      {"ABCDE1", false},
      {"A0123", false},
      {"A2147483648", false},
      {"A12345678901", false},
      {"A12-3", false},
      {"1234", false},
      {"ABC", false},
      {"", false},
      {"A1B2", false},
      {"中1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.predicateNBRIsLegal(c.text), c.ok) << c.text;
}

// Unlike the older rule, leading zeros are accepted here, but the value must be above zero: A007
// passes as 7 and A0000 fails. Zeros also count towards the length, so ABCD with ten digits passes
// and ABCD with eleven fails, though both stand for 1.
TEST_F(Validators, DeviceNumberOfTheNewerPages) {
  const Rule cases[] = {
      {"ABCD0000000001", true},
      {"ABCD00000000001", false},
      {"A0000", false},
      {"A007", true},
      {"A2147483647", true},
      {"A2147483648", false},
      {"ABCDE1", false},
      {"A1B", false},
      {"1A", false},
      {"", false},
      {"A", false},
      {"中中1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QLRegularUtils::checkoutNBRNum(c.text), c.ok) << c.text;
}

// The two older checks limit the UTF-8 bytes, so six Chinese characters (18 bytes) pass and seven
// (21 bytes) fail. The newer judgeNickname accepts the same seven characters, yet refuses 21 Latin
// letters, so it can't be counting bytes.
TEST_F(Validators, NicknamesByLanguageAndBytes) {
  struct Case {
    const char* language;
    const char* text;
    // Expected answers of the two older checks for the same text. They part on the blank alone:
    // the device check allows it when the language isn't Chinese, while the alarm check refuses it
    // even in English.
    bool device, alarm;
  } cases[] = {
      {"zh-Hans", "客厅摄像头一号", false, false},  // 7 Chinese characters, 21 bytes
      {"zh-Hans", "客厅摄像头一", true, true},      // 6, 18 bytes
      {"en", "Front door", true, false},            // the blank only on a non-Chinese phone
      {"zh-Hans", "Front door", false, false},
      {"zh-Hant", "Front door", false, false},
      {"en", "cam_1.(a)-b+c", true, true},
      {"en", "cam#1", false, false},
      {"en", "", false, false},
      {"en", "abcdefghijklmnopqrstu", false, false},  // 21 bytes
  };
  for (const auto& c : cases) {
    // Has to come before both checks, because the language changes the verdict: "Front door" is a
    // good device name under en and a bad one under zh-Hans and zh-Hant.
    setLanguage(c.language);
    EXPECT_EQ(p.predicateDeviceNickName(c.text), c.device) << c.language << " " << c.text;
    EXPECT_EQ(p.PredicateAddAlarmDeviceNickName(c.text), c.alarm) << c.text;
  }
  // The newer rule accepts an empty nickname, which both older ones refuse, and takes no blank
  // even though the loop above leaves the language at en.
  const Rule newer[] = {
      {"", true},     {"客厅摄像头一号", true}, {"abcdefghijklmnopqrst", true}, {"abcdefghijklmnopqrstu", false},
      {"a b", false}, {"(x)+y-z_.", true}};
  for (const auto& c : newer) EXPECT_EQ(QLRegularUtils::judgeNickname(c.text), c.ok) << c.text;
}

// A text is blank when nothing is left after trimming, and the trimmed set includes the
// ideographic space U+3000 that Chinese keyboards produce. Blanks around a letter don't make it
// blank.
TEST_F(Validators, BlankByTrimming) {
  EXPECT_TRUE(p.predicateBlankString(""));
  EXPECT_TRUE(p.predicateBlankString(" \t\r\n\u3000"));
  EXPECT_FALSE(p.predicateBlankString(" a "));
  // The JSON overload treats a null value like an empty text. The number 0 is a value that was
  // given, so it isn't blank.
  EXPECT_TRUE(p.predicateBlankString(Json::Value()));
  EXPECT_TRUE(p.predicateBlankString(Json::Value(" ")));
  EXPECT_FALSE(p.predicateBlankString(Json::Value(0)));
}

// The older rule caps the whole address at 28 characters: 16 letters plus the 12 of "@example.com"
// just fit, and 17 don't. The newer one has no such cap at 30 characters, but wants a last label
// longer than one letter and shorter than five, or an address in brackets.
TEST_F(Validators, EmailRules) {
  const Rule older[] = {
      {"a@b.co", true},
      {"first.l-x@mail-1.example.cn", true},
      {"abcdefghijklmnopq@example.com", false},  // 29 characters
      {"abcdefghijklmnop@example.com", true},    // 28
      {"a@b", false},
      {"a.@b.com", false},
      {"@b.com", false},
      {"a b@c.com", false},
  };
  for (const auto& c : older) {
    EXPECT_EQ(p.predicateEMAILIslegal(c.text), c.ok) << c.text;
    EXPECT_EQ(p.predicateUserNameISLegalEmail(c.text), c.ok) << c.text;
    // Four older methods must agree on each text, but they report it differently: two return a
    // bool, one returns 7 for a bad address and one returns -5. Callers can't swap them without
    // changing the code they compare with.
    EXPECT_EQ(p.predicateEmailLegal(c.text), c.ok ? 0 : 7) << c.text;
    EXPECT_EQ(p.predicateUserNameIslegal(c.text), c.ok ? 0 : -5) << c.text;
  }
  const Rule newer[] = {
      {"abcdefghijklmnopqr@example.com", true},
      {"a_b-c.d@x.y.cn", true},
      {"a@[1.2.3.4]", true},
      {"a@b.c", false},
      {"a@b.abcde", false},
      {"a@b", false},
  };
  for (const auto& c : newer) EXPECT_EQ(QLRegularUtils::isValidateEmail(c.text), c.ok) << c.text;
}

// The edges in these rows are 16 characters for a device user name and a device password, and 6 to
// 20 for an account password. An empty device password passes, whereas an empty device user name
// doesn't. The domain rule takes neither a hyphen nor a name made of numbers, so an IP address
// can't pass as a domain.
TEST_F(Validators, FieldRules) {
  struct Case {
    // Must be spelled exactly like a key of the map below; it selects the checker for this row.
    const char* rule;
    const char* text;
    bool ok;
  } cases[] = {
      {"predicateDeviceName", "admin_1.x-y", true},
      {"predicateDeviceName", "abcdefghijklmnopq", false},
      {"predicateDeviceName", "", false},
      {"predicateDeviceName", "ad min", false},
      {"predicateAddDevicePassWord", "", true},
      {"predicateAddDevicePassWord", "sixteen chars!!!", true},
      {"predicateAddDevicePassWord", "seventeen chars!!", false},
      {"PredicateResignPasswordIslegal", "12345", false},
      {"PredicateResignPasswordIslegal", "123456", true},
      {"PredicateResignPasswordIslegal", "12345678901234567890", true},
      {"PredicateResignPasswordIslegal", "123456789012345678901", false},
      {"predicatePhoneNumLegal", "13812345678", true},
      {"predicatePhoneNumLegal", "16812345678", false},
      {"predicatePhoneNumLegal", "1381234567", false},
      {"predicateIsAscNum", "aZ09", true},
      {"predicateIsAscNum", "a-1", false},
      {"isIP", "192.168.1.255", true},
      {"isIP", "0.0.0.0", true},
      {"isIP", "256.1.1.1", false},
      {"isIP", "1.2.3", false},
      {"isSuitYuMinglegal", "cam.example.com", true},
      {"isSuitYuMinglegal", "192.168.1.1", false},
      {"isSuitYuMinglegal", "my-cam.com", false},
      {"isSuitYuMinglegal", "", false},
  };
  // Wraps each member function in the same signature, so that one table can mix rows for different
  // checkers. The lambdas reach the helper through the test object and mustn't outlive the test.
  const std::map<std::string, std::function<bool(const std::string&)>> rules = {
      {"predicateDeviceName", [&](const std::string& t) { return p.predicateDeviceName(t); }},
      {"predicateAddDevicePassWord", [&](const std::string& t) { return p.predicateAddDevicePassWord(t); }},
      {"PredicateResignPasswordIslegal", [&](const std::string& t) { return p.PredicateResignPasswordIslegal(t); }},
      {"predicatePhoneNumLegal", [&](const std::string& t) { return p.predicatePhoneNumLegal(t); }},
      {"predicateIsAscNum", [&](const std::string& t) { return p.predicateIsAscNum(t); }},
      {"isIP", [&](const std::string& t) { return p.isIP(t); }},
      {"isSuitYuMinglegal", [&](const std::string& t) { return p.isSuitYuMinglegal(t); }},
  };
  // With at(), a misspelled rule name throws and fails the test instead of calling an empty
  // function.
  for (const auto& c : cases) EXPECT_EQ(rules.at(c.rule)(c.text), c.ok) << c.rule << " " << c.text;
}

// The localized text stored under "ch" decides whether the number is checked at all. When it reads
// 中国 the mobile rule applies and the prefix 148 is refused; with any other country text, here
// China, even "not a number" is accepted.
TEST_F(Validators, PhoneUserNameDependsOnTheCountryText) {
  foundation().useScratchBundle();
  foundation().writeBundleFile("en.lproj/Localizable.strings", "\"ch\" = \"中国\";");
  // The strings file has just been written, so the main bundle is reset before the helper looks
  // the text up. The same pair of steps is repeated below, where the new country text has to take
  // effect.
  NSBundle::mainBundle().reset();
  EXPECT_TRUE(p.predicateUserNameISLegalPhome("13812345678"));
  EXPECT_FALSE(p.predicateUserNameISLegalPhome("14812345678"));
  foundation().writeBundleFile("en.lproj/Localizable.strings", "\"ch\" = \"China\";");
  NSBundle::mainBundle().reset();
  EXPECT_TRUE(p.predicateUserNameISLegalPhome("not a number"));
}

// Both modes want eleven digits starting with 1. Strict mode also looks at the prefix: 139, 145
// and 170 pass, while 199 and 120 are accepted in loose mode only.
TEST_F(Validators, MobileAndMessagingNumbers) {
  struct Case {
    const char* text;
    bool strict, loose;
  } cases[] = {
      {"13912345678", true, true},   {"14512345678", true, true},  {"17012345678", true, true},
      {"19912345678", false, true},  {"12012345678", false, true}, {"1391234567", false, false},
      {"23912345678", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QLRegularUtils::isValidateMobile(c.text, true), c.strict) << c.text;
    EXPECT_EQ(QLRegularUtils::isValidateMobile(c.text, false), c.loose) << c.text;
  }
  // Five to eleven digits without a leading zero: 10000 is the shortest form, and 01234 fails in
  // spite of its five digits.
  const Rule qq[] = {
      {"10000", true}, {"12345678901", true}, {"1234", false}, {"123456789012", false}, {"01234", false}};
  for (const auto& c : qq) EXPECT_EQ(QLRegularUtils::isValidateQQ(c.text), c.ok) << c.text;
}

// Codes: 1 for no value at all, 2 for fewer than 6 characters, 4 for more than 20, 3 for a
// character outside the permitted set, 0 for a good password. A blank, a hyphen and a non-ASCII
// letter each give 3.
TEST_F(Validators, PasswordsOfTheNewerPages) {
  struct Case {
    std::optional<std::string> text;
    long code;
  } cases[] = {
      {std::nullopt, 1},   {"abc12", 2},    {"abcdefghijklmnopqrstu", 4},       {"abc 123", 3},
      {"abc-123", 3},      {"pässword", 3}, {"Ab1!@#$%*()_+^&}{:;?.=\\|\"", 4}, {"Ab1!@#$%*()_+^&", 0},
      {"}{:;?.=\\|\"", 0}, {"abcdef", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(QLRegularUtils::checkoutPassword(c.text), c.code) << c.text.value_or("nil");
  // The device password has its own limits, 1 to 12 characters, and allows the hyphen that
  // checkoutPassword refuses: "Ab1()_+.-xyz" has exactly 12, and one more digit fails.
  const Rule dev[] = {{"a", true}, {"Ab1()_+.-xyz", true}, {"Ab1()_+.-xyz1", false}, {"", false}, {"a b", false}};
  for (const auto& c : dev) EXPECT_EQ(QLRegularUtils::checkoutDevPwd(c.text), c.ok) << c.text;
}

// A form stops at the first field that fails and returns that field's code. The codes belong to
// the form and not to the error: a user name with a blank gives 4 when adding a device, 5 when
// modifying one and 2 for a link.
TEST_F(Validators, FormsAnswerTheirFirstFailingField) {
  // Fixed here because the device nickname rule depends on the language.
  setLanguage("en");
  // add device: number, nickname, user, password
  EXPECT_EQ(p.addDevicePredicateNBRNUM(" ", "admin", "", "cam"), 1);
  EXPECT_EQ(p.addDevicePredicateNBRNUM("A0", "admin", "", "cam"), 2);
  EXPECT_EQ(p.addDevicePredicateNBRNUM("A1", "admin", "", ""), 7);
  EXPECT_EQ(p.addDevicePredicateNBRNUM("A1", "admin", "", "cam#"), 8);
  EXPECT_EQ(p.addDevicePredicateNBRNUM("A1", "", "", "cam"), 3);
  EXPECT_EQ(p.addDevicePredicateNBRNUM("A1", "ad min", "", "cam"), 4);
  EXPECT_EQ(p.addDevicePredicateNBRNUM("A1", "admin", "12345678901234567", "cam"), 6);
  EXPECT_EQ(p.addDevicePredicateNBRNUM("A1", "admin", "", "cam"), 0);
  // This variant takes the number alone, with the same codes for it as above: 1 for empty, 2 for
  // malformed.
  EXPECT_EQ(p.addDeviceToAccountPredicateNBRNUM(""), 1);
  EXPECT_EQ(p.addDeviceToAccountPredicateNBRNUM("ABCDE1"), 2);
  EXPECT_EQ(p.addDeviceToAccountPredicateNBRNUM("AB12"), 0);

  EXPECT_EQ(p.modifyDevicePredicatWithNickName("", "u", ""), 1);
  EXPECT_EQ(p.modifyDevicePredicatWithNickName("a#", "u", ""), 2);
  EXPECT_EQ(p.modifyDevicePredicatWithNickName("a", "", ""), 3);
  EXPECT_EQ(p.modifyDevicePredicatWithNickName("a", "u u", ""), 5);
  EXPECT_EQ(p.modifyDevicePredicatWithNickName("a", "u", "12345678901234567"), 6);
  EXPECT_EQ(p.modifyDevicePredicatWithNickName("a", "u", ""), 0);

  EXPECT_EQ(p.PredicateLinkTypeUserName("", "", "1.2.3.4", "80"), 1);
  EXPECT_EQ(p.PredicateLinkTypeUserName("u u", "", "1.2.3.4", "80"), 2);
  EXPECT_EQ(p.PredicateLinkTypeUserName("u", "12345678901234567", "1.2.3.4", "80"), 4);
  EXPECT_EQ(p.PredicateLinkTypeUserName("u", "", "300.1.1.1", "80"), 6);
  EXPECT_EQ(p.PredicateLinkTypeUserName("u", "", "cam.example.com", "-1"), 8);
  EXPECT_EQ(p.PredicateLinkTypeUserName("u", "", "1.2.3.4", "80"), 0);
  // The nickname is an optional last argument. Left out, it isn't checked, as in the row above;
  // once passed it has to be a good one, so a blank gives 9 instead of being ignored.
  EXPECT_EQ(p.PredicateLinkTypeUserName("u", "", "1.2.3.4", "80", " "), 9);
  EXPECT_EQ(p.PredicateLinkTypeUserName("u", "", "1.2.3.4", "80", "a#"), 10);
  EXPECT_EQ(p.PredicateLinkTypeUserName("u", "", "1.2.3.4", "80", "Hall"), 0);
  EXPECT_EQ(p.predicateChannelNickName(""), 1);
  EXPECT_EQ(p.predicateChannelNickName("a#"), 2);
  EXPECT_EQ(p.predicateChannelNickName("ch 1"), 0);

  EXPECT_EQ(p.predicatUserName("", "secret1"), 1);
  EXPECT_EQ(p.predicatUserName("not-an-email", "secret1"), 95);
  EXPECT_EQ(p.predicatUserName("a@b.com", " "), 2);
  EXPECT_EQ(p.predicatUserName("a@b.com", "12345"), 4);
  EXPECT_EQ(p.predicatUserName("a@b.com", "123456"), 0);
  EXPECT_EQ(p.predicatUserResignWithUser("x", "123456", "123456"), 95);
  // An empty repeat has its own code, 5, and is tested before the comparison that would give 6.
  EXPECT_EQ(p.predicatUserResignWithUser("a@b.com", "123456", ""), 5);
  EXPECT_EQ(p.predicatUserResignWithUser("a@b.com", "123456", "1234567"), 6);
  EXPECT_EQ(p.predicatUserResignWithUser("a@b.com", "123456", "123456"), 0);
  EXPECT_EQ(p.predicatPhoneNumResignWithUser("", "123456", "123456"), 1);
  EXPECT_EQ(p.predicatPhoneNumResignWithUser("12345678901", "123456", "123456"), 10);
  EXPECT_EQ(p.predicatPhoneNumResignWithUser("13812345678", "", "123456"), 2);
  EXPECT_EQ(p.predicatPhoneNumResignWithUser("13812345678", "123", "123"), 4);
  EXPECT_EQ(p.predicatPhoneNumResignWithUser("13812345678", "123456", ""), 5);
  EXPECT_EQ(p.predicatPhoneNumResignWithUser("13812345678", "123456", "654321"), 6);
  EXPECT_EQ(p.predicatPhoneNumResignWithUser("13812345678", "123456", "123456"), 0);

  // The last argument is the password currently in force, which the typed old one must equal. The
  // new password "n" is too short as well, but the empty old field comes first and gives 1.
  EXPECT_EQ(p.predicateUserOldPassWord("", "n", "n", "old123"), 1);
  EXPECT_EQ(p.predicateUserOldPassWord("old", "n", "n", "old"), 2);
  EXPECT_EQ(p.predicateUserOldPassWord("old123", "new123", "new123", "old124"), 9);
  EXPECT_EQ(p.predicateUserOldPassWord("old123", "", "new123", "old123"), 3);
  EXPECT_EQ(p.predicateUserOldPassWord("old123", "new", "new", "old123"), 4);
  EXPECT_EQ(p.predicateUserOldPassWord("old123", "new123", "", "old123"), 5);
  EXPECT_EQ(p.predicateUserOldPassWord("old123", "new123", "new124", "old123"), 8);
  // Reusing the old password gives 7 even though the new password and its repeat agree.
  EXPECT_EQ(p.predicateUserOldPassWord("old123", "old123", "old123", "old123"), 7);
  EXPECT_EQ(p.predicateUserOldPassWord("old123", "new123", "new123", "old123"), 0);
  EXPECT_EQ(p.predicateResetPassWord("", ""), 3);
  EXPECT_EQ(p.predicateResetPassWord("12345", "12345"), 4);
  EXPECT_EQ(p.predicateResetPassWord("123456", " "), 5);
  EXPECT_EQ(p.predicateResetPassWord("123456", "123457"), 8);
  EXPECT_EQ(p.predicateResetPassWord("123456", "123456"), 0);
  EXPECT_EQ(p.loginPredicateUserName(" ", "x"), 1);
  EXPECT_EQ(p.loginPredicateUserName("u", "\n"), 2);
  // Login merely asks that both fields aren't blank; a one-letter password, too short for
  // registration, passes here.
  EXPECT_EQ(p.loginPredicateUserName("u", "x"), 0);

  // 0 is returned for the full day alone, 00:00 to 23:59. Moving either end by one minute gives 1.
  EXPECT_EQ(p.predicateAlarmTimer("00:00", "23:59"), 0);
  EXPECT_EQ(p.predicateAlarmTimer("00:00", "23:58"), 1);
  EXPECT_EQ(p.predicateAlarmTimer("00:01", "23:59"), 1);

  // The contact comes first and may be empty, an email address or a phone number; anything else
  // gives 4. The message is required: 1 when empty, 2 when it holds nothing but blanks.
  EXPECT_EQ(p.predicateSuggestMessage("a b", "hi"), 4);
  EXPECT_EQ(p.predicateSuggestMessage("", ""), 1);
  EXPECT_EQ(p.predicateSuggestMessage("me@x.com", " "), 2);
  EXPECT_EQ(p.predicateSuggestMessage("", "好的，谢谢！100%"), 0);
  EXPECT_EQ(p.predicateSuggestMessage("13800000000", "ok?"), 0);
}

// Each round mixes a text that must pass with one that must fail, so a result leaking from one
// thread into another shows up as a wrong answer.
TEST_F(Validators, RulesHoldFromManyThreads) {
  std::vector<std::thread> threads;
  // Atomic because four threads add to it. The threads only count, and the single EXPECT runs
  // after they have ended.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        if (!p.isIP("10.0.0.1") || p.isIP("10.0.0.256")) ++wrong;
        if (!QLRegularUtils::isValidateEmail("a@b.cn") || QLRegularUtils::isValidateEmail("a@b")) ++wrong;
      }
    });
  }
  // Joining comes before the read of the counter, and also before the locals the threads refer to
  // go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The two functions don't share an upper end: U+9FA5 (龥) counts for both, but U+9FA6 counts for
// includeChinese alone. U+4DFF lies just below the range. An empty text is neither wholly Chinese
// nor includes any.
TEST(ChineseText, WholeAndIncluded) {
  const struct {
    const char* text;
    bool whole, includes;
  } cases[] = {
      {"", false, false},      {"一", true, true},  // U+4E00 counts as Chinese
      {"中文", true, true},    {"中a", false, true},     {"abc", false, false},    {"龥", true, true},
      {"\u9FA6", false, true}, {"\u9FFF", false, false}, {"\u4DFF", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isChinese(c.text), c.whole) << c.text;
    EXPECT_EQ(includeChinese(c.text), c.includes) << c.text;
  }
}

}  // namespace
