/*
 * Builds the list of socket addresses this machine can be reached at. A table of interface
 * entries, from the system or from a registered replacement, is filtered by family, name and
 * loopback into the caller's array. The service listing runs that same filter, stamps the service
 * port on the results and appends public addresses. The replaceable sources are atomic pointers,
 * and no other state outlives a call.
 */
#include "VtlSDK/src/net/vtl_localaddr.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>

#include "VtlSDK/src/net/vtl_resolver.h"

namespace {

// getifaddrs rather than an interface-configuration request: the latter lists no IPv6 addresses on Linux.
std::vector<vtl_ifaddr_entry> SystemTable() {
  std::vector<vtl_ifaddr_entry> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs reports a null address for an interface that has none, so this check must precede
    // the family read.
    if (!i->ifa_addr || !i->ifa_name) continue;
    int fam = i->ifa_addr->sa_family;
    if (fam != AF_INET && fam != AF_INET6) continue;
    vtl_ifaddr_entry e;
    e.ifname = i->ifa_name;
    std::memcpy(&e.addr, i->ifa_addr, fam == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    out.push_back(std::move(e));
  }
  freeifaddrs(list);
  return out;
}

std::atomic<vtl_ifaddr_source_fn> g_source{nullptr};

bool IsLoopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    return v4->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
  return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
}

}  // namespace

void vtl_set_ifaddr_source(vtl_ifaddr_source_fn fn) { g_source.store(fn); }

int vtl_local_addresses(vtl_local_addr* items, int max, const char* ifname, int family, int keepLoopback) {
  if (!items || max <= 0) return 0;
  if (family != VTL_FAMILY_ANY && family != VTL_FAMILY_IPV4 && family != VTL_FAMILY_IPV6) return 0;
  // Loaded once, so the null test and the call see the same pointer even if the source is swapped
  // meanwhile.
  vtl_ifaddr_source_fn src = g_source.load();
  std::vector<vtl_ifaddr_entry> table = src ? src() : SystemTable();
  // The SDK's IPv6 value is 30, unlike Linux's AF_INET6, so the request becomes flags instead of
  // being compared with ss_family.
  bool wantV4 = family == VTL_FAMILY_ANY || family == VTL_FAMILY_IPV4;
  bool wantV6 = family == VTL_FAMILY_ANY || family == VTL_FAMILY_IPV6;
  bool byName = ifname && ifname[0];
  int n = 0;
  for (const vtl_ifaddr_entry& e : table) {
    if (n >= max) break;
    int fam = e.addr.ss_family;
    if (!((fam == AF_INET && wantV4) || (fam == AF_INET6 && wantV6))) continue;
    if (byName && e.ifname != ifname) continue;
    if (!keepLoopback && IsLoopback(e.addr)) continue;
    items[n] = vtl_local_addr{};
    items[n].len = fam == AF_INET ? socklen_t(sizeof(sockaddr_in)) : socklen_t(sizeof(sockaddr_in6));
    std::memcpy(&items[n].addr, &e.addr, items[n].len);
    ++n;
    // Reached only after the family and loopback filters, so skipped entries of the named
    // interface do not end the search.
    if (byName) break;
  }
  return n;
}

namespace {
std::atomic<vtl_service_addr_fn> g_serviceAddrs[2];
}  // namespace

void vtl_set_service_addr_source(int side, vtl_service_addr_fn fn) {
  if (side == 0 || side == 1) g_serviceAddrs[side].store(fn);
}

int vtl_local_service_addresses(int side, vtl_local_addr* items, int max) {
  if (!items || max <= 0 || (side != 0 && side != 1)) return 0;
  int n = vtl_local_addresses(items, max, nullptr, 0, 0);
  int port = 0;
  sockaddr_storage pub[8];
  int pubCount = 0;
  if (vtl_service_addr_fn fn = g_serviceAddrs[side].load()) pubCount = fn(&port, pub, 8);
  for (int i = 0; i < n; ++i) {
    if (items[i].addr.ss_family == AF_INET)
      reinterpret_cast<sockaddr_in*>(&items[i].addr)->sin_port = htons(uint16_t(port));
    else if (items[i].addr.ss_family == AF_INET6)
      reinterpret_cast<sockaddr_in6*>(&items[i].addr)->sin6_port = htons(uint16_t(port));
  }
  // Runs after the port loop, so public addresses keep their own ports. With max 4 and three
  // interface addresses, only pub[0] fits.
  for (int i = 0; i < pubCount && i < 8 && n < max; ++i) {
    items[n].addr = pub[i];
    items[n].len = pub[i].ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    ++n;
  }
  return n;
}
