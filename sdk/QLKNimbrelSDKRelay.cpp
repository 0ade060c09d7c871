// Remote configuration and PTZ of relay-service devices: one JSON request per named method, with a digest
// of the credentials, sent through the relay static function 226; the device's answer comes back as a
// type 20 event on the asking thread before the call returns, after a wait of up to the library's time-out
// for the device. So the questions are asked from a serial queue per channel, never from the main loop, and
// the answers are taken back to the main queue.
#include <json/json.h>

#include <cstring>

#include "platform/base/crypto.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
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

// A screen's dictionary is a JSON object; null stands for an empty one. Anything else cannot carry the
// method's parameters (and adding `channelid` to it would throw), so the request is not sent.
bool screenDictionary(const char* method, const Json::Value* dic) {
  if (dic == nullptr || dic->isObject() || dic->isNull()) return true;
  SDK_LOG("%s refused: the parameters are not a dictionary", method);
  return false;
}

// The delegate of the relay question this thread is asking (the answer comes while the call runs).
thread_local const std::weak_ptr<VTLSETDEVICEDelegate>* tAsker = nullptr;

struct AskingFor {
  explicit AskingFor(const std::weak_ptr<VTLSETDEVICEDelegate>& d) { tAsker = &d; }
  ~AskingFor() { tAsker = nullptr; }
  AskingFor(const AskingFor&) = delete;
  AskingFor& operator=(const AskingFor&) = delete;
};

}  // namespace

dispatch_queue_t QLKNimbrelSDK::relayQuestionQueue(int localChannel) {
  std::lock_guard<std::mutex> lk(relayQueueLock_);
  dispatch_queue_t& q = relayQueues_[localChannel];
  if (!q) q = dispatch_queue_create("relay-questions", DISPATCH_QUEUE_SERIAL);
  return q;
}

std::weak_ptr<VTLSETDEVICEDelegate> QLKNimbrelSDK::relayAnswerDelegate() {
  if (tAsker) return *tAsker;
  std::lock_guard<std::mutex> lk(roleLock_);
  return vTLSETDEVICEDelegate;
}

void QLKNimbrelSDK::deliverRelayAnswer(const Json::Value& dict, int localChannel) {
  std::weak_ptr<VTLSETDEVICEDelegate> to = relayAnswerDelegate();
  if (tv::RunLoop::main().isMainThread()) {
    if (auto d = to.lock()) d->VTLSetDevcieCallBack(dict, localChannel);
    return;
  }
  dispatch_async(dispatch_get_main_queue(), [to, dict, localChannel] {
    if (auto d = to.lock()) d->VTLSetDevcieCallBack(dict, localChannel);
  });
}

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
    for (const auto& k : safe::keys(*extra)) request[k] = safe::objectForKey(*extra, k);
  std::string text = compact ? convertToJsonData(request) : convertToJsonDataNoBlank(request);
  const int id = h->playerID.load();
  std::weak_ptr<QLKNimbrelManagerHelper> channel = h;
  std::weak_ptr<VTLSETDEVICEDelegate> asker;
  {
    std::lock_guard<std::mutex> lk(roleLock_);
    asker = vTLSETDEVICEDelegate;
  }
  const bool logResult = method == "alarm_sound_get" || method == "alarm_sound_set";
  dispatch_async(relayQuestionQueue(localChannel), [channel, id, text = std::move(text), asker, logResult] {
    {
      // A channel closed or given another player meanwhile has no one left to ask.
      auto h = channel.lock();
      if (!h || !h->hasPlayer() || h->playerID.load() != id) return;
    }
    AskingFor scope(asker);
    const int r = qlkCallStatic(226, id, 0, text.c_str(), int(text.size()) + 1);
    if (logResult) SDK_LOG("result======%d", r);
  });
}

Json::Value QLKNimbrelSDK::vtlChannelParam(int localChannel) {
  Json::Value p(Json::objectValue);
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  p["channelid"] = (h ? h->nRemoteChannel : 1) - 1;
  return p;
}

