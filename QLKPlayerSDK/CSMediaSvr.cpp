#include "QLKPlayerSDK/CSMediaSvr.h"

#include <json/json.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "QLKPlayerSDK/adapters.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "connectlib/hv_interface.h"
#include "platform/base/crypto.h"

namespace {
struct Record {
  int32_t player = -1;
  std::string devID, name, pwd;
  uint8_t isPlayDirectly = 0, isAp = 0;
};
std::mutex g_mutex;
std::map<int, Record> g_devs;
// Connection identifiers of this library count from 1792, apart from the other libraries' ranges.
int32_t g_lastId = 0;  // guarded by g_mutex
std::atomic<int32_t> g_dtHandle{-1};
std::mutex g_settingsMutex;
smedia_settings g_settings;

std::string cstr(const char* s) { return s ? s : ""; }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
std::string oneLine(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v) + "\n";
}

int idOfHandleLocked(uint32_t handle) {
  for (auto& [id, r] : g_devs)
    if (r.player != -1 && uint32_t(r.player) == handle) return id;
  return -1;
}
int idOfHandle(uint32_t handle) {
  std::lock_guard<std::mutex> lk(g_mutex);
  return idOfHandleLocked(handle);
}

// A connection's first reports can come on the library's threads before hv_connect has handed its handle back to
// start(), which names it in the record: dropped there, a stream's header (which opens the decoder) left the
// picture black for good while every later frame came. While a start is under way, reports for a handle no record
// names yet are held, and that start hands them on in order once it has named its handle; reports that come for
// the handle meanwhile queue behind them. Held reports no start claims go when no start is under way.
struct Held {
  uint32_t handle;
  std::function<void(int id)> deliver;
  size_t bytes;
};
int g_startsUnderWay = 0;       // guarded by g_mutex
std::deque<Held> g_held;        // guarded by g_mutex
std::set<uint32_t> g_draining;  // guarded by g_mutex; handles whose held reports start() is handing on
size_t g_heldBytes = 0;         // guarded by g_mutex
// A second or two of a stream's start; past that a report is dropped, as it was before any was held.
constexpr size_t kHeldMax = 1024, kHeldBytesMax = size_t(8) << 20;
std::function<void()> g_namingHook;  // guarded by g_mutex; tests only

// The record's id to hand a report of `handle` to now, or -1: held (`make` gives what hands it on later) or dropped.
template <class Make>
int idOrHold(uint32_t handle, size_t bytes, Make make) {
  std::lock_guard<std::mutex> lk(g_mutex);
  const int id = idOfHandleLocked(handle);
  const bool draining = g_draining.count(handle) != 0;
  if (id >= 0 && !draining) return id;
  if (id < 0 && g_startsUnderWay == 0) return -1;
  if (g_held.size() < kHeldMax && g_heldBytes + bytes <= kHeldBytesMax) {
    g_held.push_back({handle, make(), bytes});
    g_heldBytes += bytes;
  }
  return -1;
}

// Held reports no start can claim any more (a connection ended before its reports stopped).
void dropUnclaimedLocked() {
  if (g_startsUnderWay != 0 || !g_draining.empty()) return;
  g_held.clear();
  g_heldBytes = 0;
}

// Hands on, in order and outside the lock, what was held for `handle`, now the record `id`'s.
void handOnHeld(uint32_t handle, int id) {
  for (;;) {
    std::function<void(int)> next;
    {
      std::lock_guard<std::mutex> lk(g_mutex);
      auto it = g_held.begin();
      while (it != g_held.end() && it->handle != handle) ++it;
      if (it == g_held.end()) {
        g_draining.erase(handle);
        dropUnclaimedLocked();
        return;
      }
      next = std::move(it->deliver);
      g_heldBytes -= it->bytes;
      g_held.erase(it);
    }
    next(id);
  }
}
bool playerOf(int id, int32_t* player) {
  std::lock_guard<std::mutex> lk(g_mutex);
  auto it = g_devs.find(id);
  if (it == g_devs.end()) return false;
  *player = it->second.player;
  return true;
}

