#include "VtlSDK/src/client/vtl_cworker.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_stat.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_ini.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "VtlSDK/src/proto/vtlpcss_adk.pb-c.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "platform/base/crypto.h"

namespace {

constexpr int kFirstRequestEveryMs = 15000;
constexpr uint32_t kRegionIntervalMs = 15000;
constexpr uint32_t kRegionIntervalMaxMs = 43200000;
constexpr int64_t kDefaultRefreshMs = 900000;
constexpr int kAddrCheckEveryMs = 15000;
constexpr int kCssTimeoutMs = 10000;
constexpr int kMaxRegions = 255;
constexpr int kMaxLocalAddrs = 16;

struct Table {
  int localIndex = -1;
  std::vector<vtl_region_info> regions;
  std::string regionName;
};

// A configuration request in flight: which request it answers, and the request itself so the worker can
// free it on the next turn (a request is not freed inside its own callback).
struct CssReq {
  int regionCode = -1;  // -1: the first request
  vtl_http* http = nullptr;
};

// The published table: replaced whole by the worker, read by copy from any thread. Left allocated for the
// life of the process: the worker's thread may still read it while statics go at exit, when the application
// never released the SDK.
std::mutex& g_tableMu = *new std::mutex;
std::shared_ptr<const Table>& g_snapshot =
    *new std::shared_ptr<const Table>(std::make_shared<Table>());  // guarded by g_tableMu
std::atomic<uint32_t> g_localIsp{0};
std::atomic<int64_t> g_refreshInterval{kDefaultRefreshMs};

struct Worker {
  // Worker thread only (start and stop excepted, which run while the thread is not).
  Table work;
  std::string dir;
  std::string country;
  vtl_serv* serv = nullptr;
  std::thread thread;
  std::atomic<bool> running{false};
  std::mutex idleMu;
  std::condition_variable idleCv;
  int64_t firstRequestMark = 0;
  bool firstRequestSent = false;
  int64_t refreshMark = 0;
  int cssTry = 0;
  bool cssPending = false;
  vtl_server_entry configured[kVtlConfiguredCss];
  int64_t addrMark = 0;
  bool addrChecked = false;
  vtl_local_addr localAddrs[kMaxLocalAddrs];
  int localAddrCount = 0;
  std::vector<CssReq*> inFlight;  // requests started; freed once answered
  std::vector<CssReq*> done;      // answered; freed at the next turn
};

std::atomic<Worker*> g_worker{nullptr};
std::mutex g_startMu;
std::atomic<vtl_tick_fn> g_tickHooks[3];
std::atomic<vtl_addr_fn> g_addrHooks[3];
std::atomic<bool> g_statsUpload{true};

std::mutex& g_settingsMu = *new std::mutex;
std::string* const g_builtinHost = new std::string[kVtlConfiguredCss];  // guarded by g_settingsMu; index 0 unused
int g_builtinPort[kVtlConfiguredCss] = {kVtlCssDefaultPort, kVtlCssDefaultPort, kVtlCssDefaultPort,
                                        kVtlCssDefaultPort, kVtlCssDefaultPort, kVtlCssDefaultPort};

std::shared_ptr<const Table> snapshot() {
  std::lock_guard<std::mutex> g(g_tableMu);
  return g_snapshot;
}

void publishTable(std::shared_ptr<const Table> t) {
  std::lock_guard<std::mutex> g(g_tableMu);
  g_snapshot = std::move(t);
}

void publish(Worker* w) { publishTable(std::make_shared<Table>(w->work)); }

const vtl_region_info* findRegion(const Table& t, uint32_t code) {
  if (code == 0) {
    if (t.localIndex < 0 || t.localIndex >= int(t.regions.size())) return nullptr;
    return &t.regions[size_t(t.localIndex)];
  }
  for (auto& r : t.regions)
    if (r.region_code == code) return &r;
  return nullptr;
}

vtl_region_info* findWorkRegion(Worker* w, uint32_t code) {
  for (auto& r : w->work.regions)
    if (r.region_code == code) return &r;
  return nullptr;
}

std::string cachePath(const Worker* w) { return (w->dir.empty() ? std::string("/") : w->dir) + "css_cache"; }

// The cache records are masked so that the file does not show host names at a glance; the mask is a
// position-dependent XOR, its own inverse.
void maskBytes(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] ^= uint8_t(0xA7 ^ (i * 13));
}

