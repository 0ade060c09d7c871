// The detection zones journey's additions to the simulated world: the relay camera's regions of channel 1 (line
// and area detection on; a 704 x 576 coordinate space, room for four regions, two trip-wire lines, one 4-point
// intrusion area and a 1-point region) and its alarm sound ("Default" until the phone uploads another). The
// camera keeps what "ivp_rl_set_param" and "alarm_sound_set" send, so a later read answers it.
#pragma once

#include <json/value.h>

namespace tk::world {

class RelayDeviceSide;

// The regions the camera starts with (the "ivp_rl" topic's members).
Json::Value zonesStartingRegions();

void installZones(RelayDeviceSide* relay);

}  // namespace tk::world
