// Name resolution that never blocks a caller on the system resolver: host names go into a process-wide
// cache filled by short-lived look-up threads; a caller polls the cache up to its own time-out. Numeric
// addresses bypass the cache. On an IPv6-only network with NAT64 an IPv4 address becomes the network's
// synthesized IPv6 address.
#pragma once

#include <sys/socket.h>

enum : int { VTL_FAMILY_ANY = 0, VTL_FAMILY_IPV4 = 2, VTL_FAMILY_IPV6 = 30 };

int vtl_resolver_start(int lifetimeSec, int failureHoldSec);
void vtl_resolver_stop();
// 0 with the address (port set) and its length (16 or 28), or -1.
int vtl_resolver_lookup(sockaddr* out, socklen_t* len, const char* host, int port, int familyHint, int ms);
int vtl_resolver_numeric(sockaddr* out, socklen_t* len, const char* text, int port, int familyHint);
void vtl_resolver_nat64_probe(const char* host);

// The system resolver, replaceable so that tests never ask DNS. `family` is AF_INET, AF_INET6 or
// AF_UNSPEC; fills the first address of that family (port 0). 0 or -1.
typedef int (*vtl_resolver_system_fn)(const char* host, int family, sockaddr_storage* out, socklen_t* len);
void vtl_resolver_set_system(vtl_resolver_system_fn fn);  // null: the process's resolver (tv::resolveHost)
