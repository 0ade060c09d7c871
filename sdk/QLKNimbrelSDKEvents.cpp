// How the facade turns the player adapter's frame, text and normal-data events into delegate calls.
// Every call is made on the raising thread. Event texts and replies are logged by type and length only.
#include <climits>
#include <cstring>
#include <thread>

#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/base/clock.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "sdk/QLKLANScanDeviceHelper.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKVTLModels.h"
#include "sdk/sdk_json.h"
#include "sdk/sdk_log.h"

namespace {

QLKNimbrelNetworkGeneralHelper& parser() {
  return QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper();
}

// A device's or a library's JSON text: through the checked reader, which refuses what is nested too deep or larger
// than any reply a device sends, and never throws.
bool parseJson(const std::string& text, Json::Value* out) {
  auto v = safe::parse(text);
  if (!v) return false;
  *out = std::move(*v);
  return true;
}

// Key-value payload of "msg", or null when the reply has none.
Json::Value msgPayload(const Json::Value& d) {
  const Json::Value& msg = safe::objectForKey(d, "msg");
  if (!msg.isString()) return Json::Value();
  return parser().convertpBufferToMDictionary(safe::text(msg)->c_str());
}

struct Row {
  int cmd;
  int p;
  int type;
};

// Direct-transmit replies: text-data type by nCmd and nPacketType.
constexpr Row kDirect[] = {
    {2, 1, 1001},  {3, 1, 1001},  {3, 2, 1036},   {3, 3, 1037},   {3, 4, 1038},  {3, 5, 1039},  {5, 1, 1016},
    {5, 2, 1018},  {5, 3, 1019},  {5, 4, 1020},   {5, 5, 1017},   {5, 6, 1021},  {6, 1, 1046},  {6, 2, 1002},
    {6, 3, 1003},  {6, 4, 1004},  {6, 5, 1005},   {6, 6, 1047},   {6, 7, 1048},  {8, 2, 1008},  {8, 3, 1009},
    {8, 4, 1010},  {8, 5, 1011},  {8, 8, 1053},   {8, 9, 1050},   {8, 12, 1057}, {8, 13, 1058}, {8, 15, 1068},
    {8, 16, 1070}, {9, 2, 1012},  {9, 3, 1013},   {9, 4, 1014},   {19, 1, 1040}, {19, 2, 1033}, {19, 3, 1034},
    {19, 4, 1043}, {19, 5, 1044}, {20, 3, 1056},  {20, 4, 1056},  {21, 1, 1054}, {21, 4, 1055}, {22, 7, 1075},
    {22, 8, 1076}, {22, 9, 1077}, {22, 10, 1078}, {22, 15, 1079}, {23, 1, 1080}, {23, 2, 1081}, {23, 3, 1082},
    {23, 4, 1083},
};

// Device normal texts where they differ from the direct-transmit rows.
constexpr Row kDeviceText[] = {
    {2, 1, 1001},   {5, 1, 1016},  {5, 2, 1018},  {5, 3, 1019},  {5, 4, 1020},  {5, 5, 1017},  {5, 6, 1021},
    {5, 7, 1099},   {7, 2, 1006},  {7, 3, 1007},  {7, 5, 1041},  {7, 6, 1042},  {7, 7, 1067},  {7, 8, 1084},
    {7, 9, 1085},   {7, 10, 1086}, {8, 1, 1049},  {8, 2, 1008},  {8, 3, 1009},  {8, 4, 1010},  {8, 5, 1011},
    {8, 12, 1057},  {8, 13, 1058}, {8, 15, 1068}, {8, 16, 1070}, {8, 18, 1087}, {8, 19, 1088}, {8, 20, 1089},
    {8, 21, 1090},  {8, 22, 1091}, {8, 23, 1092}, {8, 24, 1093}, {8, 25, 1102}, {19, 1, 1040}, {19, 2, 1033},
    {19, 3, 1034},  {19, 4, 1043}, {19, 5, 1044}, {19, 6, 1094}, {19, 7, 1095}, {19, 8, 1096}, {19, 9, 1097},
    {19, 10, 1098},
};

template <size_t N>
int lookUp(const Row (&rows)[N], int cmd, int p) {
  for (const Row& r : rows)
    if (r.cmd == cmd && r.p == p) return r.type;
  return 0;
}

}  // namespace

