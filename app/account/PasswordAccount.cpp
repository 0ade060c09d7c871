#include "app/account/PasswordAccount.h"

#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"

namespace {
constexpr const char* kService = "tollivane.gesture";
constexpr const char* kPassword = "kPassword";
constexpr const char* kNeedPassword = "kNeedPassword";
constexpr const char* kShowTrack = "kShowTrack";
}  // namespace

void PasswordAccount::setPassword(const std::string& pattern) {
  tv::SecureStore::setPassword(pattern, kService, kPassword);
}

std::optional<std::string> PasswordAccount::password() {
  return tv::SecureStore::passwordForService(kService, kPassword);
}

void PasswordAccount::deletePassword() { setPassword("0"); }

void PasswordAccount::needPasswordIsOn(bool on) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(on, kNeedPassword);
  d.synchronize();
}

bool PasswordAccount::isOnWithNeedPassword() {
  return NSUserDefaults::standardUserDefaults().boolForKey(kNeedPassword);
}

void PasswordAccount::showTrackIsOn(bool on) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(on, kShowTrack);
  d.synchronize();
}

bool PasswordAccount::isOnWithShowTrack() { return NSUserDefaults::standardUserDefaults().boolForKey(kShowTrack); }
