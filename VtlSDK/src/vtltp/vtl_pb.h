// The relay messages as the SDK uses them: one allocator over the SDK pool for every unpack (so unpacked
// messages count in the pool's statistics and checker), packing into SDK allocations with or without the
// u32 big-endian length prefix, and the big-endian readers and writers of the transport's byte formats.
#pragma once

#include <protobuf-c/protobuf-c.h>

#include <cstdint>
#include <cstring>

#include "VtlSDK/src/proto/vtlp_base.pb-c.h"
#include "VtlSDK/src/proto/vtlpmts_adkp.pb-c.h"
#include "VtlSDK/src/proto/vtltp.pb-c.h"

extern ProtobufCAllocator g_vtl_pb_allocator;

#define VTL_PB_UNPACK(fn, data, len) fn##__unpack(&g_vtl_pb_allocator, size_t(len), (const uint8_t*)(data))
#define VTL_PB_FREE(fn, msg)                                  \
  do {                                                        \
    if (msg) fn##__free_unpacked((msg), &g_vtl_pb_allocator); \
  } while (0)

// Packs `m` into a new SDK allocation (freed with VTL_FREE); with `prefixed` the bytes start with the
// packed length as u32 big-endian. Null on allocation failure; `*outLen` gets the total.
uint8_t* vtl_pb_pack_alloc(const ProtobufCMessage* m, int prefixed, int* outLen);
// Packs behind a u32 length into `out` of capacity `cap`: bytes written, or -1 when it does not fit.
int vtl_pb_pack_prefixed_into(const ProtobufCMessage* m, uint8_t* out, int cap);

inline void vtl_put_u16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void vtl_put_u24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
inline void vtl_put_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void vtl_put_u64(uint8_t* p, uint64_t v) {
  vtl_put_u32(p, uint32_t(v >> 32));
  vtl_put_u32(p + 4, uint32_t(v));
}
inline uint32_t vtl_get_u16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
inline uint32_t vtl_get_u24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t vtl_get_u32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint64_t vtl_get_u64(const uint8_t* p) { return (uint64_t(vtl_get_u32(p)) << 32) | vtl_get_u32(p + 4); }

// An enum field as the peer sent it. The unpacker stores any number there, which C++ may not load through
// the enum type; read it as the int it is.
template <typename E>
inline int vtl_pb_enum(const E& field) {
  static_assert(sizeof(E) == sizeof(int), "protobuf-c enums are int-sized");
  int v;
  std::memcpy(&v, &field, sizeof v);
  return v;
}

// Splits a "u32 BE length H, protobuf of H bytes, data" message: 0 with the header's bytes, -1 when the
// message is shorter than 4 + H (checked in 64 bits).
int vtl_pb_split_framed(const uint8_t* msg, int len, const uint8_t** head, int* headLen);
