// Headless launch to the first screen: the application delegate's whole launch (settings, database, account
// and device library start through stand-ins, observers, root screen) and the first screen drawn to PNG.
// Anchor measured in the same run: a bare window with one screen drawn to PNG.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/screen.h"
#include "testkit/core/temp_dir.h"

using Clock = std::chrono::steady_clock;

namespace {
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main() {
  tk::TempDir home;
  tv::Environment::setSandboxRoot(home.path());
  tv::sandbox::prepare();
  auto& loop = tv::RunLoop::main();
  const CGRect bounds = UIScreen::mainScreen().bounds();
  const int runs = 30;
  std::vector<double> launch, anchor;
  for (int i = 0; i < runs; ++i) {
    auto& app = UIApplication::sharedApplication();
    app.reset();
    auto t0 = Clock::now();
    auto window = std::make_shared<UIWindow>(bounds);
    window->setRootViewController(std::make_shared<ShellNamedScreen>("Anchor", Json::Value()));
    window->makeKeyAndVisible();
    loop.runUntilIdle();
    const auto anchorPng = tv::renderViewToPNG(window);
    anchor.push_back(msSince(t0));

    app.reset();
    ShellSettings settings;
    settings.monitorReachability = false;
    t0 = Clock::now();
    auto delegate = std::make_shared<AppDelegate>(nullptr, nullptr, nullptr, nullptr, settings);
    app.setDelegate(delegate);
    app.launch(Json::Value());
    loop.runUntilIdle();
    const auto png = tv::renderViewToPNG(delegate->window);
    launch.push_back(msSince(t0));
    NSNotificationCenter::defaultCenter().removeObserver(delegate);
    if (png.empty() || anchorPng.empty()) {
      std::fprintf(stderr, "nothing drawn\n");
      return 1;
    }
  }
  const double l = median(launch), a = median(anchor);
  std::printf("headless launch to first screen: median %.2f ms; anchor (bare window drawn) %.2f ms; ratio %.1f\n", l, a,
              l / a);
  return 0;
}
