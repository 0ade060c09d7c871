// A fuzz target that fails on purpose, for the driver's own test: any input of 24 bytes or more that starts
// like the seed brings it down, which the driver's mutations reach within a few inputs.
#include <cstdlib>

#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 24 && data[0] == 's') std::abort();
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({'s', 'e', 'e', 'd', ' ', 'o', 'f', ' ', '1', '6', ' ', 'b', 'y', 't', 'e', 's'});
}
