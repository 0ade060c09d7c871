/*
 * Connects protobuf-c to the SDK's memory and to the length-prefixed layout of the transport.
 * Unpacked messages come from the allocator here and must go back through it; packed buffers
 * belong to the caller.
 */
#include "VtlSDK/src/vtltp/vtl_pb.h"

#include "VtlSDK/src/kernel/vtl_mem.h"

static void* pbAlloc(void*, size_t size) { return vtl_mem_malloc(size ? size : 1, __FILE__, __LINE__); }
static void pbFree(void*, void* p) {
  if (p) vtl_mem_free(p, __FILE__, __LINE__);
}

ProtobufCAllocator g_vtl_pb_allocator = {pbAlloc, pbFree, nullptr};

uint8_t* vtl_pb_pack_alloc(const ProtobufCMessage* m, int prefixed, int* outLen) {
  size_t n = protobuf_c_message_get_packed_size(m);
  size_t total = n + (prefixed ? 4 : 0);
  // The total is returned as an int, so anything close to its upper limit is refused before
  // allocating.
  if (total > 0x7FFFFFF0u) return nullptr;
  auto* buf = static_cast<uint8_t*>(VTL_MALLOC(total ? total : 1));
  if (!buf) return nullptr;
  if (prefixed) vtl_put_u32(buf, uint32_t(n));
  protobuf_c_message_pack(m, buf + (prefixed ? 4 : 0));
  if (outLen) *outLen = int(total);
  return buf;
}

int vtl_pb_pack_prefixed_into(const ProtobufCMessage* m, uint8_t* out, int cap) {
  size_t n = protobuf_c_message_get_packed_size(m);
  if (int64_t(n) + 4 > int64_t(cap)) return -1;
  vtl_put_u32(out, uint32_t(n));
  protobuf_c_message_pack(m, out + 4);
  return int(n) + 4;
}

// Nothing is copied: `*head` points into `msg` and lives only as long as it does. The data part
// starts at `*head + *headLen`.
int vtl_pb_split_framed(const uint8_t* msg, int len, const uint8_t** head, int* headLen) {
  if (!msg || len < 4) return -1;
  uint32_t h = vtl_get_u32(msg);
  if (uint64_t(h) + 4 > uint64_t(len)) return -1;
  *head = msg + 4;
  *headLen = int(h);
  return 0;
}
