#include "VtlSDK/src/net/vtl_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_container.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "platform/base/resolve.h"

namespace {

struct Record {
  char host[256];
  int64_t created;
  int64_t lookupStart;
  int hasV4;
  sockaddr_in v4;
  int hasV6;
  sockaddr_in6 v6;
};

// Through the process's resolver with a bound: a DNS server that never answers holds no look-up thread of ours
// past it, and the resolver's own threads never hold a stop.
constexpr int kSystemLookupBoundMs = 10000;
int systemLookup(const char* host, int family, sockaddr_storage* out, socklen_t* len) {
  const tv::ResolvedAddresses found = tv::resolveHost(host, family, SOCK_STREAM, kSystemLookupBoundMs);
  for (const tv::ResolvedAddress& a : found) {
    if (a.length > sizeof *out || (family != AF_UNSPEC && a.family != family)) continue;
    memcpy(out, &a.addr, a.length);
    *len = a.length;
    return 0;
  }
  return -1;
}

std::atomic<vtl_resolver_system_fn> g_system{systemLookup};
vtl_mutex* g_mu = nullptr;  // created once, kept
std::atomic<int> g_mutexState{0};
vtl_array* g_cache = nullptr;  // guarded by g_mu
int g_lastIndex = 0;           // guarded by g_mu
int64_t g_lifetimeMs = 0;      // guarded by g_mu
int64_t g_holdMs = 0;          // guarded by g_mu
int g_nat64 = 0;               // guarded by g_mu
in6_addr g_prefix{};           // guarded by g_mu
char g_probeHost[256];
std::atomic<int> g_probeState{0};  // 0 none, 1 being set, 2 set
std::atomic<bool> g_running{false};
vtl_thread* g_worker = nullptr;
std::atomic<bool> g_started{false};

void ensureMutex() {
  int expected = 0;
  if (g_mutexState.compare_exchange_strong(expected, 1)) {
    g_mu = vtl_mutex_create();
    g_mutexState = 2;
  }
  while (g_mutexState.load() != 2) vtl_sleep_ms(1);
}

Record* findLocked(const char* host) {
  int n = vtl_array_size(g_cache);
  if (g_lastIndex < n) {
    auto* r = static_cast<Record*>(vtl_array_at(g_cache, g_lastIndex));
    if (strcmp(r->host, host) == 0) return r;
  }
  for (int i = 0; i < n; ++i) {
    auto* r = static_cast<Record*>(vtl_array_at(g_cache, i));
    if (strcmp(r->host, host) == 0) {
      g_lastIndex = i;
      return r;
    }
  }
  return nullptr;
}

// Bumped by every stop: a look-up thread of an earlier run neither probes nor asks the name source again.
std::atomic<uint32_t> g_generation{0};
// Look-up threads under way: a stop waits for them, bounded, so none is still asking the name source (or about to
// take the cache's lock) once the resolver has been stopped and its caller goes on to tear down what they use.
std::atomic<int> g_lookups{0};

void* dnsThread(void* arg) {
  char* host = static_cast<char*>(arg);
  uint32_t gen;
  memcpy(&gen, host + strlen(host) + 1, sizeof gen);
  if (gen != g_generation.load()) {
    VTL_FREE(host);
    g_lookups--;
    return nullptr;
  }
  vtl_resolver_nat64_probe(host);
  vtl_resolver_system_fn fn = g_system.load();
  for (int family : {AF_INET, AF_INET6}) {
    if (gen != g_generation.load()) break;
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (fn(host, family, &ss, &len) != 0) continue;
    vtl_mutex_lock(g_mu);
    Record* r = g_cache ? findLocked(host) : nullptr;
    if (r && ss.ss_family == AF_INET && family == AF_INET) {
      memcpy(&r->v4, &ss, sizeof r->v4);
      r->v4.sin_port = 0;
      r->hasV4 = 1;
    } else if (r && ss.ss_family == AF_INET6 && family == AF_INET6) {
      memcpy(&r->v6, &ss, sizeof r->v6);
      r->v6.sin6_port = 0;
      r->hasV6 = 1;
    }
    vtl_mutex_unlock(g_mu);
  }
  VTL_FREE(host);
  g_lookups--;
  return nullptr;
}

void* workerThread(void*) {
  int64_t mark = vtl_steady_ms();
  while (g_running.load()) {
    if (vtl_time_elapsed(&mark, 10000) != 0 && g_probeState.load() == 2) vtl_resolver_nat64_probe(nullptr);
    vtl_worker_sleep(g_running, 100);
  }
  return nullptr;
}

}  // namespace