void QLKNimbrelSDK::DEV_Callback_FrameText(HV_CALLBACK_TYPE type, int32_t playerId, int32_t param, const uint8_t* text,
                                           int32_t length) {
  shareQLKNimbrelSDK()->frameText(int(type), playerId, param, text, length);
}

void QLKNimbrelSDK::DEV_Callback_NormalData(int32_t type, int32_t playerId, int32_t flag, const uint8_t* data,
                                            int32_t length) {
  shareQLKNimbrelSDK()->normalData(type, playerId, flag, data, length);
}

void QLKNimbrelSDK::frameText(int type, int playerId, int param, const uint8_t* text, int length) {
  SDK_LOG("HV_CALLBACK_TYPE=====%d (%d bytes)", type, length);
  auto h = returnCurrentChannelByPlayerId(playerId);
  if (h && h->isRunDisconnect) return;
  // A relay download's start or stop, its text the library's message (no JSON). A start the device refused ends
  // the download as failed: no end of the download comes for it, and its page would wait on it for good.
  if (type == 25) {
    if (param != 1 && param != 2) {
      SDK_LOG("relay download refused: %d", param);
      downloads(35, nullptr, 0, Json::Value(Json::objectValue));
    }
    return;
  }
  // A playback notice may come without text: a connect-library device's, and a relay device's end of a
  // recording (its adapter hands the end on with no progress text). Dropped, the relay end would leave
  // its page taking itself as playing, and the next time chosen would go out as a skip within a stream
  // the library had already closed, which nothing answers.
  const bool bareNotice = type == 13 && h && (h->devType == 3 || h->devType == 2);
  if (text == nullptr && !(type == 6 || type == 7 || type == 20 || bareNotice)) return;
  Json::Value dict(Json::objectValue);
  if (text != nullptr && length > 0 && type != 6 && type != 7) {
    // The text ends at the length the adapter passes, or at a NUL before it: some events carry raw bytes
    // without a terminator, others a length that counts more than their text. A classic device's text
    // answer (type 8) is the adapter's zero-terminated JSON handed over with the length of the device's
    // packet, which the JSON outgrows: it ends at its terminator.
    const char* chars = reinterpret_cast<const char*>(text);
    const std::string s(chars, type == 8 ? std::strlen(chars) : strnlen(chars, size_t(length)));
    if (!s.empty()) {
      Json::Value parsed;
      if (!parseJson(s, &parsed)) return;
      // Only an object carries parameters; any other JSON value leaves the dictionary empty.
      if (parsed.isObject()) dict = parsed;
    }
  }
  const int channel = h ? h->nLocalChannel : 0;
  const int window = h ? h->nShowWindowID + 1 : 1;
  switch (type) {
    case 1:
    case 2:
      SDK_LOG("123");
      break;
    case 3:
      if (auto d = role(qlkLanSearchDelegate)) {
        const Json::Value list =
            QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper().QLKLANScanDeviceWithQueryDevce(dict, false);
        if (safe::integer<int>(dict, "timeout").value_or(0) != 0 && !list.isNull())
          d->QLKLancSearchDeviceCallBack(list);
      }
      break;
    case 4: {
      const Json::Value list =
          QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper().QLKLANScanDeviceWithQueryDevce(dict, true);
      if (auto d = role(qlkLanSearchDelegate);
          d && safe::integer<int>(dict, "timeout").value_or(0) != 0 && !list.isNull())
        d->QLKLancSearchDeviceCallBack(list);
      break;
    }
    case 27:
      if (auto d = role(vTLDeviceSearchDelegate)) {
        const Json::Value list =
            QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper().QLKVTLLANScanDeviceWithQueryDevce(dict);
        if (safe::integer<int>(dict, "result").value_or(0) != 0 && !list.isNull()) d->VTLSearchDeviceCallback(list);
      }
      break;
    case 5:
      if (auto d = role(nbrBroadDelegate)) d->broadCast(dict);
      break;
    case 6:
    case 19:
      recordLists(h, type, text, length, dict);
      break;
    case 7:
      if (param == 0x42) {
        const bool skip =
            NSUserDefaults::standardUserDefaults().integerForKey("deviceTypeFromList") == 2 ||
            (h && h->nConnectDeviceType == 4 && NSUserDefaults::standardUserDefaults().boolForKey("isHomeDevice"));
        if (!skip && h && h->hasPlayer()) HVPlayer_SetCallBackDataSource(h->playerID, 1);
        if (auto d = role(qlkAudioDelegate)) d->VoiceInterComCallBack(0, channel);
      } else if (param == 0x43) {
        if (auto d = role(qlkAudioDelegate)) d->VoiceInterComCallBack(2, channel);
      }
      break;
    case 8:
      SDK_LOG("text chat %d", param);
      if (param == 0x52 || param == 0x53) {
        if (auto d = role(nbrNWHDelegate)) d->RequestTextChatStatusCallBack(window, param);
      } else if (param == 0x51 && length != 0) {
        textChat(h, channel, dict, window);
      }
      break;
    case 9:
      downloads(param, text, length, dict);
      break;
    case 10:
      if (auto d = role(qlkNimbrelCatSearchDelegate))
        d->QLKSearchCat(safe::text(dict, "nbrno").value_or(""), safe::text(dict, "privateinfo").value_or(""),
                        safe::integer<int>(dict, "timeout").value_or(0));
      break;
    case 12:
      if (param == 8 && h) {
        h->nConnectDeviceType = safe::integer<int>(dict, "device_type").value_or(0);
        h->isExistStartCode = safe::integer<int>(dict, "is_vuz").value_or(0) != 0;
        const int rate = safe::integer<int>(dict, "fps").value_or(0);
        h->fps = rate < 1 ? 0 : int(1000.0 / rate);
        h->fpsPlay = rate;
        h->video_encType = safe::integer<int>(dict, "video_encType").value_or(0);
        if (auto d = role(nbrNWTDDelegate)) d->sendStreamInfoChannel(channel);
        // Give the screen a moment to take the stream facts before the first frames arrive.
        tv::defaultClock().sleepFor(100 * 1000);
      }
      break;
    case 13:
      remotePlayback(h, param, dict);
      break;
    case 14:
      if (auto d = role(qlkHLSDelegate)) d->QLKHLSDownloadSuccessCallBack(1, channel);
      break;
    case 20:
      deliverRelayAnswer(dict, channel);
      break;
    case 21:
      if (auto d = role(vTLGetDeviceRecFileListDelegate))
        d->VTLGetDeviceRecFileListCallBack(QLKVTLGetDeviceRecFileModel::initWith(dict));
      break;
    case 22:
      if (auto d = role(vTLGetDeviceInfoDelegate))
        d->VTLGetDeviceInfoCallBack(QLKVTLGetDeviceInfoModel::initWith(dict));
      break;
    case 23:
      if (auto d = role(vTLGetDeviceOnLionDelegate))
        d->VTLGetDeviceOnLionCallBack(QLKVTLGetDeviceInfoModel::initWith(dict));
      break;
    case 26:
      if (auto d = role(qlkVTLAudioDelegate)) d->VTLVoiceInterComCallBack(param, channel);
      break;
    case 29:
      if (auto d = role(qlkHLSDelegate)) d->QLKHLSTOTALFRAMENUMCallBack(param, channel);
      break;
    case 30:
      if (auto d = role(qlkHLSDelegate)) d->QLKHLSVideoPositionCallBack(param, channel);
      break;
    case 33:
      if (auto d = role(qlkLocalmp4Delegate)) d->QLKLocalMp4VideoPositionCallBack(param, channel);
      break;
    case 34:
      if (auto d = role(qlkLocalmp4Delegate))
        d->QLKLocalMp4TOTALFRAMENUMCallBack(param, h ? h->fpsPlay.load() : 0, h ? h->video_encType.load() : 0, channel);
      break;
    case 35:
      if (auto d = role(vTLGetDeviceRecFileListDelegate))
        d->VTLGetDeviceDateFileListCallBack(safe::objectForKey(dict, "file_date_list"));
      break;
    case 36:
      if (auto d = role(qlkHLSDelegate)) d->QLKHLSTOTALALLTIMECallBack(param, channel);
      break;
    default:
      break;
  }
}

