/*
 * Loads the two simulated cameras with starting values and puts fixed answers on three web routes.
 * Each relay config section is built whole as a JSON object and then handed over under its own
 * name. Either camera pointer may be null, and its part is then skipped; the routes are installed
 * in both cases.
 */
#include "testkit/world/world_alarmsettings.h"

#include <json/value.h>

#include "testkit/account/fake_web_services.h"
#include "testkit/world/world_devices.h"

namespace tk::world {

Json::Value alarmSettingsUserSettings() {
  Json::Value s(Json::objectValue);
  s["netCon"] = true;
  return s;
}

void installAlarmSettings(const AlarmSettingsRoute& route, ClassicDeviceSide* classic, RelayDeviceSide* relay) {
  if (relay) {
    Json::Value hw(Json::objectValue);
    hw["bAlarmSoundSupport"] = true;
    hw["bSupportSmartMotionDetection"] = true;
    hw["bSupportSetSoundfilelevel"] = true;
    hw["bSupportSmartMotionTrack"] = true;
    relay->setConfig("hwinfo", hw);

    Json::Value md(Json::objectValue);
    md["bEnable"] = true;
    md["bEnableSMD"] = false;
    md["sensitivity"] = 50;
    md["bAlarmSoundEnable"] = false;
    md["WhiteLight"]["bEnable"] = false;
    // A reference into md, so what is set through it lands in md; the task must be complete before
    // md is handed to setConfig below.
    Json::Value& task = md["task"];
    task["bsos"] = true;
    task["bAllTime"] = false;
    Json::Value window(Json::objectValue);
    window["week"] = "EveryDay";
    window["begin_hour"] = 8;
    window["begin_min"] = 0;
    window["begin_sec"] = 0;
    window["end_hour"] = 20;
    window["end_min"] = 0;
    window["end_sec"] = 0;
    // Appending to the still missing "time" turns it into an array, here with one window from
    // 8:00:00 to 20:00:00.
    task["time"].append(window);
    relay->setConfig("mdetect", md);

    Json::Value track(Json::objectValue);
    track["track_enable"] = 0;
    track["smd_enable"] = 0;
    track["track_sens"] = 50;
    track["track_sec"] = 10;
    track["btrack_record"] = 0;
    relay->setConfig("move_track", track);

    Json::Value support(Json::objectValue);
    support["bRLSupport"] = true;
    support["bHideSupport"] = true;
    support["bFaceDetectSupport"] = true;
    relay->setConfig("ivp_support", support);
    Json::Value off(Json::objectValue);
    off["bEnable"] = false;
    relay->setConfig("ivp_hide", off);
    // Starts as a copy of off, so it carries bEnable false, and the lines added here do not reach
    // off.
    Json::Value rl = off;
    rl["lines"] = Json::Value(Json::arrayValue);  // the zone editors' part, sent back unchanged
    relay->setConfig("ivp_rl", rl);
    Json::Value face(Json::objectValue);
    face["bIVPFaceRCGEn"] = false;
    relay->setConfig("ivp_facercg", face);
    Json::Value level(Json::objectValue);
    level["soundfile_level"] = 31;
    relay->setConfig("soundfile_level", level);
  }
  if (classic) classic->setParam("CloudSupport", "1");
  route("/csManage/csDetail.do", webOk(R"({"status":1})"));
  route("/csManage/csShowBall.do", webOk(R"({"isShow":false,"url":""})"));
  route("/otherManage/getThridPartyAlarm.do", webOk(R"({"thirdAlarm":["ipc"]})"));
}

}  // namespace tk::world
