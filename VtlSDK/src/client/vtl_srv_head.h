// The 8-byte common head in front of every message to and from the relay service's servers (and the
// device's local probe), the record that describes one server, random server picks, and the hand-over of
// non-RUDP datagrams from the transport service sockets to their handlers.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "VtlSDK/src/proto/vtlp_base.pb-c.h"

struct ProtobufCMessage;

// Server kinds.
enum : uint8_t {
  VTL_SRV_CSS = 1,
  VTL_SRV_DMS = 2,
  VTL_SRV_DSIDX = 3,
  VTL_SRV_MTS = 4,
  VTL_SRV_ETS = 5,
  VTL_SRV_DEVICE = 7,
  VTL_SRV_FORWARD = 9,
};
// Direction byte.
enum : uint8_t { VTL_DIR_REQ = 1, VTL_DIR_RESP = 2, VTL_DIR_NTFY = 3 };

constexpr int kVtlServerHeadLen = 8;

struct vtl_server_head {
  uint8_t version = 0;
  uint8_t kind = 0;
  uint8_t number = 0;
  uint8_t direction = 0;
  uint32_t body_len = 0;
};

// One server of the relay service. Held by value; 328 bytes, the layout of the region cache records.
struct vtl_server_entry {
  char name[64];
  char host[256];
  uint32_t port;
  uint32_t udp_port;
};
static_assert(sizeof(vtl_server_entry) == 328);

uint32_t vtl_read_u32_be(const uint8_t* p);
// 8 with the fields filled, or 0 when fewer than 8 bytes are given.
int vtl_server_head_parse(const uint8_t* data, int len, vtl_server_head* out);
// 8, or 0 when the capacity is below 8.
int vtl_vtltp_forward_head_write(uint8_t* out, int cap, const vtl_server_head* head);

// The body of a message whose first four bytes are version 1, `kind`, `number`, `direction` and whose
// length is exactly 8 plus the body length: 0 with body and its length, else VTL_ERR_PARSE.
int vtl_server_msg_body(const uint8_t* data, int len, uint8_t kind, uint8_t number, uint8_t direction,
                        const uint8_t** body, int* bodyLen);
// Head and packed message in one SDK allocation (VTL_FREE); null with *err VTL_ERR_SERIAL or VTL_ERR_NOMEM.
uint8_t* vtl_server_msg_pack(uint8_t kind, uint8_t number, uint8_t direction, const ProtobufCMessage* m, int* outLen,
                             int* err);

void vtl_server_entry_set(vtl_server_entry* e, const char* name, const Vtlp__Base__Address* addr, uint32_t port,
                          uint32_t udpPort);
// Resolves the host with the TCP port (tcp != 0) or the UDP port; 0, or VTL_ERR_PARSE_ADDR.
int vtl_server_entry_resolve(const vtl_server_entry* e, sockaddr_storage* out, socklen_t* len, int tcp);
// As above without waiting: a name not resolved yet fails at once and its look-up goes on in the background.
int vtl_server_entry_resolve_now(const vtl_server_entry* e, sockaddr_storage* out, socklen_t* len, int tcp);

// Marks `wanted` distinct random entries of `count` (all when wanted >= count); the number marked.
int vtl_pick_servers(uint8_t* flags, int count, int wanted);
// Picks from the first list, the remainder from the second; the number marked in all.
int vtl_pick_servers_two_lists(uint8_t* first, int firstCount, uint8_t* second, int secondCount, int wanted);

// A handler of non-RUDP datagrams: the four head bytes, the receiving socket's descriptor, the datagram
// and the sender. Runs on the RUDP receive thread.
typedef void (*vtl_custom_data_fn)(const uint8_t* head, int fd, const char* data, int len, const sockaddr* from,
                                   int fromLen);
void vtl_set_custom_data_hook(int slot, vtl_custom_data_fn fn);
void vtl_custom_data_dispatch(int fd, const char* data, int len, const sockaddr* from, int fromLen);
