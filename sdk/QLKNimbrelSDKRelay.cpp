// Remote configuration and PTZ of relay-service devices: one JSON request per named method, with a digest
// of the credentials, sent through the relay static function 226; the device's answer comes back as a
// type 20 event on the calling thread before the call returns.
#include <json/json.h>

#include "platform/base/crypto.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKStaticCall.h"
#include "sdk/sdk_log.h"

namespace {

const char* const kM1 =
    "The max number of rects is 4, 0 means full screen motion detect.\nParam nSensitivity ranges from 0 to "
    "255.\nParam x,y,w,h is measured in pixels.";
const char* const kM2 = "The value of quality ranges from 0 to 100.";
const char* const kM3 = "Param tmsec means the seconds elapsed since 1970.";
const char* const kM4 = "The value of contrast, brightness, saturation and sharpen ranges from 0 to 255.";

}  // namespace

std::string QLKNimbrelSDK::md5HexDigest(const std::string& text) { return tv::md5Hex(text); }

std::string QLKNimbrelSDK::convertToJsonData(const Json::Value& object) {
  // No whitespace between tokens; blanks and line feeds inside text values are kept as they are.
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  b["emitUTF8"] = true;
  return Json::writeString(b, object);
}

std::string QLKNimbrelSDK::convertToJsonDataNoBlank(const Json::Value& object) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "  ";
  b["emitUTF8"] = true;
  std::string text = Json::writeString(b, object);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\n') out += c;
  return out;
}

void QLKNimbrelSDK::vtlSendConfig(int localChannel, const std::string& method, const Json::Value& param,
                                  const std::string& user, const std::string& password, bool compact,
                                  const char* comments, const Json::Value* extra) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) {
    SDK_LOG("%s: channel %d has no relay connection", method.c_str(), localChannel);
    return;
  }
  Json::Value request(Json::objectValue);
  request["method"] = method;
  request["user"]["name"] = user;
  request["user"]["digest"] = md5HexDigest(user + method + password);
  request["param"] = param;
  if (comments) request["comments"] = comments;
  if (extra)
    for (const auto& k : extra->getMemberNames()) request[k] = (*extra)[k];
  const std::string text = compact ? convertToJsonData(request) : convertToJsonDataNoBlank(request);
  const int r = qlkCallStatic(226, h->playerID.load(), 0, text.c_str(), int(text.size()) + 1);
  if (method == "alarm_sound_get" || method == "alarm_sound_set") SDK_LOG("result======%d", r);
}

Json::Value QLKNimbrelSDK::vtlChannelParam(int localChannel) {
  Json::Value p(Json::objectValue);
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  p["channelid"] = (h ? h->nRemoteChannel : 1) - 1;
  return p;
}

