// The time zones the devices' time pages offer, as the device values stand for them.
#pragma once

#include <string>
#include <vector>

namespace devsystem {
// The 39 offsets of relay-service devices, "UTC-12:00" to "UTC+14:00".
const std::vector<std::string>& relayZones();
// The 25 translated hour zones; position i stands for the device value 12 - i.
std::vector<std::string> homeZones();
}  // namespace devsystem
