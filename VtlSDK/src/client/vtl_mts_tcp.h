// The receive side of a relay TCP socket before the relay joins it to a device: the relay's messages
// (common head and body) arrive back to back in one byte stream and are taken whole from the front of a
// fixed 1024-byte buffer. A message whose head announces more than the buffer can ever hold can never be
// taken: the reader reports it, and the socket is closed rather than left waiting forever. Bytes behind the
// relay's push session belong to the relayed connection and are handed on as they stand.
#pragma once

#include <cstdint>

#include "VtlSDK/src/client/vtl_srv_head.h"

constexpr int kVtlMtsTcpBuffer = 1024;

struct vtl_mts_tcp_reader {
  uint8_t buf[kVtlMtsTcpBuffer];
  int fill = 0;
};

// Room left at the back of the buffer.
inline int vtl_mts_tcp_room(const vtl_mts_tcp_reader* r) { return kVtlMtsTcpBuffer - r->fill; }

// Appends received bytes: 0, or VTL_ERR_PARAM when they do not fit.
int vtl_mts_tcp_append(vtl_mts_tcp_reader* r, const uint8_t* data, int len);

// The whole message at the front: its length (head and body, at most the buffer) with the head filled in;
// 0 while it is incomplete (fewer than 8 bytes, or part of the body); VTL_ERR_PARSE when the head announces
// more than the buffer can hold (the socket must be closed).
int vtl_mts_tcp_front(const vtl_mts_tcp_reader* r, vtl_server_head* head);

// Drops `n` bytes from the front.
void vtl_mts_tcp_consume(vtl_mts_tcp_reader* r, int n);
