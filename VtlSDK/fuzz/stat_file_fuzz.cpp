// The statistics file as read back for the daily upload: any bytes give whole records inside the image,
// and the upload message packs when every record read unpacks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VtlSDK/src/client/vtl_stat.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
struct Bounds {
  const uint8_t* begin;
  const uint8_t* end;
};
void check(const uint8_t* body, int len, void* user) {
  auto* b = static_cast<Bounds*>(user);
  if (len < 0 || body < b->begin || body + len > b->end || len > int(kVtlStatRecordMax)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int len = size > (1u << 20) ? 1 << 20 : int(size);
  Bounds b{data, data + len};
  int n = vtl_conn_stats_read_records(data, len, check, &b);
  if (n < 0 || n > len / kVtlStatRecordHead) abort();
  if (n > 0) TollivaneFuzzReached("records");
  int outLen = 0;
  // Null when a record does not unpack (that day's upload is dropped); never a negative length.
  uint8_t* out = vtl_conn_stats_pack_upload(data, len, &outLen);
  if (outLen < 0 || (!out && outLen != 0)) abort();
  if (out) TollivaneFuzzReached("upload");
  VTL_FREE(out);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({0, 8, 0, 0, 0, 0, 0, 5, 0x0a, 0x01, 'e', 0x18, 0x01});
  seeds.push_back({0, 8, 0, 0, 0, 0, 0, 2, 0x18, 0x7f, 0, 8, 0, 0, 0, 0, 0, 0});
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"records", "upload"}; }
