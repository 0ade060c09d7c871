// Headless launch to the first screen: the application delegate's whole launch (settings, database, account
// and device library start through stand-ins, observers, root screen) and the first screen drawn in memory.
//  - The figure: a fresh process (this program again with --child), from the moment it is started to its first
//    screen drawn, against the bare program beside it (bench_launch_bare: the platform's window with one empty
//    screen, drawn once) from its start to its first window drawn; the child's world (its sandbox and the bundle's
//    picture table) is timed apart and left out of the launch. Rounds in turns, min / median / max of each round's
//    ratio, with the machine's load.
//  - Warm launches in this one process, against a bare window with one screen drawn the same way; and the same
//    launch with plain images of the same sizes in place of the pictures drawn from the picture table (each launch
//    from a bundle path of its own, so every picture is drawn or decoded afresh).
// The bundle is the source tree's by its absolute path, and a run in which the launch asked for a picture the
// bundle lacks reports nothing: a first screen drawn without its pictures is no measure of the launch.
// Nor does a run whose program links the URL library, or whose launch opened the codec libraries: both open where
// they are first used, off the first screen's path.
#include <cxxabi.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "platform/av/av_loader.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/color.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/core/process_stats.h"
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
// The steady clock's reading in nanoseconds (the machine's monotonic clock, the same in every process).
long long steadyNs(Clock::time_point t) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// The child: a fresh process's world (sandbox, bundle) and then the launch to its first screen drawn. Prints the
// steady clock at the picture, the world's span, and the first screen.
int child() {
  const auto w0 = Clock::now();
  // The URL library opens where something first transfers, on the thread that transfers: a program that links it
  // loads it and its thirty-odd dependencies before its main.
  if (tk::libraryMapped("libcurl")) {
    std::fprintf(stderr, "the program links the URL library\n");
    return 1;
  }
  tk::TempDir home;
  tv::Environment::setSandboxRoot(home.path());
  tv::sandbox::prepare();
  if (!tk::useBenchBundle(tk::sourceResources())) return 1;
  const auto worldNs = steadyNs(Clock::now()) - steadyNs(w0);
  auto& app = UIApplication::sharedApplication();
  ShellSettings settings;
  settings.monitorReachability = false;
  auto delegate = std::make_shared<AppDelegate>(nullptr, nullptr, nullptr, nullptr, settings);
  app.setDelegate(delegate);
  app.launch(Json::Value());
  tv::RunLoop::main().runUntilIdle();
  const auto picture = delegate->window ? tv::renderView(delegate->window) : nullptr;
  const auto drawn = Clock::now();
  if (!picture || !tk::benchPicturesFound()) {
    std::fprintf(stderr, "nothing drawn\n");
    return 1;
  }
  // The codec libraries open where something first decodes or reads a media file; a launch that opened them
  // would be timing their loading, not the start a person waits for.
  if (tvav::loaded()) {
    std::fprintf(stderr, "the launch opened the codec libraries\n");
    return 1;
  }
  std::string screen = "?";
  if (delegate->window->rootViewController()) {
    const auto& root = *delegate->window->rootViewController();
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(root).name(), nullptr, nullptr, &status);
    screen = status == 0 && name ? name : typeid(root).name();
    std::free(name);
  }
  std::printf("drawn %lld world %lld main %lld screen %s\n", steadyNs(drawn), static_cast<long long>(worldNs),
              steadyNs(w0), screen.c_str());
  std::fflush(stdout);
  std::_Exit(0);  // what the launch leaves behind at exit is no part of its start
}

// One fresh process of `program` (with `arg`, if any) from its start to the picture it reports. `worldMs`: the
// span of its world, which is left out; `startMs`: from its start to its main. -1 when it drew nothing.
double freshProcessMs(const std::string& program, const char* arg, double& worldMs, double& startMs,
                      std::string& screen) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  if (arg) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::istringstream in(text);
  std::string drawnWord, worldWord, mainWord, screenWord;
  long long drawnNs = 0, worldNs = 0, mainNs = 0;
  if (!(in >> drawnWord >> drawnNs >> worldWord >> worldNs >> mainWord >> mainNs) || drawnWord != "drawn" ||
      mainWord != "main")
    return -1;
  if (in >> screenWord && screenWord == "screen") in >> screen;
  worldMs = double(worldNs) / 1e6;
  startMs = double(mainNs - steadyNs(t0)) / 1e6;
  return double(drawnNs - steadyNs(t0)) / 1e6 - worldMs;
}

double load1() {
  double l[1] = {-1};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// Fresh launches against fresh bare programs, in turns; false when a side drew nothing.
bool freshLaunches() {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string bare = (self.parent_path() / "bench_launch_bare").string();
  if (::access(bare.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s is missing: build bench_launch_bare\n", bare.c_str());
    return false;
  }
  const int rounds = 11;
  const double loadBefore = load1();
  std::vector<double> ratio, launch, anchor, world, launchStart, anchorStart;
  std::string screen;
  for (int r = 0; r < rounds; ++r) {
    double w = 0, unused = 0, ls = 0, as = 0, l = -1, a = -1;
    std::string ignored;
    if (r % 2 == 0) {
      a = freshProcessMs(bare, nullptr, unused, as, ignored);
      l = freshProcessMs(self.string(), "--child", w, ls, screen);
    } else {
      l = freshProcessMs(self.string(), "--child", w, ls, screen);
      a = freshProcessMs(bare, nullptr, unused, as, ignored);
    }
    launchStart.push_back(ls);
    anchorStart.push_back(as);
    if (l < 0 || a <= 0) {
      std::fprintf(stderr, "a fresh process drew nothing (launch %.2f, bare %.2f)\n", l, a);
      return false;
    }
    launch.push_back(l);
    anchor.push_back(a);
    world.push_back(w);
    ratio.push_back(l / a);
  }
  std::sort(ratio.begin(), ratio.end());
  std::printf(
      "launch of a fresh process to its first screen drawn (%s), against a bare program to its first window drawn, "
      "%d rounds in turns: min %.2f / median %.2f / max %.2f (median %.2f ms against %.2f ms, of which the start "
      "to main %.2f ms against %.2f ms; the world's start, left out, %.2f ms); load %.1f before, %.1f after\n",
      screen.c_str(), rounds, ratio.front(), median(ratio), ratio.back(), median(launch), median(anchor),
      median(launchStart), median(anchorStart), median(world), loadBefore, load1());
  std::fflush(stdout);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return child();
  if (!freshLaunches()) return 1;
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
  std::printf(
      "warm launches in one process to first screen (%s): median %.2f ms; anchor (bare window drawn) %.2f ms; ratio "
      "%.2f\n",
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
      "warm launches in one process, pictures drawn from the table: median %.2f ms; plain images of the same "
      "sizes %.2f ms; ratio %.2f\n",
      d, p, d / p);
  tv::Environment::setBundlePath(resources);
  return 0;
}
