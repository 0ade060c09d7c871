// LAN device search: finds relay-service devices on the local network without any server. The service
// owns one UDP socket and one TCP listening socket per local interface address, all on the local search
// port and driven by a worker's polling set; a search sends one request, as an IPv4 broadcast or to every
// address of a range, to the devices' port, and each answer reaches the search callback as it arrives. A
// search ends after its time-out with a final callback. Callbacks run on the worker's thread.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"  // the service's public calls and records
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_serv.h"

int vtl_search_device_port();

// What the service needs of the worker that drives it: its polling set and two hook slots (a tick after
// every poll, and a call with 0 when the local addresses changed). The client worker provides it.
typedef void (*vtl_search_tick_fn)();
typedef void (*vtl_search_addr_fn)(int event);
struct vtl_search_worker {
  vtl_serv* (*serv)();
  void (*set_tick_handler)(int slot, vtl_search_tick_fn fn);
  void (*set_addr_handler)(int slot, vtl_search_addr_fn fn);
};
constexpr int kVtlSearchHookSlot = 1;
void vtl_search_set_worker(const vtl_search_worker* worker);  // null: none (start answers -17)
void vtl_search_tick();
void vtl_search_addr_changed(int event);

// Settings: where a broadcast search goes (default "255.255.255.255"; tests outside a network namespace
// point it at a loopback address).
void vtl_search_set_broadcast_addr(const char* ipv4);
std::string vtl_search_broadcast_addr();
// The bound addresses of the service's sockets (UDP, then TCP), for tools and tests: the count of each.
int vtl_search_local_socks(vtl_local_addr* udp, vtl_local_addr* tcp, int max);
// Accepted connections still waiting for their message (read from the polling set, each with a deadline).
int vtl_search_pending_conns();

// Last answers to the device configuration-server requests that arrived on the search sockets.
struct vtl_search_css_entry {
  std::string host;
  uint32_t port = 0;
};
struct vtl_search_css_state {
  int set_code = -1;  // -1 until an answer arrived
  int get_code = -1;
  int trans_mode = -1;
  std::vector<vtl_search_css_entry> css;
};
void vtl_search_css_answers(vtl_search_css_state* out);

// The server common head: version, kind, number, direction, then the body length as u32 big-endian.
struct vtl_lan_head {
  uint8_t version = 0;
  uint8_t kind = 0;
  uint8_t number = 0;
  uint8_t direction = 0;
  uint32_t body_len = 0;
};
constexpr int kVtlLanHeadLen = 8;
int vtl_lan_head_read(const uint8_t* data, int len, vtl_lan_head* out);  // 8, or 0 when short
int vtl_lan_head_write(uint8_t* out, int cap, const vtl_lan_head& h);    // 8, or 0 when short

// One search reply or configuration answer (a datagram or a TCP message) from `from`. Peer input.
void vtl_search_handle_packet(const uint8_t* data, int len, const sockaddr* from, socklen_t fromLen);