void emitText(HV_CALLBACK_TYPE t, int id, int param, const std::string& s, int len) {
  DevAdapter_OnFrameText(t, id, param, reinterpret_cast<const uint8_t*>(s.c_str()), len);
}

void connectedReport(int id, int flag, int reason) {
  HVConnectInfo ci{};
  ci.id = id;
  ci.libKind = HV_LIB_CONNECTLIB;
  ci.status = flag == 1 ? 1 : (reason >= 1 && reason <= 3) ? 8 + reason : 0;
  DevAdapter_OnConnect(id, &ci);
  HVFrame empty{};
  DevAdapter_OnStream(id, &empty);
}

void on_connected(uint32_t handle, int flag, int reason) {
  int id = idOrHold(handle, 0, [=] { return [=](int held) { connectedReport(held, flag, reason); }; });
  if (id >= 0) connectedReport(id, flag, reason);
}

void on_disconnected(uint32_t handle) {
  int id = idOfHandle(handle);
  if (id < 0) return;
  HVConnectInfo ci{};
  ci.id = id;
  ci.status = 6;
  ci.libKind = HV_LIB_CONNECTLIB;
  DevAdapter_OnConnect(id, &ci);
}

int on_cmd(int handle, int cmd, intptr_t, const char*) {
  int id = idOfHandle(uint32_t(handle));
  if (id < 0) return 0;
  static const int kStatus[] = {12, 13, -1, 14, 15};
  if (cmd < 0 || cmd > 4 || kStatus[cmd] < 0) return 0;
  HVConnectInfo ci{};
  ci.status = kStatus[cmd];
  ci.libKind = HV_LIB_CONNECTLIB;
  DevAdapter_OnConnect(id, &ci);
  return 0;
}

void on_search_dev_result(int timeout, const char* nbrno, const char* info) {
  Json::Value j;
  j["nbrno"] = cstr(nbrno);
  j["privateinfo"] = cstr(info);
  j["timeout"] = timeout;
  std::string s = oneLine(j);
  emitText(HV_CB_CATEYE_SEARCH, -1, 0, s, int(s.size()));
}

void receivedReport(int id, int type, const uint8_t* data, int len, uint64_t ts, int flag);

void on_received(uint32_t handle, int type, const uint8_t* data, uint32_t length, uint64_t ts, int flag) {
  if (length > 0x7FFFFFF0u || (length > 0 && !data)) return;
  const int len = int(length);
  if (type == 11) {
    if (g_dtHandle.load() == -1 || uint32_t(g_dtHandle.load()) != handle) return;
    if (flag == 10) {
      std::vector<uint8_t> copy(data, data + len);
      copy.push_back(0);
      DevAdapter_OnNormalData(HV_CB_DIRECT_TRANSMIT, -1, 10, copy.data(), len + 1);
    } else {
      HV_INFO("DT_DIRECT_TRANSMIT err flag:%d", flag);
      DevAdapter_OnNormalData(HV_CB_DIRECT_TRANSMIT, -1, flag, nullptr, 0);
    }
    return;
  }
  if (type == 12) {
    std::vector<uint8_t> copy;
    int outLen;
    if (len == 1) {
      copy = {'a', 0};
      outLen = 2;
    } else {
      copy.assign(data, data + len);
      copy.push_back(0);
      outLen = len + 1;
    }
    DevAdapter_OnNormalData(HV_CB_AP_WIFI, -1, flag, copy.data(), outLen);
    return;
  }
  int id = idOrHold(handle, size_t(len), [&] {
    std::vector<uint8_t> copy(data, data + len);
    return [copy = std::move(copy), type, ts, flag](int held) {
      receivedReport(held, type, copy.data(), int(copy.size()), ts, flag);
    };
  });
  if (id >= 0) receivedReport(id, type, data, len, ts, flag);
}

