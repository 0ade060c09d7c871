// The relay-service adapter: device connections through the relay SDK's client interface, one live,
// playback or date-time playback stream per adapter, talk and downloads, and the static functions of the
// relay codes. Connections are shared by every adapter on the same device and closed by the last end.
#include "QLKPlayerSDK/CVantrelSvr.h"

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/adapters.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/pub/vtl_sdk.h"
#include "platform/base/clock.h"
#include "platform/base/process_end.h"

namespace {

constexpr int kInvalidAdapter = -1;
// Connect type of a connection by address: always the encrypted login. Asking the device (type 0) can fall
// back to credentials in the clear.
constexpr int kEncryptedLogin = 2;
// Status of a relay error code; 0 stays 0 so callers pick their own start/stop status.
int statusOf(int ec) { return ec != 0 ? 15 - ec : 0; }

struct ConnectInfo {
  int32_t connectID = -1;
  int32_t state = 2;  // 2 connecting, 1 connected, 3 failed
  bool keep = false;
  int32_t errorNo = 0;
};

struct DevVtlKey {
  int32_t channelID = 0;
  int32_t sub_stream = 0;
  int32_t connectID = -1;
  int32_t strID = -1;
  int32_t chatStreamID = -1;
  std::string eid;
  int32_t downStreamID = -1;
  bool isChatOpen = false;
  // How far the open download came: the end of the furthest package and the file's size it named. The device
  // ends a download by stopping its stream, whole or not, so its end is whole only once the packages reached the
  // size.
  uint64_t downReached = 0;
  uint64_t downFileSize = 0;
  bool downAny = false;
};

// Held by create (through its wait), end and the pre-connect codes, so these never overlap.
std::mutex g_devMapLock;
int32_t g_nextAdapter = 4095;  // guarded by g_devMapLock

// Guards the three tables; taken around single accesses only, never while calling out. The connection
// event changes entries under it alone, so a create holding g_devMapLock still sees them change.
std::mutex g_tableMu;
std::condition_variable g_tableCv;
std::map<std::string, ConnectInfo> g_connects;  // guarded by g_tableMu
std::map<int32_t, std::string> g_devInfos;      // guarded by g_tableMu
std::map<int32_t, DevVtlKey> g_keys;            // guarded by g_tableMu
// Results of connections that reported before their entry was made (the connect thread can win the race
// with the caller that enters the returned identifier): state and status, taken by the insert.
std::map<int32_t, std::pair<int32_t, int32_t>> g_early;  // guarded by g_tableMu

// Enters a connecting entry for `connectID`, applying a result that already arrived. Table lock held.
void connectInfoInsert(int32_t connectID, const std::string& eid, bool keep) {
  ConnectInfo ci;
  ci.connectID = connectID;
  ci.keep = keep;
  auto e = g_early.find(connectID);
  if (e != g_early.end()) {
    ci.state = e->second.first;
    ci.errorNo = e->second.second;
    g_early.erase(e);
    if (ci.state == 3 && keep) return;  // a failed kept pre-connection is dropped at once
  }
  g_connects[eid] = ci;
}

std::mutex g_folderMu;
std::string g_configFolder;  // guarded by g_folderMu

// Set while the next download package that starts with the file magic is the recording's head.
std::atomic<bool> g_firstPackage{true};

std::string cstr(const char* s) { return s ? s : ""; }

std::string oneLine(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v) + "\n";
}
std::string styled(const Json::Value& v) { return Json::StyledWriter().write(v); }

void emitText(int type, int id, int param, const std::string& s, int len) {
  DevAdapter_OnFrameText(HV_CALLBACK_TYPE(type), id, param, reinterpret_cast<const uint8_t*>(s.c_str()), len);
}
void emitText(int type, int id, int param, const std::string& s) { emitText(type, id, param, s, int(s.size())); }

std::string connectionInfoText() {
  std::string ids;
  {
    std::lock_guard<std::mutex> lk(g_tableMu);
    for (auto& [eid, ci] : g_connects) {  // the map keeps relay numbers in ascending byte order
      if (ci.state != 1) continue;
      if (!ids.empty()) ids += ",";
      ids += eid;
    }
  }
  Json::Value v;
  v["NbrID"] = ids;
  return oneLine(v);
}
void sendConnectionInfo() { emitText(32, -1, 0, connectionInfoText()); }

bool keyOf(int32_t id, DevVtlKey* out) {
  std::lock_guard<std::mutex> lk(g_tableMu);
  auto it = g_keys.find(id);
  if (it == g_keys.end()) return false;
  if (out) *out = it->second;
  return true;
}

enum class Which { Stream, Chat, Down };
// Opens of live and playback streams in flight; the device can answer before the caller has recorded the
// stream identifier, so an event for an unknown stream waits (bounded) for the opens to finish.
int g_opening = 0;  // guarded by g_tableMu

int32_t findLocked(int conn, int stream, Which w) {
  for (auto& [id, k] : g_keys) {
    if (k.connectID != conn) continue;
    int32_t s = w == Which::Stream ? k.strID : w == Which::Chat ? k.chatStreamID : k.downStreamID;
    if (s == stream) return id;
  }
  return kInvalidAdapter;
}

int32_t adapterOf(int conn, int stream, Which w) {
  std::unique_lock<std::mutex> lk(g_tableMu);
  int32_t id = findLocked(conn, stream, w);
  if (id != kInvalidAdapter || g_opening == 0) return id;
  tv::Clock& clock = tv::defaultClock();
  int64_t deadline = clock.steadyUs() + 1000000;
  while (g_opening > 0 && clock.steadyUs() < deadline) clock.waitUntil(g_tableCv, lk, deadline);
  return findLocked(conn, stream, w);
}

