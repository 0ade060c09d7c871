// The relay TCP reader over any byte stream cut into any pieces: every message it hands out must be the
// next bytes of the stream, whole and within the 1024-byte buffer; a head that announces more ends the
// stream; the relay messages inside must unpack (or be refused) without reading past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_mts_tcp.h"
#include "VtlSDK/src/proto/vtlpmts_adkp.pb-c.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

void relayMessage(const uint8_t* m, int len) {
  const uint8_t* body = nullptr;
  int blen = 0;
  if (vtl_server_msg_body(m, len, VTL_SRV_MTS, 2, VTL_DIR_RESP, &body, &blen) == 0) {
    if (auto* r = VTL_PB_UNPACK(vtlpmts__adkp__connect_resp, body, blen)) {
      TollivaneFuzzReached("connect answer");
      VTL_PB_FREE(vtlpmts__adkp__connect_resp, r);
    }
  } else if (vtl_server_msg_body(m, len, VTL_SRV_MTS, 3, VTL_DIR_NTFY, &body, &blen) == 0) {
    if (body != m + 8 || blen != len - 8) abort();
    if (auto* p = VTL_PB_UNPACK(vtlpmts__adkp__push_session_ntfy, body, blen)) {
      TollivaneFuzzReached("session push");
      char t[320];
      for (const Vtlpmts__Base__PublicAddr* a : {p->endpoint_addr, p->other_endpoint_addr}) {
        int n = vtl_mts_endpoint_text(a, t, int(sizeof t));
        if (n < 0 || n >= int(sizeof t) || (n > 0 && strlen(t) != size_t(n))) abort();
      }
      VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, p);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the piece sizes the stream arrives in (1 to 256 bytes, cycling).
  const uint8_t step = data[0];
  std::vector<uint8_t> stream(data + 1, data + size);
  vtl_mts_tcp_reader rd;
  size_t fed = 0, taken = 0;
  int piece = 0;
  while (fed < stream.size()) {
    int want = 1 + (step * 7 + piece++ * 13) % 256;
    int room = vtl_mts_tcp_room(&rd);
    if (room < 0 || room > kVtlMtsTcpBuffer) abort();
    int n = want < room ? want : room;
    if (size_t(n) > stream.size() - fed) n = int(stream.size() - fed);
    if (n == 0) abort();  // a full buffer always holds a whole message or an error
    if (vtl_mts_tcp_append(&rd, stream.data() + fed, n) != 0) abort();
    fed += size_t(n);
    for (;;) {
      vtl_server_head h;
      int whole = vtl_mts_tcp_front(&rd, &h);
      if (whole < 0) {
        // Refused only when it really could not fit.
        if (uint64_t(h.body_len) + 8 <= uint64_t(kVtlMtsTcpBuffer)) abort();
        return 0;
      }
      if (whole == 0) break;
      if (whole > rd.fill || whole > kVtlMtsTcpBuffer || whole != int(h.body_len) + 8) abort();
      if (memcmp(rd.buf, stream.data() + taken, size_t(whole)) != 0) abort();  // the stream's next bytes
      relayMessage(rd.buf, whole);
      taken += size_t(whole);
      vtl_mts_tcp_consume(&rd, whole);
    }
    if (taken + size_t(rd.fill) != fed) abort();
  }
  // Too many bytes for the room left are refused whole.
  std::vector<uint8_t> big(size_t(vtl_mts_tcp_room(&rd)) + 1, 0);
  if (vtl_mts_tcp_append(&rd, big.data(), int(big.size())) == 0) abort();
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // A connect reply, then a push session with a 4-byte endpoint, then a forward-headed trunk.
  seeds.push_back({3,    1,    4,    2,    2,    0,    0,    0,    4,    0x08, 0x01, 0x10, 0x00, 1,    4,
                   3,    3,    0,    0,    0,    0x12, 0x08, 0x01, 0x1a, 0x02, 'k',  'e',  0x20, 0x05, 0x2a,
                   0x06, 0x0a, 0x04, 0x12, 0x02, 0x7f, 0x00, 1,    9,    1,    0,    0,    0,    0,    12,
                   0,    0,    0,    5,    1,    8,    0,    0,    0,    0,    0,    8});
  // A session push alone: link key "ke", session 5, the other end's address 127.0.x.x.
  seeds.push_back({3,   1,   4,    3,    3,    0,    0,    0,    16,   0x08, 0x01, 0x1a, 0x02,
                   'k', 'e', 0x20, 0x05, 0x2a, 0x06, 0x0a, 0x04, 0x12, 0x02, 0x7f, 0x00});
  seeds.push_back({1, 1, 4, 2, 2, 0, 0, 0x07, 0xd0});  // announces more than the buffer
  seeds.push_back({200, 1, 4, 3, 3, 0xff, 0xff, 0xff, 0xfc});
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"connect answer", "session push"};
}
