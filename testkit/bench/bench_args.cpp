#include "testkit/bench/bench_args.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/ending_signals.h"

namespace tk::bench {

namespace {

struct Grammar {
  // Each option and the names of the values that follow it.
  std::vector<std::pair<std::string, std::vector<std::string>>> options;
  std::set<std::string> words;  // lower-case words taken as written
  bool numbers = false;         // a whole number may stand on its own
};

bool upperWord(const std::string& w) {
  if (w.empty() || !std::isupper(static_cast<unsigned char>(w[0]))) return false;
  for (char c : w)
    if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return true;
}

Grammar readUsage(const char* line) {
  // Tokens, the brackets and bars among them.
  std::vector<std::string> tokens;
  std::string word;
  for (const char* p = line;; ++p) {
    const char c = *p;
    if (c == '\0' || c == ' ' || c == '[' || c == ']' || c == '|') {
      if (!word.empty()) tokens.push_back(word);
      word.clear();
      if (c == '[' || c == ']' || c == '|') tokens.emplace_back(1, c);
      if (c == '\0') break;
    } else {
      word += c;
    }
  }
  Grammar g;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t.size() > 1 && t[0] == '-') {
      std::vector<std::string> values;
      while (i + 1 < tokens.size() && upperWord(tokens[i + 1])) values.push_back(tokens[++i]);
      g.options.emplace_back(t, values);
    } else if (upperWord(t)) {
      g.numbers = true;
    } else if (t != "[" && t != "]" && t != "|") {
      g.words.insert(t);
    }
  }
  return g;
}