void receivedReport(int id, int type, const uint8_t* data, int len, uint64_t ts, int flag) {
  HVFrame f{};
  f.nSize = len;
  f.ullTs = ts;
  f.pBuf = const_cast<uint8_t*>(data);
  Json::Value tj;
  tj["time"] = int32_t(uint32_t(ts));
  const std::string timeJson = oneLine(tj);
  auto deliver = [&](bool withTime) {
    if (flag == 0) {
      f.bPlayBack = 0;
      DevAdapter_OnStream(id, &f);
    } else if (flag == 1) {
      f.bPlayBack = 1;
      DevAdapter_OnPlay(id, HV_PLAY_FRAME, &f, withTime ? timeJson.c_str() : nullptr);
    }
  };
  switch (type) {
    case 1:
      f.nType = HV_FRAME_I;
      deliver(true);
      break;
    case 2:
      f.nType = HV_FRAME_P2;
      deliver(true);
      break;
    case 3: {
      HVAVInfo av;
      if (!smedia::parseStreamHeader(data, len, &av)) return;
      f.nType = HV_FRAME_HEADER;
      f.pBuf = reinterpret_cast<uint8_t*>(&av);
      f.nSize = sizeof av;
      deliver(false);
      break;
    }
    case 4:
      f.nType = HV_FRAME_AUDIO;
      deliver(false);
      break;
    case 5: {
      std::vector<uint8_t> copy(data, data + len);
      copy.push_back(0);
      DevAdapter_OnNormalData(HV_CB_NORMAL_TEXT, id, 0, copy.data(), len + 1);
      break;
    }
    case 6: {
      if (len < 4) return;
      uint32_t fileLen = u32(data);
      Json::Value j;
      j["file_length"] = fileLen;
      emitText(HV_CB_DOWNLOAD, id, 6, oneLine(j), 0);
      DevAdapter_OnDownload(id, HV_DL_HEAD, 0, nullptr, int32_t(fileLen), 0);
      break;
    }
    case 7: {
      Json::Value j;
      j["data_len"] = len;
      emitText(HV_CB_DOWNLOAD, id, 7, oneLine(j), 0);
      DevAdapter_OnDownload(id, HV_DL_DATA, 0, const_cast<uint8_t*>(data), len, len);
      break;
    }
    case 8: {
      if (len < 1) return;
      int result = data[0];
      DevAdapter_OnDownload(id, result == 1 ? HV_DL_END : HV_DL_FAILED, 0, nullptr, 0, 0);
      Json::Value j;
      j["result"] = result;
      emitText(HV_CB_DOWNLOAD, id, 8, oneLine(j), 0);
      break;
    }
    case 10: {
      HVFrame e{};
      e.bPlayBack = 1;
      DevAdapter_OnPlay(id, HV_PLAY_STATE_50, &e, nullptr);
      break;
    }
    default:
      break;
  }
}
}  // namespace

smedia_settings smedia_get_settings() {
  std::lock_guard<std::mutex> lk(g_settingsMutex);
  return g_settings;
}
void smedia_set_settings(const smedia_settings& s) {
  std::lock_guard<std::mutex> lk(g_settingsMutex);
  g_settings = s;
}

