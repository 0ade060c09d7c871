// The door bell's settings side of the simulated world: the third service's details record of door bell
// "M100007" (battery, address, network quality, gateway, cloud-recording resolution), which the device manager
// fetches into "bellDeviceInfo-M100007" for the details page. The configuration record and its writes are the
// ring side's (world_ring.h); the bell itself answers every numbered operation with result 1, and the details
// page's reads (address, battery, network quality, gateway, resolution) each with its value of this record.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "testkit/foundation/http_server.h"

namespace tk::world {

// The details record the service gives.
Json::Value bellDetail();

using BellSettingsRoute = std::function<void(const std::string& path, HttpServer::Handler handler)>;
void installBellSettings(const BellSettingsRoute& route);

}  // namespace tk::world
