// What the platform's benches share: timing a call many times and printing it beside its anchor.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace tk {

struct BenchStats {
  double p50, p99;  // milliseconds
};

inline BenchStats benchSample(int n, const std::function<void()>& f) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    v.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// The median of `runs` timed calls of `f`, in milliseconds.
template <typename F>
double medianMs(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

inline void benchLine(const char* what, BenchStats s, BenchStats anchor) {
  std::printf("%-44s p50=%8.3f ms  p99=%8.3f ms   anchor p50=%8.3f ms   ratio=%7.1fx\n", what, s.p50, s.p99, anchor.p50,
              s.p50 / anchor.p50);
}

}  // namespace tk
