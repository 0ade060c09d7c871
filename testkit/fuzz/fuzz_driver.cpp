// Bounded mutation driver: feeds the target random mutations of its seeds for a number of seconds or
// iterations, under the sanitizers of the test build. Usage: <target> [--seconds N] [--runs N] [--seed N]
#include "testkit/fuzz/fuzz_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

void mutate(std::vector<uint8_t>& d, std::mt19937_64& rng, const std::vector<std::vector<uint8_t>>& pool) {
  static const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u,
                                         0xFFFFFFFFu, 16, 64, 1024, 4096};
  int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (!d.empty()) d[rng() % d.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:  // random byte
        if (!d.empty()) d[rng() % d.size()] = uint8_t(rng());
        break;
      case 2: {  // interesting 32-bit value, either byte order
        if (d.size() >= 4) {
          uint32_t v = interesting[rng() % (sizeof interesting / sizeof interesting[0])];
          size_t at = rng() % (d.size() - 3);
          bool be = rng() & 1;
          for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (be ? 24 - 8 * i : 8 * i));
        }
        break;
      }
      case 3:  // truncate
        if (!d.empty()) d.resize(rng() % d.size());
        break;
      case 4: {  // insert random bytes
        size_t at = d.empty() ? 0 : rng() % (d.size() + 1);
        size_t n = 1 + rng() % 16;
        std::vector<uint8_t> ins(n);
        for (auto& b : ins) b = uint8_t(rng());
        d.insert(d.begin() + long(at), ins.begin(), ins.end());
        break;
      }
      case 5: {  // erase a range
        if (d.size() > 1) {
          size_t at = rng() % d.size();
          size_t n = 1 + rng() % (d.size() - at);
          d.erase(d.begin() + long(at), d.begin() + long(at + n));
        }
        break;
      }
      case 6: {  // splice with another seed
        if (!pool.empty()) {
          const auto& o = pool[rng() % pool.size()];
          if (!o.empty()) {
            size_t from = rng() % o.size();
            size_t n = 1 + rng() % (o.size() - from);
            size_t at = d.empty() ? 0 : rng() % (d.size() + 1);
            d.insert(d.begin() + long(at), o.begin() + long(from), o.begin() + long(from + n));
          }
        }
        break;
      }
      default: {  // duplicate a chunk
        if (!d.empty() && d.size() < 1 << 20) {
          size_t from = rng() % d.size();
          size_t n = 1 + rng() % std::min<size_t>(64, d.size() - from);
          std::vector<uint8_t> chunk(d.begin() + long(from), d.begin() + long(from + n));
          d.insert(d.begin() + long(from), chunk.begin(), chunk.end());
        }
        break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  long runs = -1;
  uint64_t seed = 12345;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (a == "--runs") runs = std::atol(argv[i + 1]);
    else if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
  }
  std::vector<std::vector<uint8_t>> seeds;
  if (TollivaneFuzzSeeds) TollivaneFuzzSeeds(seeds);
  if (seeds.empty()) seeds.push_back({});
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

  std::mt19937_64 rng(seed);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long n = 0;
  std::vector<uint8_t> input;
  while ((runs < 0 || n < runs) && std::chrono::steady_clock::now() < end) {
    input = seeds[rng() % seeds.size()];
    mutate(input, rng, seeds);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++n;
  }
  std::printf("fuzz: %ld inputs, no fault\n", n);
  return 0;
}
