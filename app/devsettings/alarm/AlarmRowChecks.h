// The web requests behind the cloud row and the accessory-alarm row of the classic and connect-library alarm
// pages: the cloud status, the accessory kinds and the cloud page choice. Replies come on the main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

namespace alarmsettings {

// Cloud status of a device; shows the non-blocking HUD while asking. Failure: toast with the service's text.
void requestCloudStatus(const std::string& number, std::function<void(int status)> done);
// Fetches the kinds of device that take accessory alarms into "thirdAlarmDevs"; `done(true)` once stored.
void requestThirdAlarmKinds(std::function<void(bool ok)> done);
// Whether the device in front (user default "guid") is of a stored accessory kind; `listed` tells whether a
// list is stored at all.
bool deviceTakesThirdAlarms(bool* listed);
// Which cloud page a tap on the cloud row opens, with its parameters.
void chooseCloudPage(const std::string& number, std::function<void(const std::string& page, Json::Value params)> open);

}  // namespace alarmsettings
