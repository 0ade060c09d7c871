/*
 * Validates form input by running texts through patterns, length limits and comparisons. The
 * single rules answer a bool and mostly go through judgeLegalWithPredicateString. The form checks
 * chain those rules and return at the first failure, so the order of the tests decides which code
 * the user's mistake produces. Shorter form checks are reused inside longer ones, and their codes
 * pass through unchanged. The numbers are local to a form: the same code can mean different
 * failures in two methods.
 */
#include "app/uikit/QLKPredicateHelper.h"

#include <cmath>

#include "app/uikit/QLKSystemUtility.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"

using tv::uikit::matchesWhole;

// The function-local static is built on the first call, and the language makes that construction
// thread-safe.
QLKPredicateHelper& QLKPredicateHelper::shareInstance() {
  static QLKPredicateHelper instance;
  return instance;
}

// Null counts as blank, but a number, array or object does not. The isString test must stay ahead
// of the dereference of safe::text.
bool QLKPredicateHelper::predicateBlankString(const Json::Value& value) {
  if (value.isNull()) return true;
  if (!value.isString()) return false;
  return predicateBlankString(*safe::text(value));
}

bool QLKPredicateHelper::predicateBlankString(const std::string& text) {
  return tv::uikit::trimWhitespaceAndNewlines(text).empty();
}

bool QLKPredicateHelper::judgeLegalWithPredicateString(const std::string& pattern, const std::string& text) {
  return matchesWhole(pattern, text);
}

bool QLKPredicateHelper::predicateDeviceName(const std::string& text) {
  return judgeLegalWithPredicateString(R"(^[A-Za-z0-9_\-.]{1,16}$)", text);
}

// The lower bound is 0, so an empty password passes; the device forms therefore have no code for a
// missing one.
bool QLKPredicateHelper::predicateAddDevicePassWord(const std::string& text) {
  return judgeLegalWithPredicateString(R"(^.{0,16}$)", text);
}

bool QLKPredicateHelper::PredicateResignPasswordIslegal(const std::string& text) {
  return judgeLegalWithPredicateString(R"(^.{6,20}$)", text);
}

// Eleven digits: a 1, then one of 3, 4, 5, 7 or 8, then nine more. The rule for user names below
// leaves out the 4, so a number beginning 14 passes here only.
bool QLKPredicateHelper::predicatePhoneNumLegal(const std::string& text) {
  return judgeLegalWithPredicateString(R"(^([1][34578]\d{9})$)", text);
}

// The pattern applies only when the localized text for "ch" is "中国"; under other localizations any
// text is accepted.
bool QLKPredicateHelper::predicateUserNameISLegalPhome(const std::string& text) {
  if (NSLocalizedString("ch") != "中国") return true;
  return judgeLegalWithPredicateString(R"(^([1][3578]\d{9})$)", text);
}

// The length limit is tested before the pattern: 28 units can pass, 29 cannot.
bool QLKPredicateHelper::predicateEMAILIslegal(const std::string& text) {
  if (tv::uikit::utf16Length(text) >= 29) return false;
  return judgeLegalWithPredicateString(R"(^\w+((-\w+)|(\.\w+))*\@[A-Za-z0-9]+((\.|-)[A-Za-z0-9]+)*\.[A-Za-z0-9]+$)",
                                       text);
}

bool QLKPredicateHelper::predicateUserNameISLegalEmail(const std::string& text) { return predicateEMAILIslegal(text); }

// The -5 is not shown as it is by predicatUserName, which adds 100 and so reports 95.
int QLKPredicateHelper::predicateUserNameIslegal(const std::string& text) {
  return predicateEMAILIslegal(text) ? 0 : -5;
}

// Accepts one to four letters followed by a number from 1 to 2147483647 without leading zeros.
// "AB120" splits into "AB" and 120 and passes; "120" has no letter, "ABCDE1" has five, and "A012"
// starts its number with 0, so all three fail.
bool QLKPredicateHelper::predicateNBRIsLegal(const std::string& text) {
  if (!judgeLegalWithPredicateString(R"(^[a-zA-Z0-9]+$)", text)) return false;
  size_t k = 0;  // the text is ASCII from here on
  while (k < text.size() && !(text[k] >= '0' && text[k] <= '9')) ++k;
  // A text of one to four letters and no digit gets past this line with k at its end; the empty
  // remainder then fails the number pattern.
  if (k < 1 || k > 4) return false;
  std::string number = text.substr(k);
  if (!judgeLegalWithPredicateString(R"(^[1-9][0-9]{0,9}$)", number)) return false;
  // Ten digits can exceed the 32-bit range, so the value is compared as a double, which holds
  // ten-digit integers exactly: 2147483648 is refused.
  return std::strtod(number.c_str(), nullptr) <= 2147483647.0;
}

