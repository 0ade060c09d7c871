// The only file that calls the UPnP client library (miniupnpc): its interface changed across releases
// (UPNP_GetValidIGD gained arguments), so the differences stay here.
#include "VtlSDK/src/net/vtl_upnp.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/portlistingparse.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_container.h"
#include "VtlSDK/src/kernel/vtl_log.h"

namespace {

constexpr int64_t kPeriodMs = 900000;
constexpr int kListMax = 500;
constexpr int kAddAttempts = 5;

struct PortEntry {
  uint32_t privatePort;
  uint32_t publicPort;  // 0: not mapped
};

struct Existing {
  int externalPort;
  int internalPort;
  std::string client;
};

struct UpnpState {
  std::atomic<int> enabledSetting{1};
  std::atomic<bool> running{false};
  std::atomic<bool> pending{false};
  std::atomic<int> enabled{0};
  char desc[256] = {};
  vtl_thread* worker = nullptr;
  vtl_mutex* mu = nullptr;
  vtl_array* ports = nullptr;  // guarded by mu
  char publicAddr[64] = {};    // guarded by mu
  // From start until the state is freed: by stop, or by a worker that outlived stop's wait once it ends.
  std::atomic<bool> live{false};
  std::atomic<bool> handedOff{false};  // a stop left the state to a worker that had not ended
  std::atomic<void (*)()> discoverHook{nullptr};
};

UpnpState& st() {
  static UpnpState* s = new UpnpState;  // outlives a worker that did not end in time
  return *s;
}

#define UPNP_LOG(level, ...)                                    \
  do {                                                          \
    vtl_log_write(1, (level), __FILE__, __LINE__, __VA_ARGS__); \
    vtl_log_write(0, (level), __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

PortEntry* findPort(uint32_t port) {
  UpnpState& s = st();
  for (int i = 0; i < vtl_array_size(s.ports); ++i) {
    auto* e = static_cast<PortEntry*>(vtl_array_at(s.ports, i));
    if (e->privatePort == port) return e;
  }
  return nullptr;
}

// The gateway's existing UDP mappings: the list call first, then entry by entry. False when the read failed.
bool readMappings(const UPNPUrls& urls, const IGDdatas& data, std::vector<Existing>& out) {
  PortMappingParserData list{};
  int r = UPNP_GetListOfPortMappings(urls.controlURL, data.first.servicetype, "30000", "65535", "UDP", "1000", &list);
  if (r == UPNPCOMMAND_SUCCESS && list.l_head) {
    for (PortMapping* m = list.l_head; m; m = m->l_next)
      out.push_back({m->externalPort, m->internalPort, m->internalClient});
    FreePortListing(&list);
    return true;
  }
  FreePortListing(&list);
  for (int i = 0; i < kListMax; ++i) {
    char index[16], ext[6] = {}, client[16] = {}, internal[6] = {}, proto[4] = {}, desc[80] = {}, enabled[4] = {},
                    remote[64] = {}, duration[16] = {};
    snprintf(index, sizeof index, "%d", i);
    r = UPNP_GetGenericPortMappingEntry(urls.controlURL, data.first.servicetype, index, ext, client, internal, proto,
                                        desc, enabled, remote, duration);
    if (r == 402 || r == 501 || r == 713) break;
    if (r != UPNPCOMMAND_SUCCESS) {
      UPNP_LOG(VTL_LOG_ERROR, "upnp get generic port mapping failed, err=%s", strupnperror(r));
      return false;
    }
    // Only a UDP forward carries the transport; a TCP one on the same port would be reported in vain.
    if (strcmp(proto, "UDP") != 0) continue;
    client[sizeof client - 1] = 0;
    out.push_back({atoi(ext), atoi(internal), client});
  }
  return true;
}

void refresh() {
  UpnpState& s = st();
  {
    // Nothing to map: the gateway is not bothered.
    vtl_mutex_lock(s.mu);
    bool empty = vtl_array_size(s.ports) == 0;
    vtl_mutex_unlock(s.mu);
    if (empty) return;
  }
  if (void (*hook)() = s.discoverHook.load()) {
    hook();  // a test stands in for the network
    return;
  }
  int err = 0;
  UPNPDev* devs = upnpDiscover(1000, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &err);
  if (!devs) {
    UPNP_LOG(VTL_LOG_DEBUG, "upnp can not find net device");
    return;
  }
  UPNPUrls urls{};
  IGDdatas data{};
  char lan[32] = {};
#if MINIUPNPC_API_VERSION >= 18
  char wan[64] = {};
  int r = UPNP_GetValidIGD(devs, &urls, &data, lan, sizeof lan, wan, sizeof wan);
  bool usable = r == 1 || r == 2 || r == 3;
#else
  int r = UPNP_GetValidIGD(devs, &urls, &data, lan, sizeof lan);
  bool usable = r == 1 || r == 2;
#endif
  if (!usable) {
    UPNP_LOG(VTL_LOG_DEBUG, "upnp unsupport igd version, ret=%d", r);
    if (r != 0) FreeUPNPUrls(&urls);
    freeUPNPDevlist(devs);
    return;
  }
  char pub[64] = {};
  r = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, pub);
  if (r != UPNPCOMMAND_SUCCESS) {
    UPNP_LOG(VTL_LOG_ERROR, "upnp get pub addr failed, err=%s", strupnperror(r));
  } else {
    vtl_mutex_lock(s.mu);
    snprintf(s.publicAddr, sizeof s.publicAddr, "%s", pub);
    vtl_mutex_unlock(s.mu);
    std::vector<Existing> existing;
    if (!readMappings(urls, data, existing)) {
      UPNP_LOG(VTL_LOG_ERROR, "upnp get port mappings list failed, ret=%d", -1);
    } else {
      // The ports are copied out so that registrations and look-ups never wait for the gateway.
      std::vector<uint32_t> todo;
      vtl_mutex_lock(s.mu);
      for (int i = 0; i < vtl_array_size(s.ports); ++i)
        todo.push_back(static_cast<PortEntry*>(vtl_array_at(s.ports, i))->privatePort);
      vtl_mutex_unlock(s.mu);
      for (uint32_t priv : todo) {
        uint32_t mapped = 0;
        for (const auto& e : existing)
          if (uint32_t(e.internalPort) == priv && e.client == lan && e.externalPort > 0) {
            mapped = uint32_t(e.externalPort);
            UPNP_LOG(VTL_LOG_DEBUG, "upnp map exist");
            break;
          }
        for (int attempt = 0; !mapped && attempt < kAddAttempts; ++attempt) {
          int pubPort = rand() % 30000 + 30000;
          char ext[16], in[16];
          snprintf(ext, sizeof ext, "%d", pubPort);
          snprintf(in, sizeof in, "%u", priv);
          r = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, ext, in, lan, s.desc, "UDP", nullptr,
                                  "86340");
          if (r == UPNPCOMMAND_SUCCESS) {
            mapped = uint32_t(pubPort);
            UPNP_LOG(VTL_LOG_NOTIFY, "upnp map %s:%d to %s:%d", lan, int(priv), pub, pubPort);
          } else {
            UPNP_LOG(VTL_LOG_ERROR, "upnp add port mapping failed, pri_addr=%s, pri_por=%d, pub_port=%d, err=%s", lan,
                     int(priv), pubPort, strupnperror(r));
          }
        }
        if (!mapped) {
          UPNP_LOG(VTL_LOG_ERROR, "upnp map failed, lan_addr:%s:%d", lan, int(priv));
          continue;
        }
        vtl_mutex_lock(s.mu);
        if (PortEntry* e = findPort(priv)) e->publicPort = mapped;
        vtl_mutex_unlock(s.mu);
      }
    }
  }
  FreeUPNPUrls(&urls);
  freeUPNPDevlist(devs);
}

void* workerMain(void*) {
  UpnpState& s = st();
  int64_t mark = vtl_steady_ms();
  while (s.running.load()) {
    vtl_worker_sleep(s.running, 100);
    if (!s.running.load()) break;
    bool due;
    int64_t now = vtl_steady_ms();
    if (now - mark >= kPeriodMs || now < mark) {
      mark = now;
      due = s.enabled != 0;
    } else {
      due = s.pending.load();
    }
    if (!due) continue;
    UPNP_LOG(VTL_LOG_DEBUG, "vtl upnp update mapping");
    s.pending = false;
    refresh();
  }
  return nullptr;
}

}  // namespace

