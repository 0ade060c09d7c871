// The experience mode's services in the simulated world: the visit report ("/otherManage/hvVisitClick.do") and
// the demonstration camera's stream address ("/ThirdService/device/smUrl"), both signed as the application signs
// them: the random number r is sent as `type`, and `sig` is the MD5 of a prefix, the decimal digits of
// ((r mod m) + r * k) XOR x in 32-bit signed arithmetic, and a salt. The stream address names the world's RTMP
// server, which plays the second brand's camera. The constants are the application's built-in defaults (its
// build settings TOLLIVANE_DEMO_DEVICE, TOLLIVANE_DEMO_SALT and TOLLIVANE_DEMO_MIX); a build with other values
// needs the same ones here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "testkit/foundation/http_server.h"

namespace tk::world {

struct ExperienceSigning {
  static constexpr const char* kDevice = "Z00000000000";
  static constexpr const char* kSalt = "";
  static constexpr int32_t kModulus = 7, kMultiplier = 13, kMask = 0x5a5a5a;
  // The signature of `r` behind `prefix`, worked out here from the rule.
  static std::string sign(const std::string& prefix, int32_t r);
};

using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
// `rtmpPort`: where the world's RTMP server listens on 127.0.0.1.
void installExperience(const Route& route, int rtmpPort);

}  // namespace tk::world