void QLKNimbrelSDK::vtlConfigByRow(int localChannel, const char* method, Json::Value* caller, const std::string& user,
                                   const std::string& password) {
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
  if (!screenDictionary(method, caller)) return;
  if (caller && caller->isNull()) *caller = Json::Value(Json::objectValue);
  for (const Row& r : kRows) {
    if (std::strcmp(method, r.method) != 0) continue;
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
        given["channelid"] = safe::objectForKey(vtlChannelParam(localChannel), "channelid");  // the caller's keeps it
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
  SDK_LOG("no relay configuration method %s", method);
}

// ---- builders that follow one row of the method table ----

#define QLK_VTL_GET(Name, method)                                                                    \
  void QLKNimbrelSDK::Name(int localChannel, const std::string& user, const std::string& password) { \
    vtlConfigByRow(localChannel, method, nullptr, user, password);                                   \
  }
// The screen's dictionary goes out (as param, or nested) and stays as it was.
#define QLK_VTL_SET(Name, method)                                                             \
  void QLKNimbrelSDK::Name(int localChannel, const Json::Value& dic, const std::string& user, \
                           const std::string& password) {                                     \
    Json::Value copy = dic;                                                                   \
    vtlConfigByRow(localChannel, method, &copy, user, password);                              \
  }
// The screen's dictionary gets `channelid` and goes out as param.
#define QLK_VTL_SET_CHANNEL(Name, method)                                                                              \
  void QLKNimbrelSDK::Name(int localChannel, Json::Value& dic, const std::string& user, const std::string& password) { \
    vtlConfigByRow(localChannel, method, &dic, user, password);                                                        \
  }

QLK_VTL_SET(VTLAPConnectWifi, "ifconfig_wifi_apconfig")
QLK_VTL_GET(VTLGetDeviceInfo, "dev_get_hwinfo")
QLK_VTL_GET(VTLGetMdetect, "mdetect_get_param")
QLK_VTL_SET(VTLSetMdetect, "mdetect_set_param")
QLK_VTL_GET(VTLGetAlarmIvphide, "ivp_hide_get_param")
QLK_VTL_SET_CHANNEL(VTLSetAlarmIvphide, "ivp_hide_set_param")
QLK_VTL_GET(VTLGetAlarmIvprl, "ivp_rl_get_param")
QLK_VTL_SET_CHANNEL(VTLSetAlarmIvprl, "ivp_rl_set_param")
QLK_VTL_GET(VTLGetIvpSupport, "ivp_support_get")
QLK_VTL_GET(VTLGetOSD, "chnosd_get_param")
QLK_VTL_SET(VTLSetOSD, "chnosd_set_param")
QLK_VTL_GET(VTLGetTime, "dev_gtime")
QLK_VTL_SET(VTLSetTime, "dev_stime")
QLK_VTL_GET(VTLGetTiming, "dev_ntp_get")
QLK_VTL_SET(VTLSetTiming, "dev_ntp_set")
QLK_VTL_GET(VTLGetStorageInfo, "storage_get_info")
QLK_VTL_SET(VTLFormmat, "storage_format")
QLK_VTL_SET(VTLFormmatGetProgress, "storage_format_get_progress")
QLK_VTL_GET(VTLGetRecordInfo, "record_get")
QLK_VTL_SET(VTLSetRecordInfo, "record_set")
QLK_VTL_SET(VTLDevUpdateCheck, "dev_update_check")
QLK_VTL_SET(VTLDevUpdate, "dev_update")
QLK_VTL_SET(VTLDevUpdateGetProgress, "dev_update_get_progress")
QLK_VTL_GET(VTLGetDncutImage, "image_get_dncut_param")
QLK_VTL_SET_CHANNEL(VTLSetDncutImage, "image_set_dncut_param")
QLK_VTL_GET(VTLAlarmlightBalarming, "alarmlight_balarming")
QLK_VTL_GET(VTLGetAlarmLightStatus, "alarmlight_balarming")
QLK_VTL_SET(VTLManualSetAlarmlight, "manual_set_alarmlight")
QLK_VTL_GET(VTLImageGetAbility, "image_get_ability")
QLK_VTL_GET(VTLImageGetParam, "image_get_param")
QLK_VTL_SET_CHANNEL(VTLImageSetParam, "image_set_param")
QLK_VTL_GET(VTLPrivacyHideGetParam, "privacy_hide_get_param")
QLK_VTL_SET_CHANNEL(VTLPrivacyHideSetParam, "privacy_hide_set_param")
QLK_VTL_GET(VTLSoundfileLevelGet, "soundfile_level_get")
QLK_VTL_SET_CHANNEL(VTLSoundfileLevelSet, "soundfile_level_set")
QLK_VTL_SET(VTLSetIndicatorled, "dev_set_indicatorled")
QLK_VTL_GET(VTLGetAlarmMoveTrack, "get_move_track")
QLK_VTL_GET(VTLGetAlarmFace, "ivp_facercg_get_param")
QLK_VTL_SET_CHANNEL(VTLSetAlarmFace, "ivp_facercg_set_param")

#undef QLK_VTL_GET
#undef QLK_VTL_SET
#undef QLK_VTL_SET_CHANNEL

void QLKNimbrelSDK::VTLSetAlarmMoveTrack(int localChannel, const std::string& user, const std::string& password,
                                         Json::Value& dic) {
  vtlConfigByRow(localChannel, "set_move_track", &dic, user, password);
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
  if (!screenDictionary("alarm_sound_set", &caller)) return;
  Json::Value param = vtlChannelParam(localChannel);
  param["file_name"] = safe::objectForKey(caller, "file_name");
  param["file_type"] = "aac";
  param["file_data"] = safe::objectForKey(caller, "file_data");
  vtlSendConfig(localChannel, "alarm_sound_set", param, user, password, false);
}

void QLKNimbrelSDK::VTLDeviceOpenChangeStreamWithChannel(int localChannel, const std::string& user,
                                                         const std::string& password, const Json::Value& caller) {
  if (!screenDictionary("stream_set_mobile_quality", &caller)) return;
  Json::Value param = caller;  // a copy: the caller's dictionary stays as it was
  param["channelid"] = safe::objectForKey(vtlChannelParam(localChannel), "channelid");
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

void QLKNimbrelSDK::LTVStartPTZ(int localChannel, int operationType, int speed) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  auto sdk = shareQLKNimbrelSDK();
  const std::string user = h->deviceUserName, password = h->devicePassword;
  switch (operationType) {
    case 1:
    case 2:
      sdk->LTVStartPTZ(localChannel, user, password, 0, operationType == 1 ? speed : -speed, 0);
      break;
    case 3:
    case 4:
      sdk->LTVStartPTZ(localChannel, user, password, operationType == 3 ? speed : -speed, 0, 0);
      break;
    case 5:
      sdk->LTVPTZAuto(localChannel, user, password, speed);
      break;
    case 8:
    case 9:
      sdk->LTVPTZFI(localChannel, user, password, operationType == 8 ? speed : -speed, 1);
      break;
    case 10:
    case 11:
      sdk->LTVStartPTZ(localChannel, user, password, 0, 0, operationType == 10 ? speed : -speed);
      break;
    default:
      break;
  }
}

void QLKNimbrelSDK::LTVStopPTZ(int localChannel, int operationType) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  auto sdk = shareQLKNimbrelSDK();
  const std::string user = h->deviceUserName, password = h->devicePassword;
  switch (operationType) {
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 30:
    case 31:
      sdk->LTVStopPTZ(localChannel, user, password);
      break;
    case 28:
    case 29:
      sdk->LTVPTZFI(localChannel, user, password, 0, 0);
      break;
    default:
      break;
  }
}
