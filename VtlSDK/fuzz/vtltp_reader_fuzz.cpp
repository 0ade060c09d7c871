// The trunk and stream reader over any received bytes, in plain and relay mode, with encryption on: it
// must never read outside the buffer, and its result is a count or an error code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    vtl_log_init_side(1, VTL_LOG_NONE, nullptr, VTL_LOG_NONE);
    vtl_conn_set_crypt(VTL_SIDE_ADK, vtl_crypt_encrypt, vtl_crypt_decrypt);
    vtl_vtltp_set_max_payload(1 << 20);
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  vtl_vtltp_ctx* ctx = vtl_vtltp_create(VTL_SIDE_ADK, nullptr, 1, 1, 1, nullptr, nullptr, 0, nullptr, 0);
  if (!ctx) abort();
  ctx->state = (data[0] & 3) == 0 ? VTLTP_STATE_CONNECTING : VTLTP_STATE_CONNECTED;
  ctx->expectServerHeads = data[0] & 4 ? 1 : 0;
  ctx->keyLen = 32;
  memset(ctx->sessionKey, 0x42, 32);
  std::vector<uint8_t> buf(data + 1, data + size);
  int consumed = -1;
  int r = vtl_vtltp_proc_recv_data(ctx, buf.data(), int(buf.size()), &consumed);
  if (consumed < 0 || consumed > int(buf.size()) || r > 0) abort();
  vtl_vtltp_destroy(ctx);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // A keep-alive probe, a set-max command, and a stream message with a command message.
  std::vector<uint8_t> ka = {1, 1, 8, 0, 0, 0, 0, 0, 30, 0, 0};
  ka.resize(31, 0);
  ka[19] = 5;
  seeds.push_back(ka);
  seeds.push_back({5, 1, 9, 1, 0, 0, 0, 0, 24, 1, 8, 0, 0, 0, 0, 0, 14, 0, 1, 0, 0, 0x80, 0});
  std::vector<uint8_t> msg = {1, 1, 8, 0, 2, 0, 0, 0, 24, 0, 0, 0, 4, 8, 0, 16, 8, 0, 0, 0, 4, 18, 2, 8, 3, 0};
  msg[9] = 0;
  seeds.push_back(msg);
}