void QLKNimbrelSDK::VTLRemoteConfig(int localChannel, const std::string& method, Json::Value* caller,
                                    const std::string& user, const std::string& password) {
  struct Row {
    const char* method;
    char kind;  // c channel, C caller, + caller with channel, n nested under `member`, e empty object, t empty text
    const char* member;
    const char* comments;
    bool compact;
  };
  static const Row kRows[] = {
      {"ifconfig_wifi_apconfig", 'C', nullptr, nullptr, false},
      {"dev_get_hwinfo", 'e', nullptr, nullptr, false},
      {"mdetect_get_param", 'c', nullptr, kM1, false},
      {"mdetect_set_param", 'n', "md", kM1, true},
      {"ivp_hide_get_param", 'c', nullptr, nullptr, true},
      {"ivp_hide_set_param", '+', nullptr, nullptr, true},
      {"ivp_rl_get_param", 'c', nullptr, nullptr, true},
      {"ivp_rl_set_param", '+', nullptr, nullptr, true},
      {"ivp_support_get", 'c', nullptr, nullptr, true},
      {"chnosd_get_param", 'c', nullptr, nullptr, true},
      {"chnosd_set_param", 'n', "attr", nullptr, false},
      {"dev_gtime", 't', nullptr, kM3, false},
      {"dev_stime", 'C', nullptr, kM3, false},
      {"dev_ntp_get", 't', nullptr, nullptr, false},
      {"dev_ntp_set", 'C', nullptr, nullptr, false},
      {"storage_get_info", 'e', nullptr, nullptr, true},
      {"storage_format", 'C', nullptr, nullptr, false},
      {"storage_format_get_progress", 'C', nullptr, nullptr, false},
      {"record_get", 'c', nullptr, nullptr, true},
      {"record_set", 'C', nullptr, nullptr, false},
      {"dev_update_check", 'C', nullptr, nullptr, false},
      {"dev_update", 'C', nullptr, nullptr, false},
      {"dev_update_get_progress", 'C', nullptr, nullptr, false},
      {"image_get_dncut_param", 'c', nullptr, nullptr, false},
      {"image_set_dncut_param", '+', nullptr, nullptr, false},
      {"alarmlight_balarming", 'c', nullptr, nullptr, false},
      {"manual_set_alarmlight", 'C', nullptr, nullptr, false},
      {"image_get_ability", 'c', nullptr, nullptr, false},
      {"image_get_param", 'c', nullptr, kM4, false},
      {"image_set_param", '+', nullptr, kM4, false},
      {"privacy_hide_get_param", 'c', nullptr, nullptr, false},
      {"privacy_hide_set_param", '+', nullptr, nullptr, false},
      {"soundfile_level_get", 'c', nullptr, nullptr, false},
      {"soundfile_level_set", '+', nullptr, nullptr, false},
      {"dev_set_indicatorled", 'C', nullptr, nullptr, false},
      {"get_move_track", 'c', nullptr, nullptr, true},
      {"set_move_track", '+', nullptr, nullptr, true},
      {"ivp_facercg_get_param", 'c', nullptr, nullptr, true},
      {"ivp_facercg_set_param", '+', nullptr, nullptr, true},
  };
  for (const Row& r : kRows) {
    if (method != r.method) continue;
    Json::Value param;
    Json::Value empty(Json::objectValue);
    Json::Value& given = caller ? *caller : empty;
    switch (r.kind) {
      case 'c':
        param = vtlChannelParam(localChannel);
        break;
      case 'C':
        param = given;
        break;
      case '+':
        given["channelid"] = vtlChannelParam(localChannel)["channelid"];  // the caller's dictionary keeps it
        param = given;
        break;
      case 'n':
        param = vtlChannelParam(localChannel);
        param[r.member] = given;
        break;
      case 'e':
        param = Json::Value(Json::objectValue);
        break;
      default:
        param = "";
        break;
    }
    vtlSendConfig(localChannel, method, param, user, password, r.compact, r.comments);
    return;
  }
  SDK_LOG("no relay configuration method %s", method.c_str());
}

void QLKNimbrelSDK::VTLModifyDevPwd(int localChannel, const std::string& user, const std::string& password,
                                    const std::string& newPassword) {
  Json::Value param(Json::objectValue);
  param["name"] = "admin";
  param["passwd"] = newPassword;
  param["description"] = "This is Adiministrator";
  Json::Value extra(Json::objectValue);
  extra["level"] = "Administrator";
  vtlSendConfig(localChannel, "account_modify_user", param, user, password, false, nullptr, &extra);
}

void QLKNimbrelSDK::VTLGetAPWifiList(int localChannel, const std::string& user, const std::string& password) {
  Json::Value param(Json::objectValue);
  param["bResearch"] = true;
  vtlSendConfig(localChannel, "ifconfig_wifi_list_ap", param, user, password, false, kM2);
}

void QLKNimbrelSDK::VTLReStartDev(int localChannel, const std::string& user, const std::string& password) {
  Json::Value param(Json::objectValue);
  param["delaymSec"] = 1000;
  vtlSendConfig(localChannel, "dev_reboot", param, user, password, true);
}

void QLKNimbrelSDK::VTLReSetDev(int localChannel, const std::string& user, const std::string& password) {
  Json::Value param(Json::objectValue);
  param["bHard"] = true;
  vtlSendConfig(localChannel, "dev_factory_default", param, user, password, true);
}

