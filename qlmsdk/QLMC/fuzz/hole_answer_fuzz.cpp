// The device-address answers of the hole punch over arbitrary bytes: nothing may be read beyond what was
// received, and what is taken is always an IPv4 address with a port that is a port or none.
#include <netinet/in.h>

#include <vector>

#include "qlmsdk/QLMC/MakeHoleC.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> a256 = {0, 1, 0, 0, 0x69, 1, 0, 0};
  for (int i = 0; i < 2; ++i) a256.insert(a256.end(), {16, 2, 0x1F, 0x90, 127, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  seeds.push_back(a256);
  auto withUpnp = a256;
  withUpnp.insert(withUpnp.end(), {0x39, 0x30, 0, 0});
  seeds.push_back(withUpnp);
  auto a135 = a256;
  a135[0] = 135;
  a135[1] = 0;
  a135.push_back(1);
  a135.insert(a135.end(), {0xFF, 0xFF, 0xFF, 0x7F});
  seeds.push_back(a135);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) size = 1024;
  // A copy of exactly the received bytes, so a read beyond them is caught.
  std::vector<uint8_t> b(data, data + size);
  CMakeHoleC::DevAnswer d;
  if (CMakeHoleC::ParseDevAnswer(b.data(), int(size), 361, d)) {
    if (d.type != 256 && d.type != 135) __builtin_trap();
    TollivaneFuzzReached(d.type == 256 ? "answer 256" : "answer 135");
    if (d.a.sin_family != AF_INET || d.b.sin_family != AF_INET) __builtin_trap();
    if (d.upnpPort < 0 || d.upnpPort > 0xFFFF) __builtin_trap();
    if (d.type == 256 && d.lan) __builtin_trap();
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"answer 256", "answer 135"}; }