void writeCache(Worker* w) {
  const Table& t = w->work;
  if (t.regions.empty() || t.regions.size() > size_t(kMaxRegions)) return;
  std::vector<uint8_t> out(12 + t.regions.size() * sizeof(vtl_region_info));
  out[0] = 'c';
  out[1] = 's';
  out[2] = 's';
  out[3] = 1;
  vtl_put_u32(&out[4], uint32_t(t.localIndex));
  vtl_put_u32(&out[8], uint32_t(t.regions.size()));
  for (size_t i = 0; i < t.regions.size(); ++i) {
    uint8_t* p = &out[12 + i * sizeof(vtl_region_info)];
    memcpy(p, &t.regions[i], sizeof(vtl_region_info));
    maskBytes(p, sizeof(vtl_region_info));
  }
  std::string path = cachePath(w), tmp = path + ".tmp";
  if (vtl_file_write(tmp.c_str(), "wb", out.data(), int(out.size())) < 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    VTL_LOG(1, VTL_LOG_WARNING, "write css cache failed, path=%s", path.c_str());
    remove(tmp.c_str());
  }
}

int sendCss(Worker* w, int regionCode, const vtl_server_entry* list, int count, int from);

// The first request (regionCode -1) or one region's request, from server index `from` on.
void sendConfigRequest(Worker* w, int regionCode, int from) {
  int r;
  if (regionCode < 0) {
    r = sendCss(w, -1, w->configured, kVtlConfiguredCss, from);
    if (r >= 0) {
      w->cssTry = r;
      w->cssPending = true;
    }
  } else {
    vtl_region_info* reg = findWorkRegion(w, uint32_t(regionCode));
    if (!reg) return;
    r = sendCss(w, regionCode, reg->css, int(reg->css_count), from);
    if (r >= 0) {
      reg->css_index = uint32_t(r);
      reg->in_flight = 1;
    }
  }
  if (r < 0) VTL_LOG(1, VTL_LOG_ERROR, "send update dsidx server request failed, ret=%d", VTL_ERR);
}

void onHttp(vtl_http* h, int error, int status, const char* body, int len, const sockaddr* peer, socklen_t plen,
            void* user);

// Index of the entry that took the request, or -1.
int sendCss(Worker* w, int regionCode, const vtl_server_entry* list, int count, int from) {
  Vtlpcss__Adk__GetDsidxReq req = VTLPCSS__ADK__GET_DSIDX_REQ__INIT;
  req.has_msg_id = 1;
  req.msg_id = tv::randomU32() & 0xffff;
  req.country_code = const_cast<char*>(w->country.c_str());
  int len = 0, err = 0;
  uint8_t* msg = vtl_server_msg_pack(VTL_SRV_CSS, 1, VTL_DIR_REQ, &req.base, &len, &err);
  if (!msg) return -1;
  int used = -1;
  for (int i = from < 0 ? 0 : from; i < count; ++i) {
    if (!list[i].host[0]) continue;
    char url[400];
    snprintf(url, sizeof url, "http://%s:%u%s", list[i].host, list[i].port, "/get_dsidx");
    auto* cr = new CssReq;
    cr->regionCode = regionCode;
    int e = 0;
    cr->http =
        vtl_rpc_http_post(w->serv, "POST", url, reinterpret_cast<const char*>(msg), len, onHttp, kCssTimeoutMs, cr, &e);
    if (!cr->http) {
      delete cr;
      continue;
    }
    w->inFlight.push_back(cr);
    VTL_LOG(1, VTL_LOG_INFO, "send req to css:%s, port:%u", list[i].host, list[i].port);
    used = i;
    break;
  }
  VTL_FREE(msg);
  return used;
}

