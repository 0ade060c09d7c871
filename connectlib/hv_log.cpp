#include "connectlib/hv_log.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "QLKPlayerSDK/base/wthread.h"
#include "platform/base/clock.h"

extern char** environ;

namespace {

const char* const kLevelNames[] = {"DISABLED", "VERB", "INFO", "TRACE", "WARN", "WERROR"};

// Process-wide and never destroyed: engine threads may still log while the process exits.
struct LogState {
  pthread_mutex_t* mutex = nullptr;
  FILE* file = nullptr;       // guarded by mutex
  std::atomic<int> level{0};  // written under mutex, read without it by every thread that logs
};

LogState& state() {
  static auto* s = new LogState;
  return *s;
}

std::once_flag g_initOnce;

std::mutex& runnerMutex() {
  static auto* m = new std::mutex;
  return *m;
}
hv_program_runner& runnerSlot() {
  static auto* r = new hv_program_runner;
  return *r;
}

int spawnRunner(const std::vector<std::string>& argv, const std::function<bool(const std::string&)>& line) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    errno = rc;
    return -1;
  }
  FILE* f = fdopen(fds[0], "r");
  char buf[1024];
  bool more = true;
  while (more && f != nullptr && fgets(buf, sizeof buf, f) != nullptr) more = line(buf);
  if (f != nullptr)
    fclose(f);
  else
    close(fds[0]);
  if (!more) kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

}  // namespace

int hv_log_init() {
  std::call_once(g_initOnce, [] { state().mutex = create_thread_mutex(); });
  return 0;
}

void hv_log_open(const char* path, int level) {
  hv_log_init();
  LogState& s = state();
  wmutex_guard g(s.mutex);
  if (s.file != nullptr) {
    fclose(s.file);
    s.file = nullptr;
  }
  // Owner-only: the log names devices and addresses.
  int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  FILE* f = fd >= 0 ? fdopen(fd, "a+") : nullptr;
  if (f == nullptr) {
    printf("create log file failed, %s, %d\n", path, errno);
    if (fd >= 0) close(fd);
    return;
  }
  s.file = f;
  s.level = level;
}

void hv_log_close() {
  hv_log_init();
  LogState& s = state();
  wmutex_guard g(s.mutex);
  s.level = 0;
  if (s.file != nullptr) {
    fclose(s.file);
    s.file = nullptr;
  }
}

int hv_log_level() { return state().level; }

void hv_log(int level, const char* fmt, ...) {
  LogState& s = state();
  if (level < s.level) return;
  int64_t us = tv::defaultClock().nowUs();
  time_t secs = static_cast<time_t>(us / 1000000);
  struct tm tmv;
  if (localtime_r(&secs, &tmv) == nullptr) {
    puts("generate header failed");
    return;
  }
  char line[4096];
  const char* name = level >= 0 && level <= 5 ? kLevelNames[level] : "UNKNOWN";
  int head = snprintf(line, sizeof line, "[%d-%02d-%02d %02d:%02d:%02d.%03d][%s] ", tmv.tm_year + 1900, tmv.tm_mon + 1,
                      tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>((us % 1000000) / 1000), name);
  if (head < 0) {
    puts("generate header failed");
    return;
  }
  if (head >= 4095) head = 4095;
  va_list ap;
  va_start(ap, fmt);
  int body = vsnprintf(line + head, sizeof line - head, fmt, ap);
  va_end(ap);
  if (body < 0) body = 0;
  int n = head + body;
  if (n > 4094) n = 4094;
  line[n] = '\n';
  if (s.mutex == nullptr) return;
  wmutex_guard g(s.mutex);
  if (s.file == nullptr) return;
  fwrite(line, 1, n + 1, s.file);
  fflush(s.file);
}

void hv_set_program_runner(hv_program_runner runner) {
  std::lock_guard<std::mutex> g(runnerMutex());
  runnerSlot() = std::move(runner);
}

int hv_ping_ttl(const char* address) {
  hv_program_runner runner;
  {
    std::lock_guard<std::mutex> g(runnerMutex());
    runner = runnerSlot();
  }
  if (!runner) runner = spawnRunner;
  // The address goes in as one argument, never through a shell.
  std::vector<std::string> argv = {"ping", "-c", "3", address};
  int ttl = 0;
  int rc = runner(argv, [&](const std::string& line) {
    size_t at = line.find("ttl=");
    if (at == std::string::npos) return true;
    int v = atoi(line.c_str() + at + 4);
    if (v > 0 && v < 256) {
      ttl = v;
      return false;
    }
    return true;
  });
  if (rc != 0) {
    hv_log(HV_LOG_WARN, "exec %s failed, %d", ("ping -c 3 " + std::string(address)).c_str(), errno);
    return 0;
  }
  return ttl;
}

int hv_guess_hops(const char* address) {
  int a = hv_ping_ttl(address);
  if (a == 0 || a == 255) return 5;
  int b = hv_ping_ttl("127.0.0.1");
  if (b == 0) return 5;
  if (b > a && b - a < 10) return b - a + 1;
  if (a >= 250) return 256 - a;
  if (a >= 120) return 129 - a;
  if (a >= 56) return 65 - a;
  return b > a ? b - a + 1 : 5;
}
