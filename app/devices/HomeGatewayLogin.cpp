#include "app/devices/HomeGatewayLogin.h"

#include <mutex>

namespace {
std::mutex g_mu;
std::shared_ptr<HomeGatewayLogin> g_login;  // guarded by g_mu
}  // namespace

std::shared_ptr<HomeGatewayLogin> HomeGatewayLogin::current() {
  std::lock_guard lock(g_mu);
  if (!g_login) g_login = std::make_shared<HomeGatewayLogin>();
  return g_login;
}

void HomeGatewayLogin::install(std::shared_ptr<HomeGatewayLogin> login) {
  std::lock_guard lock(g_mu);
  g_login = std::move(login);
}