void retry(Worker* w, int regionCode) {
  if (regionCode >= 0) {
    vtl_region_info* reg = findWorkRegion(w, uint32_t(regionCode));
    if (!reg) return;
    uint64_t next = uint64_t(reg->interval) * 2;
    reg->interval = uint32_t(next > kRegionIntervalMaxMs ? kRegionIntervalMaxMs : next);
    if (reg->css_index + 1 < reg->css_count) sendConfigRequest(w, regionCode, int(reg->css_index) + 1);
    publish(w);
    return;
  }
  if (w->cssTry >= kVtlConfiguredCss - 1) {
    VTL_LOG(1, VTL_LOG_WARNING, "update dsidx server request failed, local css cache");
    vtl_css_cache_read(cachePath(w).c_str());
    return;
  }
  sendConfigRequest(w, -1, w->cssTry + 1);
}

void fillRegion(vtl_region_info* reg, const Vtlpcss__Adk__GetDsidxResp* m) {
  VTL_LOG(1, VTL_LOG_INFO, "get region server list, region=%u", reg->region_code);
  auto fillDsidx = [](vtl_server_entry* out, uint32_t* count, Vtlpdsidx__Base__EntryAddr** in, size_t n,
                      const char* which) {
    size_t k = n < size_t(kVtlRegionServers) ? n : size_t(kVtlRegionServers);
    *count = uint32_t(k);
    for (size_t i = 0; i < k; ++i) {
      const Vtlpdsidx__Base__AddrInfo* a = in[i]->addr;
      if (!a || !a->addr) continue;
      vtl_server_entry_set(&out[i], in[i]->poid_eid, a->addr, a->tcp_port, a->udp_port);
      VTL_LOG(1, VTL_LOG_INFO, "get %s dsidx server %s(%s)", which, out[i].name, out[i].host);
    }
  };
  fillDsidx(reg->dsidx_1st, &reg->dsidx_1st_count, m->dsidx_list_1st, m->n_dsidx_list_1st, "1st");
  fillDsidx(reg->dsidx_2nd, &reg->dsidx_2nd_count, m->dsidx_list_2nd, m->n_dsidx_list_2nd, "2st");
  if (m->n_all_ets > 0) {
    size_t k = m->n_all_ets < size_t(kVtlRegionServers) ? m->n_all_ets : size_t(kVtlRegionServers);
    reg->ets_count = uint32_t(k);
    for (size_t i = 0; i < k; ++i) {
      const Vtlpets__Base__AddrInfo* a = m->all_ets[i]->addr;
      if (!a || !a->addr) continue;
      vtl_server_entry_set(&reg->ets[i], nullptr, a->addr, a->port, 0);
      VTL_LOG(1, VTL_LOG_INFO, "get ets server %s(%s)", reg->ets[i].name, reg->ets[i].host);
    }
  }
  if (reg->css_index < reg->css_count) reg->current_css = reg->css[reg->css_index];
  reg->interval = kRegionIntervalMs;
}

