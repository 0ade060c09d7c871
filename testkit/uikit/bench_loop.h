// What the benches that drive pages on the main loop share: letting the loop and the work it waits for from other
// threads settle, a bounded wait for a page's state, and timing a step with untimed work around each run.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace bench {

// Runs the main loop until it is idle and no other thread's work for it is still pending (bounded).
inline void settle() {
  auto& loop = tv::RunLoop::main();
  for (int i = 0; i < 1000; ++i) {
    loop.runUntilIdle();
    if (loop.externalWork() == 0) break;
    usleep(50);
  }
  loop.runUntilIdle();
}

// Runs the main loop until `done`, five seconds at the most; false when it never came.
inline bool runUntil(const std::function<bool()>& done) { return tv::RunLoop::main().runUntil(done, 5 * 1000 * 1000); }

// Times `step` n times, running `before` and `after` untimed around each.
inline Stats sampleStep(int n, const std::function<void()>& before, const std::function<void()>& step,
                        const std::function<void()>& after) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    before();
    const auto t0 = Clock::now();
    step();
    v.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    after();
  }
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// Times `step` alone n times; `after` runs untimed between samples.
inline Stats sampleStep(int n, const std::function<void()>& step, const std::function<void()>& after) {
  return sampleStep(
      n, [] {}, step, after);
}

// Makes a navigation stack of `Nav` over a plain root the window's root, pushes the page `make` gives and draws the
// window, running `idle` after each step; a draw that gives no frame is said on stderr.
template <class Nav>
void pushAndDraw(const std::shared_ptr<UIWindow>& window, const std::function<void()>& idle,
                 const std::function<std::shared_ptr<UIViewController>()>& make) {
  auto stack = Nav::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(stack);
  idle();
  stack->pushViewController(make(), false);
  idle();
  window->layoutIfNeeded();
  if (!tv::renderView(window)) std::fprintf(stderr, "no frame\n");
}

// The median in ms of `runs` pushAndDraw runs; after each, untimed, the window lets its root go and `idle` runs.
template <class Nav>
double medianPushAndDraw(int runs, const std::shared_ptr<UIWindow>& window, const std::function<void()>& idle,
                         const std::function<std::shared_ptr<UIViewController>()>& make) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    pushAndDraw<Nav>(window, idle, make);
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    window->setRootViewController(nullptr);
    idle();
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace bench