void vtlDevModify(int32_t id, int32_t strID) {
  std::lock_guard<std::mutex> lk(g_tableMu);
  auto it = g_keys.find(id);
  if (it != g_keys.end()) it->second.strID = strID;
}

// Runs one open of the adapter's live or playback stream and records a stream identifier it gives.
template <class Open>
int openStream(int32_t id, Open open, Which w = Which::Stream) {
  {
    std::lock_guard<std::mutex> lk(g_tableMu);
    ++g_opening;
  }
  int r = open();
  {
    std::lock_guard<std::mutex> lk(g_tableMu);
    --g_opening;
    auto it = g_keys.find(id);
    if (r >= 0 && it != g_keys.end()) {
      if (w == Which::Stream) it->second.strID = r;
      if (w == Which::Down) {
        it->second.downStreamID = r;
        it->second.downReached = it->second.downFileSize = 0;
        it->second.downAny = false;
      }
      if (w == Which::Chat) {
        it->second.chatStreamID = r;
        it->second.isChatOpen = true;
      }
    }
  }
  g_tableCv.notify_all();
  return r;
}

const char* getDevInfo(int32_t conn, std::string* keep) {
  std::lock_guard<std::mutex> lk(g_tableMu);
  auto it = g_devInfos.find(conn);
  if (it == g_devInfos.end()) return nullptr;
  *keep = it->second;
  return keep->c_str();
}