void vtl_upnp_set_enabled_setting(int enabled) { st().enabledSetting = enabled ? 1 : 0; }
int vtl_upnp_enabled_setting() { return st().enabledSetting.load(); }

int vtl_upnp_start(const char* desc, int enabled) {
  UpnpState& s = st();
  if (s.running.load()) return VTL_ERR;
  // A worker an earlier stop could not wait out still owns the state: a second one must not start beside it.
  if (s.live.load()) {
    UPNP_LOG(VTL_LOG_WARNING, "upnp start refused, the previous worker has not ended");
    return VTL_ERR;
  }
  s.live = true;
  s.pending = false;
  s.enabled = enabled;
  snprintf(s.desc, sizeof s.desc, "%s", desc ? desc : "");
  s.publicAddr[0] = 0;
  s.mu = vtl_mutex_create();
  s.ports = vtl_array_create(int(sizeof(PortEntry)), 4);
  if (!s.mu || !s.ports) {
    vtl_upnp_stop();
    return VTL_ERR;
  }
  s.running = true;
  s.worker = vtl_thread_create(workerMain, nullptr, 0, "vtl_upnp_worker");
  if (!s.worker) {
    printf("g_upnp_ctx.worker_thread create failed\n");
    vtl_upnp_stop();
    return VTL_ERR;
  }
  return 0;
}

