// The account web service in the simulated world: account existence, signed verification-code requests (the
// world issues the code 1234), code checks and registration; the visit answer and the start-up switch that offer
// the experience mode; and the logged-in account's own side: its details (user id, nickname, phone, e-mail), the
// nickname and password changes, binding an e-mail address or phone number, and a password reset by code. Every
// request of the logged-in account carries a session id the world's account server issued (`WorldSession`) and
// acts on the account that logged in last. The signing constants are the world's test values, written to the
// servers settings file as the application reads them.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "testkit/foundation/http_server.h"
#include "testkit/world/world_query.h"

namespace tk::world {

struct AccountSigningForTests {
  int32_t multiplier = 131;
  int32_t modulus = 97;
  int32_t mask = 0x5a3c96;
  std::string salt = "tvWorld-10";
  // {"multiplier", "modulus", "mask", "salt"}.
  Json::Value json() const;
  // md5 hex of account + code + mixed nonce + salt, worked out here from the rule, not the application's code.
  std::string sign(const std::string& account, const std::string& code, int32_t nonce) const;
};

class AccountRoutes {
 public:
  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  // Adds the routes through `route`; "demo" is registered already (password kDemoPassword, phone kDemoPhone,
  // user id "1001"). `whoIsIn` names the account that logged in last.
  AccountRoutes(const Route& route, WhoIsIn whoIsIn);
  ~AccountRoutes();
  AccountRoutes(const AccountRoutes&) = delete;
  AccountRoutes& operator=(const AccountRoutes&) = delete;

  static constexpr const char* kCode = "1234";
  static constexpr const char* kDemoUser = "demo";
  static constexpr const char* kDemoPassword = "demo-password";
  static constexpr const char* kDemoPhone = "13912345678";
  const AccountSigningForTests& signing() const;
  bool registered(const std::string& account) const;
  // What the service keeps of an account ("" for an unknown account or an empty field).
  std::string password(const std::string& account) const;
  std::string nickname(const std::string& account) const;
  std::string mail(const std::string& account) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tk::world
