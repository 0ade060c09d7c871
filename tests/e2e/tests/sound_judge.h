// Judging played sound against the decode of what the device sent: the played samples must be the
// reference's, sample for sample, in runs. A live stream may skip or repeat a frame when the machine falls
// behind, so the judge counts the share of samples inside exact runs of at least one 40 ms frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace e2e {

inline double exactShare(const std::vector<int16_t>& got, const std::vector<int16_t>& want, size_t minRun = 320) {
  if (got.empty()) return 0;
  size_t matched = 0, i = 0;
  auto from = want.begin();
  while (i + 64 <= got.size()) {
    auto at = std::search(from, want.end(), got.begin() + long(i), got.begin() + long(i + 64));
    if (at == want.end()) at = std::search(want.begin(), want.end(), got.begin() + long(i), got.begin() + long(i + 64));
    if (at == want.end()) {
      ++i;
      continue;
    }
    const size_t run = size_t(std::mismatch(got.begin() + long(i), got.end(), at, want.end()).first - got.begin()) - i;
    if (run >= minRun || i + run == got.size()) matched += run;
    i += run;
    from = at + long(run);
  }
  return double(matched) / double(got.size());
}

}  // namespace e2e
