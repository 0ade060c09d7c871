#include "VtlSDK/src/client/vtl_srv_head.h"

#include <arpa/inet.h>
#include <protobuf-c/protobuf-c.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "platform/base/crypto.h"

namespace {
std::atomic<vtl_custom_data_fn> g_hooks[2];

void copyText(char* dst, size_t cap, const char* src, size_t srcLen) {
  size_t n = srcLen < cap - 1 ? srcLen : cap - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}
}  // namespace

uint32_t vtl_read_u32_be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

int vtl_server_head_parse(const uint8_t* data, int len, vtl_server_head* out) {
  if (!data || !out || len < kVtlServerHeadLen) return 0;
  out->version = data[0];
  out->kind = data[1];
  out->number = data[2];
  out->direction = data[3];
  out->body_len = vtl_read_u32_be(data + 4);
  return kVtlServerHeadLen;
}

int vtl_vtltp_forward_head_write(uint8_t* out, int cap, const vtl_server_head* head) {
  if (!out || !head || cap < kVtlServerHeadLen) return 0;
  out[0] = head->version;
  out[1] = head->kind;
  out[2] = head->number;
  out[3] = head->direction;
  out[4] = uint8_t(head->body_len >> 24);
  out[5] = uint8_t(head->body_len >> 16);
  out[6] = uint8_t(head->body_len >> 8);
  out[7] = uint8_t(head->body_len);
  return kVtlServerHeadLen;
}

int vtl_server_msg_body(const uint8_t* data, int len, uint8_t kind, uint8_t number, uint8_t direction,
                        const uint8_t** body, int* bodyLen) {
  vtl_server_head h;
  if (vtl_server_head_parse(data, len, &h) != kVtlServerHeadLen) return VTL_ERR_PARSE;
  if (h.version != 1 || h.kind != kind || h.number != number || h.direction != direction) return VTL_ERR_PARSE;
  if (uint64_t(len) != uint64_t(h.body_len) + kVtlServerHeadLen) return VTL_ERR_PARSE;
  *body = data + kVtlServerHeadLen;
  *bodyLen = int(h.body_len);
  return 0;
}

uint8_t* vtl_server_msg_pack(uint8_t kind, uint8_t number, uint8_t direction, const ProtobufCMessage* m, int* outLen,
                             int* err) {
  int dummy = 0;
  if (!err) err = &dummy;
  if (!m || !outLen) {
    *err = VTL_ERR_SERIAL;
    return nullptr;
  }
  size_t n = protobuf_c_message_get_packed_size(m);
  if (n > 0x7fffff00u) {
    *err = VTL_ERR_SERIAL;
    return nullptr;
  }
  auto* buf = static_cast<uint8_t*>(VTL_MALLOC(n + kVtlServerHeadLen));
  if (!buf) {
    *err = VTL_ERR_NOMEM;
    return nullptr;
  }
  vtl_server_head h;
  h.version = 1;
  h.kind = kind;
  h.number = number;
  h.direction = direction;
  h.body_len = uint32_t(n);
  vtl_vtltp_forward_head_write(buf, kVtlServerHeadLen, &h);
  if (protobuf_c_message_pack(m, buf + kVtlServerHeadLen) != n) {
    VTL_FREE(buf);
    *err = VTL_ERR_SERIAL;
    return nullptr;
  }
  *outLen = int(n) + kVtlServerHeadLen;
  *err = 0;
  return buf;
}

void vtl_server_entry_set(vtl_server_entry* e, const char* name, const Vtlp__Base__Address* addr, uint32_t port,
                          uint32_t udpPort) {
  if (!e || !addr) return;
  memset(e, 0, sizeof *e);
  if (name) copyText(e->name, sizeof e->name, name, strlen(name));
  e->port = port;
  e->udp_port = udpPort;
  switch (addr->addr_case) {
    case VTLP__BASE__ADDRESS__ADDR_HOSTNAME:
      if (addr->hostname) copyText(e->host, sizeof e->host, addr->hostname, strlen(addr->hostname));
      break;
    case VTLP__BASE__ADDRESS__ADDR_IPV4:
      if (addr->ipv4.len == 4) inet_ntop(AF_INET, addr->ipv4.data, e->host, sizeof e->host);
      break;
    case VTLP__BASE__ADDRESS__ADDR_IPV6:
      if (addr->ipv6.len == 16) inet_ntop(AF_INET6, addr->ipv6.data, e->host, sizeof e->host);
      break;
    default:
      break;
  }
}

int vtl_server_entry_resolve(const vtl_server_entry* e, sockaddr_storage* out, socklen_t* len, int tcp) {
  if (!e || !out || !len || !e->host[0]) return VTL_ERR_PARSE_ADDR;
  int port = int(tcp ? e->port : e->udp_port);
  if (port <= 0 || port > 65535) return VTL_ERR_PARSE_ADDR;
  *len = sizeof *out;
  if (vtl_resolve(e->host, port, 0, reinterpret_cast<sockaddr*>(out), len, 5000) < 0) return VTL_ERR_PARSE_ADDR;
  return 0;
}

int vtl_server_entry_resolve_now(const vtl_server_entry* e, sockaddr_storage* out, socklen_t* len, int tcp) {
  if (!e || !out || !len || !e->host[0]) return VTL_ERR_PARSE_ADDR;
  int port = int(tcp ? e->port : e->udp_port);
  if (port <= 0 || port > 65535) return VTL_ERR_PARSE_ADDR;
  *len = sizeof *out;
  if (vtl_resolve(e->host, port, 0, reinterpret_cast<sockaddr*>(out), len, 0) < 0) return VTL_ERR_PARSE_ADDR;
  return 0;
}

int vtl_pick_servers(uint8_t* flags, int count, int wanted) {
  if (!flags || count <= 0) return 0;
  memset(flags, 0, size_t(count));
  if (wanted >= count) {
    memset(flags, 1, size_t(count));
    return count;
  }
  if (wanted <= 0) return 0;
  for (int i = 0; i < wanted; ++i) {
    uint32_t k = tv::randomU32() % uint32_t(count);
    while (flags[k]) k = tv::randomU32() % uint32_t(count);
    flags[k] = 1;
  }
  return wanted;
}

int vtl_pick_servers_two_lists(uint8_t* first, int firstCount, uint8_t* second, int secondCount, int wanted) {
  int got = vtl_pick_servers(first, firstCount, wanted);
  if (got < wanted) return got + vtl_pick_servers(second, secondCount, wanted - got);
  if (second && secondCount > 0) memset(second, 0, size_t(secondCount));
  return got;
}

void vtl_set_custom_data_hook(int slot, vtl_custom_data_fn fn) {
  if (slot < 0 || slot > 1) return;
  g_hooks[slot].store(fn);
  if (fn) vtl_udt_set_packet_hooks(vtl_custom_data_dispatch, nullptr);
}

void vtl_custom_data_dispatch(int fd, const char* data, int len, const sockaddr* from, int fromLen) {
  if (!data || len < kVtlServerHeadLen) return;
  uint8_t head[4];
  memcpy(head, data, 4);
  for (auto& h : g_hooks) {
    vtl_custom_data_fn fn = h.load();
    if (fn) fn(head, fd, data, len, from, fromLen);
  }
}
