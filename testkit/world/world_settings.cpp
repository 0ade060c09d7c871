/*
 * Gives the settings pages answers that agree with what was set before. The classic camera's part
 * only extends the text of a set. The relay camera's part holds no state of its own: it works on
 * the JSON configuration the caller passes in, where settingsRelayConfig puts the card and
 * settingsRelayAnswer later reads it and counts the polls of a format.
 */
#include "testkit/world/world_settings.h"

#include <json/value.h>

#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"

namespace tk::world {

std::string withRecordSwitches(const std::string& items) {
  std::string mode;
  for (size_t at = 0; at < items.size();) {
    size_t end = items.find(';', at);
    if (end == std::string::npos) end = items.size();
    const std::string item = items.substr(at, end - at);
    // 12 is the length of "storageMode=". Each match overwrites the one before, so the last mode
    // in the set wins.
    if (item.rfind("storageMode=", 0) == 0) mode = item.substr(12);
    at = end + 1;
  }
  const char* switches = mode == "1"   ? "bRecEnable=1;bRecAlarmEnable=0;"
                         : mode == "2" ? "bRecEnable=0;bRecAlarmEnable=1;"
                                       : nullptr;
  if (!switches) return items;
  // A separator is added only where one is needed: "storageMode=2" becomes
  // "storageMode=2;bRecEnable=0;bRecAlarmEnable=1;".
  return items + (items.empty() || items.back() == ';' ? "" : ";") + switches;
}

void settingsRelayConfig(Json::Value& config, size_t recordings) {
  Json::Value disk(Json::objectValue);
  disk["status"] = "using";
  disk["sizeMB"] = 29806;
  disk["usedMB"] = Json::UInt64(64 + 3 * recordings);
  disk["diskNum"] = 0;
  disk["devName"] = "mmcblk0p1";
  config["storage"]["disk"].append(disk);
  Json::Value record(Json::objectValue);
  record["disconnect_record"] = true;
  record["normal_record"] = false;
  record["alarm_record"] = false;
  record["extract_record"] = false;
  record["extract_sec"] = 4;
  config["record"]["record_params"].append(record);
}

bool settingsRelayAnswer(const std::string& method, const Json::Value& param, Json::Value& config, Json::Value& result,
                         int& error) {
  error = 0;
  const Json::Value& disk = safe::at(config, "storage", "disk", 0);
  // A format names the card by its number and device name, as the card record gives them.
  auto namesTheCard = [&] {
    // The types are tested before the values, so a name that is no string or a number that is not
    // integral is refused.
    return safe::objectForKey(param, "diskName").isString() && safe::objectForKey(param, "diskNum").isIntegral() &&
           safe::text(param, "diskName") == safe::text(disk, "devName").value_or("") &&
           safe::integer<int>(param, "diskNum") == safe::integer<int>(disk, "diskNum").value_or(0);
  };
  if (method == "storage_get_info") {
    result = safe::objectForKey(config, "storage");
  } else if (method == "storage_format") {
    // The comma sets the error and then returns true: the method is known but refused. False is
    // kept for methods not handled here.
    if (!namesTheCard()) return error = -1, true;
    // A new format sets the count back to 0, so its progress starts over.
    config["format"]["polls"] = 0;
  } else if (method == "storage_format_get_progress") {
    // `polls` is put there by "storage_format", so asking for progress before a format is an error
    // too.
    if (!namesTheCard() || !safe::hasKey(safe::objectForKey(config, "format"), "polls")) return error = -1, true;
    // The first poll makes the count 1 and reports 50, the second makes it 2 and reports 100;
    // later polls stay at 100.
    const int polls = safe::integer<int>(safe::objectForKey(config, "format"), "polls").value_or(0) + 1;
    config["format"]["polls"] = polls;
    result["status"] = "normal";
    result["finished"] = polls >= 2;
    result["progress"] = polls >= 2 ? 100 : 50;
  } else {
    return false;
  }
  return true;
}

void installSettingsRoutes(const std::function<void(const std::string& path, HttpServer::Handler handler)>& route) {
  route("/deviceManage/deviceModify.do", [](const HttpServer::Request&) { return webOk("{}"); });
}

}  // namespace tk::world
