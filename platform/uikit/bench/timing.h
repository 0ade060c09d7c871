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

// A figure and its anchor sampled in turns: `rounds` rounds of `n` runs of each, so a load that comes and goes on a
// shared machine weighs on both. Each round's ratio is its figure's median over its anchor's; before each round's
// sample of one side, `toFigure` / `toAnchor` set the scene up for it (untimed; empty when both share one scene).
struct Rounds {
  std::vector<double> figure, anchor, ratio;  // each round's medians (ms) and their ratio
};

inline Rounds interleaved(int rounds, int n, const std::function<void()>& f, const std::function<void()>& anchor,
                          const std::function<void()>& toFigure = {}, const std::function<void()>& toAnchor = {}) {
  Rounds r;
  for (int i = 0; i < rounds; ++i) {
    if (toFigure) toFigure();
    const Stats a = sample(n, f);
    if (toAnchor) toAnchor();
    const Stats b = sample(n, anchor);
    r.figure.push_back(a.p50);
    r.anchor.push_back(b.p50);
    r.ratio.push_back(b.p50 > 0 ? a.p50 / b.p50 : 0);
  }
  return r;
}

inline double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The figure's and the anchor's medians over the rounds, and the ratio's min / median / max; an anchor that measured
// nothing prints no ratio rather than a meaningless one.
inline void line(const char* what, const Rounds& r) {
  std::vector<double> ratio = r.ratio;
  std::sort(ratio.begin(), ratio.end());
  const double anchor = medianOf(r.anchor);
  std::printf("%-44s p50=%8.3f ms   anchor p50=%8.3f ms", what, medianOf(r.figure), anchor);
  if (ratio.empty() || ratio.front() <= 0)
    std::printf("   no ratio: the anchor measured 0 ms\n");
  else
    std::printf("   ratio min %.2f median %.2f max %.2f over %zu rounds\n", ratio.front(), medianOf(ratio),
                ratio.back(), ratio.size());
}

}  // namespace bench
