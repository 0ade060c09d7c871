// Headless launch to the first screen: the application delegate's whole launch (settings, database, account
// and device library start through stand-ins, observers, root screen) and the first screen drawn in memory.
// Anchors measured in the same run: a bare window with one screen drawn the same way; and the same launch with
// plain images of the same sizes in place of the pictures drawn from the picture table (each launch from a bundle
// path of its own, so every picture is drawn or decoded afresh). The bundle is the source tree's by its absolute
// path, and a run in which the launch asked for a picture the bundle lacks reports nothing: a first screen drawn
// without its pictures is no measure of the launch.
#include <cxxabi.h>
#include <malloc.h>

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
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/uikit/bench_pictures.h"
#include "testkit/uikit/plain_pictures.h"

using Clock = std::chrono::steady_clock;

namespace {
// Each side starts with what the other freed handed back to the system: else one draws its screen into pages
// the other already faulted in (the launch into the anchor's freed drawing context while the anchor's picture was
// still held) and the figure says more of the heap's history than of the work.
void freshHeap() { malloc_trim(0); }

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The class of the screen the last launch showed first.
std::string g_firstScreen;

// A bare window with one empty screen, drawn as the launch's first screen is; -1 when nothing was drawn.
double anchorMs() {
  UIApplication::sharedApplication().reset();
  freshHeap();
  const auto t0 = Clock::now();
  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
  // An empty screen as white as the first screen (the splash), so the anchor fills the same pixels.
  auto empty = std::make_shared<ShellNamedScreen>("Anchor", Json::Value());
  empty->view()->setBackgroundColor(UIColor::whiteColor());
  window->setRootViewController(empty);
  window->makeKeyAndVisible();
  tv::RunLoop::main().runUntilIdle();
  const auto picture = tv::renderView(window);
  const double ms = msSince(t0);
  return picture ? ms : -1;
}

// One launch to its first screen drawn; -1 when nothing was drawn.
double launchMs() {
  auto& app = UIApplication::sharedApplication();
  app.reset();
  ShellSettings settings;
  settings.monitorReachability = false;
  freshHeap();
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
  const std::string resources = tk::sourceResources();
  if (!tk::useBenchBundle(resources)) return 1;
  const int runs = 30;
  std::vector<double> launch, anchor;
  for (int i = 0; i < runs; ++i) {
    const double a = anchorMs();
    const double ms = launchMs();
    if (ms < 0 || a < 0) {
      std::fprintf(stderr, "nothing drawn\n");
      return 1;
    }
    anchor.push_back(a);
    launch.push_back(ms);
  }
  if (!tk::benchPicturesFound()) return 1;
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
  if (!tk::benchPicturesFound()) return 1;
  const double d = median(drawnMs), p = median(plainMs);
  std::printf(
      "headless launch to first screen, pictures drawn from the table: median %.2f ms; plain images of the same "
      "sizes %.2f ms; ratio %.2f\n",
      d, p, d / p);
  tv::Environment::setBundlePath(resources);
  return 0;
}