void applyFirstReply(Worker* w, const Vtlpcss__Adk__GetDsidxResp* m) {
  VTL_LOG(1, VTL_LOG_INFO, "get local region code %u", m->region_code);
  if (m->region_name) {
    w->work.regionName.assign(m->region_name, strnlen(m->region_name, 1023));
    VTL_LOG(1, VTL_LOG_INFO, "get local region name:%s", w->work.regionName.c_str());
  }
  if (m->has_isp_code) {
    g_localIsp = m->isp_code;
    VTL_LOG(1, VTL_LOG_INFO, "get local isp %u", m->isp_code);
  }
  std::vector<vtl_region_info> regions;
  size_t groups = m->n_all_css < size_t(kMaxRegions) ? m->n_all_css : size_t(kMaxRegions);
  for (size_t g = 0; g < groups; ++g) {
    const Vtlpcss__Base__Group* grp = m->all_css[g];
    vtl_region_info reg;
    memset(&reg, 0, sizeof reg);
    reg.region_code = grp->region_code;
    reg.interval = kRegionIntervalMs;
    VTL_LOG(1, VTL_LOG_INFO, "get region, region_code=%u", reg.region_code);
    size_t k = grp->n_css_list < size_t(kVtlRegionServers) ? grp->n_css_list : size_t(kVtlRegionServers);
    reg.css_count = uint32_t(k);
    for (size_t i = 0; i < k; ++i) {
      if (!grp->css_list[i]->addr) continue;
      vtl_server_entry_set(&reg.css[i], grp->css_list[i]->poid_eid, grp->css_list[i]->addr, grp->css_list[i]->port, 0);
      VTL_LOG(1, VTL_LOG_INFO, "get css server %s(%s)", reg.css[i].name, reg.css[i].host);
    }
    regions.push_back(reg);
  }
  int local = -1;
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].region_code == m->region_code) {
      local = int(i);
      break;
    }
  if (local < 0 && !regions.empty()) local = 0;
  w->work.regions = std::move(regions);
  w->work.localIndex = local;
  w->refreshMark = 0;
  // With no region known the first request goes out again after its usual wait.
  if (local >= 0) w->firstRequestSent = false;
  if (m->has_update_dsidx_interval && m->update_dsidx_interval >= 60)
    g_refreshInterval = int64_t(m->update_dsidx_interval) * 1000;
  writeCache(w);
  if (local >= 0) fillRegion(&w->work.regions[size_t(local)], m);
  publish(w);
}

void onHttp(vtl_http*, int error, int status, const char* body, int len, const sockaddr* peer, socklen_t plen,
            void* user) {
  auto* cr = static_cast<CssReq*>(user);
  Worker* w = g_worker;
  if (!w) return;
  if (peer && plen > 0) {
    char text[64] = "";
    vtl_sockaddr_ntop(peer, plen, text, sizeof text);
    VTL_LOG(1, VTL_LOG_INFO, "update dsidx server from css resp, css:%s", text);
  }
  for (size_t i = 0; i < w->inFlight.size(); ++i)
    if (w->inFlight[i] == cr) {
      w->inFlight.erase(w->inFlight.begin() + long(i));
      w->done.push_back(cr);
      break;
    }
  vtl_client_worker_on_css_reply(cr->regionCode, error, status, body, len);
}

void checkLocalAddrs(Worker* w) {
  if (w->addrChecked && !vtl_time_elapsed(&w->addrMark, kAddrCheckEveryMs)) return;
  if (!w->addrChecked) vtl_time_mark(&w->addrMark);
  w->addrChecked = true;
  vtl_local_addr now[kMaxLocalAddrs];
  int n = vtl_local_addresses(now, kMaxLocalAddrs, nullptr, 0, 0);
  bool same = n == w->localAddrCount;
  for (int i = 0; same && i < n; ++i)
    same = now[i].len == w->localAddrs[i].len && memcmp(&now[i].addr, &w->localAddrs[i].addr, now[i].len) == 0;
  if (same) return;
  for (int i = 0; i < n; ++i) w->localAddrs[i] = now[i];
  w->localAddrCount = n;
  VTL_LOG(1, VTL_LOG_NOTIFY, "local addr changed");
  for (auto& h : g_addrHooks) {
    vtl_addr_fn fn = h.load();
    if (fn) fn(0);
  }
}

