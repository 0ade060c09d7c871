#include "VtlSDK/src/client/vtl_mts_tcp.h"

#include <cstring>

#include "VtlSDK/src/kernel/vtl_base.h"

int vtl_mts_tcp_append(vtl_mts_tcp_reader* r, const uint8_t* data, int len) {
  if (!r || len < 0 || (len > 0 && !data) || len > vtl_mts_tcp_room(r)) return VTL_ERR_PARAM;
  if (len > 0) memcpy(r->buf + r->fill, data, size_t(len));
  r->fill += len;
  return 0;
}

int vtl_mts_tcp_front(const vtl_mts_tcp_reader* r, vtl_server_head* head) {
  if (!r || !head) return VTL_ERR_PARAM;
  if (vtl_server_head_parse(r->buf, r->fill, head) != kVtlServerHeadLen) return 0;
  // Counted in 64 bits: a body length near 2^32 must not wrap into a small message.
  uint64_t whole = uint64_t(head->body_len) + kVtlServerHeadLen;
  if (whole > uint64_t(kVtlMtsTcpBuffer)) return VTL_ERR_PARSE;
  if (uint64_t(r->fill) < whole) return 0;
  return int(whole);
}

void vtl_mts_tcp_consume(vtl_mts_tcp_reader* r, int n) {
  if (!r || n <= 0) return;
  if (n >= r->fill) {
    r->fill = 0;
    return;
  }
  memmove(r->buf, r->buf + n, size_t(r->fill - n));
  r->fill -= n;
}
