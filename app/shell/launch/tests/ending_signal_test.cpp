// The ending signals (SIGINT, SIGTERM, SIGHUP as a terminal closes, SIGQUIT, a timer's, a limit's, a power
// failure's) end a run that a steps file drives as they end a plain one: within moments, through the application's own
// end (every thread of ours joined), with the steps run's failing status and the step it stopped at. One that comes
// while the run is still starting ends it as well, and leaves nothing of it behind: no folder, no key file, no child
// process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/temp_dir.h"

#if defined(TOLLIVANE_DEMO_PROGRAM)
namespace {

std::string readText(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Every signal that asks a process to end without reporting a fault of its own, written out here: each must end a
// run by its own road.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPWR};

// What is left in folder `dir`, by name.
std::vector<std::string> leftIn(const std::string& dir) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) left.push_back(e.path().filename().string());
  return left;
}

// Starts the demo program headless on `steps`, its output in `dir` and its temporary folders in `dir`/tmp; the
// child's pid.
pid_t startDemo(const std::string& dir, const std::string& steps) {
  const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
  std::vector<std::string> args{TOLLIVANE_DEMO_PROGRAM, "--headless", "--steps", steps, "--out", dir + "/run"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (o >= 0) dup2(o, STDOUT_FILENO);
    if (e >= 0) dup2(e, STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("TZ", "UTC", 1);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    for (int sig : kEndingSignals) signal(sig, SIG_DFL);
    execv(args[0].c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits (real time, at most `limit`) for the child to end; its wait status, or -1 (then it is killed).
int waitEnd(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return st;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  return -1;
}

TEST(EndingSignal, EndsAStepsRunWithinMomentsThroughTheCleanEnd) {
  for (const int sig : kEndingSignals) {
    SCOPED_TRACE(strsignal(sig));
    tk::TempDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/tmp").c_str(), 0700), 0);
    // Three minutes of waiting, one step a minute: a run that goes on with its steps outlives the test's bound.
    const std::string steps = dir.path() + "/long.steps";
    std::ofstream(steps) << "wait 60\nwait 60\nwait 60\n";
    const pid_t pid = startDemo(dir.path(), steps);
    ASSERT_GT(pid, 0);
    // Once the home list is up, the steps are running.
    const auto upBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (readText(dir.path() + "/stdout.txt").find("first screen") == std::string::npos &&
           std::chrono::steady_clock::now() < upBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(readText(dir.path() + "/stdout.txt").find("first screen"), std::string::npos)
        << readText(dir.path() + "/stderr.txt");
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, sig), 0);
    // Generous for a loaded machine; before, the run went on through its steps (here three minutes).
    const int st = waitEnd(pid, std::chrono::seconds(30));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    const std::string printed = readText(dir.path() + "/stdout.txt") + readText(dir.path() + "/stderr.txt");
    ASSERT_NE(st, -1) << "still running 30 s after the signal\n" << printed;
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st) << "\n" << printed;
    EXPECT_EQ(WEXITSTATUS(st), 1) << printed;
    EXPECT_LT(took, 30.0);
    EXPECT_NE(printed.find("line 1: the run was ended by a signal"), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string("ended by        ") + strsignal(sig)), std::string::npos) << printed;
    EXPECT_NE(printed.find("steps           stopped"), std::string::npos) << printed;
    EXPECT_NE(printed.find("threads at exit none"), std::string::npos) << printed;
    // Its sandbox and the folder of the key that seals its keychain went with it (the shots stay in --out).
    const std::vector<std::string> left = leftIn(dir.path() + "/tmp");
    EXPECT_TRUE(left.empty()) << left.size() << " left in its TMPDIR, the first " << (left.empty() ? "" : left[0]);
  }
}

// Starts the demo program plain and headless with `tmp` as its TMPDIR, its output in `dir`, the ending signals at
// their defaults (as a terminal leaves them); the child's pid.
pid_t startPlainDemo(const std::string& dir, const std::string& tmp) {
  const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
  std::vector<std::string> args{TOLLIVANE_DEMO_PROGRAM, "--headless"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (o >= 0) dup2(o, STDOUT_FILENO);
    if (e >= 0) dup2(e, STDERR_FILENO);
    for (int sig : kEndingSignals) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("TZ", "UTC", 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    execv(args[0].c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits (at most `limit`, real time) until `count` folders named tollivane-* have been made in the folder `watch`
// reads (an inotify descriptor on it); false when they were not.
bool waitForFolders(int watch, int count, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int seen = 0;
  alignas(inotify_event) char buf[4096];
  while (seen < count) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{watch, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return false;
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if ((e->mask & IN_ISDIR) && e->len > 0 && std::string(e->name).rfind("tollivane-", 0) == 0) ++seen;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  return true;
}

// The processes this one inherited as their subreaper (orphans of a child it started), each ended and reaped; their
// number.
int reapOrphans() {
  int found = 0;
  for (;;) {
    int st = 0;
    const pid_t p = waitpid(-1, &st, WNOHANG);
    if (p > 0) {
      ++found;
      continue;
    }
    if (p < 0) return found;  // none left
    // One still runs: ended, then reaped above.
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::ifstream f(task.path() / "children");
      for (pid_t c; f >> c;) kill(c, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A signal at any moment of the start (the world starting, before it the sandbox and the run's folders) ends the run
// as a later one ends a run before its first screen, with status 1 and its "ended by" line, every thread joined;
// nothing the run made is left in its TMPDIR (its sandbox with the sealed keychain, the folder of the key that seals
// it), and no process it started (the world's ffmpeg runs) outlives it. Before, the signal's default action ended it
// there and then (status 128 + the signal, nothing said) and left the sandbox, the key and the run's folder behind,
// and the ffmpeg runs orphaned (SIGHUP and SIGQUIT were never caught).
TEST(EndingSignal, ASignalDuringTheStartEndsTheRunAsALaterOneAndLeavesNoFolder) {
  const struct {
    int folders;  // sent once this many tollivane-* folders are made
    const char* when;
  } moments[] = {
      {1, "at the run's folder, before anything else is made"},
      // The world's first folder (its clips): its start has seconds to go, the ffmpeg runs it makes them with among
      // them.
      {4, "as the world starts"},
  };
  for (const auto& m : moments)
    for (const int sig : kEndingSignals) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " " + m.when);
      tk::TempDir dir;
      const std::string tmp = dir.path() + "/tmp";
      ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
      const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, tmp.c_str(), IN_CREATE), 0);
      // The run's orphans come to this process while it runs, so none escapes the count.
      struct Subreaper {
        Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
        ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
      } subreaper;
      const pid_t pid = startPlainDemo(dir.path(), tmp);
      ASSERT_GT(pid, 0);
      const bool made = waitForFolders(watch, m.folders, std::chrono::seconds(120));
      close(watch);
      if (made) kill(pid, sig);
      const int st = waitEnd(pid, std::chrono::seconds(made ? 60 : 1));
      const int orphans = reapOrphans();
      const std::string printed = readText(dir.path() + "/stdout.txt") + readText(dir.path() + "/stderr.txt");
      ASSERT_TRUE(made) << "the run made no such folder\n" << printed;
      EXPECT_NE(st, -1) << "still running 60 s after the signal\n" << printed;
      EXPECT_TRUE(st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 1)
          << "ended by " << (st != -1 && WIFSIGNALED(st) ? strsignal(WTERMSIG(st)) : "an exit") << "\n"
          << printed;
      EXPECT_NE(printed.find(std::string("ended by        ") + strsignal(sig)), std::string::npos) << printed;
      EXPECT_NE(printed.find("threads at exit none"), std::string::npos) << printed;
      EXPECT_EQ(orphans, 0) << "processes the run started outlived it";
      const std::vector<std::string> left = leftIn(tmp);
      EXPECT_TRUE(left.empty()) << left.size() << " left in its TMPDIR, the first " << (left.empty() ? "" : left[0]);
    }
}

#if defined(TOLLIVANE_SHELL_PROGRAM)
// Whether process `pid` has a handler of its own for `sig` (its SigCgt in /proc).
bool catches(pid_t pid, int sig) {
  std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// The application's program ends by its own road on each ending signal, as closing its window ends it: status 0,
// its sandbox's keys sealed as ever and nothing of it in TMPDIR. Before, SIGHUP and SIGQUIT ended it on the spot
// (status 128 + the signal).
TEST(EndingSignal, TheApplicationsProgramEndsByItsOwnRoad) {
  for (const int sig : kEndingSignals) {
    SCOPED_TRACE(strsignal(sig));
    tk::TempDir dir;
    const std::string tmp = dir.path() + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const std::string out = dir.path() + "/stdout.txt", err = dir.path() + "/stderr.txt";
    std::vector<std::string> args{TOLLIVANE_SHELL_PROGRAM, "--headless", "--seconds", "300"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (o >= 0) dup2(o, STDOUT_FILENO);
      if (e >= 0) dup2(e, STDERR_FILENO);
      for (int s : kEndingSignals) signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      setenv("TMPDIR", tmp.c_str(), 1);
      setenv("TOLLIVANE_HOME", (dir.path() + "/home").c_str(), 1);
      setenv("TOLLIVANE_KEYS", (dir.path() + "/keys").c_str(), 1);
      setenv("TOLLIVANE_SECRET_SERVICE", "off", 1);
      unsetenv("TOLLIVANE_SERVERS");
      execv(args[0].c_str(), argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Sent once the program holds the signal (from the start of its main on).
    const auto upBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!catches(pid, sig) && std::chrono::steady_clock::now() < upBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool caught = catches(pid, sig);
    if (caught) kill(pid, sig);
    const int st = waitEnd(pid, std::chrono::seconds(caught ? 60 : 1));
    const std::string printed = readText(out) + readText(err);
    ASSERT_TRUE(caught) << "the program never took the signal\n" << printed;
    ASSERT_NE(st, -1) << "still running 60 s after the signal\n" << printed;
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st) << "\n" << printed;
    EXPECT_EQ(WEXITSTATUS(st), 0) << printed;
    const std::vector<std::string> left = leftIn(tmp);
    EXPECT_TRUE(left.empty()) << left.size() << " left in its TMPDIR, the first " << (left.empty() ? "" : left[0]);
  }
}
#endif

// The children of process `parent` (from /proc).
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  std::ifstream f("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  for (pid_t p; f >> p;) out.push_back(p);
  return out;
}

bool alive(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The explorer's supervisor runs its walk in a process group of its own, out of reach of a signal meant for the
// supervisor's group: told to end, it ends the walk it started (asking first, then killing) and itself with it.
TEST(EndingSignal, TheExplorersSupervisorEndsItsWalkWithIt) {
  tk::TempDir dir;
  const std::string out = dir.path() + "/stdout.txt", err = dir.path() + "/stderr.txt";
  std::vector<std::string> args{TOLLIVANE_DEMO_PROGRAM, "--explore", "7", "--explore-steps", "5000", "--out",
                                dir.path() + "/explore"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t supervisor = fork();
  if (supervisor == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (o >= 0) dup2(o, STDOUT_FILENO);
    if (e >= 0) dup2(e, STDERR_FILENO);
    unsetenv("DISPLAY");
    execv(args[0].c_str(), argv.data());
    _exit(127);
  }
  ASSERT_GT(supervisor, 0);
  // Once the walk shows its first screen, it is walking.
  const std::string walkOut = dir.path() + "/explore/walk/stdout.txt";
  const auto upBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (readText(walkOut).find("first screen") == std::string::npos && std::chrono::steady_clock::now() < upBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<pid_t> walks = childrenOf(supervisor);
  if (readText(walkOut).find("first screen") == std::string::npos || walks.size() != 1) {
    kill(supervisor, SIGTERM);
    waitEnd(supervisor, std::chrono::seconds(30));
    GTEST_SKIP() << "the walk did not start here: " << readText(dir.path() + "/explore/walk/stderr.txt");
  }
  const pid_t walk = walks[0];
  // Whatever the outcome, the test leaves no walk behind (its process group is its own).
  struct EndWalk {
    pid_t pid;
    ~EndWalk() {
      if (alive(pid)) kill(-pid, SIGKILL);
    }
  } endWalk{walk};
  ASSERT_EQ(kill(supervisor, SIGTERM), 0);
  const int st = waitEnd(supervisor, std::chrono::seconds(30));
  const std::string printed = readText(out) + readText(err);
  ASSERT_NE(st, -1) << "the supervisor still ran 30 s after the signal\n" << printed;
  ASSERT_TRUE(WIFEXITED(st)) << printed;
  EXPECT_EQ(WEXITSTATUS(st), 128 + SIGTERM) << printed;
  EXPECT_NE(printed.find("ended by Terminated; its walks ended with it"), std::string::npos) << printed;
  EXPECT_FALSE(alive(walk)) << "the walk " << walk << " outlived its supervisor";
  // The walk heard the signal and ended through the application's own end.
  const std::string walkPrinted = readText(walkOut) + readText(dir.path() + "/explore/walk/stderr.txt");
  EXPECT_NE(walkPrinted.find("threads at exit"), std::string::npos) << walkPrinted;
}

}  // namespace
#endif