bool QLKPredicateHelper::predicateIsAscNum(const std::string& text) {
  return judgeLegalWithPredicateString(R"(^[a-zA-Z0-9]+$)", text);
}

// The two patterns differ by the space, which is accepted only when the language is neither 1 nor
// 2. The limit of 20 is in bytes: a Chinese character takes three in UTF-8, so six fit (18) and a
// seventh (21) does not.
bool QLKPredicateHelper::predicateDeviceNickName(const std::string& text) {
  int language = QLKSystemUtility::shareSystemUtilityInstance().judgeAPPSystemLanguage();
  const char* pattern = (language == 1 || language == 2) ? R"(^[a-zA-Z0-9_.()\u4E00-\u9FA5-\+]+$)"
                                                         : R"(^[a-zA-Z0-9_. ()\u4E00-\u9FA5-\+]+$)";
  return judgeLegalWithPredicateString(pattern, text) && text.size() <= 20;
}

bool QLKPredicateHelper::PredicateAddAlarmDeviceNickName(const std::string& text) {
  return judgeLegalWithPredicateString(R"(^[a-zA-Z0-9_.()\u4E00-\u9FA5-\+]+$)", text) && text.size() <= 20;
}

// Each of the four parts runs from 0 to 255. Leading zeros are allowed up to three digits, so
// "010" passes and "256" does not.
bool QLKPredicateHelper::isIP(const std::string& text) {
  return judgeLegalWithPredicateString(
      R"(^([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])$)",
      text);
}

bool QLKPredicateHelper::isSuitYuMinglegal(const std::string& text) {
  if (judgeLegalWithPredicateString(R"([0-9.]{1,100})", text)) return false;
  return judgeLegalWithPredicateString(R"([a-zA-Z0-9.]{1,100})", text);
}

// The nickname is tested before the user name although its codes are higher: with both blank the
// answer is 7, not 3.
int QLKPredicateHelper::addDevicePredicateNBRNUM(const std::string& number, const std::string& user,
                                                 const std::string& password, const std::string& nickName) {
  if (predicateBlankString(number)) return 1;
  if (!predicateNBRIsLegal(number)) return 2;
  if (predicateBlankString(nickName)) return 7;
  if (!predicateDeviceNickName(nickName)) return 8;
  if (predicateBlankString(user)) return 3;
  if (!predicateDeviceName(user)) return 4;
  if (!predicateAddDevicePassWord(password)) return 6;
  return 0;
}

int QLKPredicateHelper::addDeviceToAccountPredicateNBRNUM(const std::string& number) {
  if (predicateBlankString(number)) return 1;
  if (!predicateNBRIsLegal(number)) return 2;
  return 0;
}

int QLKPredicateHelper::modifyDevicePredicatWithNickName(const std::string& nickName, const std::string& user,
                                                         const std::string& password) {
  if (predicateBlankString(nickName)) return 1;
  if (!predicateDeviceNickName(nickName)) return 2;
  if (predicateBlankString(user)) return 3;
  if (!predicateDeviceName(user)) return 5;
  if (!predicateAddDevicePassWord(password)) return 6;
  return 0;
}

int QLKPredicateHelper::predicateModifyLinkModelNBRWithName(const std::string& user, const std::string& password) {
  if (predicateBlankString(user)) return 1;
  if (!predicateDeviceName(user)) return 2;
  if (!predicateAddDevicePassWord(password)) return 4;
  return 0;
}

// The user and password codes 1, 2 and 4 come through unchanged, so codes added here must avoid
// them. The host may satisfy either the address rule or the name rule.
int QLKPredicateHelper::PredicateLinkTypeUserName(const std::string& user, const std::string& password,
                                                  const std::string& ip, const std::string& port) {
  if (int code = predicateModifyLinkModelNBRWithName(user, password)) return code;
  if (!isIP(ip) && !isSuitYuMinglegal(ip)) return 6;
  if (tv::uikit::intValue(port) < 0) return 8;
  return 0;
}

