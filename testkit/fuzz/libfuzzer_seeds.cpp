// libFuzzer builds (scripts/fuzz): the target's own seeds (TollivaneFuzzSeeds) are written as files into
// the folder TOLLIVANE_FUZZ_WRITE_SEEDS names, which the run then reads as part of its corpus.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("TOLLIVANE_FUZZ_WRITE_SEEDS");
  if (!dir || !*dir || !TollivaneFuzzSeeds) return 0;
  std::vector<std::vector<uint8_t>> seeds;
  TollivaneFuzzSeeds(seeds);
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(dir) + "/seed-" + std::to_string(i);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
  }
  std::printf("fuzz: %zu seeds of the target written to %s\n", seeds.size(), dir);
  return 0;
}
