// The account web service's registration side in the simulated world: account existence, signed
// verification-code requests (the world issues the code 1234), code checks and registration, and the visit
// answer that offers the experience mode. The signing constants are the world's test values, written to the
// servers settings file as the application reads them.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "testkit/foundation/http_server.h"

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
  // Adds the routes through `route`; "demo" is registered already.
  explicit AccountRoutes(const Route& route);
  ~AccountRoutes();
  AccountRoutes(const AccountRoutes&) = delete;
  AccountRoutes& operator=(const AccountRoutes&) = delete;

  static constexpr const char* kCode = "1234";
  const AccountSigningForTests& signing() const;
  bool registered(const std::string& account) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tk::world