void configUpkeep(Worker* w) {
  if (w->work.localIndex < 0) {
    if (w->cssPending) return;
    if (w->firstRequestSent && vtl_time_since(w->firstRequestMark) < kFirstRequestEveryMs) return;
    vtl_time_mark(&w->firstRequestMark);
    w->firstRequestSent = true;
    w->cssTry = 0;
    sendConfigRequest(w, -1, 0);
    return;
  }
  bool changed = false;
  if (w->refreshMark == 0 || vtl_time_since(w->refreshMark) >= g_refreshInterval.load()) {
    for (auto& reg : w->work.regions) {
      if (reg.in_flight) continue;
      vtl_time_mark(&reg.last_update);
      sendConfigRequest(w, int(reg.region_code), 0);
    }
    vtl_time_mark(&w->refreshMark);
    vtl_time_mark(&w->firstRequestMark);
    changed = true;
  } else {
    for (size_t i = 0; i < w->work.regions.size(); ++i) {
      vtl_region_info& reg = w->work.regions[i];
      int64_t wait = int(i) == w->work.localIndex ? int64_t(kRegionIntervalMs) : int64_t(reg.interval);
      if (vtl_time_since(reg.last_update) < wait) continue;
      if (reg.dsidx_1st_count == 0 && reg.dsidx_2nd_count == 0 && !reg.in_flight)
        sendConfigRequest(w, int(reg.region_code), 0);
      vtl_time_mark(&reg.last_update);
      changed = true;
    }
  }
  if (changed) publish(w);
}

void freeDone(Worker* w) {
  for (CssReq* cr : w->done) {
    vtl_rpc_http_free(cr->http);
    delete cr;
  }
  w->done.clear();
}

void idleWait(Worker* w) {
  std::unique_lock<std::mutex> g(w->idleMu);
  w->idleCv.wait_for(g, std::chrono::milliseconds(100), [w] { return !w->running.load(); });
}

void run(Worker* w) {
  pthread_setname_np(pthread_self(), "vtl_cli_worker");
  while (w->running.load()) {
    // An empty set has nothing to wait on: pace the loop in real time, like a poll with no sockets would,
    // and leave every time-out to the SDK clock.
    if (vtl_serv_count(w->serv) == 0 || vtl_serv_poll(w->serv, 100) < 0) idleWait(w);
    freeDone(w);
    configUpkeep(w);
    checkLocalAddrs(w);
    for (auto& h : g_tickHooks) {
      vtl_tick_fn fn = h.load();
      if (fn) fn();
    }
    // The daily statistics upload: it keeps its own pace (once a day) and runs one upload at a time.
    if (g_statsUpload.load() && !vtl_conn_stats_forbidden()) vtl_conn_stats_upload_tick(w->serv);
  }
}

}  // namespace

void vtl_client_worker_set_builtin_css(int index, const char* host, int port) {
  if (index < 1 || index >= kVtlConfiguredCss) return;
  std::lock_guard<std::mutex> g(g_settingsMu);
  g_builtinHost[index] = host ? host : "";
  g_builtinPort[index] = port > 0 && port <= 65535 ? port : kVtlCssDefaultPort;
}

void vtl_client_worker_set_stats_upload(int on) { g_statsUpload = on != 0; }

void vtl_client_worker_set_css_port(int port) {
  std::lock_guard<std::mutex> g(g_settingsMu);
  g_builtinPort[0] = port > 0 && port <= 65535 ? port : kVtlCssDefaultPort;
}