HVAVInfo avInfoFromMetadata(const vtlc_metadata_frame* m) {
  HVAVInfo a;
  if (m->video_codec == 1 || m->video_codec == 2) a.eVencType = int32_t(m->video_codec);
  a.nWidth = int32_t(m->video_width);
  a.nHeight = int32_t(m->video_height);
  a.fFrameRate = float(m->video_framerate / 10000);
  int ac = -1;
  switch (m->audio_codec) {
    case 1:
      ac = 1;
      break;
    case 2:
      ac = 2;
      break;
    case 4:
      ac = 0;
      break;
    case 5:
      ac = 3;
      break;
    default:
      break;
  }
  a.eAencType = a.nAudioType = ac;
  a.nAudioSampleRate = int32_t(m->audio_sample_rate);
  a.nAudioChannels = int32_t(m->audio_channels);
  a.nAudioBits = int32_t(m->audio_sample_bits);
  a.nRecordTotalFrames = int32_t(m->duration);
  a.is_vuz = 1;
  return a;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The recording's 96-byte file head; a shorter package gives no head.
bool avInfoFromFileHead(const uint8_t* d, uint32_t len, HVAVInfo* a) {
  if (!d || len < 96 || memcmp(d, "QLS ", 4) != 0) return false;
  *a = HVAVInfo{};
  a->eVencType = le16(d + 38);
  a->nWidth = le16(d + 44);
  a->nHeight = le16(d + 46);
  uint16_t num = le16(d + 48), den = le16(d + 50);
  a->fFrameRate = den ? float(num) / float(den) : 0.f;  // a zero denominator is no rate, not a division fault
  uint16_t ac = le16(d + 52);
  a->eAencType = ac >= 1 && ac <= 4 ? ac - 1 : -1;
  a->nAudioSampleRate = le16(d + 54);
  a->nAudioChannels = le16(d + 56);
  a->nAudioBits = le16(d + 58);
  a->nRecordTotalFrames = int32_t(le32(d + 60));
  return true;
}

bool startsWithMagic(const uint8_t* d, uint32_t len) { return d && len >= 4 && memcmp(d, "QLS ", 4) == 0; }

int videoType(uint32_t kind) {
  switch (kind) {
    case 1:
      return HV_FRAME_I;
    case 2:
      return HV_FRAME_P2;
    case 3:
      return HV_FRAME_VI;
    default:
      return HV_FRAME_EMPTY;
  }
}

// ---- relay client callbacks (the SDK's threads) -------------------------------------------------------------

void vtl_connnect_event(int conn, int type, int kind, int ec, const char* msg, const char*, int,
                        const vtlc_dev_info* info) {
  Json::Value t;
  t["errmsg"] = cstr(msg);
  if (info) {
    t["connectType"] = kind;
    t["uoid_eid"] = cstr(info->uoid_eid);
    t["name"] = cstr(info->name);
    t["dev_type"] = Json::UInt(info->dev_type);
    t["dev_sub_type"] = Json::UInt(info->dev_sub_type);
    t["channel_num"] = int32_t(info->channel_num);
    t["sub_stream_num"] = int32_t(info->sub_stream_num);
    t["props"] = cstr(info->props);
  }
  std::string text = oneLine(t);
  int status = statusOf(ec);
  HV_INFO("conn:%d type:%d kind:%d ec:%d", conn, type, kind, ec);
  std::vector<int32_t> adapters;
  if (type == 1 || type == 3) {
    std::lock_guard<std::mutex> lk(g_tableMu);
    bool found = false;
    for (auto it = g_connects.begin(); it != g_connects.end(); ++it) {
      if (it->second.connectID != conn) continue;
      found = true;
      if (type == 1 && status == 0) {
        g_devInfos.emplace(conn, text);  // an existing text is not replaced
        it->second.state = 1;
        it->second.errorNo = 0;
      } else {
        it->second.state = 3;
        it->second.errorNo = type == 3 && status == 0 ? 2 : status;
        if (it->second.keep) g_connects.erase(it);
      }
      break;
    }
    if (!found && type == 1) {
      g_early[conn] = {status == 0 ? 1 : 3, status};
      if (status == 0) g_devInfos.emplace(conn, text);
    }
    if (!(type == 1 && status == 0))
      for (auto& [id, k] : g_keys)
        if (k.connectID == conn) adapters.push_back(id);
  }
  g_tableCv.notify_all();
  for (int32_t id : adapters) {
    HVConnectInfo ci;
    ci.id = id;
    ci.libKind = HV_LIB_VANTREL;
    if (type == 1) {
      ci.status = status;
      ci.pMsg = text.c_str();
      ci.nMsgLen = int32_t(text.size());
      ci.connType = kind;
    } else {
      ci.status = status == 0 ? 2 : status;
      ci.pMsg = msg;
      ci.nMsgLen = msg ? int32_t(strlen(msg)) : 0;
    }
    DevAdapter_OnConnect(id, &ci);
  }
  sendConnectionInfo();
}

void vtl_stream_event(int conn, int stream, int type, int ec, const char*) {
  int32_t id = adapterOf(conn, stream, Which::Stream);
  if (id == kInvalidAdapter) {
    HV_INFO("no adapter for stream event conn:%d stream:%d", conn, stream);
    return;
  }
  int status = ec != 0 ? 15 - ec : type == 1 ? 2 : 1;
  std::string keep;
  HVConnectInfo ci;
  ci.id = id;
  ci.status = status;
  ci.libKind = HV_LIB_VANTREL;
  ci.pMsg = getDevInfo(conn, &keep);
  ci.nMsgLen = ci.pMsg ? int32_t(keep.size()) : 0;
  DevAdapter_OnConnect(id, &ci);
  HVFrame empty;
  DevAdapter_OnStream(id, &empty);
}

// Fills `f` from one SDK frame record (audio, video or metadata, whose header goes to `av`); false for
// any other frame type.
bool frameOf(int type, const void* rec, HVFrame* f, HVAVInfo* av) {
  if (type == 3) {
    auto* a = static_cast<const vtlc_audio_frame*>(rec);
    f->nType = HV_FRAME_AUDIO;
    f->nSize = int32_t(a->len);
    f->ullTs = a->timestamp;
    f->pBuf = const_cast<uint8_t*>(a->data);
  } else if (type == 2) {
    auto* v = static_cast<const vtlc_video_frame*>(rec);
    f->nType = videoType(v->type);
    f->nSize = int32_t(v->len);
    f->ullTs = v->timestamp;
    f->pBuf = const_cast<uint8_t*>(v->data);
  } else if (type == 1) {
    *av = avInfoFromMetadata(static_cast<const vtlc_metadata_frame*>(rec));
    f->nType = HV_FRAME_HEADER;
    f->pBuf = reinterpret_cast<uint8_t*>(av);
    f->nSize = int32_t(sizeof *av);
  } else {
    return false;
  }
  return true;
}

void vtl_stream_frame(int conn, int stream, int type, const void* rec) {
  int32_t id = adapterOf(conn, stream, Which::Stream);
  if (id == kInvalidAdapter) {
    HV_INFO("no adapter for frame conn:%d stream:%d", conn, stream);
    return;
  }
  HVFrame f;
  HVAVInfo av;
  if (rec) {
    if (type == 2 && !keyOf(id, nullptr)) return;  // the player ended meanwhile
    if (!frameOf(type, rec, &f, &av)) return;
  }
  DevAdapter_OnStream(id, &f);
}

void vtl_vod_stream_event(int conn, int stream, int type, int ec, const char* msg) {
  int32_t id = adapterOf(conn, stream, Which::Stream);
  if (id == kInvalidAdapter) {
    HV_INFO("no adapter for playback event conn:%d stream:%d", conn, stream);
    return;
  }
  int status = 1;
  if (ec != 0 || type == 1) {
    vtlDevModify(id, -1);
    status = ec != 0 ? 15 - ec : 2;
  }
  std::string m = cstr(msg);
  emitText(24, id, status, m, msg ? int(m.size()) : 0);
}

void vtl_vod_stream_frame(int conn, int stream, int type, const void* rec) {
  if (type == 1) tv::defaultClock().sleepFor(10000);
  int32_t id = adapterOf(conn, stream, Which::Stream);
  HVFrame f;
  if (!rec) {
    DevAdapter_OnPlay(id, HV_PLAY_STATE_50, &f, nullptr);
    return;
  }
  f.bPlayBack = 1;
  HVAVInfo av;
  if (!frameOf(type, rec, &f, &av)) return;
  std::string progress;
  if (type == 2) {
    Json::Value t;
    t["time"] = Json::UInt64(f.ullTs);
    progress = oneLine(t);
  }
  DevAdapter_OnPlay(id, HV_PLAY_FRAME, &f, progress.c_str());
}

void vtl_down_event(int conn, int stream, int type, int ec, const char* msg) {
  int32_t id = adapterOf(conn, stream, Which::Down);
  if (id == kInvalidAdapter) {
    HV_INFO("no adapter for download event conn:%d stream:%d", conn, stream);
    return;
  }
  int status = ec != 0 ? 15 - ec : type == 1 ? 2 : 1;
  std::string m = cstr(msg);
  emitText(25, id, status, m, msg ? int(m.size()) : 0);
}

void vtl_down_package(int conn, int stream, const vtlc_down_package* p) {
  int32_t id = adapterOf(conn, stream, Which::Down);
  if (id == kInvalidAdapter) {
    HV_INFO("adpID == INVALID_ADAPTER");
    return;
  }
  if (!p) {
    // A stop short of the file's size (or before any package) is a cut download: its file is not kept, and the
    // end is reported as a failure, not as a finished download.
    bool whole = false;
    {
      std::lock_guard<std::mutex> lk(g_tableMu);
      auto it = g_keys.find(id);
      if (it != g_keys.end()) whole = it->second.downAny && it->second.downReached >= it->second.downFileSize;
    }
    if (!whole) HV_INFO("download of adapter %d stopped short of its file", id);
    DevAdapter_OnDownload(id, whole ? HV_DL_END : HV_DL_FAILED, 0, nullptr, 0, 0);
    g_firstPackage = true;
    emitText(9, id, whole ? 34 : 35, std::string(), 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lk(g_tableMu);
    auto it = g_keys.find(id);
    if (it != g_keys.end()) {
      it->second.downAny = true;
      const uint64_t end = p->send_pos <= UINT64_MAX - p->len ? p->send_pos + p->len : UINT64_MAX;
      it->second.downReached = std::max(it->second.downReached, end);
      it->second.downFileSize = p->file_size;
    }
  }
  uint8_t* data = const_cast<uint8_t*>(p->data);
  if (startsWithMagic(p->data, p->len)) {
    HVAVInfo av;
    bool expected = true;
    if (avInfoFromFileHead(p->data, p->len, &av) && g_firstPackage.compare_exchange_strong(expected, false)) {
      DevAdapter_OnDownload(id, HV_DL_HEAD, 2, reinterpret_cast<uint8_t*>(&av), int32_t(sizeof av),
                            int32_t(p->file_size));
      return;
    }
    DevAdapter_OnDownload(id, HV_DL_DATA, 2, data, int32_t(p->len), int32_t(p->file_size));
    return;
  }
  DevAdapter_OnDownload(id, HV_DL_DATA, 0, data, int32_t(p->len), int32_t(p->file_size));
  Json::Value t;
  t["file_size"] = Json::UInt64(p->file_size);
  t["pos"] = Json::UInt64(p->send_pos);
  emitText(9, id, 33, oneLine(t));
}

void vtl_chat_event(int conn, int stream, int type, int ec, const vtlc_chat_audio_params*) {
  int32_t id = adapterOf(conn, stream, Which::Chat);
  if (id == kInvalidAdapter) {
    HV_INFO("no adapter for talk event conn:%d stream:%d", conn, stream);
    return;
  }
  int status = ec != 0 ? 15 - ec : 1;
  if (type == 1) {
    std::lock_guard<std::mutex> lk(g_tableMu);
    auto it = g_keys.find(id);
    if (it != g_keys.end()) it->second.chatStreamID = -1;
    if (ec == 0) status = 2;
  }
  emitText(26, id, status, std::string(), 0);
}

void vtl_chat_data(int conn, int stream, const uint8_t* data, int len, uint64_t) {
  int32_t id = adapterOf(conn, stream, Which::Chat);
  if (id == kInvalidAdapter) {
    HV_INFO("adpID == INVALID_ADAPTER");
    return;
  }
  DevVtlKey k;
  if (!keyOf(id, &k) || !k.isChatOpen || !data || len <= 0) return;
  HVFrame f;
  f.nType = HV_FRAME_AUDIO;
  f.nSize = len;
  f.pBuf = const_cast<uint8_t*>(data);
  f.nSource = 1;
  DevAdapter_OnStream(id, &f);
}

int vtl_cmd_notify(int conn, int command, const uint8_t* data, int len) {
  HV_INFO("notice conn:%d command:%d", conn, command);
  DevAdapter_OnFrameText(HV_CALLBACK_TYPE(28), -1, 0, data, len);
  return 0;
}

// Creates an adapter identifier on `connectID`; the caller holds g_devMapLock.
int32_t newKey(const HVDevInfo* dev, int32_t connectID, const std::string& eid) {
  DevVtlKey k;
  k.channelID = dev->VANTREL.channel;
  k.sub_stream = dev->VANTREL.sub_stream;
  k.connectID = connectID;
  k.eid = eid;
  std::lock_guard<std::mutex> lk(g_tableMu);
  int32_t id = DevAdapter_NextFreeId(&g_nextAdapter, HV_VANTREL_IDS, [](int32_t id) { return g_keys.count(id) != 0; });
  if (id < 0) return -1;
  g_keys[id] = k;
  return id;
}

// Waits (table lock held) until the entry of `eid` leaves the connecting state or `us` passed.
// Returns 1 connected (connectID set), 3 failed (errorNo set, entry deleted), 0 gone or still connecting.
int waitConnect(std::unique_lock<std::mutex>& lk, const std::string& eid, int64_t us, int32_t* connectID,
                int32_t* errorNo) {
  tv::Clock& clock = tv::defaultClock();
  int64_t deadline = clock.steadyUs() + us;
  for (;;) {
    auto it = g_connects.find(eid);
    if (it == g_connects.end()) return 0;
    if (it->second.state == 1) {
      *connectID = it->second.connectID;
      return 1;
    }
    if (it->second.state == 3) {
      *errorNo = it->second.errorNo;
      g_connects.erase(it);
      return 3;
    }
    if (clock.steadyUs() >= deadline) return 2;
    clock.waitUntil(g_tableCv, lk, deadline);
  }
}

class CVantrelSvr : public CDevWrapBase {
 public:
  int init(int, const char* sdkDir, int, int, int) override {
    std::string folder = cstr(sdkDir);
    {
      std::lock_guard<std::mutex> lk(g_folderMu);
      g_configFolder = folder;
    }
    int r = vtlc_init_sdk(folder.c_str(), 0, "PELLIX", 6, nullptr);
    // The adapter's release keeps the relay SDK for a later restart; the process's end releases it whole, so its
    // workers are joined before the exit.
    if (r == 0)
      tv::atProcessEnd("relay SDK", [] {
        while (vtl_sdk_ref_count() > 0) vtlc_release_sdk();
      });
    vtlc_set_crypt_callbacks(vtl_crypt_encrypt, vtl_crypt_decrypt);
    vtlc_enable_log(0, folder.c_str(), 0);
    if (r != 0) {
      HV_ERROR("CVantrelSvr player_init failed..");
      return r;
    }
    vtlc_register_callbacks(vtl_connnect_event);
    struct Step {
      const char* what;
      int (*call)();
    } steps[] = {
        {"stream", [] { return vtlc_stream_init_module(vtl_stream_event, vtl_stream_frame); }},
        {"vod", [] { return vtlc_vod_init_module(vtl_vod_stream_event, vtl_vod_stream_frame); }},
        {"chat", [] { return vtlc_chat_init_module(vtl_chat_event, vtl_chat_data); }},
        {"down", [] { return vtlc_down_init_module(vtl_down_event, vtl_down_package); }},
        {"cmd", [] { return vtlc_cmd_init_module(vtl_cmd_notify); }},
        {"vod2", [] { return vtlc_vod2_init_module(vtl_vod_stream_event, vtl_vod_stream_frame); }},
    };
    for (auto& s : steps) {
      r = s.call();
      if (r != 0) {
        HV_ERROR("CVantrelSvr player_init failed.. (%s %d)", s.what, r);
        return r;
      }
    }
    HV_INFO("CVantrelSvr player_init success.");
    return 0;
  }

  int create(const HVDevInfo* dev) override {
    const auto& v = dev->VANTREL;
    std::string eid = cstr(v.eid), host = cstr(v.host);
    // Without a relay number, a device reached by address is told apart by its address.
    if (eid.empty() && !host.empty()) eid = host + ":" + std::to_string(v.port);
    HV_INFO("eid:%s user:%s flags:%d channel:%d sub:%d host:%s", eid.c_str(), cstr(v.user).c_str(), v.flags, v.channel,
            v.sub_stream, host.c_str());
    std::lock_guard<std::mutex> devLock(g_devMapLock);
    int32_t connectID = -1, errorNo = 0;
    int state = 0;
    {
      std::unique_lock<std::mutex> lk(g_tableMu);
      auto it = g_connects.find(eid);
      if (it != g_connects.end()) {
        if (it->second.state == 1) {
          connectID = it->second.connectID;
          state = 1;
        } else if (it->second.state == 3) {
          errorNo = it->second.errorNo;
          g_connects.erase(it);
          return errorNo;
        } else {
          // Started earlier (a create that timed out, or a pre-connection) and not reported yet.
          state = waitConnect(lk, eid, 151 * 100000LL, &connectID, &errorNo);
          if (state == 3) return errorNo;
          if (state != 1) return 23;
        }
      }
    }
    if (state == 1) return newKey(dev, connectID, eid);

    // Without an address the device is reached by its relay number through the relay service; the
    // record's flags are the connection's value there.
    int rc = host.empty() ? vtlc_connect_by_nimbrel(eid.c_str(), cstr(v.user).c_str(), cstr(v.pwd).c_str(), v.flags, 0)
                          : vtlc_connect_by_hostname(host.c_str(), v.port, cstr(v.user).c_str(), cstr(v.pwd).c_str(),
                                                     v.flags, kEncryptedLogin, 0);
    if (rc < 0) return 15 - rc;
    {
      std::unique_lock<std::mutex> lk(g_tableMu);
      connectInfoInsert(rc, eid, false);
      state = waitConnect(lk, eid, 501 * 20000LL, &connectID, &errorNo);
    }
    if (state == 3) return errorNo;
    if (state != 1) return 23;
    return newKey(dev, connectID, eid);
  }

  int start(int id) override {
    DevVtlKey k;
    if (!keyOf(id, &k)) return -1;
    int rc = openStream(id, [&] { return vtlc_stream_open(k.connectID, k.channelID, k.sub_stream, 0, 1); });
    return rc < 0 ? rc - 15 : rc;
  }

  int end(int id) override {
    g_firstPackage = true;
    int result = 0;
    DevVtlKey k;
    bool close = false;
    {
      std::lock_guard<std::mutex> devLock(g_devMapLock);
      std::lock_guard<std::mutex> lk(g_tableMu);
      auto key = g_keys.find(id);
      if (key != g_keys.end()) {
        k = key->second;
        auto ci = g_connects.find(k.eid);
        if (ci == g_connects.end() || !ci->second.keep) {
          int users = 0;
          for (auto& [other, ok] : g_keys)
            if (ok.connectID == k.connectID) ++users;
          if (users < 2) {
            if (ci != g_connects.end() && ci->second.connectID == k.connectID) g_connects.erase(ci);
            g_devInfos.erase(k.connectID);
            close = true;
          }
        }
        g_keys.erase(key);
        result = 1;
      }
    }
    // The relay client may report the stream's or the connection's end from within these calls, so they
    // run outside the adapter's locks; the key is gone, so such reports find no player.
    if (result == 1) {
      vtlc_stream_close(k.connectID, k.strID);
      if (close) vtlc_close_conn(k.connectID);
    }
    // The player hears of the end outside the adapter's locks, so it may call back in.
    if (result == 1) {
      HVConnectInfo info;
      info.id = id;
      info.status = 2;
      info.libKind = HV_LIB_VANTREL;
      DevAdapter_OnConnect(id, &info);
      HVFrame empty;
      DevAdapter_OnStream(id, &empty);
    }
    sendConnectionInfo();
    return result;
  }

  int destory(int) override { return 0; }
  void release() override {}

  int sendData(int id, int, const uint8_t* data, int len) override {
    DevVtlKey k;
    if (!keyOf(id, &k)) {
      HV_INFO("sendData pDevVtlKey is NULL");
      return -1;
    }
    return vtlc_chat_send_frame(k.connectID, k.chatStreamID, data, len, 0);
  }
};

// ---- static functions ---------------------------------------------------------------------------------------

vtlc_date_time dateTime(va_list ap) {
  vtlc_date_time t{};
  t.year = va_arg(ap, int);
  t.month = va_arg(ap, int);
  t.day = va_arg(ap, int);
  t.hour = va_arg(ap, int);
  t.minute = va_arg(ap, int);
  t.second = va_arg(ap, int);
  return t;
}

vtlc_rec_query recordQuery(va_list ap) {
  vtlc_rec_query q{};
  q.channel = va_arg(ap, int);
  q.start = dateTime(ap);
  q.end = dateTime(ap);
  return q;
}

void copyOut(char* out, const std::string& s) {
  if (out) memcpy(out, s.c_str(), s.size() + 1);
}

// Fixed-width text of `width` bytes that need not end in a NUL.
std::string fixedText(const char* p, size_t width) { return p ? std::string(p, strnlen(p, width)) : std::string(); }

int recFileList(va_list ap) {
  int32_t id = va_arg(ap, int);
  vtlc_rec_query q = recordQuery(ap);
  DevVtlKey k;
  if (!keyOf(id, &k)) return -1;
  vtlc_rec_file_list list{};
  int r = vtlc_cmd_get_rec_file_list(k.connectID, &q, &list);
  Json::Value v;
  int n = r >= 0 && list.entries ? list.count : 0;
  v["file_num"] = n;
  v["file_list"] = Json::Value();
  for (int i = 0; i < n; ++i) {
    const auto& e = list.entries[i];
    Json::Value o;
    o["file_name"] = cstr(e.name);
    o["file_path"] = cstr(e.path);
    o["file_size"] = Json::UInt64(e.file_size);
    char t[32];
    snprintf(t, sizeof t, "%02d:%02d:%02d", e.start_time.hour, e.start_time.minute, e.start_time.second);
    o["start_time"] = t;
    o["rec_type"] = int32_t(e.rec_type);
    o["duration"] = int32_t(e.duration);
    v["file_list"].append(o);
  }
  if (r >= 0) vtlc_cmd_free_rec_file_list_result(&list);
  emitText(21, id, 0, styled(v));
  return r;
}

int recDateList(va_list ap) {
  int32_t id = va_arg(ap, int);
  vtlc_rec_query q = recordQuery(ap);
  DevVtlKey k;
  if (!keyOf(id, &k)) return -1;
  vtlc_rec_file_date_list list{};
  int r = vtlc_cmd_get_rec_file_date_list(k.connectID, &q, &list);
  if (r < 0) return r;
  Json::Value v;
  int n = list.entries ? list.count : 0;
  v["file_date_num"] = n;
  v["file_date_list"] = Json::Value();
  for (int i = 0; i < n; ++i) {
    char t[48];
    snprintf(t, sizeof t, "%04d-%02d-%02d", list.entries[i].year, list.entries[i].month, list.entries[i].day);
    Json::Value o;
    o["time_info"] = t;
    v["file_date_list"].append(o);
  }
  vtlc_cmd_free_rec_file_date_list_result(&list);
  emitText(35, id, 0, styled(v));
  return r;
}

int remoteConfig(va_list ap) {
  int32_t id = va_arg(ap, int);
  int command = va_arg(ap, int);
  const char* text = va_arg(ap, const char*);
  int len = va_arg(ap, int);
  DevVtlKey k;
  if (!keyOf(id, &k)) return -1;
  vtlc_remote_config_request req{reinterpret_cast<const uint8_t*>(text), len};
  vtlc_remote_config_result rep{};
  int r = vtlc_cmd_remote_config(k.connectID, command, 1, &req, &rep);
  std::vector<uint8_t> copy;
  if (r == 0 && rep.data && rep.len > 0) {
    copy.assign(rep.data, rep.data + rep.len);
    copy.push_back(0);
  }
  if (r == 0) vtlc_cmd_free_remote_config_result(&rep);
  DevAdapter_OnFrameText(HV_CALLBACK_TYPE(20), id, command, copy.empty() ? nullptr : copy.data(), int32_t(copy.size()));
  return r;
}

// LAN search results: "result" is the SDK's event (0 a device found, 1 the search's end).
void vtl_search_device_event(int result, const vtlc_search_dev_info* info) {
  Json::Value v;
  v["result"] = result;
  if (result == VTLC_SEARCH_FOUND && info) {
    v["dev_name"] = cstr(info->name);
    v["dev_type"] = Json::UInt(info->dev_type);
    v["dev_sub_type"] = Json::UInt(info->dev_sub_type);
    v["channel_num"] = int32_t(info->channel_num);
    v["sub_stream_num"] = int32_t(info->sub_stream_num);
    v["props"] = cstr(info->props);
    v["eid"] = cstr(info->eid);
    v["ip"] = cstr(info->ip);
    v["trans_port"] = int32_t(info->trans_port);
  }
  emitText(27, -1, 0, oneLine(v));
}

// Device information (228) or online state (229) of a list of relay numbers; a blocking query.
int deviceQuery(va_list ap, bool online) {
  int count = va_arg(ap, int);
  auto* eids = va_arg(ap, const char* const*);
  Json::Value v;
  int r;
  if (!online) {
    vtlc_dev_info_list list{};
    r = vtlc_get_dev_info(count, eids, &list);
    if (r <= 0) return r;
    v["dev_num"] = r;
    v["dev_list"] = Json::Value(Json::arrayValue);
    for (int i = 0; list.list && i < list.count; ++i) {
      const auto& d = list.list[i];
      if (!d.uoid_eid) {
        HV_INFO("device %d of the answer has no relay number", i);
        continue;
      }
      Json::Value o;
      o["uoid_eid"] = d.uoid_eid;
      o["name"] = cstr(d.name);
      o["props"] = cstr(d.props);
      o["dev_type"] = Json::UInt(d.dev_type);
      o["dev_sub_type"] = Json::UInt(d.dev_sub_type);
      o["channel_num"] = int32_t(d.channel_num);
      o["sub_stream_num"] = int32_t(d.sub_stream_num);
      v["dev_list"].append(o);
    }
    vtlc_free_dev_info(&list);
  } else {
    vtlc_dev_online_list list{};
    r = vtlc_get_dev_online_status(count, eids, &list);
    if (r <= 0) return r;
    v["dev_num"] = r;
    v["dev_list"] = Json::Value(Json::arrayValue);
    for (int i = 0; list.list && i < list.count; ++i) {
      Json::Value o;
      o["uoid_eid"] = cstr(list.list[i].uoid_eid);
      o["online"] = list.list[i].online;
      v["dev_list"].append(o);
    }
    vtlc_free_dev_online_status(&list);
  }
  emitText(online ? 23 : 22, -1, 0, styled(v));
  return r;
}

int setAppInfo(va_list ap) {
  vtlc_app_info info{};
  info.app_type = uint32_t(va_arg(ap, int));
  info.app_dev_id = va_arg(ap, const char*);
  info.username = va_arg(ap, const char*);
  info.app_name = va_arg(ap, const char*);
  info.app_version = va_arg(ap, const char*);
  info.app_model = va_arg(ap, const char*);
  info.os_platform = uint32_t(va_arg(ap, int));
  info.os_version = va_arg(ap, const char*);
  info.net_type = uint32_t(va_arg(ap, int));
  info.isp_name = va_arg(ap, const char*);
  return vtlc_set_app_info(&info);
}

int preConnect(va_list ap) {
  auto* eids = va_arg(ap, const char*);
  auto* users = va_arg(ap, const char*);
  auto* pwds = va_arg(ap, const char*);
  auto* hosts = va_arg(ap, const char*);
  const int* ports = va_arg(ap, const int*);
  const int* keeps = va_arg(ap, const int*);
  int count = va_arg(ap, int);
  if (count > 10) count = 10;  // the arrays hold ten entries
  if (!eids || !users || !pwds || !hosts || !ports || !keeps) return 0;
  std::lock_guard<std::mutex> devLock(g_devMapLock);
  for (int i = 0; i < count; ++i) {
    std::string eid = fixedText(eids + 20 * i, 20), user = fixedText(users + 20 * i, 20),
                pwd = fixedText(pwds + 20 * i, 20), host = fixedText(hosts + 20 * i, 20);
    {
      std::lock_guard<std::mutex> lk(g_tableMu);
      if (g_connects.count(eid)) continue;
    }
    int rc = !host.empty()
                 ? vtlc_connect_by_hostname(host.c_str(), ports[i], user.c_str(), pwd.c_str(), 1, kEncryptedLogin, 0)
                 : vtlc_connect_by_nimbrel(eid.c_str(), user.c_str(), pwd.c_str(), 1, 0);
    HV_INFO("pre-connect eid:%s user:%s port:%d rc:%d", eid.c_str(), user.c_str(), ports[i], rc);
    if (rc < 0) continue;
    std::lock_guard<std::mutex> lk(g_tableMu);
    connectInfoInsert(rc, eid, keeps[i] != 0);
  }
  return 0;
}

int closePreConnections(va_list ap) {
  int count = va_arg(ap, int);
  const char* eids = va_arg(ap, const char*);
  {
    std::lock_guard<std::mutex> devLock(g_devMapLock);
    for (int i = 0; eids && i < count; ++i) {
      std::string eid = fixedText(eids + 20 * i, 20);
      int32_t closeID = -1;
      {
        std::lock_guard<std::mutex> lk(g_tableMu);
        auto it = g_connects.find(eid);
        if (it == g_connects.end()) continue;
        bool used = false;
        for (auto& [id, k] : g_keys)
          if (k.connectID == it->second.connectID) used = true;
        if (used) {
          it->second.keep = false;  // the last end closes it
        } else {
          closeID = it->second.connectID;
          g_devInfos.erase(closeID);
          g_connects.erase(it);
        }
      }
      if (closeID >= 0) vtlc_close_conn(closeID);
    }
  }
  sendConnectionInfo();
  return 0;
}

// Closes one of an adapter's streams: -1 without a key or without that stream.
int closeStream(va_list ap, Which w, void (*close)(vtlc_conn_id, int)) {
  int32_t id = va_arg(ap, int);
  DevVtlKey k;
  if (!keyOf(id, &k)) return -1;
  int32_t s = w == Which::Stream ? k.strID : w == Which::Chat ? k.chatStreamID : k.downStreamID;
  if (s == -1) return -1;
  if (w == Which::Down) g_firstPackage = true;
  close(k.connectID, s);
  std::lock_guard<std::mutex> lk(g_tableMu);
  auto it = g_keys.find(id);
  if (it == g_keys.end()) return 0;
  if (w == Which::Stream) it->second.strID = -1;
  if (w == Which::Chat) it->second.isChatOpen = false;
  return 0;
}

}  // namespace

bool relay::parseRecordingHead(const uint8_t* data, uint32_t len, HVAVInfo* out) {
  return avInfoFromFileHead(data, len, out);
}

CDevWrapBase* newRelayAdapter() { return new CVantrelSvr(); }

int relayStaticFunc(int code, va_list ap) {
  DevVtlKey k;
  switch (code) {
    case 201:
      copyOut(va_arg(ap, char*), vtlc_get_version());
      return 0;
    case 202: {
      int file = va_arg(ap, int);
      int console = va_arg(ap, int);
      std::string folder;
      {
        std::lock_guard<std::mutex> lk(g_folderMu);
        folder = g_configFolder;
      }
      vtlc_enable_log(file, folder.c_str(), console);
      return 0;
    }
    case 203: {
      int clientPort = va_arg(ap, int);
      int serverPort = va_arg(ap, int);
      const char* address = va_arg(ap, const char*);
      return vtlc_start_search_device_service(clientPort, serverPort, address, vtl_search_device_event);
    }
    case 204:
      vtlc_stop_search_device_service();
      return 0;
    case 205: {
      int type = va_arg(ap, int);
      int timeout = va_arg(ap, int);
      return vtlc_search_device(type, timeout);
    }
    case 206:
      return vtlc_verify_eid(va_arg(ap, const char*)) == 0 ? 0 : -1;
    case 207:
    case 208: {
      int32_t id = va_arg(ap, int);
      const char* path = va_arg(ap, const char*);
      int pos = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      return openStream(id, [&] { return vtlc_vod_open(k.connectID, path, pos); });
    }
    case 209:
      return closeStream(ap, Which::Stream, vtlc_vod_close);
    case 210:
    case 211: {
      int32_t id = va_arg(ap, int);
      int value = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      return code == 210 ? vtlc_vod_set_speed(k.connectID, k.strID, value)
                         : vtlc_vod_skip_to(k.connectID, k.strID, value);
    }
    case 212:
      return recFileList(ap);
    case 213: {
      int32_t id = va_arg(ap, int);
      const char* path = va_arg(ap, const char*);
      int pos = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      return openStream(
          id, [&] { return vtlc_down_open(k.connectID, path, pos); }, Which::Down);
    }
    case 214:
      return closeStream(ap, Which::Down, vtlc_down_close);
    case 216: {
      int32_t id = va_arg(ap, int);
      int flag = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      int r = vtlc_stream_set_mode(k.connectID, k.strID, flag);
      if (flag == 0) vtlc_stream_insert_keyframe(k.connectID, k.strID);
      return r;
    }
    case 217: {
      int32_t id = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      return openStream(
          id, [&] { return vtlc_chat_open(k.connectID, 0); }, Which::Chat);
    }
    case 218:
      return closeStream(ap, Which::Chat, vtlc_chat_close);
    case 219: {
      int32_t id = va_arg(ap, int);
      int channel = va_arg(ap, int);
      int sub = va_arg(ap, int);
      int flag = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      if (k.strID != -1) return k.strID;
      return openStream(id, [&] { return vtlc_stream_open(k.connectID, channel, sub, flag, 1); });
    }
    case 220:
      return closeStream(ap, Which::Stream, vtlc_stream_close);
    case 221: {
      int type = va_arg(ap, int);
      const char* first = va_arg(ap, const char*);
      const char* last = va_arg(ap, const char*);
      int timeout = va_arg(ap, int);
      return vtlc_scan_device(type, first, last, timeout);
    }
    case 222: {
      int32_t id = va_arg(ap, int);
      int speed = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      return vtlc_vod2_set_speed(k.connectID, k.strID, speed);
    }
    case 223: {
      int32_t id = va_arg(ap, int);
      vtlc_date_time t = dateTime(ap);
      if (!keyOf(id, &k)) return -1;
      return vtlc_vod2_skip_to(k.connectID, k.strID, &t);
    }
    case 224: {
      int32_t id = va_arg(ap, int);
      int channel = va_arg(ap, int);
      vtlc_date_time t = dateTime(ap);
      if (!keyOf(id, &k)) return -1;
      return openStream(id, [&] { return vtlc_vod2_open(k.connectID, channel, &t); });
    }
    case 225:
      return closeStream(ap, Which::Stream, vtlc_vod2_close);
    case 226:
      return remoteConfig(ap);
    case 227: {
      int32_t id = va_arg(ap, int);
      int command = va_arg(ap, int);
      const uint8_t* data = va_arg(ap, const uint8_t*);
      int len = va_arg(ap, int);
      if (!keyOf(id, &k)) return -1;
      return vtlc_cmd_send_notify(k.connectID, command, data, len);
    }
    case 228:
    case 229:
      return deviceQuery(ap, code == 229);
    case 230:
      vtlc_set_mtu(va_arg(ap, int));
      return 0;
    case 231:
      vtlc_restart_services();
      return -1;
    case 232:
      return setAppInfo(ap);
    case 233: {
      char* out = va_arg(ap, char*);
      const char* region = vtlc_get_local_region_name();
      if (!region) return -1;
      copyOut(out, region);
      return 0;
    }
    case 234: {
      const char* eid = va_arg(ap, const char*);
      char* out = va_arg(ap, char*);
      vtlc_eid_parts parts{};
      vtlc_parse_eid(eid, &parts);
      Json::Value v;
      v["enterprise_code"] = parts.enterprise_code;
      v["region_code"] = parts.region_code;
      v["serial_num"] = parts.serial_num;
      v["check_code"] = parts.check_code;
      copyOut(out, styled(v));
      return 0;
    }
    case 235:
      return preConnect(ap);
    case 236:
      return closePreConnections(ap);
    case 237:
      return recDateList(ap);
    default:
      HV_INFO("relay static function %d is not served", code);
      return -1;
  }
}