// Runs the four-field check first, so 9 and 10 appear only when the other fields are valid.
int QLKPredicateHelper::PredicateLinkTypeUserName(const std::string& user, const std::string& password,
                                                  const std::string& ip, const std::string& port,
                                                  const std::string& nickName) {
  if (int code = PredicateLinkTypeUserName(user, password, ip, port)) return code;
  if (predicateBlankString(nickName)) return 9;
  if (!predicateDeviceNickName(nickName)) return 10;
  return 0;
}

int QLKPredicateHelper::predicateChannelNickName(const std::string& nickName) {
  if (predicateBlankString(nickName)) return 1;
  if (!predicateDeviceNickName(nickName)) return 2;
  return 0;
}

// The account name must be an email address. A malformed one gives 100 + -5 = 95, which stays
// clear of the small codes.
int QLKPredicateHelper::predicatUserName(const std::string& user, const std::string& password) {
  if (predicateBlankString(user)) return 1;
  if (int code = predicateUserNameIslegal(user)) return 100 + code;
  if (predicateBlankString(password)) return 2;
  if (!PredicateResignPasswordIslegal(password)) return 4;
  return 0;
}

int QLKPredicateHelper::predicatUserResignWithUser(const std::string& user, const std::string& password,
                                                   const std::string& ensure) {
  if (int code = predicatUserName(user, password)) return code;
  if (predicateBlankString(ensure)) return 5;
  if (ensure != password) return 6;
  return 0;
}

// Repeats the password codes of predicatUserResignWithUser, with 10 for a malformed phone number
// where that form gives 95.
int QLKPredicateHelper::predicatPhoneNumResignWithUser(const std::string& phone, const std::string& password,
                                                       const std::string& ensure) {
  if (predicateBlankString(phone)) return 1;
  if (!predicatePhoneNumLegal(phone)) return 10;
  if (predicateBlankString(password)) return 2;
  if (!PredicateResignPasswordIslegal(password)) return 4;
  if (predicateBlankString(ensure)) return 5;
  if (ensure != password) return 6;
  return 0;
}

// The old password is settled against the saved one before the new one is looked at. Reuse of the
// old password is tested last, so a new password that equals the old but is confirmed wrongly
// gives 8, not 7.
int QLKPredicateHelper::predicateUserOldPassWord(const std::string& oldPassword, const std::string& newPassword,
                                                 const std::string& ensure, const std::string& savedPassword) {
  if (predicateBlankString(oldPassword)) return 1;
  if (!PredicateResignPasswordIslegal(oldPassword)) return 2;
  if (oldPassword != savedPassword) return 9;
  if (predicateBlankString(newPassword)) return 3;
  if (!PredicateResignPasswordIslegal(newPassword)) return 4;
  if (predicateBlankString(ensure)) return 5;
  if (ensure != newPassword) return 8;
  if (newPassword == oldPassword) return 7;
  return 0;
}

// Uses the same codes as the new-password half of predicateUserOldPassWord.
int QLKPredicateHelper::predicateResetPassWord(const std::string& password, const std::string& ensure) {
  if (predicateBlankString(password)) return 3;
  if (!PredicateResignPasswordIslegal(password)) return 4;
  if (predicateBlankString(ensure)) return 5;
  if (ensure != password) return 8;
  return 0;
}

// Tests for blanks only; the format rules are not applied at login.
int QLKPredicateHelper::loginPredicateUserName(const std::string& user, const std::string& password) {
  if (predicateBlankString(user)) return 1;
  if (predicateBlankString(password)) return 2;
  return 0;
}

int QLKPredicateHelper::predicateEmailLegal(const std::string& email) { return predicateEMAILIslegal(email) ? 0 : 7; }

// Here 0 means the span is exactly the whole day, "00:00" to "23:59"; any other pair gives 1.
int QLKPredicateHelper::predicateAlarmTimer(const std::string& start, const std::string& end) {
  return (start == "00:00" && end == "23:59") ? 0 : 1;
}

// The contact is optional: an empty one skips its pattern, while a malformed one gives 4 before
// the message is examined.
int QLKPredicateHelper::predicateSuggestMessage(const std::string& contact, const std::string& message) {
  if (!contact.empty() && !matchesWhole(R"(^[a-zA-Z0-9_.@\u4E00-\u9FA5-\+]+$)", contact)) return 4;
  if (message.empty()) return 1;
  if (!matchesWhole(R"(^[a-zA-Z0-9_.,?!:。，！？：%\u4E00-\u9FA5-\+]+$)", message)) return 2;
  return 0;
}