int vtl_client_worker_start(const char* dir, const char* countryCode) {
  std::lock_guard<std::mutex> g(g_startMu);
  if (g_worker.load()) return 0;
  publishTable(std::make_shared<Table>());
  g_localIsp = 0;
  g_refreshInterval = kDefaultRefreshMs;
  auto* w = new Worker;
  memset(w->configured, 0, sizeof w->configured);
  char buf[256] = "";
  const char* css0 = vtl_ini_css_addr(buf, sizeof buf);
  {
    std::lock_guard<std::mutex> s(g_settingsMu);
    if (css0) snprintf(w->configured[0].host, sizeof w->configured[0].host, "%s", css0);
    for (int i = 0; i < kVtlConfiguredCss; ++i) {
      if (i > 0) snprintf(w->configured[i].host, sizeof w->configured[i].host, "%s", g_builtinHost[i].c_str());
      w->configured[i].port = uint32_t(g_builtinPort[i]);
    }
  }
  std::string d = dir ? dir : "";
  for (char& c : d)
    if (c == '\\') c = '/';
  if (!d.empty() && d.back() != '/') d += '/';
  w->dir = d;
  if (!d.empty()) vtl_mkdir(d.c_str(), 1);
  w->serv = vtl_serv_create(1);
  if (!w->serv) {
    VTL_LOG(1, VTL_LOG_ERROR, "create network service failed");
    delete w;
    return VTL_ERR_INIT;
  }
  // Start resolving the configured hosts now, so the first request finds them in the cache.
  for (auto& e : w->configured)
    if (e.host[0]) {
      sockaddr_storage a;
      socklen_t alen = sizeof a;
      vtl_resolver_lookup(reinterpret_cast<sockaddr*>(&a), &alen, e.host, 0, VTL_FAMILY_ANY, 0);
    }
  w->country.assign(countryCode ? countryCode : "", countryCode ? strnlen(countryCode, 31) : 0);
  w->running = true;
  g_worker = w;
  // An application that exits without releasing the SDK still gets its worker joined before the statics it
  // reads are destroyed.
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit([] { vtl_client_worker_stop(); }); });
  try {
    w->thread = std::thread(run, w);
  } catch (...) {
    VTL_LOG(1, VTL_LOG_ERROR, "start worker thread failed");
    g_worker = nullptr;
    vtl_serv_destroy(w->serv);
    delete w;
    return VTL_ERR_THREAD;
  }
  return 0;
}

void vtl_client_worker_stop() {
  Worker* w;
  {
    std::lock_guard<std::mutex> g(g_startMu);
    w = g_worker;
    if (!w) return;
    w->running = false;
    vtl_worker_wake();
    std::lock_guard<std::mutex> i(w->idleMu);
    w->idleCv.notify_all();
  }
  if (w->thread.joinable()) w->thread.join();
  vtl_conn_stats_upload_stop_on(w->serv);  // an upload in flight gives its records back to the file
  for (CssReq* cr : w->inFlight) w->done.push_back(cr);
  w->inFlight.clear();
  freeDone(w);
  std::lock_guard<std::mutex> g(g_startMu);
  g_worker = nullptr;
  vtl_serv_destroy(w->serv);
  delete w;
  publishTable(std::make_shared<Table>());
}

vtl_serv* vtl_client_worker_serv() {
  Worker* w = g_worker;
  return w ? w->serv : nullptr;
}

void vtl_client_worker_set_tick_handler(int slot, vtl_tick_fn fn) {
  if (slot >= 0 && slot < 3) g_tickHooks[slot].store(fn);
}
void vtl_client_worker_set_addr_handler(int slot, vtl_addr_fn fn) {
  if (slot >= 0 && slot < 3) g_addrHooks[slot].store(fn);
}

