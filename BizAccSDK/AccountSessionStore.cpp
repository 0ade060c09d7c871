#include "BizAccSDK/AccountSessionStore.h"

#include "platform/foundation/secure_store.h"

namespace {
constexpr const char* kService = "Tollivane.account";
}

std::string AccountSessionStore::userSession() {
  return tv::SecureStore::passwordForService(kService, "UserSession").value_or("");
}

void AccountSessionStore::setUserSession(const std::string& session) {
  tv::SecureStore::setPassword(session, kService, "UserSession");
}

std::string AccountSessionStore::nimbrelUserSession() {
  return tv::SecureStore::passwordForService(kService, "NimbrelUserSession").value_or("");
}

void AccountSessionStore::setNimbrelUserSession(const std::string& session) {
  tv::SecureStore::setPassword(session, kService, "NimbrelUserSession");
}

void AccountSessionStore::clear() {
  tv::SecureStore::deletePasswordForService(kService, "UserSession");
  tv::SecureStore::deletePasswordForService(kService, "NimbrelUserSession");
}