void vtl_resolver_set_system(vtl_resolver_system_fn fn) { g_system = fn ? fn : systemLookup; }

int vtl_resolver_start(int lifetimeSec, int failureHoldSec) {
  ensureMutex();
  vtl_mutex_lock(g_mu);
  g_lifetimeMs = int64_t(lifetimeSec) * 1000;
  g_holdMs = int64_t(failureHoldSec) * 1000;
  if (g_started.load()) {  // a second start keeps the running worker and cache
    vtl_mutex_unlock(g_mu);
    return 0;
  }
  g_cache = vtl_array_create(sizeof(Record), 4);
  vtl_mutex_unlock(g_mu);
  if (!g_cache) return -1;
  g_running = true;
  g_worker = vtl_thread_create(workerThread, nullptr, 0, "vtl_resol_work");
  if (!g_worker) {
    vtl_resolver_stop();
    return -1;
  }
  g_started = true;
  return 0;
}

void vtl_resolver_stop() {
  ensureMutex();
  g_running = false;
  vtl_worker_wake();
  if (g_worker) {
    vtl_thread_stop(g_worker, 1000, "wait work thread timeout");
    g_worker = nullptr;
  }
  vtl_mutex_lock(g_mu);
  vtl_array_destroy(g_cache);
  g_cache = nullptr;
  g_started = false;
  // A later start learns the network afresh: the probe host and its prefix belong to this run.
  g_generation++;
  g_nat64 = 0;
  g_prefix = in6_addr{};
  int set = 2;
  g_probeState.compare_exchange_strong(set, 0);
  vtl_mutex_unlock(g_mu);
  // The system's look-up cannot be cut short; one that outlasts the bound finds the generation moved on and the
  // cache gone when it ends, and touches nothing else. Real time, whatever clock the library runs on.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (g_lookups.load() > 0 && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int vtl_resolver_numeric(sockaddr* out, socklen_t* len, const char* text, int port, int hint) {
  if (!out || !len || !text) return -1;
  if (hint == VTL_FAMILY_ANY || hint == VTL_FAMILY_IPV4) {
    in_addr a4;
    if (inet_pton(AF_INET, text, &a4) == 1) {
      if (*len < socklen_t(sizeof(sockaddr_in))) return -1;
      sockaddr_in s{};
      s.sin_family = AF_INET;
      s.sin_port = htons(uint16_t(port));
      s.sin_addr = a4;
      memcpy(out, &s, sizeof s);
      *len = sizeof s;
      return 0;
    }
  }
  if (hint == VTL_FAMILY_ANY || hint == VTL_FAMILY_IPV6) {
    in6_addr a6;
    if (inet_pton(AF_INET6, text, &a6) == 1) {
      if (*len < socklen_t(sizeof(sockaddr_in6))) return -1;
      sockaddr_in6 s{};
      s.sin6_family = AF_INET6;
      s.sin6_port = htons(uint16_t(port));
      s.sin6_addr = a6;
      memcpy(out, &s, sizeof s);
      *len = sizeof s;
      return 0;
    }
  }
  return -1;
}

