/*
 * Builds the starting region list and alarm sound as JSON and stores each in the relay device
 * under its own config key, doing nothing when the relay is null.
 */
#include "testkit/world/world_zones.h"

#include "testkit/world/world_devices.h"

namespace tk::world {

namespace {

Json::Value region(int type, int mode, std::initializer_list<std::pair<int, int>> points) {
  Json::Value r(Json::objectValue);
  r["type"] = type;
  r["nIvpCheckMode"] = mode;
  // Set up front so that a region without points still carries an empty array, not a missing
  // member.
  r["stPoints"] = Json::Value(Json::arrayValue);
  for (const auto& [x, y] : points) {
    Json::Value p(Json::objectValue);
    p["x"] = x;
    p["y"] = y;
    r["stPoints"].append(p);
  }
  return r;
}

}  // namespace

Json::Value zonesStartingRegions() {
  Json::Value rl(Json::objectValue);
  // Off until the user picks line and area detection, so the camera starts in motion detection.
  rl["bEnable"] = false;
  rl["maxRectW"] = 704;
  rl["maxRectH"] = 576;
  rl["maxRegion"] = 4;
  // A reference into rl, so the appends below fill the returned value; a copy would leave stRegion
  // empty.
  Json::Value& list = rl["stRegion"] = Json::Value(Json::arrayValue);
  list.append(region(1, 0, {{120, 300}, {580, 300}}));
  list.append(region(1, 2, {{352, 60}, {352, 520}}));
  list.append(region(0, 0, {{100, 100}, {600, 100}, {600, 480}, {100, 480}}));
  // The exact centre of the space: 704 / 2 = 352, 576 / 2 = 288.
  list.append(region(2, 0, {{352, 288}}));
  return rl;
}

void installZones(RelayDeviceSide* relay) {
  if (!relay) return;
  relay->setConfig("ivp_rl", zonesStartingRegions());
  Json::Value sound(Json::objectValue);
  sound["file_name"] = "Default";
  relay->setConfig("alarm_sound", sound);
}

}  // namespace tk::world
