// The LAN search replies a device sends (the full record in both readings, and the compact one-word form),
// over arbitrary bytes: nothing may be read beyond what was received, and every field of the record stays
// inside its bounds (the name and number text fill their fields and may use every byte, as the record has it).
#include <cstring>
#include <vector>

#include "qlmsdk/QLMC/SearchLan.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> full;
  Put32(full, 2);
  Put32(full, 0);
  Put32(full, 0);
  Put32(full, 0xD800);
  Put32(full, 361);
  Put32(full, 4);
  Put32(full, 9101);
  full.insert(full.end(), {'A', 0, 0, 0, 1, 3, 'c', 'a', 'm'});
  Put32(full, 1);
  Put32(full, 2);
  Put32(full, 3);
  full.insert(full.end(), {9, 8, 7});
  Put32(full, 4);
  full.insert(full.end(), {'A', '3', '6', '1'});
  seeds.push_back(full);
  auto lying = full;
  lying[33] = 0xFF;  // a name longer than the datagram
  seeds.push_back(lying);
  seeds.push_back({0x81, 0, 0, 0});  // compact: one word, channel count in bits 5 to 12
  seeds.push_back({2, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) size = 2048;
  // A copy of exactly the received bytes, so a read beyond them is caught.
  std::vector<uint8_t> b(data, data + size);
  auto check = [](const STLANDEVICE& r) {
    if (r.nPrivateSize < 0 || r.nPrivateSize > 499) __builtin_trap();
    if (strnlen(r.chIP, sizeof r.chIP) >= sizeof r.chIP) __builtin_trap();
  };
  STLANDEVICE r;
  for (bool queryForm : {false, true}) {
    if (ParseLanSearchReply(b.data(), int(size), "192.168.1.20", queryForm, r)) {
      TollivaneFuzzReached(queryForm ? "query reply" : "search reply");
      check(r);
    }
  }
  if (ParseLanCompactReply(b.data(), int(size), "192.168.1.20", r)) {
    TollivaneFuzzReached("compact reply");
    check(r);
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"search reply", "query reply", "compact reply"};
}