// Remote playback state and progress. A report without a channel still reaches the screen, with the
// values of no channel (player 0, no relay device).
void QLKNimbrelSDK::remotePlayback(const std::shared_ptr<QLKNimbrelManagerHelper>& h, int param,
                                   const Json::Value& dict) {
  if (param >= 18 && param <= 20) {
    if (h) h->stopPlayBack();
    if (auto d = role(qlkRemotePlaybackVideoDelegate)) d->remoteplaybackState(102 + (param - 18));
  } else if (param == 3) {
    if (h) {
      h->nPlayBackFrametotalNumber = safe::integer<int>(dict, "total").value_or(0);
      const int rate = safe::integer<int>(dict, "fps").value_or(0);
      h->fps = rate < 1 ? 0 : int(1000.0 / rate);
    }
    if (auto d = role(qlkRemotePlaybackVideoDelegate)) {
      d->remoteplaybackState(100);
      d->secondPlaybackTotalFrames(dict);
    }
  } else if (param >= 4 && param <= 6) {
    const bool relay = h && isSecondPureInt(h->secondNBRNumber);
    if (auto d = role(qlkRemotePlaybackVideoDelegate); d && !relay)
      d->playBackvideoDataCallBackMath(h ? h->playerID.load() : 0, h && h->bRemoPlayTimeStamp
                                                                       ? safe::integer<int>(dict, "time").value_or(0)
                                                                       : (h ? h->nPlayBackFrametotalNumber.load() : 0));
    if (!relay) return;
    auto d = role(vTLGetDeviceVodProgressDelegate);
    if (!d) return;
    // A relay device reports seconds of the day (six digits at most) or milliseconds since 1970; the
    // screen takes the time of day as the number HHmmss.
    const long long ms = safe::integer<int64_t>(dict, "time").value_or(0);
    std::string text = std::to_string(ms);
    if (text.size() > 6) {
      const long long seconds = ms / 1000;
      long long ofDay = seconds % 86400;
      if (ofDay < 0) ofDay += 86400;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02lld%02lld%02lld", ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
      text = buf;
    }
    d->VTLGetDeviceVodProgressCallBack(std::atoi(text.c_str()));
  }
}

