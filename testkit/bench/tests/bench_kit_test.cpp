// What the bench kit gives every bench program before it runs, seen from outside through a probe that stands in for
// a bench: a TMPDIR of its own that goes at its end, a kept folder that stays past a normal end, values checked in
// their shapes, and an ending signal that ends the bench's children and takes all its folders with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/temp_dir.h"

#if defined(TK_BENCH_PROBE)
namespace {

namespace fs = std::filesystem;

// Every signal that asks a process to end without reporting a fault of its own: each must end a bench by its road.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPWR};

struct Probe {
  pid_t pid = -1;
  int out = -1;  // its standard output
  int err = -1;  // its standard error
};

// Starts the probe with `args`, TMPDIR `tmp` and the ending signals at their defaults (SIGHUP ignored when asked, as
// nohup leaves it), without core files.
Probe start(const std::vector<std::string>& args, const std::string& tmp, bool hangupIgnored = false) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  std::vector<std::string> all{TK_BENCH_PROBE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int sig : kEnding) signal(sig, SIG_DFL);
    if (hangupIgnored) signal(SIGHUP, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    setenv("TMPDIR", tmp.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Everything `fd` gives until it ends, at most `limit` (real time).
std::string readAll(int fd, std::chrono::seconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  return text;
}

// The probe's "ready" line, read as it comes (at most `limit`).
std::string readyLine(int fd, std::chrono::seconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char c;
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 || read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

// Waits (real time, at most `limit`) for the probe to end; its wait status, or -1 (then it is killed).
int waitEnd(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return st;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  return -1;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

// Whether process `pid` still runs (a zombie does not count: it has ended).
bool running(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

void closeProbe(const Probe& p) {
  close(p.out);
  close(p.err);
}

// Each ending signal ends the bench as the signal does (a shell that started it sees the signal), after its child
// is ended and every folder it made is gone: before, the default action left them all behind (a bench ended so left
// two tollivane-test folders and its log in TMPDIR). A SIGHUP that nohup left ignored stays ignored.
TEST(BenchKit, AnEndingSignalEndsTheBenchItsChildAndItsFolders) {
  struct Case {
    int sig;
    bool ignoredAtStart;
  };
  std::vector<Case> cases;
  for (const int sig : kEnding) cases.push_back({sig, false});
  cases.push_back({SIGHUP, true});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignoredAtStart ? " (ignored at the start)" : ""));
    tk::TempDir tmp;
    const Probe p = start({"--wait"}, tmp.path(), c.ignoredAtStart);
    ASSERT_GT(p.pid, 0);
    std::istringstream ready(readyLine(p.out, std::chrono::seconds(30)));
    std::string word, scratch, kept;
    pid_t child = -1;
    ready >> word >> scratch >> kept >> child;
    ASSERT_EQ(word, "ready") << readAll(p.err, std::chrono::seconds(1));
    // Its own TMPDIR inside the one it was given, and the kept folder beside it.
    EXPECT_EQ(fs::path(scratch).parent_path(), fs::path(tmp.path()));
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(tmp.path()));
    EXPECT_EQ(entries(scratch).size(), 1u) << "the folder the probe made in its TMPDIR";
    ASSERT_EQ(kill(p.pid, c.sig), 0);
    if (c.ignoredAtStart) {
      // Still running a moment later (then killed), its folders with it.
      EXPECT_TRUE(fs::exists(kept));
      EXPECT_EQ(waitEnd(p.pid, std::chrono::seconds(1)), -1) << "ended by the ignored SIGHUP";
      kill(child, SIGKILL);
      closeProbe(p);
      continue;
    }
    const int st = waitEnd(p.pid, std::chrono::seconds(30));
    ASSERT_NE(st, -1) << "still running 30 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.sig)
        << (WIFEXITED(st) ? "exited with " + std::to_string(WEXITSTATUS(st)) : "ended by another signal");
    EXPECT_FALSE(running(child)) << "its child " << child << " outlived it";
    if (running(child)) kill(child, SIGKILL);
    const std::vector<std::string> left = entries(tmp.path());
    EXPECT_TRUE(left.empty()) << left.size() << " left in its TMPDIR, the first " << (left.empty() ? "" : left[0]);
    closeProbe(p);
  }
}

// A bench that ends by itself keeps what it named (its kept folder) and lets its own TMPDIR go.
TEST(BenchKit, ANormalEndKeepsTheKeptFolderAlone) {
  tk::TempDir tmp;
  const Probe p = start({}, tmp.path());
  ASSERT_GT(p.pid, 0);
  std::istringstream ready(readyLine(p.out, std::chrono::seconds(30)));
  std::string word, scratch, kept;
  ready >> word >> scratch >> kept;
  ASSERT_EQ(word, "ready");
  const int st = waitEnd(p.pid, std::chrono::seconds(30));
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << readAll(p.err, std::chrono::seconds(1));
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{fs::path(kept).filename().string()});
  EXPECT_TRUE(fs::exists(kept + "/kept.txt"));
  EXPECT_FALSE(fs::exists(scratch));
  closeProbe(p);
}

// An option's values are checked in their shapes before the bench runs: a number where the usage names one, any
// word but an empty one where it names a URL. Before, "--seconds abc" ran the bench.
TEST(BenchKit, AnOptionsValuesAreCheckedBeforeTheBenchRuns) {
  const struct {
    std::vector<std::string> args;
    const char* refusal;  // empty: taken
  } cases[] = {
      {{"--seconds", "5"}, ""},
      {{"--anchor", "http://127.0.0.1:1/", "3"}, ""},
      {{"--seconds", "abc"}, "--seconds wants a whole number for N, not \"abc\""},
      {{"--seconds", "-5"}, "--seconds wants a whole number for N, not \"-5\""},
      {{"--anchor", "", "3"}, "--anchor wants a URL for URL, not \"\""},
      {{"--anchor", "http://127.0.0.1:1/", "many"}, "--anchor wants a whole number for COUNT, not \"many\""},
      {{"--seconds"}, "--seconds wants a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    tk::TempDir tmp;
    const Probe p = start(c.args, tmp.path());
    ASSERT_GT(p.pid, 0);
    const std::string printed = readAll(p.out, std::chrono::seconds(30));
    const std::string err = readAll(p.err, std::chrono::seconds(1));
    const int st = waitEnd(p.pid, std::chrono::seconds(30));
    ASSERT_TRUE(WIFEXITED(st));
    if (*c.refusal) {
      EXPECT_EQ(WEXITSTATUS(st), 2);
      EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
      EXPECT_EQ(printed.find("ready"), std::string::npos) << "it ran";
      EXPECT_TRUE(entries(tmp.path()).empty()) << "a refused bench made a folder";
    } else {
      EXPECT_EQ(WEXITSTATUS(st), 0) << err;
      EXPECT_NE(printed.find("ready"), std::string::npos);
    }
    closeProbe(p);
  }
}

}  // namespace
#endif
