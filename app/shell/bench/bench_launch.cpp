// Headless launch to the first screen.
//  - The figure: a fresh process of the application's program (shell_first_screen: tollivane_shell's own start,
//    options, servers settings file, real ports and loop, headless, in a fresh sandbox), from the moment it is
//    started to its first screen drawn, against the bare program beside it (bench_launch_bare: the platform's
//    window with one empty screen, drawn once) from its start to its first window drawn. The bench checks first
//    that its program loads every library tollivane_shell loads before its `main`. Rounds in turns, min / median
//    / max of each round's ratio, with the machine's load.
//  - Warm launches in this one process (the delegate over stand-in ports), against a bare window with one screen
//    drawn the same way; and the same launch with plain images of the same sizes in place of the pictures drawn
//    from the picture table (each launch from a bundle path of its own, so every picture is drawn or decoded
//    afresh).
// The bundle is the source tree's by its absolute path, and a run in which the launch asked for a picture the
// bundle lacks reports nothing: a first screen drawn without its pictures is no measure of the launch.
// Nor does a run whose launch opened the codec libraries: they open where they are first used, off the first
// screen's path.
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
#include <set>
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

// The descriptor shell_first_screen reports on (its standard output carries the device libraries' log lines).
constexpr int kAppReportFd = 3;

// Runs `program` with `env` and gives back what it wrote to its descriptor `reportFd` (its standard output, or
// a descriptor of its own while its standard output and error go nowhere: the libraries' log lines); false when
// it could not be started or did not end with status 0.
bool runCapturing(const std::string& program, const std::vector<std::string>& env, std::string& text,
                  Clock::time_point& started, int reportFd = STDOUT_FILENO) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], reportFd);
  if (reportFd != STDOUT_FILENO) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  started = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buf[512];
  for (ssize_t n; rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// This process's environment without the settings a launch reads (its sandbox, keys, bundle, servers), plus `add`.
std::vector<std::string> environmentWith(const std::vector<std::string>& add) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "TOLLIVANE_", 10) != 0 && std::strncmp(*e, "LD_", 3) != 0) env.emplace_back(*e);
  env.insert(env.end(), add.begin(), add.end());
  return env;
}

// One fresh process of `program` from its start to the picture it reports on `reportFd`. `startMs`: from its
// start to its main; `cpuMs`: its main thread's time on a processor by then. -1 when it drew nothing.
double freshProcessMs(const std::string& program, const std::vector<std::string>& env, double& startMs, double& cpuMs,
                      std::string& screen, int reportFd = STDOUT_FILENO) {
  std::string text;
  Clock::time_point t0;
  if (!runCapturing(program, env, text, t0, reportFd)) return -1;
  std::istringstream in(text);
  std::string drawnWord, worldWord, mainWord;
  long long drawnNs = 0, worldNs = 0, mainNs = 0;
  if (!(in >> drawnWord >> drawnNs >> worldWord >> worldNs >> mainWord >> mainNs) || drawnWord != "drawn" ||
      mainWord != "main")
    return -1;
  cpuMs = -1;
  for (std::string word; in >> word;) {
    if (word == "screen") in >> screen;
    long long ns = 0;
    if (word == "cpu" && in >> ns) cpuMs = double(ns) / 1e6;
  }
  startMs = double(mainNs - steadyNs(t0)) / 1e6;
  return double(drawnNs - steadyNs(t0)) / 1e6;
}

// The libraries the dynamic loader loads for `program` before its main (their names), as it lists them.
std::set<std::string> librariesLoaded(const std::string& program) {
  std::string text;
  Clock::time_point unused;
  std::set<std::string> names;
  if (!runCapturing(program, environmentWith({"LD_TRACE_LOADED_OBJECTS=1"}), text, unused)) return names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.insert(name);
  }
  return names;
}

double load1() {
  double l[1] = {-1};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// Fresh launches of the application's program against fresh bare programs, in turns; false when a side drew
// nothing or the timed program loads less than the application's.
bool freshLaunches() {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string bare = (self.parent_path() / "bench_launch_bare").string();
  const std::string app = (self.parent_path() / "shell_first_screen").string();
  const std::string shell = (self.parent_path() / "tollivane_shell").string();
  for (const auto& p : {bare, app, shell})
    if (::access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "%s is missing: build it\n", p.c_str());
      return false;
    }
  const auto shellLibraries = librariesLoaded(shell), appLibraries = librariesLoaded(app);
  if (shellLibraries.empty()) {
    std::fprintf(stderr, "cannot list the libraries %s loads\n", shell.c_str());
    return false;
  }
  for (const auto& l : shellLibraries)
    if (!appLibraries.count(l)) {
      std::fprintf(stderr, "no figure: %s does not load %s, which the application's program loads\n", app.c_str(),
                   l.c_str());
      return false;
    }
  tk::TempDir homes;
  const std::string resources = tk::sourceResources();
  const int rounds = 11;
  const double loadBefore = load1();
  std::vector<double> ratio, launch, anchor, launchStart, anchorStart, launchCpu, anchorCpu;
  std::string screen;
  for (int r = 0; r < rounds; ++r) {
    double ls = 0, as = 0, lc = -1, ac = -1, l = -1, a = -1;
    std::string ignored;
    // Each launch in a fresh sandbox of its own, as a first start after installing: settings, database and keys
    // are made there; the secrets stay out of the desktop's store.
    const std::string home = homes.path() + "/launch-" + std::to_string(r);
    const auto env = environmentWith({"TOLLIVANE_HOME=" + home, "TOLLIVANE_KEYS=" + home + "-keys",
                                      "TOLLIVANE_SECRET_SERVICE=off", "TOLLIVANE_RESOURCES=" + resources});
    const auto bareEnv = environmentWith({});
    if (r % 2 == 0) {
      a = freshProcessMs(bare, bareEnv, as, ac, ignored);
      l = freshProcessMs(app, env, ls, lc, screen, kAppReportFd);
    } else {
      l = freshProcessMs(app, env, ls, lc, screen, kAppReportFd);
      a = freshProcessMs(bare, bareEnv, as, ac, ignored);
    }
    launchStart.push_back(ls);
    launchCpu.push_back(lc);
    anchorCpu.push_back(ac);
    anchorStart.push_back(as);
    if (l < 0 || a <= 0) {
      std::fprintf(stderr, "a fresh process drew nothing (launch %.2f, bare %.2f)\n", l, a);
      return false;
    }
    launch.push_back(l);
    anchor.push_back(a);
    ratio.push_back(l / a);
  }
  std::sort(ratio.begin(), ratio.end());
  std::printf(
      "launch of the application's program, a fresh process to its first screen drawn (%s), against a bare program "
      "to its first window drawn, %d rounds in turns: min %.2f / median %.2f / max %.2f (median %.2f ms against "
      "%.2f ms, of which the start to main %.2f ms against %.2f ms and the main thread on a processor %.2f ms "
      "against %.2f ms; %zu libraries loaded before main against %zu); load %.1f before, %.1f after\n",
      screen.c_str(), rounds, ratio.front(), median(ratio), ratio.back(), median(launch), median(anchor),
      median(launchStart), median(anchorStart), median(launchCpu), median(anchorCpu), appLibraries.size(),
      librariesLoaded(bare).size(), loadBefore, load1());
  std::fflush(stdout);
  return true;
}
}  // namespace

int main() {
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