namespace {
void freeState(void*) {
  UpnpState& s = st();
  if (s.mu) {
    vtl_mutex_lock(s.mu);
    if (s.ports) vtl_array_destroy(s.ports);
    s.ports = nullptr;
    vtl_mutex_unlock(s.mu);
    vtl_mutex_destroy(s.mu);
  } else if (s.ports) {
    vtl_array_destroy(s.ports);
  }
  s.ports = nullptr;
  s.mu = nullptr;
  s.pending = false;
  s.enabled = 0;
  s.desc[0] = 0;
  s.publicAddr[0] = 0;
  s.handedOff = false;
  s.live = false;
}
}  // namespace

void vtl_upnp_stop() {
  UpnpState& s = st();
  s.running = false;
  vtl_worker_wake();
  vtl_thread* worker = s.worker;
  s.worker = nullptr;
  if (!worker) {
    if (!s.handedOff.load()) freeState(nullptr);
    return;
  }
  if (!vtl_thread_wait_exit(worker, 1000)) {
    // It may be inside the UPnP client library for seconds yet: the state goes when it returns.
    UPNP_LOG(VTL_LOG_WARNING, "wait work thread timeout");
    s.handedOff = true;
  }
  vtl_thread_free_after(worker, freeState, nullptr);
}

void vtl_upnp_set_discover_hook(void (*hook)()) { st().discoverHook = hook; }

int vtl_upnp_add_port(uint32_t privatePort) {
  UpnpState& s = st();
  if (!s.mu) return VTL_ERR;
  vtl_mutex_lock(s.mu);
  PortEntry* e = findPort(privatePort);
  if (!e) {
    e = static_cast<PortEntry*>(vtl_array_push(s.ports));
    if (e) e->privatePort = privatePort;
  }
  if (e) {
    e->publicPort = 0;
    s.pending = s.enabled != 0;
  }
  vtl_mutex_unlock(s.mu);
  return e ? 0 : VTL_ERR;
}

int vtl_upnp_get_public_addr(uint32_t privatePort, sockaddr* out, socklen_t* len) {
  UpnpState& s = st();
  if (!out || !len || *len < socklen_t(sizeof(sockaddr_in)) || !s.mu) return VTL_ERR;
  vtl_mutex_lock(s.mu);
  PortEntry* e = findPort(privatePort);
  in_addr a{};
  bool ok = e && e->publicPort != 0 && s.publicAddr[0] && inet_pton(AF_INET, s.publicAddr, &a) == 1;
  uint32_t port = e ? e->publicPort : 0;
  vtl_mutex_unlock(s.mu);
  if (!ok) return VTL_ERR;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(uint16_t(port));
  sin.sin_addr = a;
  memcpy(out, &sin, sizeof sin);
  *len = sizeof sin;
  return 0;
}

void vtl_upnp_refresh() {
  UpnpState& s = st();
  s.pending = s.enabled != 0;
}