void vtl_client_worker_on_css_reply(int regionCode, int error, int status, const char* body, int len) {
  Worker* w = g_worker;
  if (!w) return;
  if (regionCode < 0) {
    w->cssPending = false;
  } else if (vtl_region_info* reg = findWorkRegion(w, uint32_t(regionCode))) {
    reg->in_flight = 0;
  }
  if (error != 0 || status < 200 || status > 299) {
    VTL_LOG(1, VTL_LOG_ERROR, "update dsidx server failed, ec=%d, ret_code=%d", error, status);
    retry(w, regionCode);
    return;
  }
  const uint8_t* b = nullptr;
  int blen = 0;
  Vtlpcss__Adk__GetDsidxResp* m = nullptr;
  if (vtl_server_msg_body(reinterpret_cast<const uint8_t*>(body), len, VTL_SRV_CSS, 1, VTL_DIR_RESP, &b, &blen) == 0)
    m = VTL_PB_UNPACK(vtlpcss__adk__get_dsidx_resp, b, blen);
  if (!m) {
    VTL_LOG(1, VTL_LOG_ERROR, "parse update dsidx server response failed, ret=%d", VTL_ERR_PARSE);
    retry(w, regionCode);
    return;
  }
  if (regionCode < 0) {
    applyFirstReply(w, m);
  } else if (vtl_region_info* reg = findWorkRegion(w, uint32_t(regionCode))) {
    fillRegion(reg, m);
    publish(w);
  }
  VTL_PB_FREE(vtlpcss__adk__get_dsidx_resp, m);
}

int vtl_css_cache_parse(const uint8_t* data, int len, int* localIndex, vtl_region_info* regions, int capacity) {
  if (!data || len < 12) return -1;
  if (data[0] != 'c' || data[1] != 's' || data[2] != 's' || data[3] != 1) return -1;
  uint32_t local = vtl_get_u32(data + 4);
  uint32_t count = vtl_get_u32(data + 8);
  if (count < 1 || count > uint32_t(kMaxRegions) || int(count) > capacity) return -1;
  if (uint64_t(len) != 12 + uint64_t(count) * sizeof(vtl_region_info)) return -1;
  // A local index outside the table would make every local look-up read past it.
  if (local >= count) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t rec[sizeof(vtl_region_info)];
    memcpy(rec, data + 12 + i * sizeof(vtl_region_info), sizeof rec);
    maskBytes(rec, sizeof rec);
    memcpy(&regions[i], rec, sizeof rec);
    // Counts and texts come from a file: bound them before any look-up trusts them.
    vtl_region_info& r = regions[i];
    auto clampList = [](vtl_server_entry* list, uint32_t* n) {
      if (*n > uint32_t(kVtlRegionServers)) *n = kVtlRegionServers;
      for (int k = 0; k < kVtlRegionServers; ++k) {
        list[k].name[sizeof list[k].name - 1] = 0;
        list[k].host[sizeof list[k].host - 1] = 0;
      }
    };
    clampList(r.css, &r.css_count);
    clampList(r.dsidx_1st, &r.dsidx_1st_count);
    clampList(r.dsidx_2nd, &r.dsidx_2nd_count);
    clampList(r.ets, &r.ets_count);
    r.current_css.name[sizeof r.current_css.name - 1] = 0;
    r.current_css.host[sizeof r.current_css.host - 1] = 0;
    if (r.css_index >= uint32_t(kVtlRegionServers)) r.css_index = 0;
    r.in_flight = 0;
    if (r.interval == 0 || r.interval > kRegionIntervalMaxMs) r.interval = kRegionIntervalMs;
  }
  *localIndex = int(local);
  return int(count);
}

int vtl_css_cache_read(const char* path) {
  Worker* w = g_worker;
  if (!w || !path) return -1;
  char* data = nullptr;
  int len = 0;
  if (vtl_file_read_all(path, &data, &len, 0) < 0 || !data) return -1;
  std::vector<vtl_region_info> regions(kMaxRegions);
  int local = -1;
  int n = vtl_css_cache_parse(reinterpret_cast<uint8_t*>(data), len, &local, regions.data(), kMaxRegions);
  VTL_FREE(data);
  if (n <= 0) {
    VTL_LOG(1, VTL_LOG_WARNING, "read css cache failed, path=%s", path);
    return -1;
  }
  regions.resize(size_t(n));
  w->work.regions = std::move(regions);
  w->work.localIndex = local;
  publish(w);
  return 0;
}

