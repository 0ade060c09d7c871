// A fuzz target that hangs on purpose, for the driver's own test: any input of 24 bytes or more that starts
// like the seed never returns, which the driver's mutations reach within a few inputs.
#include <atomic>

#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::atomic<unsigned> spins{0};
  if (size >= 24 && data[0] == 'h')
    while (true) spins.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({'h', 'a', 'n', 'g', ' ', 'o', 'f', ' ', '1', '6', ' ', 'b', 'y', 't', 'e', 's'});
}
