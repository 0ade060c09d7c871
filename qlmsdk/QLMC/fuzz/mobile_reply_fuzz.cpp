// The index and relay replies the light channel and the mobile helper read, over arbitrary bytes: nothing is
// read beyond what was received, and every address taken is a usable unicast server.
#include <cstring>
#include <vector>

#include "qlmsdk/QLMC/CChannelNbrUtil.h"
#include "qlmsdk/QLMC/MobileChannelWire.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({'A', 0, 0, 0, 16, 16, 2, 0x1F, 0x90, 127, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0});
  seeds.push_back({'A', 0xFF, 0xFF, 0xFF, 0xF0, 16, 2, 0, 0, 224, 0, 0, 1});
  seeds.push_back({0x14, 0x02, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 127, 0, 0, 3, 0x50, 0xC3, 9, 0, 127, 0, 0, 4, 1, 0, 3, 1});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) size = 1024;
  // A copy of exactly the received bytes, so a read beyond them is caught.
  std::vector<uint8_t> b(data, data + size);
  std::vector<sockaddr_in> addrs;
  if (mobile::ParseIndexReply(b.data(), int(size), addrs)) TollivaneFuzzReached("index reply");
  if (addrs.size() > size / 16) __builtin_trap();
  for (const auto& a : addrs)
    if (!QlmValidServer(a)) __builtin_trap();
  std::vector<mobile::TurnEntry> relays;
  if (mobile::ParseTurnReply(b.data(), int(size), relays) && !relays.empty()) TollivaneFuzzReached("relay reply");
  if (relays.size() > size / 8) __builtin_trap();
  for (const auto& r : relays)
    if (!QlmValidServer(r.addr)) __builtin_trap();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"index reply", "relay reply"}; }
