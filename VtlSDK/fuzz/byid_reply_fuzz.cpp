// Server replies as they arrive from the relay service (head check, unpack, the address records that
// become server entries) and the region cache file: any bytes must be refused or give bounded results.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_srv_head.h"
#include "VtlSDK/src/proto/vtlpcss_adk.pb-c.h"
#include "VtlSDK/src/proto/vtlpdms_adk.pb-c.h"
#include "VtlSDK/src/proto/vtlpdsidx_adk.pb-c.h"
#include "VtlSDK/src/proto/vtlpmts_adkp.pb-c.h"
#include "VtlSDK/src/proto/vtltp.pb-c.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

// Builds a server entry from a record and aborts unless host and name each end inside their
// arrays. strnlen returns the full array size when it finds no terminator, which is the case the
// test looks for. A null record is passed over.
void checkEntry(const Vtlp__Base__Address* a) {
  if (!a) return;
  vtl_server_entry e;
  vtl_server_entry_set(&e, "name", a, 1, 2);
  if (strnlen(e.host, sizeof e.host) >= sizeof e.host || strnlen(e.name, sizeof e.name) >= sizeof e.name) abort();
}

// Follows the path of a received reply: head, body, then the unpacking that fits the head's kind.
// A refusal at any step is a normal result, while a broken promise of an accepted step aborts.
// Each unpacked tree is freed in the branch that made it.
void replies(const uint8_t* data, int len) {
  vtl_server_head h;
  // A head is 8 bytes long, and any other return value means that it was refused.
  if (vtl_server_head_parse(data, len, &h) != 8) return;
  const uint8_t* body = nullptr;
  int blen = 0;
  // The expected kind, number and direction are taken from the head itself, so this check cannot
  // fail on a mismatch and inputs of every kind get through to the unpackers.
  if (vtl_server_msg_body(data, len, h.kind, h.number, h.direction, &body, &blen) != 0) return;
  // The body must be exactly what follows the head: a 12-byte message has its body at offset 8
  // with length 4.
  if (body != data + 8 || blen != len - 8) abort();
  if (h.kind == 1) {
    if (auto* m = VTL_PB_UNPACK(vtlpcss__adk__get_dsidx_resp, body, blen)) {
      TollivaneFuzzReached("region reply");
      for (size_t g = 0; g < m->n_all_css; ++g)
        for (size_t i = 0; i < m->all_css[g]->n_css_list; ++i) checkEntry(m->all_css[g]->css_list[i]->addr);
      // A nested message that was not sent is a null pointer after unpacking, so the outer addr is
      // tested before it is followed; checkEntry deals with a null inner one.
      for (size_t i = 0; i < m->n_dsidx_list_1st; ++i)
        if (m->dsidx_list_1st[i]->addr) checkEntry(m->dsidx_list_1st[i]->addr->addr);
      VTL_PB_FREE(vtlpcss__adk__get_dsidx_resp, m);
    }
  } else if (h.kind == 3) {
    if (auto* m = VTL_PB_UNPACK(vtlpdsidx__adk__get_dev_dms_resp, body, blen)) {
      TollivaneFuzzReached("device management reply");
      for (size_t i = 0; i < m->n_dms_list; ++i)
        for (size_t k = 0; k < m->dms_list[i]->n_dms_list; ++k)
          if (m->dms_list[i]->dms_list[k]->addr) checkEntry(m->dms_list[i]->dms_list[k]->addr->addr);
      VTL_PB_FREE(vtlpdsidx__adk__get_dev_dms_resp, m);
    }
  } else if (h.kind == 2) {
    if (auto* m = VTL_PB_UNPACK(vtlpdms__adk__connect_dev_resp, body, blen)) {
      TollivaneFuzzReached("connect reply");
      for (size_t g = 0; g < m->n_rmts_list; ++g)
        for (size_t a = 0; a < m->rmts_list[g]->n_addr; ++a) checkEntry(m->rmts_list[g]->addr[a]->addr);
      for (size_t i = 0; i < m->n_intranet_addr_list; ++i) checkEntry(m->intranet_addr_list[i]->addr);
      VTL_PB_FREE(vtlpdms__adk__connect_dev_resp, m);
    }
  } else if (h.kind == 4) {
    if (auto* m = VTL_PB_UNPACK(vtlpmts__adkp__get_public_addr_resp, body, blen)) {
      TollivaneFuzzReached("public address reply");
      if (m->addr) checkEntry(m->addr->ip);
      VTL_PB_FREE(vtlpmts__adkp__get_public_addr_resp, m);
    }
    // The same body is also tried as a second message type, whatever number the head carries. Both
    // attempts stand alone, and either may give null.
    if (auto* m = VTL_PB_UNPACK(vtlpmts__adkp__push_session_ntfy, body, blen)) {
      char t[64];
      for (const Vtlpmts__Base__PublicAddr* p : {m->endpoint_addr, m->other_endpoint_addr}) {
        // A valid result is 0 to 63 for the 64-byte buffer, leaving room for the terminator. A
        // positive result must equal the length of the text; for 0 the text is not looked at.
        int n = vtl_mts_endpoint_text(p, t, int(sizeof t));
        if (n < 0 || n >= int(sizeof t) || (n > 0 && strlen(t) != size_t(n))) abort();
      }
      VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    }
  } else if (h.kind == 7) {
    // Only the unpacking and freeing are exercised here; no field is checked, and the kind has no
    // entry in the decoder list.
    if (auto* m = VTL_PB_UNPACK(vtl_vtltp_app_search_device_response, body, blen))
      VTL_PB_FREE(vtl_vtltp_app_search_device_response, m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The copy has exactly the input's size, so a memory checker can catch a read even one byte past
  // the end.
  std::vector<uint8_t> buf(data, data + size);
  replies(buf.data(), int(buf.size()));
  // The same bytes as a cache file, and as a cache file with a valid signature and count in front.
  std::vector<vtl_region_info> regions(4);
  int local = -1;
  // 4 is the room in regions, so a larger count from the parser would mean that it wrote past the
  // array.
  int n = vtl_css_cache_parse(buf.data(), int(buf.size()), &local, regions.data(), 4);
  if (n > 0) {
    TollivaneFuzzReached("cache file");
    // local is an index into the parsed regions: with n = 3 it must be 0, 1 or 2.
    if (n > 4 || local < 0 || local >= n) abort();
    // These counts drive later loops over lists of four, so they must be bounded even when the
    // file holds larger numbers.
    for (int i = 0; i < n; ++i)
      if (regions[size_t(i)].css_count > 4 || regions[size_t(i)].dsidx_1st_count > 4 ||
          regions[size_t(i)].ets_count > 4 || strnlen(regions[size_t(i)].css[0].host, 256) >= 256)
        abort();
  }
  // Random input rarely begins with the right 12 bytes. Supplying them takes every input on to the
  // record checks.
  std::vector<uint8_t> file = {'c', 's', 's', 1, 0, 0, 0, 0, 0, 0, 0, 1};
  file.insert(file.end(), buf.begin(), buf.end());
  // Cuts or zero-pads the input to exactly one record, matching the count of 1 in front. An empty
  // input becomes a record of zeros.
  file.resize(12 + sizeof(vtl_region_info));
  n = vtl_css_cache_parse(file.data(), int(file.size()), &local, regions.data(), 4);
  if (n != 1) abort();  // any record bytes are accepted, then bounded
  // Looks at the last ets slot whatever its count says, so names in unused slots have to be
  // terminated too.
  if (regions[0].css_count > 4 || regions[0].dsidx_2nd_count > 4 || strnlen(regions[0].ets[3].name, 64) >= 64) abort();
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({1, 3, 1, 2, 0, 0, 0, 4, 0x08, 0x01, 0x10, 0x00});
  seeds.push_back({1, 2, 32, 2, 0, 0, 0, 2, 0x22, 0x00});
  seeds.push_back({1, 4, 1, 2, 0, 0, 0, 8, 0x12, 0x06, 0x0a, 0x04, 0x12, 0x02, 0x7f, 0x00});
  seeds.push_back({1, 1, 1, 2, 0, 0, 0, 0});
  // A cache file of one region, its record all zero.
  std::vector<uint8_t> cache = {'c', 's', 's', 1, 0, 0, 0, 0, 0, 0, 0, 1};
  cache.resize(cache.size() + sizeof(vtl_region_info), 0);
  seeds.push_back(cache);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  // The names must match the strings given to TollivaneFuzzReached above, letter for letter.
  decoders = {"region reply", "device management reply", "connect reply", "public address reply", "cache file"};
}
