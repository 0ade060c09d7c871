// The pre-connection record of the helper's command port over arbitrary bytes from a peer process.
#include <cstring>

#include "qlmsdk/QLMC/CHelpLink.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> rec(QLM_VLINK_SIZE, 0);
  rec[0] = 'A';
  rec[4] = 0x69;
  rec[5] = 1;
  rec[16] = 16;
  rec[17] = 2;
  rec[32] = 3;
  seeds.push_back(rec);
  seeds.push_back(std::vector<uint8_t>(QLM_VLINK_SIZE, 0xFF));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t in[QLM_VLINK_SIZE] = {};
  std::memcpy(in, data, size < sizeof in ? size : sizeof in);
  HelpVLinkRecord r = QlmGetVLink(in);
  if (size >= QLM_VLINK_SIZE) TollivaneFuzzReached("record");
  // Texts always end inside their fields, whatever the peer sent.
  if (std::strlen(r.chGroup) > 3 || std::strlen(r.chUser) > 31 || std::strlen(r.chPassword) > 31) __builtin_trap();
  uint8_t out[QLM_VLINK_SIZE];
  QlmPutVLink(r, out);
  HelpVLinkRecord again = QlmGetVLink(out);
  if (again.nNbrNo != r.nNbrNo || again.nConnectType != r.nConnectType ||
      again.addr.sin_addr.s_addr != r.addr.sin_addr.s_addr || std::strcmp(again.chUser, r.chUser) != 0)
    __builtin_trap();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"record"}; }