void QLKNimbrelSDK::VTLSetCloseAlarmLight(int localChannel, const std::string& user, const std::string& password,
                                          bool isOpen) {
  Json::Value param(Json::objectValue);
  param["bOpen"] = isOpen;
  vtlSendConfig(localChannel, "manual_set_alarmlight", param, user, password, false);
}

void QLKNimbrelSDK::VTLSet3DTouchChannel(int localChannel, const std::string& user, const std::string& password,
                                         const Json::Value& rect, int cmd) {
  Json::Value param = vtlChannelParam(localChannel);
  param["zoneinfo"] = rect;
  param["cmd"] = cmd;
  vtlSendConfig(localChannel, "ptz_zoom_zone", param, user, password, false);
}

void QLKNimbrelSDK::VTLGetAlarmRecord(int localChannel, const std::string& user, const std::string& password) {
  Json::Value param = vtlChannelParam(localChannel);
  param["bGetData"] = false;
  vtlSendConfig(localChannel, "alarm_sound_get", param, user, password, true);
}

void QLKNimbrelSDK::VTLSetAlarmRecord(int localChannel, const Json::Value& caller, const std::string& user,
                                      const std::string& password) {
  Json::Value param = vtlChannelParam(localChannel);
  param["file_name"] = caller["file_name"];
  param["file_type"] = "aac";
  param["file_data"] = caller["file_data"];
  vtlSendConfig(localChannel, "alarm_sound_set", param, user, password, false);
}

void QLKNimbrelSDK::VTLDeviceOpenChangeStreamWithChannel(int localChannel, const std::string& user,
                                                         const std::string& password, const Json::Value& caller) {
  Json::Value param = caller;  // a copy: the caller's dictionary stays as it was
  param["channelid"] = vtlChannelParam(localChannel)["channelid"];
  vtlSendConfig(localChannel, "stream_set_mobile_quality", param, user, password, true);
}

// ---- PTZ ----

namespace {
Json::Value ptzExtra() {
  Json::Value e(Json::objectValue);
  e["result"] = Json::Value(Json::objectValue);
  e["error"] = Json::Value(Json::objectValue);
  return e;
}
}  // namespace

void QLKNimbrelSDK::LTVStartPTZ(int localChannel, const std::string& user, const std::string& password, int panLeft,
                                int tiltUp, int zoomIn) {
  Json::Value param = vtlChannelParam(localChannel);
  param["panLeft"] = panLeft;
  param["tiltUp"] = tiltUp;
  param["zoomIn"] = zoomIn;
  const Json::Value extra = ptzExtra();
  vtlSendConfig(localChannel, "ptz_move_start", param, user, password, true, nullptr, &extra);
}

void QLKNimbrelSDK::LTVStopPTZ(int localChannel, const std::string& user, const std::string& password) {
  const Json::Value extra = ptzExtra();
  vtlSendConfig(localChannel, "ptz_move_stop", vtlChannelParam(localChannel), user, password, true, nullptr, &extra);
}

void QLKNimbrelSDK::LTVPTZAuto(int localChannel, const std::string& user, const std::string& password, int speed) {
  Json::Value param(Json::objectValue);
  param["channelid"] = localChannel - 1;
  param["speed"] = speed;
  const Json::Value extra = ptzExtra();
  vtlSendConfig(localChannel, "ptz_auto", param, user, password, true, "Speed ranges from 0 to 254.", &extra);
}

void QLKNimbrelSDK::LTVPTZFI(int localChannel, const std::string& user, const std::string& password, int speed,
                             int status) {
  Json::Value param(Json::objectValue);
  param["channelid"] = localChannel - 1;
  const Json::Value extra = ptzExtra();
  if (status == 1) {
    param["focusFar"] = speed;
    param["irisOpen"] = "";
    vtlSendConfig(localChannel, "ptz_fi_start", param, user, password, true, nullptr, &extra);
  } else {
    vtlSendConfig(localChannel, "ptz_fi_stop", param, user, password, true, nullptr, &extra);
  }
}

void QLKNimbrelSDK::LTVGetPTZStatus(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  Json::Value param(Json::objectValue);
  param["channelid"] = localChannel - 1;
  vtlSendConfig(localChannel, "ptz_move_stat_get", param, h->deviceUserName, h->devicePassword, true);
}
