// The device firmware the simulated world's web services know of: each device's version ("/deviceManage/
// deviceVersionInfo.do", for a session of the account that holds the device) and the newest firmware of each
// device type ("/otherManage/getDeviceUpdate.do": whether the version asked about is older, the newer version and
// its notes). The cameras run "V2.1.0" and the newest camera firmware is 2.2.0; the cat-eye viewer runs
// "V2.3.5295" (as its parameters say) and the newest cat-eye firmware is 2.4.0; the door bell runs the newest of its
// own, 1.3.2. A device's version
// moves to the newest once the device has written the new firmware (`installed`).
//
// How each device takes the upgrade is its own side's: the classic camera by the packet steps
// (world_devsystem.h), the relay camera by "dev_update" and its progress (world_devices.h), the connect-library
// cameras and the cat-eye viewer by the numbered firmware steps (world_devices.h); the new-engine camera refuses
// with its reason.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "testkit/foundation/http_server.h"
#include "testkit/world/world_query.h"

namespace tk::world {

class FirmwareService {
 public:
  static constexpr const char* kCameraVersion = "V2.1.0";
  static constexpr const char* kCameraNewest = "2.2.0";
  static constexpr const char* kCatEyeVersion = "V2.3.5295";
  static constexpr const char* kCatEyeNewest = "2.4.0";
  static constexpr const char* kBellVersion = "1.3.2";

  // `holds`: whether the logged-in account holds the device (any case); `typeOf`: its device type.
  using Holds = std::function<bool(const std::string& number)>;
  FirmwareService(Holds holds, std::map<std::string, std::string> typeOf);
  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  void install(const Route& route);
  // The device wrote the newest firmware of its type.
  void installed(const std::string& number);
  std::string version(const std::string& number) const;

 private:
  HttpServer::Response versionInfo(const Query& q) const;
  static HttpServer::Response update(const Query& q);

  Holds holds_;
  const std::map<std::string, std::string> typeOf_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> versions_;  // guarded by mu_
};

}  // namespace tk::world
