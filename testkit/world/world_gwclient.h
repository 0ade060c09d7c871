// The older gateway family in the simulated world: its gateway server on 127.0.0.12 (the fake of
// testkit/gateway) with the gateway "gw8001" behind it, which takes the login "gw8001 gw-pass" and reports a
// door lock (0x0104/0x000A, a serial number, PIN 123456) and a door contact (0x0402, zone 0x0015); a human
// presence sensor joins when joining is permitted, and the lock answers an unlock with its operation result.
// The third service binds the gateway (it joins the device list once bound, as "Hall gateway"), registers
// locks, keeps the lock's alarm switch and window, and answers the binding queries with no cat-eye.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk::gw {
class FakeGatewayServer;
}

namespace tk::world {

class LegacyGatewaySide {
 public:
  static constexpr const char* kAccount = "gw8001";
  static constexpr const char* kPassword = "gw-pass";
  static constexpr const char* kName = "Hall gateway";
  static constexpr const char* kHost = "127.0.0.12";

  LegacyGatewaySide();
  ~LegacyGatewaySide();
  LegacyGatewaySide(const LegacyGatewaySide&) = delete;
  LegacyGatewaySide& operator=(const LegacyGatewaySide&) = delete;

  bool ok() const;
  // The "gatewayClient" section of the servers settings file.
  Json::Value settings() const;

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  // The third service's "/gateWay/" paths.
  void install(const Route& route);
  // Wraps another side's answer on a path this side serves too: a device-list answer gets the bound gateway on it,
  // and a "/gateWay/" request about this gateway or its sub-devices is answered here, any other by `inner`.
  HttpServer::Handler share(const std::string& path, HttpServer::Handler inner);

  gw::FakeGatewayServer& server();
  bool bound() const;
  // Every "/gateWay/" request, as "path?query", in order.
  std::vector<std::string> calls() const;

 private:
  Json::Value record() const;
  void note(const HttpServer::Request& r);
  // Whether a "/gateWay/" request names this gateway or one of its sub-devices.
  static bool mine(const HttpServer::Request& r);

  std::unique_ptr<gw::FakeGatewayServer> server_;
  std::map<std::string, HttpServer::Handler> own_;  // written by install() before the server answers
  mutable std::mutex mu_;
  bool bound_ = false;              // guarded by mu_
  bool alarmSwitch_ = false;        // guarded by mu_
  std::string start_ = "08:30:00";  // guarded by mu_
  std::string end_ = "18:00:00";    // guarded by mu_
  std::vector<std::string> calls_;  // guarded by mu_
};

}  // namespace tk::world