void vtl_region_dsidx_lists(uint32_t regionCode, vtl_server_entry* first, int* firstCount, vtl_server_entry* second,
                            int* secondCount) {
  if (firstCount) *firstCount = 0;
  if (secondCount) *secondCount = 0;
  auto t = snapshot();
  if (!t) return;
  const vtl_region_info* r = findRegion(*t, regionCode);
  if (!r) return;
  if (first && firstCount) {
    *firstCount = int(r->dsidx_1st_count);
    memcpy(first, r->dsidx_1st, sizeof(vtl_server_entry) * r->dsidx_1st_count);
  }
  if (second && secondCount) {
    *secondCount = int(r->dsidx_2nd_count);
    memcpy(second, r->dsidx_2nd, sizeof(vtl_server_entry) * r->dsidx_2nd_count);
  }
}

int vtl_region_codes(uint32_t* codes, int capacity) {
  auto t = snapshot();
  if (!t || !codes) return 0;
  int n = 0;
  for (auto& r : t->regions) {
    if (n >= capacity) break;
    codes[n++] = r.region_code;
  }
  return n;
}

void vtl_region_find_dsidx_name(uint32_t regionCode, const char* host, char* name, int nameSize) {
  if (!name || nameSize <= 0) return;
  name[0] = 0;
  auto t = snapshot();
  if (!t || !host) return;
  auto search = [&](const vtl_region_info& r) {
    for (uint32_t i = 0; i < r.dsidx_1st_count; ++i)
      if (strcmp(r.dsidx_1st[i].host, host) == 0) return r.dsidx_1st[i].name;
    for (uint32_t i = 0; i < r.dsidx_2nd_count; ++i)
      if (strcmp(r.dsidx_2nd[i].host, host) == 0) return r.dsidx_2nd[i].name;
    return static_cast<const char*>(nullptr);
  };
  const vtl_region_info* own = findRegion(*t, regionCode);
  const char* found = own ? search(*own) : nullptr;
  for (size_t i = 0; !found && i < t->regions.size(); ++i)
    if (&t->regions[i] != own) found = search(t->regions[i]);
  if (found) snprintf(name, size_t(nameSize), "%s", found);
}

int vtl_region_ets_list(uint32_t regionCode, vtl_server_entry* out) {
  auto t = snapshot();
  if (!t) return 0;
  const vtl_region_info* r = findRegion(*t, regionCode);
  if (!r) return 0;
  if (out) memcpy(out, r->ets, sizeof(vtl_server_entry) * r->ets_count);
  return int(r->ets_count);
}

int vtl_region_current_css(uint32_t regionCode, vtl_server_entry* out) {
  auto t = snapshot();
  if (!t) return -1;
  const vtl_region_info* r = findRegion(*t, regionCode);
  if (!r) return -1;
  if (out) *out = r->current_css;
  return 0;
}

int vtl_region_info_copy(uint32_t regionCode, vtl_region_info* out) {
  auto t = snapshot();
  if (!t) return -1;
  const vtl_region_info* r = findRegion(*t, regionCode);
  if (!r) return -1;
  if (out) *out = *r;
  return 0;
}

int vtl_local_region_name(char* out, int size) {
  auto t = snapshot();
  if (!t || t->regionName.empty() || !out || size <= 0) return 0;
  snprintf(out, size_t(size), "%s", t->regionName.c_str());
  return 1;
}

const char* vtlc_get_local_region_name() {
  // The table may change at any time: each caller's thread keeps its own copy of the name.
  thread_local std::string name;
  auto t = snapshot();
  if (!t || t->regionName.empty()) return nullptr;
  name = t->regionName;
  return name.c_str();
}

uint32_t vtl_local_isp_code() { return g_localIsp.load(); }

int vtl_local_region_index() {
  auto t = snapshot();
  return t ? t->localIndex : -1;
}

int64_t vtl_client_worker_refresh_interval() { return g_refreshInterval.load(); }
