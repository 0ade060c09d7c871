// The one accessor for the account's session texts: "UserSession" (sent to the web services as `sid`) and
// "NimbrelUserSession". They are secrets, so they live in the platform's secure store, never in the plain
// user settings, and are never logged.
#pragma once
#include <string>

class AccountSessionStore {
 public:
  static std::string userSession();
  static void setUserSession(const std::string& session);
  static std::string nimbrelUserSession();
  static void setNimbrelUserSession(const std::string& session);
  // Forgets both (logout).
  static void clear();
};
