// Connection statistics: records by (conn id, serial), ended records appended to the statistics file as
// an 8-byte head (0, 8, 0, 0, body length big-endian) and a packed ConnStatistics, in one write.
#include "VtlSDK/src/client/vtl_stat.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_srv_head.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "VtlSDK/src/proto/vtlpadk_base.pb-c.h"
#include "VtlSDK/src/proto/vtlpets_adk.pb-c.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"

namespace {

constexpr size_t kPathMax = 4096;
constexpr int kMaxRecordsRead = 4096;
constexpr int kUploadTimeoutMs = 10000;
const char* const kSdkVersion = "1.0.6.9";

struct Record {
  int connId = 0, serial = 0;
  char edkEid[64] = "";
  uint32_t dateTime = 0;
  int connectResult = 0;
  uint32_t connectTime = 0;
  int p2pResult = 0;
  uint32_t p2pTime = 0;
  uint32_t videoTime = 0;
  uint32_t duration = 0;
  int64_t start = 0;
  int connected = 0;
  int64_t connectedAt = 0;
  int p2p = 0;
  int64_t p2pAt = 0;
  int video = 0;
  int64_t videoAt = 0;
  int64_t end = 0;
  char cssEid[64] = "", dsidxEid[64] = "", dmsEid[64] = "", mtsEid[64] = "";
  char adkP2pIp[256] = "";
  int adkP2pPort = 0;
  char edkP2pIp[256] = "";
  int edkP2pPort = 0;
  char adkRelayIp[256] = "";
  int adkRelayPort = 0;
  char edkRelayIp[256] = "";
  int edkRelayPort = 0;
  int inUse = 0;
};

struct AppInfo {
  uint32_t appType = 0;
  std::string appDevId, username, appName, appVersion, appModel;
  uint32_t osPlatform = 0;
  std::string osVersion;
  uint32_t netType = 0;
  std::string ispName;
};

// Left allocated for the life of the process: the client worker's thread may still upload while statics go
// at exit, when the application never released the SDK.
std::mutex& g_mu = *new std::mutex;
bool g_ready = false;                                       // guarded by g_mu
std::string& g_path = *new std::string;                     // guarded by g_mu
std::vector<Record>& g_records = *new std::vector<Record>;  // guarded by g_mu
AppInfo& g_app = *new AppInfo;                              // guarded by g_mu
int64_t g_lastTake = -1;                                    // guarded by g_mu; SDK clock of the last daily read
int g_forbidden = 0;                                        // g_push_client_statistics_forbidden; guarded by g_mu

template <size_t N>
void copyField(char (&dst)[N], const char* src) {
  if (!src) src = "";
  size_t n = strnlen(src, N - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

Record* findLocked(int connId, int serial) {
  for (auto& r : g_records)
    if (r.inUse && r.connId == connId && r.serial == serial) return &r;
  return nullptr;
}

char* text(const char* s) { return const_cast<char*>(s); }

// Builds, packs and appends one record; file errors only skip it.
void writeLocked(const Record& r) {
  Vtlpadk__Base__ConnStatistics m = VTLPADK__BASE__CONN_STATISTICS__INIT;
  m.edk_eid = text(r.edkEid);
  m.has_date_time = 1;
  m.date_time = r.dateTime;
  m.has_connect_result = 1;
  m.connect_result = r.connectResult;
  m.has_connect_time = 1;
  m.connect_time = r.connectTime;
  m.has_p2p_connect_result = 1;
  m.p2p_connect_result = uint32_t(r.p2pResult);
  m.has_p2p_connect_time = 1;
  m.p2p_connect_time = r.p2pTime;
  m.has_vedio_appear_time = 1;
  m.vedio_appear_time = r.videoTime;
  m.has_conn_duration = 1;
  m.conn_duration = r.duration;
  VTL_LOG(1, VTL_LOG_INFO, "conn=%d disconnect, edk_eid:%s", r.connId, r.edkEid);
  Vtlp__Base__Address adkP2p = VTLP__BASE__ADDRESS__INIT, edkP2p = VTLP__BASE__ADDRESS__INIT;
  Vtlp__Base__Address adkRelay = VTLP__BASE__ADDRESS__INIT, edkRelay = VTLP__BASE__ADDRESS__INIT;
  auto host = [](Vtlp__Base__Address* a, const char* h) {
    a->addr_case = VTLP__BASE__ADDRESS__ADDR_HOSTNAME;
    a->hostname = const_cast<char*>(h);
  };
  bool relayed = r.connectResult == VTL_STAT_TCP_RELAY || r.connectResult == VTL_STAT_RUDP_RELAY;
  bool direct = r.connectResult == VTL_STAT_TCP_DIRECT || r.connectResult == VTL_STAT_RUDP_DIRECT;
  if (relayed || direct) {
    m.css_eid = text(r.cssEid);
    m.dsidx_eid = text(r.dsidxEid);
    m.dms_eid = text(r.dmsEid);
    VTL_LOG(1, VTL_LOG_INFO, "client statistics, conn=%d disconnect, css_eid:%s, dsidx_eid:%s, dms_eid:%s", r.connId,
            r.cssEid, r.dsidxEid, r.dmsEid);
  }
  if (relayed) {
    m.mts_eid = text(r.mtsEid);
    host(&adkRelay, r.adkRelayIp);
    host(&edkRelay, r.edkRelayIp);
    m.adk_relay_ip = &adkRelay;
    m.edk_relay_ip = &edkRelay;
    m.has_adk_relay_port = m.has_edk_relay_port = 1;
    m.adk_relay_port = uint32_t(r.adkRelayPort);
    m.edk_relay_port = uint32_t(r.edkRelayPort);
    VTL_LOG(1, VTL_LOG_INFO, "client statistics, conn=%d disconnect, mts_eid:%s, adk_relay:%s:%d, edk_relay:%s:%d",
            r.connId, r.mtsEid, r.adkRelayIp, r.adkRelayPort, r.edkRelayIp, r.edkRelayPort);
  }
  if (direct || r.p2pResult != 0) {
    host(&adkP2p, r.adkP2pIp);
    host(&edkP2p, r.edkP2pIp);
    m.adk_p2p_ip = &adkP2p;
    m.edk_p2p_ip = &edkP2p;
    m.has_adk_p2p_port = m.has_edk_p2p_port = 1;
    m.adk_p2p_port = uint32_t(r.adkP2pPort);
    m.edk_p2p_port = uint32_t(r.edkP2pPort);
    VTL_LOG(1, VTL_LOG_INFO, "client statistics, conn=%d disconnect, adk_p2p:%s:%d, edk_p2p:%s:%d", r.connId,
            r.adkP2pIp, r.adkP2pPort, r.edkP2pIp, r.edkP2pPort);
  }
  size_t body = vtlpadk__base__conn_statistics__get_packed_size(&m);
  std::vector<uint8_t> rec(kVtlStatRecordHead + body);
  rec[1] = kVtlStatRecordHead;
  vtl_put_u32(rec.data() + 4, uint32_t(body));
  vtlpadk__base__conn_statistics__pack(&m, rec.data() + kVtlStatRecordHead);
  // One append of head and body together, so a failed write never leaves a head without its message.
  if (vtl_file_write(g_path.c_str(), "ab", rec.data(), int(rec.size())) != 0)
    VTL_LOG(1, VTL_LOG_WARNING, "client statistics write failed: %s", g_path.c_str());
}

std::string orEmpty(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

int vtl_conn_stats_init(const char* dir) {
  std::string d = dir ? std::string(dir, strnlen(dir, kPathMax + 1)) : std::string();
  for (auto& c : d)
    if (c == '\\') c = '/';
  if (d.empty() || d.back() != '/') d += '/';
  d += "client_statistics";
  if (d.size() > kPathMax) return VTL_ERR_INIT;
  std::lock_guard<std::mutex> g(g_mu);
  g_path = d;
  g_records.clear();
  g_lastTake = -1;
  g_ready = true;
  return 0;
}

void vtl_conn_stats_free() {
  std::lock_guard<std::mutex> g(g_mu);
  g_ready = false;
  g_records.clear();
  g_records.shrink_to_fit();
  g_app = AppInfo{};
}

int vtl_conn_stats_set_app_info(const vtlc_app_info* info) {
  if (!info) return VTL_ERR_PARAM;
  std::lock_guard<std::mutex> g(g_mu);
  g_app.appType = info->app_type;
  if (info->app_dev_id) g_app.appDevId = info->app_dev_id;
  if (info->username) g_app.username = info->username;
  g_app.appName = orEmpty(info->app_name);
  g_app.appVersion = orEmpty(info->app_version);
  g_app.appModel = orEmpty(info->app_model);
  g_app.osPlatform = info->os_platform;
  g_app.osVersion = orEmpty(info->os_version);
  g_app.netType = info->net_type;
  if (info->isp_name) g_app.ispName = info->isp_name;
  return 0;
}

void vtl_conn_stats_app_name(char* out, int size) {
  if (!out || size <= 0) return;
  std::lock_guard<std::mutex> g(g_mu);
  snprintf(out, size_t(size), "%s", g_app.appName.c_str());
}

int vtl_conn_stats_start(int side, int connId, int serial) {
  if (side != kVtlStatClientSide) return -1;
  std::lock_guard<std::mutex> g(g_mu);
  if (!g_ready || g_forbidden) return -1;
  Record* r = nullptr;
  for (auto& x : g_records)
    if (!x.inUse) {
      r = &x;
      break;
    }
  if (!r) r = &g_records.emplace_back();
  *r = Record{};
  r->connId = connId;
  r->serial = serial;
  r->start = vtl_time_ms();
  r->dateTime = uint32_t(r->start / 1000);
  r->inUse = 1;
  VTL_LOG(1, VTL_LOG_INFO, "client statistics connect start time=%lld", (long long)r->start);
  return 0;
}

void vtl_conn_stats_set(int side, int connId, int serial, int item, const char* txt, int value) {
  if (side != kVtlStatClientSide || item < 0 || item > VTL_STAT_MTS_EID) return;
  std::lock_guard<std::mutex> g(g_mu);
  if (!g_ready || g_forbidden) return;
  Record* r = findLocked(connId, serial);
  if (!r) return;
  int64_t now = vtl_time_ms();
  switch (item) {
    case VTL_STAT_EDK_EID:
      copyField(r->edkEid, txt);
      break;
    case VTL_STAT_VIDEO:
      r->video = 1;
      r->videoAt = now;
      break;
    case VTL_STAT_CONNECT_RESULT:
      r->connectResult = value;
      r->connected = 1;
      r->connectedAt = now;
      break;
    case VTL_STAT_P2P_RESULT:
      r->p2pResult = value;
      r->p2p = 1;
      r->p2pAt = now;
      break;
    case VTL_STAT_ADK_P2P_IP:
      copyField(r->adkP2pIp, txt);
      break;
    case VTL_STAT_ADK_P2P_PORT:
      r->adkP2pPort = value;
      break;
    case VTL_STAT_EDK_P2P_IP:
      copyField(r->edkP2pIp, txt);
      break;
    case VTL_STAT_EDK_P2P_PORT:
      r->edkP2pPort = value;
      break;
    case VTL_STAT_ADK_RELAY_IP:
      copyField(r->adkRelayIp, txt);
      break;
    case VTL_STAT_ADK_RELAY_PORT:
      r->adkRelayPort = value;
      break;
    case VTL_STAT_EDK_RELAY_IP:
      copyField(r->edkRelayIp, txt);
      break;
    case VTL_STAT_EDK_RELAY_PORT:
      r->edkRelayPort = value;
      break;
    case VTL_STAT_CSS_EID:
      copyField(r->cssEid, txt);
      break;
    case VTL_STAT_DSIDX_EID:
      copyField(r->dsidxEid, txt);
      break;
    case VTL_STAT_DMS_EID:
      copyField(r->dmsEid, txt);
      break;
    case VTL_STAT_MTS_EID:
      copyField(r->mtsEid, txt);
      break;
  }
}

void vtl_conn_stats_end(int side, int connId, int serial, int code) {
  if (side != kVtlStatClientSide) return;
  std::lock_guard<std::mutex> g(g_mu);
  if (!g_ready || g_forbidden) return;
  Record* r = findLocked(connId, serial);
  if (!r) return;
  int64_t now = vtl_time_ms();
  r->end = now;
  auto span = [](int64_t from, int64_t to) { return to > from ? uint32_t(to - from) : 0u; };
  if (r->connected) {
    r->connectTime = span(r->start, r->connectedAt);
    r->duration = span(r->start, now) / 1000;
  } else {
    r->connectResult = code;
  }
  if (r->p2p) r->p2pTime = span(r->connectedAt, r->p2pAt) / 1000;
  if (r->video) r->videoTime = span(r->start, r->videoAt);
  writeLocked(*r);
  *r = Record{};
}

int vtl_conn_stats_take_file(uint8_t** out, int* len) {
  if (!out || !len) return -1;
  *out = nullptr;
  *len = 0;
  std::lock_guard<std::mutex> g(g_mu);
  if (!g_ready) return -1;
  int64_t now = vtl_time_ms();
  if (g_lastTake >= 0 && now >= g_lastTake && now - g_lastTake < kVtlStatTakeEveryMs) return -1;
  char* data = nullptr;
  int n = 0;
  if (vtl_file_read_all(g_path.c_str(), &data, &n, 0) < 0 || !data) return -1;
  g_lastTake = now;
  remove(g_path.c_str());
  *out = reinterpret_cast<uint8_t*>(data);
  *len = n;
  return 0;
}

void vtl_conn_stats_set_forbidden(int flag) {
  std::lock_guard<std::mutex> g(g_mu);
  g_forbidden = flag ? 1 : 0;
}

int vtl_conn_stats_forbidden() {
  std::lock_guard<std::mutex> g(g_mu);
  return g_forbidden;
}

void vtl_conn_stats_file_path(char* out, int size) {
  if (!out || size <= 0) return;
  std::lock_guard<std::mutex> g(g_mu);
  snprintf(out, size_t(size), "%s", g_path.c_str());
}

int vtl_conn_stats_read_records(const uint8_t* data, int len, vtl_stat_record_fn fn, void* user) {
  if (!data || len <= 0) return 0;
  int count = 0;
  int64_t off = 0;
  while (off + kVtlStatRecordHead <= len && count < kMaxRecordsRead) {
    const uint8_t* h = data + off;
    if (h[0] != 0 || h[1] != kVtlStatRecordHead || h[2] != 0 || h[3] != 0) break;
    uint32_t body = vtl_get_u32(h + 4);
    // The length comes from a file: bound it before it steers the read.
    if (body == 0 || body > kVtlStatRecordMax || off + kVtlStatRecordHead + int64_t(body) > len) break;
    if (fn) fn(h + kVtlStatRecordHead, int(body), user);
    off += kVtlStatRecordHead + int64_t(body);
    ++count;
  }
  return count;
}

uint8_t* vtl_conn_stats_pack_upload(const uint8_t* file, int fileLen, int* outLen) {
  if (!outLen) return nullptr;
  *outLen = 0;
  struct Read {
    std::vector<Vtlpadk__Base__ConnStatistics*> conns;
    bool bad = false;
  } rd;
  vtl_conn_stats_read_records(
      file, fileLen,
      [](const uint8_t* body, int len, void* user) {
        auto* r = static_cast<Read*>(user);
        if (r->bad) return;
        if (auto* m = VTL_PB_UNPACK(vtlpadk__base__conn_statistics, body, len))
          r->conns.push_back(m);
        else
          r->bad = true;
      },
      &rd);
  std::vector<Vtlpadk__Base__ConnStatistics*>& conns = rd.conns;
  if (rd.bad) {
    VTL_LOG(1, VTL_LOG_ERROR, "adk protobuf read conn statistics info from file failed");
    for (auto* m : conns) VTL_PB_FREE(vtlpadk__base__conn_statistics, m);
    return nullptr;
  }
  AppInfo app;
  {
    std::lock_guard<std::mutex> g(g_mu);
    app = g_app;
  }
  Vtlpadk__Base__ClientStatistics cs = VTLPADK__BASE__CLIENT_STATISTICS__INIT;
  cs.has_app_type = cs.has_os_platform = cs.has_net_type = 1;
  cs.app_type = app.appType;
  cs.app_dev_id = text(app.appDevId.c_str());
  cs.username = text(app.username.c_str());
  cs.app_name = text(app.appName.c_str());
  cs.app_version = text(app.appVersion.c_str());
  cs.app_model = text(app.appModel.c_str());
  cs.os_platform = app.osPlatform;
  cs.os_version = text(app.osVersion.c_str());
  cs.vtl_sdk_ver = text(kSdkVersion);
  cs.net_type = app.netType;
  cs.isp_name = text(app.ispName.c_str());
  cs.n_conn_info = conns.size();
  cs.conn_info = conns.data();
  int n = 0;
  uint8_t* out = vtl_pb_pack_alloc(&cs.base, 0, &n);
  for (auto* m : conns) VTL_PB_FREE(vtlpadk__base__conn_statistics, m);
  if (out) *outLen = n;
  return out;
}

int vtlc_set_app_info(const vtlc_app_info* info) { return vtl_conn_stats_set_app_info(info); }

// ---- daily upload (client worker thread) --------------------------------------------------------------------

namespace {

struct Upload {
  vtl_serv* set = nullptr;
  std::vector<uint8_t> records;  // the raw records taken from the file, written back if they cannot go
  std::vector<uint8_t> request;  // head and ClientUploadStatisticsReq
  int etsIndex = 0;
  vtl_rpc* rpc = nullptr;
  std::vector<vtl_rpc*> retired;  // ended requests, freed on the next turn (never inside their callback)
  bool active = false;
};

std::mutex& g_upMu = *new std::mutex;  // guards g_up; taken before g_mu, never the other way
Upload& g_up = *new Upload;            // for the life of the process, like g_mu

void putBack(const std::vector<uint8_t>& records) {
  std::lock_guard<std::mutex> g(g_mu);
  if (!g_ready || records.empty()) return;
  if (vtl_file_write(g_path.c_str(), "ab", records.data(), int(records.size())) != 0)
    VTL_LOG(1, VTL_LOG_WARNING, "client statistics write back failed: %s", g_path.c_str());
}

int uploadReply(vtl_rpc* r, int error, const char* data, int len, const sockaddr*, socklen_t, void*);

// Sends from the current information-server index on; when none can take it the records go back.
void uploadSend(Upload* u) {
  vtl_server_entry list[kVtlRegionServers];
  int n = vtl_region_ets_list(0, list);
  if (n > kVtlRegionServers) n = kVtlRegionServers;
  for (; u->etsIndex < n; ++u->etsIndex) {
    sockaddr_storage addr{};
    socklen_t alen = sizeof addr;
    if (vtl_server_entry_resolve(&list[u->etsIndex], &addr, &alen, 1) != 0) {
      VTL_LOG(1, VTL_LOG_WARNING, "client statistics, parse ets host name failed");
      continue;
    }
    vtl_rpc_data d{0, reinterpret_cast<char*>(u->request.data()), int(u->request.size())};
    int err = 0;
    u->rpc = vtl_rpc_request(u->set, reinterpret_cast<sockaddr*>(&addr), alen, &d, uploadReply, kUploadTimeoutMs,
                             nullptr, &err);
    if (u->rpc) {
      VTL_LOG(1, VTL_LOG_INFO, "adk send client statistics, msg_id = %d", 1);
      return;
    }
    VTL_LOG(1, VTL_LOG_WARNING, "adk send client statistics failed, ret = %d", err);
  }
  VTL_LOG(1, VTL_LOG_WARNING, "adk send client statistics failed, find ets addr failed");
  putBack(u->records);
  u->active = false;
}

int uploadReply(vtl_rpc* r, int error, const char* data, int len, const sockaddr*, socklen_t, void*) {
  std::lock_guard<std::mutex> g(g_upMu);
  Upload* u = &g_up;
  if (!u->active || r != u->rpc) return 1;
  int verdict = 1;
  bool good = false;
  uint32_t errCode = 0;
  if (error != 0) {
    VTL_LOG(1, VTL_LOG_WARNING, "recv send client statistics resp failed, ret = %d", error);
  } else {
    vtl_server_head h;
    if (vtl_server_head_parse(reinterpret_cast<const uint8_t*>(data), len, &h) != kVtlServerHeadLen) return 0;
    if (h.body_len > uint32_t(kVtlReplyCap - kVtlServerHeadLen)) {
      verdict = -1;
    } else if (uint64_t(len) < kVtlServerHeadLen + uint64_t(h.body_len)) {
      return 0;
    } else {
      const uint8_t* body = nullptr;
      int blen = 0;
      if (vtl_server_msg_body(reinterpret_cast<const uint8_t*>(data), len, VTL_SRV_ETS, 2, VTL_DIR_RESP, &body,
                              &blen) == 0) {
        if (auto* m = VTL_PB_UNPACK(vtlpets__adk__client_upload_statistics_resp, body, blen)) {
          good = true;
          errCode = m->err_code;
          VTL_LOG(1, VTL_LOG_INFO, "recv send client statistics resp, msg_id = %u", m->msg_id);
          VTL_PB_FREE(vtlpets__adk__client_upload_statistics_resp, m);
        }
      }
      if (!good) verdict = -1;
    }
  }
  if (verdict < 0) return -1;  // refusing ends the request; its error call moves to the next server
  u->retired.push_back(r);
  u->rpc = nullptr;
  if (!good) {
    u->etsIndex++;
    uploadSend(u);
    return 1;
  }
  u->active = false;
  if (errCode == 1) {
    VTL_LOG(1, VTL_LOG_INFO, "recv send client statistics resp, set g_push_client_statistics_forbidden true");
    vtl_conn_stats_set_forbidden(1);
  }
  return 1;
}

bool describedLocked() { return !g_app.appDevId.empty() || !g_app.username.empty() || !g_app.appName.empty(); }

}  // namespace

void vtl_conn_stats_upload_tick(vtl_serv* set) {
  if (!set) return;
  std::lock_guard<std::mutex> g(g_upMu);
  Upload* u = &g_up;
  // An upload and its ended requests live in the set they were started on, polled by another thread.
  if (u->set && u->set != set) return;
  for (auto* r : u->retired) vtl_rpc_free(r);
  u->retired.clear();
  if (!u->active) u->set = nullptr;
  if (u->active || vtl_local_region_index() < 0) return;
  {
    std::lock_guard<std::mutex> m(g_mu);
    if (!g_ready || g_forbidden || !describedLocked()) return;
  }
  uint8_t* file = nullptr;
  int fileLen = 0;
  if (vtl_conn_stats_take_file(&file, &fileLen) != 0) return;
  int statsLen = 0;
  uint8_t* stats = vtl_conn_stats_pack_upload(file, fileLen, &statsLen);
  // Only the records read are kept for a write-back; a damaged tail is dropped with the file.
  struct Span {
    const uint8_t* begin;
    int64_t end = 0;
  } span{file};
  vtl_conn_stats_read_records(
      file, fileLen,
      [](const uint8_t* body, int len, void* user) {
        auto* sp = static_cast<Span*>(user);
        sp->end = (body - sp->begin) + len;
      },
      &span);
  u->records.assign(file, file + span.end);
  VTL_FREE(file);
  if (!stats) {
    if (statsLen == 0) VTL_LOG(1, VTL_LOG_ERROR, "adk protobuf write msg ClientStatistics failed, ret = %d", -1);
    return;
  }
  Vtlpets__Adk__ClientUploadStatisticsReq req = VTLPETS__ADK__CLIENT_UPLOAD_STATISTICS_REQ__INIT;
  req.has_msg_id = 1;
  req.msg_id = 1;
  req.has_client_statistics_info = 1;
  req.client_statistics_info.data = stats;
  req.client_statistics_info.len = size_t(statsLen);
  int len = 0, err = 0;
  uint8_t* msg = vtl_server_msg_pack(VTL_SRV_ETS, 2, VTL_DIR_REQ, &req.base, &len, &err);
  VTL_FREE(stats);
  if (!msg) {
    VTL_LOG(1, VTL_LOG_ERROR, "adk protobuf write msg ClientStatistics failed, ret = %d", err);
    putBack(u->records);
    return;
  }
  u->request.assign(msg, msg + len);
  VTL_FREE(msg);
  u->set = set;
  u->etsIndex = 0;
  u->active = true;
  uploadSend(u);
  if (!u->active) u->set = nullptr;  // nothing was started on it
}

void vtl_conn_stats_upload_stop() { vtl_conn_stats_upload_stop_on(nullptr); }

void vtl_conn_stats_upload_stop_on(vtl_serv* set) {
  std::lock_guard<std::mutex> g(g_upMu);
  Upload* u = &g_up;
  if (set && u->set != set) return;
  if (u->rpc) vtl_rpc_free(u->rpc);
  for (auto* r : u->retired) vtl_rpc_free(r);
  u->retired.clear();
  if (u->active) putBack(u->records);
  u->rpc = nullptr;
  u->active = false;
  u->set = nullptr;
}
