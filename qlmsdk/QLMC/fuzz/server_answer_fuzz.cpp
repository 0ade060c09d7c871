// The server answers of the number route: index answers, nickname answers' server entries and relay lists,
// over arbitrary bytes; nothing may be read beyond what was received, and every entry taken is a server.
#include <cstring>
#include <vector>

#include "qlmsdk/QLMC/CChannelNbrUtil.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({'A', 0, 0, 0, 16, 16, 2, 0x1F, 0x90, 127, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0});
  seeds.push_back({'A', 0xFF, 0xFF, 0xFF, 0xF0, 16, 2, 0, 0, 224, 0, 0, 1});
  // A nickname answer: one server entry at byte 14 (the count is the first byte).
  seeds.push_back({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 2, 0x1F, 0x91, 127, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0});
  seeds.push_back({0x04, 0x02, 0, 0, 123, 0, 0, 0, 0, 0, 0, 0, 0x50, 0xC3, 2, 127, 0, 0, 3, 0xC8, 127, 0, 0, 4, 5});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) size = 1024;
  // A copy of exactly the received bytes, so a read beyond them is caught.
  std::vector<uint8_t> b(data, data + size);
  const int got = int(size);
  std::vector<STCSERVER> out;
  auto check = [&](size_t cap) {
    if (out.size() > cap) __builtin_trap();
    for (const auto& s : out)
      if (!QlmValidServer(s.addr)) __builtin_trap();
  };
  if (QlmParseIndexAnswer(b.data(), got, 32, out)) TollivaneFuzzReached("index answer");
  check(32);
  size_t n = size > 0 ? b[0] : 0;
  if (QlmParseServerEntries(b.data(), got, 14, n, 32, out) && !out.empty()) TollivaneFuzzReached("nickname entries");
  check(32);
  out.clear();
  for (uint32_t type : {516u, 517u})
    if (QlmParseRelayList(b.data(), got, type, 123, 64, out) > 0) TollivaneFuzzReached("relay list");
  check(64);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"index answer", "nickname entries", "relay list"};
}
