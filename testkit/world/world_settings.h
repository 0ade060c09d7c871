// What the world's cameras do for the device settings pages: the classic camera's record-mode command sets the
// two record switches the settings read back, the relay camera's card and recording records and its card format,
// and the web service accepts a device's changed login.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "testkit/foundation/http_server.h"

namespace tk::world {

// The record switches a classic camera derives from "storageMode" in a set ("key=value;" items): 1 records
// all the time ("bRecEnable" 1, "bRecAlarmEnable" 0), 2 on alarm ("bRecEnable" 0, "bRecAlarmEnable" 1). The
// items come back with those two appended; a set without "storageMode" (or another mode) comes back as it was.
std::string withRecordSwitches(const std::string& items);

// Adds the relay camera's storage records to its stored configuration (by topic): a card in use ("storage": one
// "disk" entry, status "using", 29806 MB of which 64 and 3 per recording are used, disk 0 "mmcblk0p1") and
// recording off ("record": one "record_params" entry, "disconnect_record" on, an extraction interval of 4 s).
void settingsRelayConfig(Json::Value& config, size_t recordings);

// The relay camera's answer to its card methods, from and into its stored configuration: "storage_get_info" gives the
// stored card, "storage_format" of that card starts a format, which "storage_format_get_progress" reports running on
// the first poll and finished ("status" "normal", "finished" true) from the second. False when `method` is none of
// them; `error` is set (and nothing changes) when a format or its progress names another disk.
bool settingsRelayAnswer(const std::string& method, const Json::Value& param, Json::Value& config, Json::Value& result,
                         int& error);

// The device login change of the web service ("/deviceManage/deviceModify.do"): answers success.
void installSettingsRoutes(const std::function<void(const std::string& path, HttpServer::Handler handler)>& route);

}  // namespace tk::world
