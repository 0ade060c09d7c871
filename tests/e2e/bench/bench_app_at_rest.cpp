// The application at rest on the home page: the demo program in its simulated world, headless, signed in with
// the home list shown and nothing streaming. Once the list has settled, every thread of the process is read twice,
// `kSpanSeconds` apart (its CPU time and its voluntary context switches, from /proc): the threads are told apart
// by name (the world's carry its "w:" mark), and the application's own CPU is given as a share of one core
// (anchor: nothing on screen costs nothing), with each thread name's count, CPU and wake-ups a second.
// Five runs, each its own program.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/bench/bench_args.h"
#include "testkit/core/temp_dir.h"

extern char** environ;

namespace {

constexpr double kSpanSeconds = 20;

struct ThreadSample {
  std::string name;
  double cpuSeconds = 0;
  long wakeups = 0;  // voluntary context switches: each is a wait that ended
};

// Every thread of `pid` by its id.
std::map<int, ThreadSample> sample(pid_t pid) {
  std::map<int, ThreadSample> out;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(base.c_str());
  if (!d) return out;
  const double tick = double(::sysconf(_SC_CLK_TCK));
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string dir = base + "/" + e->d_name;
    ThreadSample s;
    std::ifstream stat(dir + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name sits in parentheses and may hold spaces; the fields after it are counted from its end.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    s.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> f;
    std::string w;
    while (rest >> w) f.push_back(w);
    // After the name: state (3), ..., utime (14), stime (15), counted from field 3.
    if (f.size() < 13) continue;
    s.cpuSeconds = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / tick;
    std::ifstream status(dir + "/status");
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.wakeups = std::atol(line.c_str() + 24);
    out[std::atoi(e->d_name)] = s;
  }
  ::closedir(d);
  return out;
}

// A thread of the simulated world: its name carries the world's mark.
bool isWorld(const std::string& name) { return name.rfind("w:", 0) == 0; }

struct Group {
  int threads = 0;
  double cpuSeconds = 0;
  long wakeups = 0;
};

struct Rest {
  bool ok = false;
  double appCore = 0, worldCore = 0;  // shares of one core over the span
  int appThreads = 0, worldThreads = 0;
  long appWakeups = 0;
  std::map<std::string, Group> byName;  // the application's threads, by name
};

Rest oneRun(const tk::TempDir& dir, int run) {
  Rest r;
  const std::string steps = dir.file("rest-" + std::to_string(run) + ".steps");
  const std::string shots = dir.file("shots-" + std::to_string(run));
  // The list comes, the sign-in toast goes and the first searches end; the shot tells this program the list
  // is up; then the application rests for the measured span and more.
  std::ofstream(steps) << "until \"AB100001(Front door)\" 40\nwait 3\nshot home\nwait " << int(kSpanSeconds) + 15
                       << "\n";
  const std::string program = TOLLIVANE_DEMO_PROGRAM;
  std::vector<std::string> args = {program, "--headless", "--steps", steps, "--out", shots};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  const auto started = std::chrono::steady_clock::now();
  const std::string home = shots + "/home.png";
  while (!std::filesystem::exists(home) && std::chrono::steady_clock::now() - started < std::chrono::seconds(90))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (std::filesystem::exists(home)) {
    // The home list's own loads (device states, pictures) end first.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto a = sample(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSpanSeconds));
    const auto b = sample(pid);
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.ok = !a.empty() && !b.empty();
    for (const auto& [tid, s] : b) {
      const auto was = a.find(tid);
      const double cpu = s.cpuSeconds - (was != a.end() ? was->second.cpuSeconds : 0);
      const long wakes = s.wakeups - (was != a.end() ? was->second.wakeups : 0);
      if (isWorld(s.name)) {
        ++r.worldThreads;
        r.worldCore += cpu / span;
        continue;
      }
      ++r.appThreads;
      r.appCore += cpu / span;
      r.appWakeups += wakes;
      Group& g = r.byName[s.name];
      ++g.threads;
      g.cpuSeconds += cpu / span;
      g.wakeups += wakes;
    }
    for (auto& [name, g] : r.byName) g.wakeups = long(double(g.wakeups) / span);
    r.appWakeups = long(double(r.appWakeups) / span);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return r;
}

}  // namespace

TK_BENCH_USAGE("[RUNS]", "  RUNS  runs, each its own program (default 5)\n");

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  tk::TempDir dir;
  std::vector<double> shares;
  for (int run = 0; run < runs; ++run) {
    const Rest r = oneRun(dir, run);
    if (!r.ok) {
      std::printf("run %d: the home page did not come up\n", run + 1);
      continue;
    }
    shares.push_back(r.appCore);
    std::printf(
        "run %d: the application's %d threads use %.3f of a core at rest on the home page (goal 0.02), %ld "
        "wake-ups a second; the world's %d threads %.3f of a core\n",
        run + 1, r.appThreads, r.appCore, r.appWakeups, r.worldThreads, r.worldCore);
    // The threads that wake, most often first.
    std::vector<std::pair<std::string, Group>> order(r.byName.begin(), r.byName.end());
    std::sort(order.begin(), order.end(),
              [](const auto& x, const auto& y) { return x.second.wakeups > y.second.wakeups; });
    for (const auto& [name, g] : order) {
      if (g.wakeups == 0 && g.cpuSeconds < 0.0005) continue;
      std::printf("  %-16s x%-3d %6ld wake-ups/s  %.4f of a core\n", name.c_str(), g.threads, g.wakeups, g.cpuSeconds);
    }
    std::fflush(stdout);
  }
  std::sort(shares.begin(), shares.end());
  if (!shares.empty())
    std::printf("the application at rest over %zu runs: min %.3f median %.3f max %.3f of a core (goal 0.02)\n",
                shares.size(), shares.front(), shares[shares.size() / 2], shares.back());
  return shares.empty() ? 1 : 0;
}