int vtl_resolver_lookup(sockaddr* out, socklen_t* len, const char* host, int port, int hint, int ms) {
  if (!out || !len || !host || !*host || !g_started.load()) return -1;
  if (hint != VTL_FAMILY_ANY && hint != VTL_FAMILY_IPV4 && hint != VTL_FAMILY_IPV6) return -1;
  if (strlen(host) > 255) return -1;
  socklen_t room = *len;
  if (vtl_resolver_numeric(out, len, host, port, hint) == 0) {
    vtl_mutex_lock(g_mu);
    bool map = g_nat64 && out->sa_family == AF_INET && room >= socklen_t(sizeof(sockaddr_in6));
    if (map) {
      sockaddr_in v4;
      memcpy(&v4, out, sizeof v4);
      sockaddr_in6 v6{};
      v6.sin6_family = AF_INET6;
      v6.sin6_port = v4.sin_port;
      v6.sin6_addr = g_prefix;
      memcpy(&v6.sin6_addr.s6_addr[12], &v4.sin_addr, 4);
      memcpy(out, &v6, sizeof v6);
      *len = sizeof v6;
    }
    vtl_mutex_unlock(g_mu);
    return 0;
  }
  *len = room;
  for (;;) {
    vtl_mutex_lock(g_mu);
    if (!g_cache) {
      vtl_mutex_unlock(g_mu);
      return -1;
    }
    Record* r = findLocked(host);
    if (!r) {
      r = static_cast<Record*>(vtl_array_push(g_cache));
      if (!r) {
        vtl_mutex_unlock(g_mu);
        return -1;
      }
      memset(r, 0, sizeof *r);
      snprintf(r->host, sizeof r->host, "%s", host);
      r->created = vtl_steady_ms();
      g_lastIndex = vtl_array_size(g_cache) - 1;
    }
    int64_t interval = (r->hasV4 || r->hasV6) ? g_lifetimeMs : g_holdMs;
    if (r->lookupStart == 0 || vtl_time_elapsed(&r->lookupStart, interval) != 0) {
      r->lookupStart = vtl_steady_ms();
      // The host with the run's generation behind its terminator.
      size_t hl = strlen(host);
      char* copy = static_cast<char*>(VTL_MALLOC(hl + 1 + sizeof(uint32_t)));
      if (copy) {
        memcpy(copy, host, hl + 1);
        uint32_t gen = g_generation.load();
        memcpy(copy + hl + 1, &gen, sizeof gen);
      }
      if (copy) g_lookups++;
      vtl_thread* t = copy ? vtl_thread_create(dnsThread, copy, 0, "vtl_resol_dns") : nullptr;
      if (!t) {
        if (copy) g_lookups--;
        VTL_FREE(copy);
        vtl_mutex_unlock(g_mu);
        return -1;
      }
      vtl_thread_free(t);
    }
    int result = 1;  // 1: keep waiting
    if ((hint == VTL_FAMILY_ANY || hint == VTL_FAMILY_IPV4) && r->hasV4) {
      if (room < socklen_t(sizeof(sockaddr_in)))
        result = -1;
      else {
        sockaddr_in a = r->v4;
        a.sin_port = htons(uint16_t(port));
        memcpy(out, &a, sizeof a);
        *len = sizeof a;
        result = 0;
      }
    } else if ((hint == VTL_FAMILY_ANY || hint == VTL_FAMILY_IPV6) && r->hasV6) {
      if (room < socklen_t(sizeof(sockaddr_in6)))
        result = -1;
      else {
        sockaddr_in6 a = r->v6;
        a.sin6_port = htons(uint16_t(port));
        memcpy(out, &a, sizeof a);
        *len = sizeof a;
        result = 0;
      }
    }
    int64_t created = r->created;
    vtl_mutex_unlock(g_mu);
    if (result <= 0) return result;
    if (vtl_steady_ms() - created >= ms || vtl_steady_ms() < created) return -1;
    vtl_sleep_ms(10);
  }
}

void vtl_resolver_nat64_probe(const char* host) {
  if (host && *host) {
    int expected = 0;
    if (g_probeState.compare_exchange_strong(expected, 1)) {
      snprintf(g_probeHost, sizeof g_probeHost, "%s", host);
      g_probeState = 2;
    }
  }
  if (g_probeState.load() == 0) return;
  while (g_probeState.load() != 2) vtl_sleep_ms(1);
  sockaddr_storage ss{};
  socklen_t len = 0;
  int r = g_system.load()(g_probeHost, AF_UNSPEC, &ss, &len);
  ensureMutex();
  vtl_mutex_lock(g_mu);
  if (r == 0 && ss.ss_family == AF_INET6) {
    g_prefix = reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr;
    g_nat64 = 1;
  } else {
    g_nat64 = 0;
  }
  vtl_mutex_unlock(g_mu);
}