namespace smedia {

void setNamingHookForTests(std::function<void()> hook) {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_namingHook = std::move(hook);
}

size_t heldReportsForTests() {
  std::lock_guard<std::mutex> lk(g_mutex);
  return g_held.size();
}
bool parseStreamHeader(const uint8_t* d, int size, HVAVInfo* av) {
  if (size < 14) return false;
  *av = HVAVInfo{};
  av->nDeviceType = 4;
  av->is05 = 1;
  av->nStartCode = u32(d + 2);
  av->nWidth = int32_t(u32(d + 6));
  av->nHeight = int32_t(u32(d + 10));
  av->nReserved = 0;
  if (size >= 96 && d[34] == 'V' && d[35] == 'U' && d[36] == 'Z') {
    av->eVencType = u16(d + 40);
    int at = u16(d + 54);
    av->eAencType = av->nAudioType = at < 5 ? at - 1 : 4;
    av->nAudioSampleRate = u16(d + 56);
    av->nAudioChannels = u16(d + 58);
    av->nAudioBits = u16(d + 60);
    av->nRecordTotalFrames = int32_t(u32(d + 62));
    uint16_t num = u16(d + 50), den = u16(d + 52);
    av->fFrameRate = den ? float(num / den) : 0.f;
  } else {
    av->eVencType = 1;
    av->eAencType = av->nAudioType = 1;
    av->nAudioBits = 16;
    av->nRecordTotalFrames = 0;
    av->fFrameRate = 25;
    av->nAudioSampleRate = 8000;
    av->nAudioChannels = 1;
  }
  return true;
}

std::vector<uint8_t> directTransmitMessage(int cmd, int param, int packetType, const uint8_t* data, int size,
                                           bool encrypt) {
  std::vector<uint8_t> msg(1025, 0);
  msg[0] = 0x0B;
  uint8_t* b = msg.data() + 1;
  put32(b, 1);
  b[4] = uint8_t(cmd);
  b[5] = uint8_t(packetType);
  put32(b + 6, uint32_t(param));
  put32(b + 10, uint32_t(size));
  if (data && encrypt) {
    // The key to encrypt sits at bytes 10 to 25 of the caller's data.
    if (size < 26) {
      HV_ERROR("direct transmit: %d bytes hold no stream key", size);
      return {};
    }
    smedia_settings s = smedia_get_settings();
    if (s.aesKey.size() != 16 || s.aesIv.size() != 16) {
      HV_ERROR("direct transmit: no stream-key cipher configured");
      return {};
    }
    uint8_t iv[16];
    memcpy(iv, s.aesIv.data(), 16);
    uint8_t out[16];
    if (!tv::aesCbc(true, reinterpret_cast<const uint8_t*>(s.aesKey.data()), 16, iv, data + 10, 16, out)) return {};
    memcpy(b + 14, "StreamKey=", 10);
    // Written as a text: it ends at the first zero byte of the cipher block.
    size_t n = strnlen(reinterpret_cast<const char*>(out), 16);
    memcpy(b + 24, out, n);
  } else if (data && size > 0) {
    memcpy(b + 14, data, size_t(size < 1010 ? size : 1010));
  }
  return msg;
}
}  // namespace smedia

int CSMediaSvr::init(int, const char* sdkDir, int, int, int) {
  int r = hv_init(sdkDir, on_connected, on_received, on_disconnected, on_cmd, on_search_dev_result);
  if (r == 0)
    HV_INFO("CSMediaSvr player_init success.");
  else
    HV_ERROR("player_init failed..");
  return r;
}

int CSMediaSvr::create(const HVDevInfo* dev) {
  const auto& c = dev->CONNECTLIB;
  Record r;
  r.devID = cstr(c.devID);
  r.name = cstr(c.name);
  r.pwd = cstr(c.pwd);
  r.isPlayDirectly = c.isPlayDirectly;
  r.isAp = c.isAp;
  std::lock_guard<std::mutex> lk(g_mutex);
  for (auto& [id, e] : g_devs)
    if (e.devID == r.devID) return -2;
  int id = DevAdapter_NextFreeId(&g_lastId, HV_CONNECTLIB_IDS, [](int32_t id) { return g_devs.count(id) != 0; });
  if (id < 0) return -1;
  g_devs[id] = r;
  return id;
}

int CSMediaSvr::start(int id) {
  Record r;
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_devs.find(id);
    if (it == g_devs.end()) {
      HV_ERROR("error CSMediaSvr::start  NO create");
      return -1;
    }
    r = it->second;
  }
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    ++g_startsUnderWay;
  }
  int reason = 0;
  int h =
      hv_connect(r.devID.c_str(), r.isAp ? "10.10.0.1" : "", r.isPlayDirectly, &reason, r.name.c_str(), r.pwd.c_str());
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    hook = g_namingHook;
  }
  if (hook && h != -1) hook();
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    --g_startsUnderWay;
    if (h == -1) {
      g_devs.erase(id);
      dropUnclaimedLocked();
      HV_ERROR("error ce_connect failed ret:%d", h);
      return -1;
    }
    auto it = g_devs.find(id);
    if (it != g_devs.end()) it->second.player = h;
    g_draining.insert(uint32_t(h));
  }
  handOnHeld(uint32_t(h), id);
  return 0;
}

