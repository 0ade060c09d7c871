// The alarm settings journey's additions to the simulated world: the relay camera's alarm configuration
// (human shape, volume, tracking, line/area, face and cover supported, push on, a daytime guard window), the
// classic camera's cloud support in its parameter list, and the web services the alarm pages ask (cloud
// status, cloud page choice, accessory kinds).
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "testkit/foundation/http_server.h"

namespace tk::world {

class ClassicDeviceSide;
class RelayDeviceSide;

using AlarmSettingsRoute = std::function<void(const std::string& path, HttpServer::Response response)>;
// The phone's starting settings the settings pages need: the phone is on a network (the settings hub leaves
// at once without it).
Json::Value alarmSettingsUserSettings();

void installAlarmSettings(const AlarmSettingsRoute& route, ClassicDeviceSide* classic, RelayDeviceSide* relay);

}  // namespace tk::world
