// UPnP port mapping: so that a device can reach this endpoint directly, the worker "vtl_upnp_worker" asks
// the local Internet gateway (UPnP IGD) to forward a public UDP port (30000-59999) to each registered
// transport service port. It refreshes every 15 minutes while ports are registered, and within 100 ms of
// a registration or a refresh request; it keeps a mapping that already points at this host. Every call
// into the UPnP client library lives in vtl_upnp.cpp.
#pragma once

#include <sys/socket.h>

#include <cstdint>

// The enabled flag that SDK start-up hands to vtl_upnp_start (default 1). Discovery multicasts on the
// local network, so tests outside a network namespace of their own set it to 0.
void vtl_upnp_set_enabled_setting(int enabled);
int vtl_upnp_enabled_setting();

// Starts the worker with the mapping description (cut to 255 characters) and the enabled flag: 0, or -1.
int vtl_upnp_start(const char* desc, int enabled);
// Stops the worker (bounded wait) and forgets every port. A worker still inside the UPnP client library
// after the wait frees the state itself when it returns; until then a new start is refused.
void vtl_upnp_stop();
// Test seam: when set, the worker calls it where it would look for the gateway, and looks no further.
void vtl_upnp_set_discover_hook(void (*hook)());
// Registers a private port (or finds it), resets its public port to 0 and asks for a refresh when
// enabled: 0, or -1 when the list cannot grow or the worker is not started.
int vtl_upnp_add_port(uint32_t privatePort);
// The public IPv4 address and port mapped to a private port: 0 with `*len` = 16, or -1 when `*len` is
// below 16, the port is not registered or not mapped, or no public address is known.
int vtl_upnp_get_public_addr(uint32_t privatePort, sockaddr* out, socklen_t* len);
// Asks for a refresh within 100 ms when enabled (the local addresses changed).
void vtl_upnp_refresh();
