// The local interface addresses the SDK binds its search sockets to and announces to servers. The list
// comes from the system's interface table; tests replace that source, since loopback alone says nothing
// about interface order, families or interface names.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

// One local address: an IPv4 (16-byte) or IPv6 (28-byte) socket address and its length.
struct vtl_local_addr {
  sockaddr_storage addr{};
  socklen_t len = 0;
};

// Up to `max` local addresses into `items`, in interface order: IPv6 when `family` is 0 or 30, IPv4 when it
// is 0 or 2. With an interface name, only the first matching address of that interface. 127.0.0.1 and ::1
// are removed unless `keepLoopback`. Returns the number written (0 when none or on bad arguments).
int vtl_local_addresses(vtl_local_addr* items, int max, const char* ifname, int family, int keepLoopback);

// The interface table as the listing reads it; ports are 0.
struct vtl_ifaddr_entry {
  std::string ifname;
  sockaddr_storage addr{};
};
typedef std::vector<vtl_ifaddr_entry> (*vtl_ifaddr_source_fn)();
void vtl_set_ifaddr_source(vtl_ifaddr_source_fn fn);  // null: the system's table (getifaddrs)

// The local addresses a side's transport service can be reached at: the listing above (any family,
// loopback removed) with the side's service port (0 while that service is stopped), followed while room is
// left by the public addresses relays reported for it (most recent first). The service registers what it
// knows; the listing sits below it and asks.
typedef int (*vtl_service_addr_fn)(int* port, sockaddr_storage* publicAddrs, int capacity);
void vtl_set_service_addr_source(int side, vtl_service_addr_fn fn);  // side 0 or 1; null: no service
int vtl_local_service_addresses(int side, vtl_local_addr* items, int max);
