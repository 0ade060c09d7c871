// The K7 call side of the simulated world: the device service's K7 routes. The living-room camera (the old
// engine's connect-library camera, "HV100003") calls the phone like a K7 when a step pushes atype 20 for it.
// The service tells its last ring-off time ("2020-01-01 00:00:00": the call was never stopped, so a fresh call
// opens), and takes the signed stop-ring call: it checks the signature (MD5 of the salt, the device number,
// "04" and the time stamp) and the session, keeps every call with its verdict and prints the verdict, so a
// journey run in another process can tell.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk::world {

class K7Side {
 public:
  static constexpr const char* kNumber = "HV100003";
  // The salt the service shares with the application (the servers settings file hands it over).
  static constexpr const char* kSalt = "Wk7Rs9Lt2";

  struct StopRing {
    std::map<std::string, std::string> query;
    bool signedRight = false;
    bool session = false;
  };

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  void install(const Route& route);
  std::vector<StopRing> stopRings() const;

 private:
  mutable std::mutex mu_;
  std::vector<StopRing> stops_;  // guarded by mu_
};

}  // namespace tk::world