void QLKNimbrelSDK::recordLists(const std::shared_ptr<QLKNimbrelManagerHelper>& h, int type, const uint8_t* text,
                                int length, const Json::Value& dict) {
  if (auto d = role(qlkRemotePlaybackVideoDelegate)) {
    Json::Value list(Json::arrayValue);
    const int channel = h ? h->nLocalChannel : 0;
    if (!h || !h->bRemoPlayTimeStamp) {
      list = getRemoteplaybackSearchFileListInfo(channel, text, length);
    } else if (type == 6) {
      Json::Value parsed;
      if (text && length > 0 && parseJson(std::string(reinterpret_cast<const char*>(text), size_t(length)), &parsed) &&
          parsed.isObject())
        for (const auto& e : safe::elements(safe::objectForKey(parsed, "list"))) list.append(e);
    } else {
      for (const auto& e : safe::elements(safe::objectForKey(dict, "list")))
        if (e.isObject()) list.append(safe::objectForKey(e, "date"));
      list.append("remoteRecordDate");
    }
    d->remoteplaybackSearchFileListInfoCallBack(list);
  }
  // With or without a screen, the answer ends the repeated record request.
  recordSearchPending = false;
}

void QLKNimbrelSDK::textChat(const std::shared_ptr<QLKNimbrelManagerHelper>& h, int channel, const Json::Value& d,
                             int window) {
  const int packetType = safe::integer<int>(d, "packet_type").value_or(0);
  const int count = safe::integer<int>(d, "packet_count").value_or(0);
  const int ext = safe::integer<int>(d, "extend_type").value_or(0);
  int type = 0;
  bool finalStep = false;
  int pending = 0;
  switch (packetType) {
    case 2:
    case 3:
    case 10:
      type = 1002;
      break;
    case 5: {
      const int id = safe::integer<int>(d, "packet_id").value_or(0);
      type = id == 2 ? 1002 : id == 5 ? 1005 : id == 7 ? 1035 : 0;
      break;
    }
    case 16:
      type = 1008;
      break;
    case 17:
      type = 1011;
      break;
    case 18:
      type = 1009;
      break;
    case 19:
      type = 1010;
      break;
    case 6:
      switch (count) {
        case 1: {
          Json::Value report(Json::objectValue);
          report["type"] = std::to_string(ext);
          report["param1"] = std::to_string(safe::integer<int>(d, "extend_arg1").value_or(0));
          report["param2"] = std::to_string(safe::integer<int>(d, "extend_arg2").value_or(0));
          report["parma3"] = std::to_string(safe::integer<int>(d, "extend_arg3").value_or(0));
          if (auto r = role(qlkNimbrelIPCUpdateDelegate)) r->QLKNimbrelIPCUpdate(report);
          return;
        }
        case 2:
          if (ext == 3)
            type = 1003;
          else if (ext == 11)
            type = 1004;
          else
            finalStep = true;
          break;
        case 3:
          if (ext == 1) {
            type = 1048;
          } else if (ext == 6) {
            if (auto r = role(nbrSDCodeDelate)) r->deviceSDCodeFormat(1);
            if (auto r = role(nbrNWTDDelegate)) r->nbrNetWorkHelpTextChatCallBack(channel, 1002, msgPayload(d));
            return;
          } else {
            return;
          }
          break;
        case 4:
          if (ext == 6) {
            if (auto r = role(qlkModifyDeviceInfoDelegate)) r->modifyDeviceInfoSuccessCallBack();
          } else if (ext == 3) {
            pending = 1002;
          }
          finalStep = true;
          break;
        case 5:
        case 9:
          finalStep = true;
          break;
        case 6:
          if (ext == 3) {
            type = 1089;
          } else {
            pending = ext == 2 ? 1016 : 0;
            finalStep = true;
          }
          break;
        case 7:
          pending = ext == 4 ? 1122 : 0;
          finalStep = true;
          break;
        case 8:
          pending = ext == 5 ? 1058 : 0;
          finalStep = true;
          break;
        case 10: {
          const int n = safe::integer<int>(d, "extend_arg1").value_or(0);
          if (n >= 1) {
            // A captured picture carried in the reply text.
            std::string msg = safe::text(d, "msg").value_or("");
            if (size_t(n) < msg.size()) msg.resize(size_t(n));
            if (h) {
              auto cap = role(QLKNimbrelSDKCaptureDelegate_);
              if (h->IsEnableSceneImages) {
                if (auto r = role(nbrNWHDelegate))
                  r->sceneOutImageDataCallBack(UIImage::imageWithData(std::vector<uint8_t>(msg.begin(), msg.end())),
                                               h->nShowWindowID + 1);
              } else if (cap) {
                cap->captureImageCallBack(UIImage::imageWithData(std::vector<uint8_t>(msg.begin(), msg.end())));
              }
            }
            return;
          }
          finalStep = true;
          break;
        }
        case 23:
          if (ext == 1) {
            if (auto r = role(nbrNWTDDelegate)) {
              const std::string msg = safe::text(d, "msg").value_or("");
              size_t start = 0;
              for (;;) {
                const size_t at = msg.find("[CH2]", start);
                const std::string piece = msg.substr(start, at == std::string::npos ? std::string::npos : at - start);
                if (piece.find("[CH1]") != std::string::npos)
                  r->nbrNetWorkHelpTextChatCallBack(window, 1062, parser().convertpBufferToMDictionary(piece.c_str()));
                if (at == std::string::npos) break;
                start = at + 5;
              }
            }
          }
          finalStep = true;
          break;
        case 48:
        case 49:
          type = ext == 1 ? 1040 : ext == 2 ? 1041 : 1002;
          break;
        case 50:
          type = 1051;
          break;
        default:
          finalStep = true;
          break;
      }
      break;
    default:
      break;
  }
  if (finalStep) type = ext == 1 ? 1100 : pending;
  if (type != 0) deliverTextData(channel, type, d);
}

