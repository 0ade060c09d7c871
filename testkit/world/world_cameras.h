// Cameras of the account that the classic library reaches by number on its legacy channel, each a fake of its own
// at an address the online servers give for its number, with the login "admin" "pw" and a clip with its name
// (LegacyCameraLink, world_wifi.h):
// - "AB100006" Barn, the list's second row: it has cloud storage (the cloud centre's camera, world_cloud.h);
// - "AB100012" Attic, a fisheye camera ("isFish" "1"), whose view points the third service keeps (Garage's
//   to begin with, at the left of the picture): listed, added and deleted by the live page;
// - "AB100013" Porch camera, with cloud storage and a free cloud offer (world_cloud.h).
// Barn takes the second row, which the second brand's camera had; Attic and Porch camera follow the relay camera,
// before the door bell and the gateway, so the rows before them stay where they were.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk {
struct DeviceScript;
}  // namespace tk

namespace tk::world {

struct ListedCamera {
  const char* number;
  uint32_t digits;  // the number's digits, which the online servers are asked by
  const char* name;
  const char* addTime;
};

inline constexpr const char* kListedUser = "admin";
inline constexpr const char* kListedPassword = "pw";
inline constexpr ListedCamera kBarn{"AB100006", 100006, "Barn", "2026-01-06 10:00:00"};
inline constexpr ListedCamera kAttic{"AB100012", 100012, "Attic", "2025-12-20 10:00:00"};
inline constexpr ListedCamera kPorchCamera{"AB100013", 100013, "Porch camera", "2025-12-10 10:00:00"};
inline constexpr ListedCamera kListedCameras[] = {kBarn, kAttic, kPorchCamera};

// The device-list entry of one of them.
Json::Value listedCameraRecord(const ListedCamera& camera);
// Their fakes' script: the version recheck answered as firmware that hands the link to the legacy channel (partner
// mode 0, version 2.0.0.22); the password message is left to the LegacyCameraLink.
DeviceScript listedCameraScript();

// The view points of the fisheye camera, as the third service keeps them ("/device/wcList", "/device/wcAdd",
// "/device/wcDel"): each names a device of the account and a region of the picture ("x-y", fractions of its width
// and height); at most six, none on another's place. `records` gives a device's record by number (null when the
// account has none).
class ViewPoints {
 public:
  using Records = std::function<Json::Value(const std::string& number)>;
  explicit ViewPoints(Records records);
  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  void install(const Route& route);
  // [{deviceGuid, region}] in the order they were added.
  Json::Value points() const;

 private:
  struct Point {
    std::string number, region;
  };
  HttpServer::Response answer(const std::string& path, const HttpServer::Request& r);
  Records records_;
  mutable std::mutex mu_;
  std::vector<Point> points_;  // guarded by mu_
};

}  // namespace tk::world
