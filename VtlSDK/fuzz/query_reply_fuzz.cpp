// Replies to the device queries as they arrive from the servers: the information reply read over TCP
// (possibly in pieces) and the online reply datagram. Any bytes must be refused, asked to wait for more
// or give a message whose lists hold no null entries.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VtlSDK/src/client/vtl_query.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int len = size > (1u << 20) ? 1 << 20 : int(size);
  // Every prefix the TCP reader may be handed, coarse-grained to keep runs short.
  // The whole input is always one of them.
  for (int cut = 0; cut <= len; cut = cut == len ? len + 1 : std::min(len, cut + (cut < 16 ? 1 : 17))) {
    Vtlpets__Adk__QueryDevInfoRes* m = nullptr;
    int rc = vtl_query_info_reply_parse(data, cut, &m);
    if (rc == 0) {
      if (!m) abort();
      TollivaneFuzzReached("information reply");
      for (size_t i = 0; i < m->n_dev_info; ++i)
        if (!m->dev_info[i]) abort();
      vtl_query_info_reply_free(m);
    } else if (m || (rc != 1 && rc != -19)) {
      abort();
    }
  }
  Vtlpdsidx__Adk__GetDevStatusResp* s = nullptr;
  int rc = vtl_query_online_reply_parse(data, len, &s);
  if (rc == 0) {
    if (!s) abort();
    TollivaneFuzzReached("online reply");
    for (size_t i = 0; i < s->n_uoid_eid_list; ++i)
      if (!s->uoid_eid_list[i]) abort();
    vtl_query_online_reply_free(s);
  } else if (s || (rc != 1 && rc != -19)) {
    abort();
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // {1, 5, 1, 2} QueryDevInfoRes {msg_id 1, dev_info {edk_eid "a", dev_name "b"}}
  seeds.push_back({1, 5, 1, 2, 0, 0, 0, 10, 0x08, 0x01, 0x12, 0x06, 0x0a, 0x01, 'a', 0x12, 0x01, 'b'});
  // {1, 3, 2, 2} GetDevStatusResp {msg_id 2, code 0, uoid_eid_list "x"}
  seeds.push_back({1, 3, 2, 2, 0, 0, 0, 7, 0x08, 0x02, 0x10, 0x00, 0x1a, 0x01, 'x'});
  seeds.push_back({1, 3, 2, 2, 0, 0, 0, 0});
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"information reply", "online reply"};
}
