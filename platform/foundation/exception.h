// NSException and the process's uncaught-exception handler. An exception that nothing catches (an
// NSException raised, or any C++ exception) reaches the handler installed with
// NSSetUncaughtExceptionHandler, as an NSException with its name, reason and call stack, before the process
// ends as it would have without one.
#pragma once

#include <json/value.h>

#include <exception>
#include <string>
#include <vector>

class NSException : public std::exception {
 public:
  NSException(std::string name, std::string reason, Json::Value userInfo = Json::Value());
  static NSException exceptionWithNameReasonUserInfo(const std::string& name, const std::string& reason,
                                                     const Json::Value& userInfo = Json::Value()) {
    return NSException(name, reason, userInfo);
  }
  // Throws the exception ([exception raise]).
  [[noreturn]] void raise() const { throw *this; }
  [[noreturn]] static void raise(const std::string& name, const std::string& reason) {
    throw NSException(name, reason);
  }

  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  const Json::Value& userInfo() const { return userInfo_; }
  // The frames of the stack where the exception was made, one text each, innermost first.
  const std::vector<std::string>& callStackSymbols() const { return callStackSymbols_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string name_, reason_;
  Json::Value userInfo_;
  std::vector<std::string> callStackSymbols_;
};

inline const std::string NSInvalidArgumentException = "NSInvalidArgumentException";
inline const std::string NSRangeException = "NSRangeException";
inline const std::string NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline const std::string NSGenericException = "NSGenericException";

using NSUncaughtExceptionHandler = void (*)(NSException& exception);
// Replaces the handler (nullptr: none); the one before is no longer called.
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler);
NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler();
