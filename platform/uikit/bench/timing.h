// What the UI kit's benches share: timing a step many times, and printing it beside its anchor.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Stats {
  double p50, p99;
};

// Runs `f` n times; the median and 99th percentile in milliseconds.
inline Stats sample(int n, const std::function<void()>& f) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    f();
    v.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

inline void line(const char* what, Stats s, Stats anchor) {
  std::printf("%-44s p50=%8.3f ms  p99=%8.3f ms   anchor p50=%8.3f ms   ratio=%7.1fx\n", what, s.p50, s.p99, anchor.p50,
              s.p50 / anchor.p50);
}

}  // namespace bench
