// Headless launch to the first screen: the application delegate's whole launch (settings, database, account
// and device library start through stand-ins, observers, root screen) and the first screen drawn to PNG.
// Anchors measured in the same run: a bare window with one screen drawn to PNG; and the same launch with plain
// images of the same sizes in place of the pictures drawn from the picture table (each launch from a bundle
// path of its own, so every picture is drawn or decoded afresh).
#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/color.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/plain_pictures.h"

using Clock = std::chrono::steady_clock;

namespace {
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The class of the screen the last launch showed first.
std::string g_firstScreen;

// One launch to its first screen drawn; -1 when nothing was drawn.
double launchMs() {
  auto& app = UIApplication::sharedApplication();
  app.reset();
  ShellSettings settings;
  settings.monitorReachability = false;
  const auto t0 = Clock::now();
  auto delegate = std::make_shared<AppDelegate>(nullptr, nullptr, nullptr, nullptr, settings);
  app.setDelegate(delegate);
  app.launch(Json::Value());
  tv::RunLoop::main().runUntilIdle();
  // Drawn as the screen shows it, into the window's picture: encoding a PNG would add a cost no screen has.
  const auto picture = delegate->window ? tv::renderView(delegate->window) : nullptr;
  const double ms = msSince(t0);
  if (delegate->window && delegate->window->rootViewController()) {
    const auto& root = *delegate->window->rootViewController();
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(root).name(), nullptr, nullptr, &status);
    g_firstScreen = status == 0 && name ? name : typeid(root).name();
    std::free(name);
  }
  NSNotificationCenter::defaultCenter().removeObserver(delegate);
  return picture ? ms : -1;
}
}  // namespace

int main() {
  tk::TempDir home;
  tv::Environment::setSandboxRoot(home.path());
  tv::sandbox::prepare();
  const std::string here = __FILE__;
  const std::string resources = here.substr(0, here.rfind("/app/shell/")) + "/resources";
  tv::Environment::setBundlePath(resources);
  auto& loop = tv::RunLoop::main();
  const CGRect bounds = UIScreen::mainScreen().bounds();
  const int runs = 30;
  std::vector<double> launch, anchor;
  for (int i = 0; i < runs; ++i) {
    UIApplication::sharedApplication().reset();
    auto t0 = Clock::now();
    auto window = std::make_shared<UIWindow>(bounds);
    // An empty screen as white as the first screen (the splash), so the anchor fills the same pixels.
    auto empty = std::make_shared<ShellNamedScreen>("Anchor", Json::Value());
    empty->view()->setBackgroundColor(UIColor::whiteColor());
    window->setRootViewController(empty);
    window->makeKeyAndVisible();
    loop.runUntilIdle();
    const auto anchorPicture = tv::renderView(window);
    anchor.push_back(msSince(t0));
    const double ms = launchMs();
    if (ms < 0 || !anchorPicture) {
      std::fprintf(stderr, "nothing drawn\n");
      return 1;
    }
    launch.push_back(ms);
  }
  const double l = median(launch), a = median(anchor);
  std::printf("headless launch to first screen (%s): median %.2f ms; anchor (bare window drawn) %.2f ms; ratio %.2f\n",
              g_firstScreen.c_str(), l, a, l / a);

  tk::TempDir bundles;
  const std::string plain = bundles.path() + "/plain";
  if (!tk::makePlainPictureBundle(resources, plain)) {
    std::fprintf(stderr, "cannot write the plain pictures\n");
    return 1;
  }
  std::vector<double> drawnMs, plainMs;
  std::error_code ec;
  for (int i = 0; i < runs; ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      const std::string link = bundles.path() + "/run-" + std::to_string(i) + (kind ? "-plain" : "-drawn");
      std::filesystem::create_directory_symlink(kind ? plain : resources, link, ec);
      tv::Environment::setBundlePath(link);
      const double ms = launchMs();
      if (ms < 0) {
        std::fprintf(stderr, "nothing drawn\n");
        return 1;
      }
      (kind ? plainMs : drawnMs).push_back(ms);
    }
  }
  const double d = median(drawnMs), p = median(plainMs);
  std::printf(
      "headless launch to first screen, pictures drawn from the table: median %.2f ms; plain images of the same "
      "sizes %.2f ms; ratio %.2f\n",
      d, p, d / p);
  tv::Environment::setBundlePath(resources);
  return 0;
}