bool wholeNumber(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

[[noreturn]] void refuse(const char* name, const std::string& why) {
  std::fprintf(stderr, "%s: %s (%s --help says what it takes)\n", name, why.c_str(), name);
  std::fflush(stderr);
  _exit(2);
}

// A value named so is any word; every other value is a whole number.
bool wordValue(const std::string& valueName) {
  return valueName == "URL" || valueName == "FILE" || valueName == "DIR" || valueName == "PATH" || valueName == "NAME";
}

// --- The bench's folders and its ending signals ------------------------------------------------------------------
// What a signal handler reads lies in static memory, written before the handler can run (the kept folders' count is
// published after each path), and the handler calls nothing but the system's own calls.

using tv::kEndingSignals;
constexpr int kMaxKept = 8;
char g_start[PATH_MAX];           // the TMPDIR the bench was started with
char g_scratch[PATH_MAX];         // its own TMPDIR; empty when none could be made
char g_kept[kMaxKept][PATH_MAX];  // kept folders, g_keptCount of them
std::atomic<int> g_keptCount{0};  // lock-free, so a handler may read it
std::mutex g_keptMu;              // the kept folders' writers
pid_t g_owner = 0;                // the bench; a child forked from it inherits the handler, not the folders
volatile std::sig_atomic_t g_ending = 0;
char g_walk[PATH_MAX];            // the path a removal is at
alignas(8) char g_entries[8192];  // folder entries as the kernel lists them
char g_line[PATH_MAX];            // a file read by the handler

struct DirEntry64 {  // the kernel's record of getdents64
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// The folder of `path` (`len` long, below `rootLen`): the length of its parent's path.
size_t parentOf(size_t len, size_t rootLen) {
  while (len > rootLen && g_walk[len] != '/') --len;
  g_walk[len] = '\0';
  return len;
}

// Removes the tree at `root`: depth first without recursion, each folder listed again once its subfolder is gone.
// A folder that cannot be removed ends it (what is left stays, rather than the walk going round it).
void removeTree(const char* root) {
  const size_t rootLen = std::strlen(root);
  if (rootLen == 0 || rootLen >= sizeof g_walk) return;
  std::memcpy(g_walk, root, rootLen + 1);
  size_t len = rootLen;
  for (int steps = 0; steps < 100000; ++steps) {
    const int fd = ::open(g_walk, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOTDIR || errno == ELOOP) ::unlink(g_walk);
      if (len == rootLen || (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)) return;
      len = parentOf(len, rootLen);
      continue;
    }
    bool descended = false;
    for (long n; !descended && (n = ::syscall(SYS_getdents64, fd, g_entries, sizeof g_entries)) > 0;) {
      for (long at = 0; at < n && !descended;) {
        const auto* d = reinterpret_cast<const DirEntry64*>(g_entries + at);
        at += d->reclen;
        const char* name = d->name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        unsigned char type = d->type;
        struct stat st {};
        if (type == DT_UNKNOWN && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
          type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        const size_t nameLen = std::strlen(name);
        if (type == DT_DIR && len + 1 + nameLen < sizeof g_walk) {
          g_walk[len] = '/';
          std::memcpy(g_walk + len + 1, name, nameLen + 1);
          len += 1 + nameLen;
          descended = true;
        } else if (type != DT_DIR) {
          ::unlinkat(fd, name, 0);
        }
      }
    }
    ::close(fd);
    if (descended) continue;
    if (::rmdir(g_walk) != 0 && errno != ENOENT) return;
    if (len == rootLen) return;
    len = parentOf(len, rootLen);
  }
}

// Sends `sig` to each child process of the bench (as /proc lists each thread's children); how many there were.
int signalChildren(int sig) {
  int sent = 0;
  const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return 0;
  for (long n; (n = ::syscall(SYS_getdents64, tasks, g_entries, sizeof g_entries)) > 0;) {
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const DirEntry64*>(g_entries + at);
      at += d->reclen;
      if (d->name[0] < '0' || d->name[0] > '9') continue;
      const int dir = ::openat(tasks, d->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) continue;
      const int f = ::openat(dir, "children", O_RDONLY | O_CLOEXEC);
      ::close(dir);
      if (f < 0) continue;
      const ssize_t got = ::read(f, g_line, sizeof g_line - 1);
      ::close(f);
      long pid = 0;
      for (ssize_t i = 0; i <= got; ++i) {
        if (i < got && g_line[i] >= '0' && g_line[i] <= '9') {
          pid = pid * 10 + (g_line[i] - '0');
        } else if (pid > 0) {
          ::kill(pid_t(pid), sig);
          ++sent;
          pid = 0;
        }
      }
    }
  }
  ::close(tasks);
  return sent;
}

// The bench's children, asked to end and after a bound killed, each reaped: none runs on without it.
void endChildren() {
  for (const int sig : {SIGTERM, SIGKILL}) {
    if (signalChildren(sig) == 0) return;
    for (int i = 0; i < 60; ++i) {  // 3 s
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      if (::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) return;
      const timespec pause{0, 50 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
}

extern "C" void onEndingSignal(int sig) {
  if (::getpid() == g_owner && !g_ending) {
    g_ending = 1;
    endChildren();
    for (int i = 0, n = g_keptCount.load(); i < n; ++i) removeTree(g_kept[i]);
    removeTree(g_scratch);
  } else if (::getpid() == g_owner) {
    return;  // a second signal while the first one's end runs
  }
  // Then the signal's own way: the bench ends as it would have (a shell that started it sees the signal).
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void removeScratchAtExit() {
  if (::getpid() != g_owner || g_ending) return;
  g_ending = 1;  // a signal now finds the end under way
  removeTree(g_scratch);
}

void copyPath(char* to, const std::string& from) { std::snprintf(to, PATH_MAX, "%s", from.c_str()); }

// From the bench's start: a TMPDIR of its own, removed at its end, and the ending signals caught.
void takeFolders(const char* name) {
  g_owner = ::getpid();
  const char* t = std::getenv("TMPDIR");
  copyPath(g_start, t && *t ? t : "/tmp");
  std::string scratch = std::string(g_start) + "/tollivane-bench-XXXXXX";
  if (scratch.size() < PATH_MAX && ::mkdtemp(scratch.data())) {
    copyPath(g_scratch, scratch);
    ::setenv("TMPDIR", g_scratch, 1);
    std::atexit(removeScratchAtExit);
  } else {
    std::fprintf(stderr, "%s: no folder of its own in %s (%s): its temporary folders go there\n", name, g_start,
                 std::strerror(errno));
  }
  struct sigaction ending {};
  ending.sa_handler = onEndingSignal;
  ending.sa_flags = SA_RESTART;
  sigemptyset(&ending.sa_mask);
  for (const int sig : kEndingSignals) {
    struct sigaction before {};
    ::sigaction(sig, nullptr, &before);
    // nohup's SIGHUP stays ignored, as the person who started the bench asked.
    if (before.sa_handler == SIG_IGN && tv::keptIgnored(sig)) continue;
    ::sigaction(sig, &ending, nullptr);
  }
}

}  // namespace

namespace {

// --help, or every argument against the usage.
void checkWords(const char* name, const char* about, const Usage* usage, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0) continue;
    std::printf("usage: %s%s%s\n%s\n", name, usage ? " " : "", usage ? usage->line : "", about);
    if (usage)
      std::printf("\noptions:\n%s  --help  print this and end (nothing of the bench runs)\n", usage->options);
    else
      std::printf("\nIt takes no arguments.\n  --help  print this and end (nothing of the bench runs)\n");
    std::fflush(stdout);
    _exit(0);
  }
  if (argc < 2) return;
  if (!usage) refuse(name, std::string("takes no arguments, not \"") + argv[1] + "\"");
  const Grammar g = readUsage(usage->line);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() > 1 && a[0] == '-') {
      // An option the usage names twice (with and without a value) takes the fewer.
      const std::vector<std::string>* values = nullptr;
      for (const auto& [option, named] : g.options)
        if (option == a && (!values || named.size() < values->size())) values = &named;
      if (!values) refuse(name, "unknown option " + a);
      const int count = int(values->size());
      if (i + count >= argc)
        refuse(name, a + (count == 1 ? " wants a value" : " wants " + std::to_string(count) + " values"));
      for (const std::string& valueName : *values) {
        const std::string v = argv[++i];
        if (wordValue(valueName) ? v.empty() : !wholeNumber(v.c_str()))
          refuse(name, a + " wants " + (wordValue(valueName) ? "a " + valueName : "a whole number") + " for " +
                           valueName + ", not \"" + v + "\"");
      }
    } else if (!g.words.count(a) && !(g.numbers && wholeNumber(a.c_str()))) {
      refuse(name, "does not take \"" + a + "\"");
    }
  }
}

}  // namespace

void checkArguments(const char* name, const char* about, const Usage* usage, int argc, char** argv) {
  checkWords(name, about, usage, argc, argv);
  takeFolders(name);
}

std::string folderTemplate(const std::string& prefix) {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/" + prefix + "-XXXXXX";
}

std::string startTemp() {
  if (g_start[0]) return g_start;
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

void endNow(int status) {
  std::fflush(nullptr);
  removeScratchAtExit();
  ::_exit(status);
}

std::string keptFolder(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(g_keptMu);
  std::string path = startTemp() + "/" + prefix + "-XXXXXX";
  if (path.size() >= PATH_MAX || !::mkdtemp(path.data())) return "";
  const int n = g_keptCount.load();
  if (n < kMaxKept) {
    copyPath(g_kept[n], path);
    g_keptCount.store(n + 1);
  }
  return path;
}

}  // namespace tk::bench