void QLKNimbrelSDK::deliverTextData(int channel, int type, const Json::Value& d) {
  auto r = role(nbrNWTDDelegate);
  if (!r) return;
  Json::Value payload;
  if (type == 1003) {
    payload = getDeviceNearApList(safe::integer<int>(d, "extend_arg1").value_or(0), safe::objectForKey(d, "wifi"));
  } else if (type == 1009) {
    payload = Json::Value(Json::arrayValue);
    const std::string msg = safe::text(d, "msg").value_or("");
    size_t start = 0;
    while (start <= msg.size()) {
      const size_t at = msg.find('$', start);
      const std::string piece = msg.substr(start, at == std::string::npos ? std::string::npos : at - start);
      if (!piece.empty()) payload.append(parser().convertpBufferToMDictionary(piece.c_str()));
      if (at == std::string::npos) break;
      start = at + 1;
    }
  } else if (type != 1016 && type != 1100) {
    payload = msgPayload(d);
  }
  r->nbrNetWorkHelpTextChatCallBack(channel, type, payload);
}

void QLKNimbrelSDK::catRecordList(int p, const Json::Value& obj) {
  auto r = role(nbrCatPlaybackDDelegate);
  if (!r) return;
  const int result = safe::integer<int>(obj, "result").value_or(0);
  const std::string text = safe::text(obj, "data").value_or("");
  Json::Value list(Json::arrayValue);
  if (p == 16) {
    Json::Value data;
    if (!parseJson(text, &data) || !data.isObject()) {
      SDK_LOG("cat-eye record list: data of %zu bytes is no object", text.size());
      return;
    }
    const Json::Value& entries = safe::objectForKey(data, "list");
    const std::string method = safe::text(data, "method").value_or("");
    if (method == "remoteRecordDate") {
      for (const auto& e : safe::elements(entries))
        if (e.isObject()) list.append(safe::objectForKey(e, "date"));
      list.append(method);
    } else if (entries.isArray()) {
      list = entries;
    }
    r->remoteCatplaybackSearchFileListInfoCallBack(list, 1, result);
  } else if (p == 1 || p == 2) {
    // Records end with ";": the empty piece after the last one is not a record.
    size_t start = 0;
    std::vector<std::string> pieces;
    while (true) {
      const size_t at = text.find(';', start);
      pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    pieces.pop_back();
    for (const auto& piece : pieces) list.append(piece);
    r->remoteCatplaybackSearchFileListInfoCallBack(list, p == 1 ? 1 : 0, result);
  }
}

void QLKNimbrelSDK::downloads(int param, const uint8_t* text, int length, const Json::Value& d) {
  auto r = role(qlkRemoteDownloadVideoDelegate);
  auto progress = role(vTLGetDeviceRecDownloadProgressDelegate);
  auto report = [&](int status, int size, int fileSize, bool sv7) {
    if (r) r->remoteDownLoadCallBackStatus(status, size, fileSize, sv7);
    if (progress) {
      auto model = QLKVTLDeviceRecDownLoadGetProgressInfoModel::initWith(d);
      model->status = status;
      model->isSV7 = sv7;
      progress->VTLGetDeviceRecDownloadProgressCallBack(model);
    }
  };
  if (!downloadCancelled) {
    if (param == 33) {
      report(33, safe::integer<int>(d, "size").value_or(0), safe::integer<int>(d, "length").value_or(0), false);
    } else if (param == 34 || param == 35 || param == 36 || param == 118) {
      report(param, 0, 0, false);
    } else if (param == 37 || param == 41) {
      report(param, safe::integer<int>(d, "curFrame").value_or(0), safe::integer<int>(d, "totalFrames").value_or(0),
             true);
    }
  }
  // The connect library hands its download reports over as zero-terminated JSON with a length of 0, so the text
  // is read once more on its own (bounded) rather than by the length; a report that does give a length ends
  // there, as its bytes need no terminator.
  if (text == nullptr) return;
  Json::Value cat;
  const char* chars = reinterpret_cast<const char*>(text);
  const size_t bound = length > 0 ? size_t(length) : size_t(4096);
  if (!parseJson(std::string(chars, strnlen(chars, bound)), &cat) || !cat.isObject()) return;
  const Json::Value& dl = cat;
  if (safe::hasKey(dl, "file_length")) {
    catDownloadStopped_ = false;
    catDownloadLength_ = safe::integer<int>(dl, "file_length").value_or(0);
    if (r) r->remoteDownLoadCallBackStatus(33, 0, catDownloadLength_, false);
  }
  if (safe::hasKey(dl, "data_len") && !catDownloadStopped_) {
    if (r)
      r->remoteDownLoadCallBackStatus(33, safe::integer<int>(dl, "data_len").value_or(0), catDownloadLength_, false);
  }
  if (safe::hasKey(dl, "result") && !catDownloadStopped_) {
    // The end the device gives is the end the download's close tells: a failed one is no finished download.
    const int end = safe::integer<int>(dl, "result").value_or(0) == 1 ? 34 : 35;
    closeDownloadHandle(end);
    if (r) r->remoteDownLoadCallBackStatus(end, 0, 0, false);
  }
}

void QLKNimbrelSDK::normalData(int type, int playerId, int, const uint8_t* data, int length) {
  auto h = returnCurrentChannelByPlayerId(playerId);
  auto r = role(nbrNWTDDelegate);
  if (data == nullptr || length <= 0) {
    if (r) r->turnNetWorkHelpTextChatCallBack(0, 0, Json::Value());
    return;
  }
  SDK_LOG("normal data %d (%d bytes)", type, length);
  const std::string s(reinterpret_cast<const char*>(data),
                      strnlen(reinterpret_cast<const char*>(data), size_t(length)));
  Json::Value obj;
  if (s.empty() || !parseJson(s, &obj) || !obj.isObject() || obj.empty()) {
    SDK_LOG("normal data %d: no reply object", type);
    return;
  }
  const int cmd = safe::integer<int>(obj, "nCmd").value_or(0);
  if (const Json::Value& data = safe::objectForKey(obj, "data"); data.isString() && cmd != 18) {
    const std::string text = *safe::text(data);
    Json::Value inner;
    if (text != "NULL" && !text.empty() && parseJson(text, &inner) && inner.isObject()) obj["data"] = inner;
  }
  const int p = safe::integer<int>(obj, "nPacketType").value_or(0);
  const int window = h ? h->nShowWindowID + 1 : 1;
  int textType = 0;
  if (type == 15) {
    if (auto ap = role(QLKAPNetModeDelegate_)) ap->QLKAPSendWifiStatus(safe::integer<int>(obj, "result").value_or(0));
    return;
  } else if (type == 18) {
    textType = lookUp(kDirect, cmd, p);
  } else if (type == 17) {
    if (cmd == 3 || cmd == 6 || cmd == 9 || cmd == 21 || cmd == 22 || cmd == 23) {
      textType = lookUp(kDirect, cmd, p);
    } else if (cmd == 4) {
      if (p == 1) {
        // Capture starts only for a channel whose talk was asked for, never on a device's word alone.
        if (h && h->hasPlayer() && h->talkOpenPending.exchange(false)) startTalk(h->nLocalChannel);
        textType = 1100;
      } else if (p == 2) {
        textType = 1101;
      }
    } else if (cmd == 8 && (p == 8 || p == 9 || p == 10)) {
      const bool cat = h && qlkUpper(h->strNbrGroup) == "C";
      textType = p == 8 ? (cat ? 1045 : 1053) : p == 9 ? (cat ? 1064 : 1050) : (cat ? 1066 : 1051);
    } else if (cmd == 16) {
      if (p == 1)
        if (auto pb = role(qlkRemotePlaybackVideoDelegate))
          pb->remoteplaybackState(safe::integer<int>(obj, "result").value_or(0) == 1 ? 100 : 103);
      return;
    } else if (cmd == 17) {
      if (safe::integer<int>(obj, "result").value_or(0) == 0)
        // The code is handed over negated: INT_MIN has no negation and reads as absent.
        if (auto dl = role(qlkRemoteDownloadVideoDelegate))
          dl->remoteDownLoadCallBack(-safe::integer(obj, "nParam", -INT_MAX, INT_MAX).value_or(0), "");
      return;
    } else if (cmd == 18) {
      catRecordList(p, obj);
      return;
    } else if (cmd == 20) {
      if (p == 4 && safe::objectForKey(obj, "data").isObject())
        if (auto ap = role(QLKAPNetModeDelegate_)) ap->QLKGetWiFiList(safe::at(obj, "data", "ap_list"));
      textType = (p == 3 || p == 4) ? 1056 : 0;
    } else {
      textType = lookUp(kDeviceText, cmd, p);
    }
  } else {
    return;
  }
  if (r) r->turnNetWorkHelpTextChatCallBack(window, textType, obj);
}
