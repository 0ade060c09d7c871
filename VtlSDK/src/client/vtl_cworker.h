// The client worker: the one background thread of the client side. It learns the region table (regions,
// their configuration, status-index and information servers) from a configuration server, keeps it fresh,
// caches it in "css_cache", watches the local interface addresses, runs the tick hooks of the connection
// service, LAN search and live stream after every poll of its socket set, then the daily statistics upload.
//
// The table is published as an immutable snapshot: look-ups from any thread copy out of the snapshot they
// took, and the worker swaps in a new one after each change.
#pragma once

#include <cstdint>

#include "VtlSDK/src/client/vtl_srv_head.h"

struct vtl_serv;

constexpr int kVtlRegionServers = 4;
constexpr int kVtlConfiguredCss = 6;
constexpr int kVtlCssDefaultPort = 35553;

// One region; also the record layout of the cache file (host byte order).
struct vtl_region_info {
  uint32_t region_code;
  uint32_t css_index;
  uint32_t in_flight;
  uint32_t pad0;
  int64_t last_update;
  uint32_t interval;
  vtl_server_entry current_css;
  vtl_server_entry css[kVtlRegionServers];
  uint32_t css_count;
  vtl_server_entry dsidx_1st[kVtlRegionServers];
  uint32_t dsidx_1st_count;
  vtl_server_entry dsidx_2nd[kVtlRegionServers];
  uint32_t dsidx_2nd_count;
  vtl_server_entry ets[kVtlRegionServers];
  uint32_t ets_count;
  uint32_t pad1;
};
static_assert(sizeof(vtl_region_info) == 5624);

typedef void (*vtl_tick_fn)();
typedef void (*vtl_addr_fn)(int reason);

int vtl_client_worker_start(const char* dir, const char* countryCode);
void vtl_client_worker_stop();
vtl_serv* vtl_client_worker_serv();
void vtl_client_worker_set_tick_handler(int slot, vtl_tick_fn fn);
void vtl_client_worker_set_addr_handler(int slot, vtl_addr_fn fn);

// Settings: the built-in configuration servers 1..5 (host and port; the hosts ship empty) and the port of
// entry 0, whose host comes from the ini key adk/css_addr. Read at start.
void vtl_client_worker_set_builtin_css(int index, const char* host, int port);
void vtl_client_worker_set_css_port(int port);
// Whether the worker runs the daily statistics upload on its turns (default on). Callers that drive the
// upload on a set of their own turn it off, so the file is taken by one uploader only.
void vtl_client_worker_set_stats_upload(int on);

// Region look-ups (any thread). Code 0 means the local region.
void vtl_region_dsidx_lists(uint32_t regionCode, vtl_server_entry* first, int* firstCount, vtl_server_entry* second,
                            int* secondCount);
int vtl_region_codes(uint32_t* codes, int capacity);
void vtl_region_find_dsidx_name(uint32_t regionCode, const char* host, char* name, int nameSize);
int vtl_region_ets_list(uint32_t regionCode, vtl_server_entry* out);
int vtl_region_current_css(uint32_t regionCode, vtl_server_entry* out);  // 0, or -1 when the region is unknown
int vtl_local_region_name(char* out, int size);                          // 1 with the name, 0 while unknown
uint32_t vtl_local_isp_code();
int vtl_local_region_index();  // -1 until the first configuration reply or a valid cache
int64_t vtl_client_worker_refresh_interval();
int vtl_region_info_copy(uint32_t regionCode, vtl_region_info* out);  // 0, or -1 when unknown

// The configuration reply as it reaches the worker (worker thread). `regionCode` < 0: the first request.
void vtl_client_worker_on_css_reply(int regionCode, int error, int status, const char* body, int len);

// Cache file: reads and applies it (0), or leaves the table alone (-1). Peer-independent but file input.
int vtl_css_cache_read(const char* path);
int vtl_css_cache_parse(const uint8_t* data, int len, int* localIndex, vtl_region_info* regions, int capacity);