int CSMediaSvr::end(int id) {
  int32_t p;
  if (!playerOf(id, &p)) return 0;
  if (p != -1) hv_disconnect(uint32_t(p));
  HVConnectInfo ci{};
  ci.id = id;
  ci.status = 2;
  ci.libKind = HV_LIB_CONNECTLIB;
  DevAdapter_OnConnect(id, &ci);
  HVFrame e{};
  DevAdapter_OnStream(id, &e);
  return 1;
}

int CSMediaSvr::destory(int id) {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_devs.erase(id);
  return 0;
}

void CSMediaSvr::release() { hv_close_search(); }

int CSMediaSvr::sendData(int id, int type, const uint8_t* data, int len) {
  int32_t p;
  if (!playerOf(id, &p) || len < 0) {
    HV_ERROR("Catchdevice failed!");
    return -1;
  }
  std::vector<uint8_t> b(size_t(len) + 1);
  b[0] = type == 65 ? 4 : type == 5 ? 5 : 0;
  if (len > 0 && data) memcpy(b.data() + 1, data, size_t(len));
  hv_send_data(uint32_t(p), b.data(), len + 1);
  return 0;
}

int CSMediaSvr::callPlayerFun(int, int, va_list) { return -1; }

int CSMediaSvr::callStaticFunc(int code, va_list ap) {
  auto list = [&](bool add) {
    const char* l = va_arg(ap, const char*);
    int count = va_arg(ap, int);
    if (count < 0) count = 0;
    if (count > 100) count = 100;
    std::vector<char> copy(2000, 0);
    if (l) memcpy(copy.data(), l, size_t(count) * 20);
    if (add)
      hv_add_nbrnos(copy.data(), count);
    else
      hv_del_nbrnos(copy.data(), count);
    return 0;
  };
  auto media = [&](bool on) {
    int id = va_arg(ap, int);
    int32_t p;
    if (!playerOf(id, &p)) return -1;
    if (on)
      hv_order_realtime_media_data(uint32_t(p));
    else
      hv_unorder_realtime_media_data(uint32_t(p));
    return 0;
  };
  switch (code) {
    case 101: {
      char* out = va_arg(ap, char*);
      if (out) strcpy(out, hv_get_version());
      return 0;
    }
    case 102:
      return list(true);
    case 103:
      return list(false);
    case 104:
      return media(false);
    case 105:
      return media(true);
    case 106: {
      const char* dev = va_arg(ap, const char*);
      const uint8_t* buf = va_arg(ap, const uint8_t*);
      int len = va_arg(ap, int);
      const char* user = va_arg(ap, const char*);
      const char* pwd = va_arg(ap, const char*);
      hv_config_wifi_in_AP_mode(dev, buf, len, user, pwd);
      return 0;
    }
    case 107:
      hv_unlock_screen_reinit();
      return -1;
    case 108:
      hv_search_devices();
      return 0;
    case 109:
      hv_set_user_id(va_arg(ap, const char*));
      return -1;
    case 110: {
      const char* nbr = va_arg(ap, const char*);
      const char* user = va_arg(ap, const char*);
      const char* pwd = va_arg(ap, const char*);
      int cmd = va_arg(ap, int);
      int param = va_arg(ap, int);
      int ptype = va_arg(ap, int);
      const uint8_t* data = va_arg(ap, const uint8_t*);
      int size = va_arg(ap, int);
      int encrypt = va_arg(ap, int);
      std::vector<uint8_t> msg = smedia::directTransmitMessage(cmd, param, ptype, data, size, encrypt != 0);
      if (msg.empty()) return -1;
      g_dtHandle = hv_direct_transmit_to_device(nbr, msg.data(), int(msg.size()), user, pwd);
      return -1;
    }
    case 111:
      hv_stream_media_device_upgrade(va_arg(ap, const char*));
      return -1;
    default:
      return -1;
  }
}

CDevWrapBase* newConnectAdapter() { return new CSMediaSvr(); }
int connectStaticFunc(int code, va_list ap) { return CSMediaSvr::callStaticFunc(code, ap); }
