// Where the home list hands an older-family gateway over to log in before its page opens: the gateway screens
// install their lock operator here. Until one is installed the login reports success at once, so the tap opens
// the gateway's page as it did. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/devices/DeviceInfoModel.h"

class HomeGatewayLogin {
 public:
  virtual ~HomeGatewayLogin() = default;
  static std::shared_ptr<HomeGatewayLogin> current();
  static void install(std::shared_ptr<HomeGatewayLogin> login);  // null: the default

  // Logs in to the gateway of `gateway` (its `deviceUsername` and `devicePassword`); `done` is told once, on the
  // main thread: 1 the gateway answered, 0 the login failed. A login that times out tells nothing.
  virtual void loginGateWay(const std::shared_ptr<DeviceInfoModel>& gateway, std::function<void(int)> done) {
    (void)gateway;
    if (done) done(1);
  }
};
