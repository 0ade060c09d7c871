// The rules every form checks before anything is sent. Single rules answer a bool; form checks answer the
// code of the first field that fails (0 when all pass), which the calling screen turns into its message.
// Patterns cover the whole text (ICU syntax). Lengths are in UTF-16 units unless a limit says bytes.
// No state; any thread.
#pragma once

#include <json/value.h>

#include <string>

class QLKPredicateHelper {
 public:
  static QLKPredicateHelper& shareInstance();

  QLKPredicateHelper(const QLKPredicateHelper&) = delete;
  QLKPredicateHelper& operator=(const QLKPredicateHelper&) = delete;

  // Blank: null, the null object, or a text that is empty once white space and line breaks are trimmed.
  bool predicateBlankString(const Json::Value& value);
  bool predicateBlankString(const std::string& text);
  bool predicateBlankString(const char* text) { return !text || predicateBlankString(std::string(text)); }

  bool judgeLegalWithPredicateString(const std::string& pattern, const std::string& text);
  bool predicateDeviceName(const std::string& text);
  bool predicateAddDevicePassWord(const std::string& text);
  bool PredicateResignPasswordIslegal(const std::string& text);
  bool predicatePhoneNumLegal(const std::string& text);
  bool predicateUserNameISLegalPhome(const std::string& text);
  bool predicateEMAILIslegal(const std::string& text);
  bool predicateUserNameISLegalEmail(const std::string& text);
  int predicateUserNameIslegal(const std::string& text);
  bool predicateNBRIsLegal(const std::string& text);
  bool predicateIsAscNum(const std::string& text);
  bool predicateDeviceNickName(const std::string& text);
  bool PredicateAddAlarmDeviceNickName(const std::string& text);
  bool isIP(const std::string& text);
  bool isSuitYuMinglegal(const std::string& text);

  // Form checks.
  int addDevicePredicateNBRNUM(const std::string& number, const std::string& user, const std::string& password,
                               const std::string& nickName);
  int addDeviceToAccountPredicateNBRNUM(const std::string& number);
  int modifyDevicePredicatWithNickName(const std::string& nickName, const std::string& user,
                                       const std::string& password);
  int predicateModifyLinkModelNBRWithName(const std::string& user, const std::string& password);
  int PredicateLinkTypeUserName(const std::string& user, const std::string& password, const std::string& ip,
                                const std::string& port);
  int PredicateLinkTypeUserName(const std::string& user, const std::string& password, const std::string& ip,
                                const std::string& port, const std::string& nickName);
  int predicateChannelNickName(const std::string& nickName);
  int predicatUserName(const std::string& user, const std::string& password);
  int predicatUserResignWithUser(const std::string& user, const std::string& password, const std::string& ensure);
  int predicatPhoneNumResignWithUser(const std::string& phone, const std::string& password, const std::string& ensure);
  int predicateUserOldPassWord(const std::string& oldPassword, const std::string& newPassword,
                               const std::string& ensure, const std::string& savedPassword);
  int predicateResetPassWord(const std::string& password, const std::string& ensure);
  int loginPredicateUserName(const std::string& user, const std::string& password);
  int predicateEmailLegal(const std::string& email);
  int predicateAlarmTimer(const std::string& start, const std::string& end);
  int predicateSuggestMessage(const std::string& contact, const std::string& message);

 private:
  QLKPredicateHelper() = default;
};
